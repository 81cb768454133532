/*
 * Builds the controls that the record editors share and moves values between them and the dataset
 * bound by Begin. Begin fills the two combos and attaches the document page; LoadRecord and
 * SelectEvent then show a record, and StoreRecord writes back what differs. Combo choices wait in
 * the controls until StoreRecord, while picture changes go to the record at once. Changes are
 * reported through Notify, which calls the callback given to Begin until End drops it. LoadRecord
 * and StoreRecord use ds_ untested, so Begin must come first.
 */
#include "modules/calendar/common/record_editor_parts.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/scope_exit.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "controls/locate_record.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/common/document_page.h"
#include "modules/calendar/common/editor_fields.h"
#include "modules/calendar/common/record_info_pages.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "shell/record_routines.h"

namespace vesora {

using namespace CalendarFields;
using namespace EditorFields;

// The dialog is the QObject parent, so the parts go with it at the latest. The services struct is
// held by reference and its empty entries are filled in place, so it must outlive the parts.
TRecordEditorParts::TRecordEditorParts(TFormModuloDatos& module, QWidget& dialog, TRecordEditorServices& services,
                                       const char* documentPage)
    : QObject(&dialog), module_(module), dialog_(dialog), services_(services) {
    cbEvento = Named(new QComboBox(&dialog), "cbEvento");
    BtnEventos = Named(new QPushButton("...", &dialog), "BtnEventos");
    BtnEventos->setToolTip(QString::fromUtf8("Editar tipos de eventos"));
    luContacto = Named(new QComboBox(&dialog), "luContacto");
    BtnEditarContacto = Named(new QPushButton("...", &dialog), "BtnEditarContacto");
    BtnEditarContacto->setToolTip(QString::fromUtf8("Editar el contacto"));

    tsDocumento = Named(new QWidget(&dialog), documentPage);
    document_ = std::make_unique<TDocumentPage>(tsDocumento);
    mDocRtf = document_->Editor();

    tsImagen = Named(new QWidget(&dialog), "tsImagen");
    auto* imagePage = new QVBoxLayout(tsImagen);
    auto* imageBar = new QToolBar(tsImagen);
    imageBar->setObjectName("tbImagen");
    BtnBuscarImg = Named(new QToolButton, "BtnBuscarImg");
    BtnBuscarImg->setText("&Buscar");
    BtnBuscarImg->setToolTip("Buscar imagen");
    BtnLimpiarImg = Named(new QToolButton, "BtnLimpiarImg");
    BtnLimpiarImg->setText("&Eliminar");
    BtnLimpiarImg->setToolTip(QString::fromUtf8("Eliminar el gráfico"));
    LblNumBytesImg = Named(new QLabel, "LblNumBytesImg");
    imageBar->addWidget(BtnBuscarImg);
    imageBar->addWidget(BtnLimpiarImg);
    imageBar->addWidget(LblNumBytesImg);
    auto* imageScroll = new QScrollArea(tsImagen);
    Imagen = Named(new QLabel, "Imagen");
    // The scroll area below stretches the label to its own size, so this alignment is what keeps a
    // small picture in the top left corner.
    Imagen->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imageScroll->setWidget(Imagen);
    imageScroll->setWidgetResizable(true);
    imagePage->addWidget(imageBar);
    imagePage->addWidget(imageScroll, 1);

    connect(BtnEventos, &QPushButton::clicked, this, [this] { BtnEventosClick(); });
    connect(BtnEditarContacto, &QPushButton::clicked, this, [this] { BtnEditarContactoClick(); });
    connect(BtnBuscarImg, &QToolButton::clicked, this, [this] { BtnBuscarImgClick(); });
    connect(BtnLimpiarImg, &QToolButton::clicked, this, [this] { BtnLimpiarImgClick(); });
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex. Loading a
    // record therefore neither calls Notify nor marks the event as touched.
    connect(luContacto, &QComboBox::activated, this, [this] {
        BtnEditarContacto->setEnabled(luContacto->currentIndex() >= 0);
        Notify();
    });
    connect(cbEvento, &QComboBox::activated, this, [this] {
        eventTouched_ = true;
        Notify();
    });
    // The filter sees the keys before the combos do, which is how eventFilter can turn Delete and
    // Backspace into an empty choice.
    luContacto->installEventFilter(this);
    cbEvento->installEventFilter(this);

    if (!services_.ChoosePicture)
        services_.ChoosePicture = [this](const std::string& title, const std::string& filter,
                                         const std::string& folder) {
            QFileDialog chooser(&dialog_, ui::Q(title), ui::Q(folder), ui::Q(filter));
            chooser.setObjectName("DlgImagen");
            chooser.setFileMode(QFileDialog::ExistingFile);
            // Cancelling and accepting without a file both give the empty string, which stands for
            // no picture chosen.
            if (ui::CurrentDialogs().ExecModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
                return std::string();
            return ui::S(chooser.selectedFiles().front());
        };
    if (!services_.OpenContactById)
        services_.OpenContactById = [](std::int32_t id, int mode) {
            // The common form is looked up at each call, not when the default is installed, so it
            // may be created later; without it or its hook the call does nothing.
            if (TFormComun* comun = FormComun(); comun != nullptr && comun->Hooks().OpenContactById)
                comun->Hooks().OpenContactById(id, mode);
        };
    if (!services_.ChooseContact)
        services_.ChooseContact = [](TFormModuloDatos& data) {
            const std::string plural = ModuleName(2);
            const TField* fullName = data.Dataset("QryDireccion").FindField("sNombreCompletoCalc");
            return LocalizarRegistro::LocateRecord(data.DbVesoraBds, plural, "BdDirecc", "IdRegistro", "Nombre",
                                                   fullName != nullptr ? fullName->DisplayLabel() : "Nombre", "",
                                                   false, "", true);
        };
    if (!services_.EditEventTypes)
        services_.EditEventTypes = [] {
            if (TFormComun* comun = FormComun())
                if (QAction* edit = comun->Action("AccEditarEventos")) edit->trigger();
        };
}

// Members are destroyed in reverse order, which would take changed_ and source_ before document_.
// The explicit reset ends the page first, while the members its callbacks use still exist.
TRecordEditorParts::~TRecordEditorParts() { document_.reset(); }

// Runs once per dialog run, before LoadRecord and SelectEvent: filling the combos discards
// whatever was selected in them.
void TRecordEditorParts::Begin(TDataSet& dataSet, bool editable, std::function<void()> changed) {
    ds_ = &dataSet;
    editable_ = editable;
    changed_ = std::move(changed);
    source_ = std::make_unique<TDataSource>(nullptr);
    source_->SetDataSet(&dataSet);
    FillEventCombo();
    FillContactLookup();
    // The button that deletes the picture is left out because it also depends on the record having
    // one, and the one that edits the contact because it follows the selection even when the run
    // is read-only. UpdatePageButtons sets both.
    for (QWidget* widget : std::initializer_list<QWidget*>{cbEvento, BtnEventos, luContacto, BtnBuscarImg})
        widget->setEnabled(editable);
    document_->Attach(
        editable, [this] { Notify(); },
        [this] {
            // Text still pending in the page is first put into the dataset field, because the
            // full-screen editor works on that field through source_ and not on the page.
            if (!services_.OpenDocumentEditor || ds_ == nullptr) return;
            // The full-screen editor starts from what the page shows.
            if (editable_ && document_->Modified()) SetText(*ds_, "mDocRtf", document_->TakeStored());
            // Mode 1 opens for editing and 0 for viewing. After an accepted edit the field holds
            // the newer text, so the page is loaded from it again.
            if (services_.OpenDocumentEditor(editable_ ? 1 : 0, *source_, "mDocRtf")) {
                LoadDocument();
                Notify();
            }
        });
}

// Only the page and the callback are released; ds_, source_ and editable_ keep their values until
// the next Begin replaces them.
void TRecordEditorParts::End() {
    document_->Detach();
    changed_ = nullptr;
}

// The callback is empty before Begin and after End, and a change then goes unreported.
void TRecordEditorParts::Notify() {
    if (changed_) changed_();
}

void TRecordEditorParts::LoadRecord() {
    TDataSet& ds = *ds_;
    const int contact = IsEmpty(ds, "pContacto") ? 0 : IntegerOf(ds, "pContacto");
    // findData gives -1 for an id that is not in the list, so such a contact shows as no choice,
    // just like a null or zero field.
    luContacto->setCurrentIndex(contact != 0 ? luContacto->findData(contact) : -1);
    BtnEditarContacto->setEnabled(luContacto->currentIndex() >= 0);
    LoadDocument();
    ShowImage();
}

// Zero or an id missing from the list leaves the combo blank. The touched flag is reset here, so
// this belongs to loading a record and not to passing on a choice made by the user.
void TRecordEditorParts::SelectEvent(std::int32_t id) {
    cbEvento->setCurrentIndex(id != 0 ? cbEvento->findData(id) : -1);
    eventTouched_ = false;
}

std::optional<std::int32_t> TRecordEditorParts::ChosenEvent() const {
    if (cbEvento->currentIndex() < 0) return std::nullopt;
    return cbEvento->currentData().toInt();
}

void TRecordEditorParts::StoreRecord() {
    TDataSet& ds = *ds_;
    // Only what differs is written, so an untouched record stays unmodified;
    // an event type deleted before the run shows no choice and stays stored
    // unless the user changed the choice.
    const std::optional<std::int32_t> event = ChosenEvent();
    const std::optional<std::int32_t> storedEvent =
        IsEmpty(ds, "pEvento") ? std::nullopt : std::optional<std::int32_t>(IntegerOf(ds, "pEvento"));
    // True when the record has an event type that the combo no longer lists, which is why the
    // combo is blank although the field is not.
    const bool storedGone = storedEvent && cbEvento->findData(*storedEvent) < 0;
    // With 7 stored and deleted from the types, event is empty and storedGone true: the field
    // keeps 7 unless eventTouched_ is set, and then it is cleared. With 7 stored and still listed,
    // choosing 9 writes 9 and blanking the combo clears the field.
    if (event != storedEvent && (event || !storedGone || eventTouched_)) {
        if (event)
            Field(ds, "pEvento").SetAsInteger(*event);
        else
            Field(ds, "pEvento").Clear();
    }
    // A contact left blank clears the link.
    const std::int32_t contact = luContacto->currentIndex() >= 0 ? luContacto->currentData().toInt() : 0;
    const std::int32_t storedContact = IsEmpty(ds, "pContacto") ? 0 : IntegerOf(ds, "pContacto");
    // Null and no choice both count as 0 here, so a record without a contact is not written when
    // the combo is blank.
    if (contact != storedContact) {
        if (contact != 0)
            Field(ds, "pContacto").SetAsInteger(contact);
        else
            Field(ds, "pContacto").Clear();
    }
    if (document_->Modified()) SetText(ds, "mDocRtf", document_->TakeStored());
}

bool TRecordEditorParts::DocumentModified() const { return document_->Modified(); }

// To be called when the shown page changes; the picture handlers also call it, since loading or
// deleting a picture decides whether there is one to delete. The test of ds_ lets it run before
// the first Begin.
void TRecordEditorParts::UpdatePageButtons(const QWidget* currentPage) {
    BtnBuscarImg->setEnabled(editable_ && currentPage == tsImagen);
    BtnLimpiarImg->setEnabled(editable_ && currentPage == tsImagen && ds_ != nullptr && !IsEmpty(*ds_, "Imagen"));
    document_->UpdateButtons(currentPage == tsDocumento);
    BtnEditarContacto->setEnabled(luContacto->currentIndex() >= 0);
}

void TRecordEditorParts::FillEventCombo() { FillEventTypeCombo(*cbEvento); }

// QComboBox selects the first item added to an empty list, so a filled list ends up on its first
// contact. Callers must set the index again afterwards, as LoadRecord and BtnEditarContactoClick
// do.
void TRecordEditorParts::FillContactLookup() {
    luContacto->clear();
    TDataSet* contacts = module_.DataSet("TblLuDirecciones");
    if (contacts == nullptr) return;
    if (!contacts->Active()) contacts->Open();
    // The loop moves the cursor of a dataset that belongs to the module, so its position is saved
    // here and put back on leaving, also when reading throws. The bookmark is restored before the
    // controls are enabled, so they come back on the original record.
    const TBookmark mark = contacts->GetBookmark();
    contacts->DisableControls();
    TAtExit restore([&] {
        if (!mark.empty()) contacts->GotoBookmark(mark);
        contacts->EnableControls();
    });
    for (contacts->First(); !contacts->Eof(); contacts->Next())
        luContacto->addItem(ui::Q(TextOf(*contacts, "NOMBRE")), IntegerOf(*contacts, "IdRegistro"));
}

void TRecordEditorParts::LoadDocument() { document_->Load(TextOf(*ds_, "mDocRtf")); }

// Label and size text are reset first so that nothing of the previous record's picture remains.
void TRecordEditorParts::ShowImage() {
    Imagen->clear();
    LblNumBytesImg->setText(ui::Q("  Taille de l'image : 0 octets"));
    Comun::ShowRecordImage(*ds_, *Imagen, LblNumBytesImg, true);
}

void TRecordEditorParts::BtnEventosClick() {
    // The id is kept rather than the index, because editing the types can move, add or remove
    // entries. A type that has been removed is not found again and leaves the combo blank.
    const QVariant chosen = cbEvento->currentData();
    if (services_.EditEventTypes) services_.EditEventTypes();
    FillEventCombo();
    cbEvento->setCurrentIndex(chosen.isValid() ? cbEvento->findData(chosen) : -1);
    // From here a blank combo counts as the user's choice, so StoreRecord clears a stored type
    // that was deleted in the editor just closed.
    eventTouched_ = true;
    Notify();
}

void TRecordEditorParts::BtnEditarContactoClick() {
    if (luContacto->currentIndex() < 0 || !services_.OpenContactById) return;
    // The id is copied before the refill, which empties the combo and its item data.
    const int id = luContacto->currentData().toInt();
    services_.OpenContactById(id, 1);
    // The contact's name may have changed.
    FillContactLookup();
    luContacto->setCurrentIndex(luContacto->findData(id));
}

void TRecordEditorParts::BtnBuscarImgClick() {
    if (!editable_ || !services_.ChoosePicture || ds_ == nullptr) return;
    // The chosen picture is loaded into the dataset as well as the label, so Notify follows only
    // when the load reports success.
    if (Comun::LoadRecordImageFromFile(*ds_, *Imagen, LblNumBytesImg, services_.ChoosePicture)) Notify();
    UpdatePageButtons(tsImagen);
}

void TRecordEditorParts::BtnLimpiarImgClick() {
    if (!editable_ || ds_ == nullptr) return;
    if (!Avisos::AskQuestion("", "Désirez-vous supprimer l'image de l'enregistrement actuel ?", true,
                             Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    // The field is emptied before ShowImage, which draws from the record and not from the label.
    Field(*ds_, "Imagen").Clear();
    ShowImage();
    Notify();
    UpdatePageButtons(tsImagen);
}

// Returning true consumes the key, so the combo does not also act on it. Since setCurrentIndex
// emits no activated signal, the work of the handlers connected in the constructor is repeated
// here by hand. In a read-only run the keys pass through untouched.
bool TRecordEditorParts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && editable_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Delete empties the event; Backspace or Delete the contact.
        if (watched == cbEvento && key == Qt::Key_Delete) {
            cbEvento->setCurrentIndex(-1);
            eventTouched_ = true;
            Notify();
            return true;
        }
        if (watched == luContacto && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
            luContacto->setCurrentIndex(-1);
            BtnEditarContacto->setEnabled(false);
            Notify();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vesora
