// TFormIconoOle: the document a record keeps in its "BlobOle" field. Embedded
// without a frame in a module window's document page, it shows the current
// record's document as its type's icon with its size; as a modal window
// (ShowOleDocument) it lets the user open the document in the desktop's
// program, insert a file or a new empty text or sheet, or delete it, and
// writes the result to the record when the user keeps the changes.
//
// The document and its stream are ole_document.h's. Opening it hands a
// temporary copy to the desktop's opener; the copy is read back when the
// window closes (or the document is measured), and removed with the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "shell/ole_document.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;

namespace vesora {

namespace os {
class TShell;
}
class TDataSet;
class TDataSource;

struct TOleServices {
    os::TShell* Shell = nullptr;
    // The folder where temporary copies are made (the program's temp folder).
    std::function<std::string()> TempRoot;
    // The insert-object dialog: the chosen file, "" when cancelled.
    std::function<std::string()> ChooseFile;
    // The common embedded-document commands follow the record (embedded use).
    std::function<void(TDataSet*)> UpdateOleActions;
};

// The program's services: the program's temp folder and a file dialog.
TOleServices ProgramOleServices(os::TShell& shell);

class TFormIconoOle : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 24952;

    explicit TFormIconoOle(TOleServices services, QWidget* owner = nullptr);
    ~TFormIconoOle() override;

    TDataSet* DataSet = nullptr;
    std::string BlobFieldName;
    bool Modified = false;
    std::uint8_t StartAction = 0;  // 0 none, 1 view, 2 edit, 3 insert, 4 delete
    std::uint8_t StartKind = 0;    // for insert: 0 other object, 1 text, 2 sheet

    // Embedded use: the record's document as an icon, its size in sizeLabel
    // ("Taille : %d Ko", hidden without document).
    void ShowRecordObject(TDataSet* dataSet, const std::string& blobFieldName, QLabel* sizeLabel);
    void LoadRecordObject(TDataSet* dataSet, const std::string& blobFieldName);
    void UpdateActions();
    // Turns the frameless embedded look into the modal window's.
    void MakeModal(const std::string& caption);

    IconoOle::TOleContainer& Container() { return container_; }
    const IconoOle::TOleTempCopy* TempCopy() const { return copy_.get(); }

    QToolBar* tbPrincipal;
    QLineEdit* edDescripcion;
    QToolButton* BtnEditar;
    QToolButton* BtnInsertar;
    QFrame* PanelOle;
    QLabel* Olecontainer;
    QFrame* PanelInfoExt;
    QFrame* PanelInfo;
    QLabel* LblInfo;
    QAction* AccEditar;
    QAction* AccEliminar;
    QAction* AccSalir;
    QAction* AccInsertar;
    QAction* AccInsertarWord;
    QAction* AccInsertarExcel;
    QAction* AccInsertarOtro;
    QMenu* PopupMenu;
    QMenu* PopupInsertar;

public slots:
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowObject();
    void Edit();
    void Delete();
    void InsertOther();
    void InsertNew(IconoOle::TOleKind kind);
    void RunStartAction();
    // Asks whether to keep the changes; the dialog's result, or 0 to stay open.
    int CloseAnswer();
    void TakeBackCopy();

    TOleServices services_;
    IconoOle::TOleContainer container_;
    std::unique_ptr<IconoOle::TOleTempCopy> copy_;
    bool modal_ = false;
    bool closing_ = false;
};

namespace IconoOle {

// The modal window over the data source's current record: runs the start
// action (see TFormIconoOle), and when the user keeps the changes writes the
// document to the BLOB field (or clears it) and posts the record. accepted
// is true then. Nothing happens without an open dataset.
void ShowOleDocument(int action, int kind, TDataSource* source, bool& accepted, const std::string& titleField,
                     const std::string& blobFieldName, TOleServices services);

}  // namespace IconoOle

}  // namespace vesora
