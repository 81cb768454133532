// The pages the card editor and the history entry editor share: the linked
// contact (a combo over the contacts with its edit button; Backspace or
// Delete unlinks), the rich-text document and the picture with its search
// and remove buttons. The pages work on the editor's record, which holds
// "pContacto", "mDocRtf" and "Imagen"; the picture is written into the
// record at once, the contact and the document when the editor stores.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "shell/record_routines.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vesora {

class TDocumentPage;
class TDataSet;
class TFormModuloDatos;

class TRecordEditorPages : public QObject {
    Q_OBJECT
public:
    // Builds the contact row and the document and picture pages; the editor
    // puts the pages into its page control (pages) where it wants them.
    TRecordEditorPages(QWidget& editor, TFormModuloDatos& data, TDataSet& record, QTabWidget& pages);
    ~TRecordEditorPages() override;

    // The contact combo and its button, for the editor's data page.
    QHBoxLayout* ContactRow() const { return contactRow_; }
    // The link edit with its file chooser (BtnFich) and its open button
    // (BtnAccion), for the editor's data page. The chooser starts in the
    // link's folder, else in the last folder used for links, and keeps the
    // chosen file's folder; the open button hands the link to OpenLink as a
    // URI (Fichas::LinkUri), never as a command line.
    QHBoxLayout* LinkRow(QLineEdit& link);

    // Shows the record's contact, document and picture.
    void Show();
    // A fresh run of the dialog: editable or not.
    void Attach(bool editable);
    void Detach();
    // Writes the contact and a changed document into the record (in edit state).
    void Store();
    // The page buttons for the active page.
    void UpdateButtons();
    bool DocumentFilled() const;
    bool PictureFilled() const;

    // The picture file chooser (the program's file dialog unless a test gives another).
    Comun::TChoosePicture ChoosePicture;
    // The file chooser of the link: the chosen file, "" when cancelled.
    std::function<std::string(const std::string& title, const std::string& folder)> ChooseLinkFile;
    // The desktop's opener; none opens nothing.
    std::function<bool(const std::string& uri)> OpenLink;
    // Opens a contact in a mode (1: edit).
    std::function<void(std::int32_t id, int mode)> OpenContactById;
    // Something the user changed: the editor re-evaluates OK and its marks.
    std::function<void()> Changed;

    QComboBox* luContacto = nullptr;
    QToolButton* BtnEditarContacto = nullptr;
    QToolButton* BtnFich = nullptr;
    QToolButton* BtnAccion = nullptr;
    QWidget* tsDocRtf = nullptr;
    QWidget* tsImagen = nullptr;
    QLabel* Imagen = nullptr;
    QLabel* LblNumBytesImg = nullptr;
    QToolButton* BtnBuscarImg = nullptr;
    QToolButton* BtnLimpiarImg = nullptr;
    TDocumentPage* Document() const { return document_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillContacts();
    void ShowPicture();
    void Notify();

    QWidget& editor_;
    TFormModuloDatos& data_;
    TDataSet& record_;
    QTabWidget& pages_;
    QHBoxLayout* contactRow_ = nullptr;
    QLineEdit* link_ = nullptr;
    std::unique_ptr<TDocumentPage> document_;
    bool editable_ = false;
};

}  // namespace vesora
