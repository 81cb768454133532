// The parts the calendar record editors share: the event-type combo with the
// button that edits the types, the contact lookup with the button that edits
// the chosen contact, the document page and the picture page. The editor
// places the widgets in its own layouts, binds the parts to its dataset for
// each run of the dialog and asks them to load and store their fields.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace vesora {

class TDataSet;
class TDataSource;
class TDocumentPage;
class TFormModuloDatos;
class TRichEditor;

// What the editors reach outside themselves; each has a default that the
// parts install when it is left empty.
struct TRecordEditorServices {
    // Chooses a contact: its id, or a negative value for none. By default
    // the locate dialog over the contacts by name.
    std::function<int(TFormModuloDatos& module)> ChooseContact;
    // The picture file to load into the record: title, filter and starting
    // folder; "" when cancelled. By default the file dialog.
    std::function<std::string(const std::string& title, const std::string& filter, const std::string& folder)>
        ChoosePicture;
    // The contact editor on a contact (mode 1 edit). By default the common
    // commands' OpenContactById.
    std::function<void(std::int32_t contactId, int mode)> OpenContactById;
    // Edits the program's event types. By default the common action that
    // edits them.
    std::function<void()> EditEventTypes;
    // The full-screen document editor on the record's document field; true
    // when the user accepted an edit. None: the button does nothing.
    std::function<bool(int mode, TDataSource& source, const std::string& field)> OpenDocumentEditor;
};

class TRecordEditorParts : public QObject {
    Q_OBJECT
public:
    // documentPage names the document page ("tsDocumento" or "tsDocRtf").
    TRecordEditorParts(TFormModuloDatos& module, QWidget& dialog, TRecordEditorServices& services,
                       const char* documentPage);
    ~TRecordEditorParts() override;

    QComboBox* cbEvento;
    QPushButton* BtnEventos;
    QComboBox* luContacto;
    QPushButton* BtnEditarContacto;
    QWidget* tsDocumento;
    TRichEditor* mDocRtf;
    QWidget* tsImagen;
    QToolButton* BtnBuscarImg;
    QToolButton* BtnLimpiarImg;
    QLabel* LblNumBytesImg;
    QLabel* Imagen;

    // Binds the parts to the dataset for a run of the dialog: the lists
    // filled, the controls editable or not; changed runs after every change
    // the parts make to the record or to their controls.
    void Begin(TDataSet& dataSet, bool editable, std::function<void()> changed);
    // The run is over: the document toolbar goes.
    void End();

    // Loads the record's contact, document and picture; the event is the
    // caller's to choose (SelectEvent).
    void LoadRecord();
    void SelectEvent(std::int32_t id);
    std::optional<std::int32_t> ChosenEvent() const;
    // Writes the event, the contact and a changed document into the record.
    void StoreRecord();
    // The document changed since it was loaded.
    bool DocumentModified() const;
    // The picture and document buttons for the page now shown.
    void UpdatePageButtons(const QWidget* currentPage);

    void BtnEventosClick();
    void BtnEditarContactoClick();
    void BtnBuscarImgClick();
    void BtnLimpiarImgClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillEventCombo();
    void FillContactLookup();
    void ShowImage();
    void LoadDocument();
    void Notify();

    TFormModuloDatos& module_;
    QWidget& dialog_;
    TRecordEditorServices& services_;
    std::unique_ptr<TDocumentPage> document_;
    std::unique_ptr<TDataSource> source_;
    TDataSet* ds_ = nullptr;
    bool editable_ = false;
    // The user changed the event choice since it was loaded.
    bool eventTouched_ = false;
    std::function<void()> changed_;
};

}  // namespace vesora
