// The contact, document and picture pages of the record editors.
#include "modules/notes/record_pages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "foundation/message_boxes.h"
#include "modules/calendar/common/document_page.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_record.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/info_panel_pages.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"

namespace vesora {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Builds the widgets first, then the default choosers and openers, then the connections. The
// handlers look up the std::function members when they run, so the editor may replace or empty
// them after construction. The two page widgets are created without a parent and belong to nobody
// until the editor puts them into its page control.
TRecordEditorPages::TRecordEditorPages(QWidget& editor, TFormModuloDatos& data, TDataSet& record, QTabWidget& pages)
    : editor_(editor), data_(data), record_(record), pages_(pages) {
    luContacto = new QComboBox(&editor);
    luContacto->setObjectName("luContacto");
    // The combo itself has no signal for Backspace or Delete, so eventFilter watches its keys.
    luContacto->installEventFilter(this);
    BtnEditarContacto = new QToolButton(&editor);
    BtnEditarContacto->setObjectName("BtnEditarContacto");
    BtnEditarContacto->setText("...");
    BtnEditarContacto->setToolTip("Éditer le contact");
    contactRow_ = new QHBoxLayout;
    contactRow_->addWidget(luContacto, 1);
    contactRow_->addWidget(BtnEditarContacto);

    tsDocRtf = new QWidget;
    tsDocRtf->setObjectName("tsDocRtf");
    document_ = std::make_unique<TDocumentPage>(tsDocRtf);

    tsImagen = new QWidget;
    tsImagen->setObjectName("tsImagen");
    auto* imageBar = new QToolBar(tsImagen);
    BtnBuscarImg = new QToolButton(tsImagen);
    BtnBuscarImg->setObjectName("BtnBuscarImg");
    BtnBuscarImg->setText("&Rechercher");
    BtnBuscarImg->setToolTip("Rechercher une image");
    BtnLimpiarImg = new QToolButton(tsImagen);
    BtnLimpiarImg->setObjectName("BtnLimpiarImg");
    BtnLimpiarImg->setText("&Supprimer");
    imageBar->addWidget(BtnBuscarImg);
    imageBar->addWidget(BtnLimpiarImg);
    const InfoPages::TPicturePane picture = InfoPages::AddPicturePane(*tsImagen, imageBar);
    Imagen = picture.Imagen;
    LblNumBytesImg = picture.LblNumBytesImg;

    // An empty string means cancelled; the handlers below treat it the same way whichever chooser
    // is installed.
    ChoosePicture = [this](const std::string& title, const std::string& filter, const std::string& folder) {
        QFileDialog dialog(&editor_, Q(title), Q(folder), Q(filter));
        dialog.setObjectName("DlgImagen");
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
    ChooseLinkFile = [this](const std::string& title, const std::string& folder) {
        QFileDialog dialog(&editor_, Q(title), Q(folder));
        dialog.setObjectName("DlgFichero");
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
    // Does nothing when there is no main form or it has no such hook.
    OpenContactById = [](std::int32_t id, int mode) {
        if (TFormComun* comun = FormComun(); comun != nullptr && comun->Hooks().OpenContactById)
            comun->Hooks().OpenContactById(id, mode);
    };

    // activated fires for the user's choices only, so filling the combo or selecting in Show does
    // not report a change.
    connect(luContacto, &QComboBox::activated, this, [this] { Notify(); });
    connect(BtnEditarContacto, &QToolButton::clicked, this, [this] {
        if (luContacto->currentIndex() < 0 || !OpenContactById) return;
        // The id is taken before the refill, because FillContacts clears the combo and with it the
        // current item.
        const int id = luContacto->currentData().toInt();
        OpenContactById(id, 1);
        // The contact's name may have changed.
        FillContacts();
        // Selects by id, as the row may have moved; findData gives -1, no selection, when the
        // contact is no longer listed.
        luContacto->setCurrentIndex(luContacto->findData(id));
    });
    connect(BtnBuscarImg, &QToolButton::clicked, this, [this] {
        if (!editable_ || !ChoosePicture) return;
        Comun::LoadRecordImageFromFile(record_, *Imagen, LblNumBytesImg, ChoosePicture);
        Notify();
    });
    connect(BtnLimpiarImg, &QToolButton::clicked, this, [this] {
        if (!editable_) return;
        if (!Avisos::AskQuestion("", "Désirez-vous supprimer l'image de l'enregistrement actuel ?", true,
                                 Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
        // Acts on the record at once, not in Store; ShowPicture then reads the emptied field.
        record_.FieldByName("Imagen")->Clear();
        ShowPicture();
        Notify();
    });
}

// Defined here because the header only declares TDocumentPage, and unique_ptr needs the complete
// type to delete it. The page goes first, while the callbacks it was given can still reach the
// other members.
TRecordEditorPages::~TRecordEditorPages() { document_.reset(); }

// Optional: an editor without a link never calls it, and BtnFich, BtnAccion and link_ stay null,
// which UpdateButtons allows for. The edit is kept by pointer, so it must live as long as these
// pages are in use. The returned row has no parent yet; the caller puts it into a layout.
QHBoxLayout* TRecordEditorPages::LinkRow(QLineEdit& link) {
    link_ = &link;
    BtnFich = new QToolButton(&editor_);
    BtnFich->setObjectName("BtnFich");
    BtnFich->setText("&Rechercher");
    BtnAccion = new QToolButton(&editor_);
    BtnAccion->setObjectName("BtnAccion");
    BtnAccion->setText("...");
    BtnAccion->setToolTip("Exécuter l'application associée au lien");
    auto* row = new QHBoxLayout;
    row->addWidget(&link, 1);
    row->addWidget(BtnFich);
    row->addWidget(BtnAccion);
    // textChanged also fires when code sets the text, so this only refreshes the buttons and does
    // not call Changed.
    connect(&link, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(BtnFich, &QToolButton::clicked, this, [this] {
        if (!editable_ || !ChooseLinkFile) return;
        TOptionRecord& options = Comun::Options();
        // Only an absolute path yields a start folder: "/srv/docs/a.pdf" gives "/srv/docs", while
        // "a.pdf" gives an empty string and leaves the choice to the remembered folder.
        const QFileInfo current(link_->text().trimmed());
        const std::string start = Comun::ResolveFolder(
            current.isAbsolute() ? current.absolutePath().toStdString() : std::string(), options.LinkedFilesFolder.Get());
        const std::string chosen = ChooseLinkFile("Sélectionnez un fichier", start);
        if (chosen.empty()) return;
        link_->setText(Q(chosen));
        // Remembered only after a real choice; a cancelled dialog returned above and keeps the old
        // folder.
        options.LinkedFilesFolder = QFileInfo(Q(chosen)).absolutePath().toStdString();
        Notify();
    });
    connect(BtnAccion, &QToolButton::clicked, this, [this] {
        // An empty URI means the text makes no usable link, and nothing is opened.
        const std::string uri = Fichas::LinkUri(link_->text().toStdString());
        if (!uri.empty() && OpenLink) OpenLink(uri);
    });
    return row;
}

// Unlinks the contact on Backspace or Delete while editable. The event is still passed on, so the
// combo handles the key as usual.
bool TRecordEditorPages::eventFilter(QObject* watched, QEvent* event) {
    if (watched == luContacto && event->type() == QEvent::KeyRelease && editable_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            luContacto->setCurrentIndex(-1);
            // setCurrentIndex does not emit activated, so the change has to be reported by hand.
            Notify();
        }
    }
    return QObject::eventFilter(watched, event);
}

// The buttons are brought up to date before the editor's callback runs, so the callback sees their
// new state.
void TRecordEditorPages::Notify() {
    UpdateButtons();
    if (Changed) Changed();
}

// Rebuilds the combo with the name as text and the id as item data. Qt selects the first item
// added to an empty combo, so each caller must set the selection afterwards. Without the contacts
// data set the combo stays empty.
void TRecordEditorPages::FillContacts() {
    luContacto->clear();
    TDataSet* contacts = data_.DataSet("TblLuDirecciones");
    if (contacts == nullptr) return;
    if (!contacts->Active()) contacts->Open();
    // The data set is shared with the data module, so its position is restored after the walk, and
    // its controls are disabled so that bound widgets do not follow each step.
    const TBookmark mark = contacts->GetBookmark();
    contacts->DisableControls();
    for (contacts->First(); !contacts->Eof(); contacts->Next())
        luContacto->addItem(Q(contacts->FieldByName("NOMBRE")->AsString()),
                            contacts->FieldByName("IdRegistro")->AsInteger());
    if (!mark.empty()) contacts->GotoBookmark(mark);
    contacts->EnableControls();
}

void TRecordEditorPages::ShowPicture() {
    // Cleared first, so nothing of the previous picture stays if the record has none.
    Imagen->clear();
    LblNumBytesImg->setText(Q("  Taille de l'image : 0 octets"));
    Comun::ShowRecordImage(record_, *Imagen, LblNumBytesImg, true);
}

// The contacts must be filled before the selection, since findData searches the items. A null
// field selects nothing.
void TRecordEditorPages::Show() {
    FillContacts();
    TField* contact = record_.FieldByName("pContacto");
    luContacto->setCurrentIndex(contact->IsNull() ? -1 : luContacto->findData(contact->AsInteger()));
    document_->Load(record_.FieldByName("mDocRtf")->AsString());
    ShowPicture();
    UpdateButtons();
}

void TRecordEditorPages::Attach(bool editable) {
    editable_ = editable;
    luContacto->setEnabled(editable);
    // The callback reads Changed when it runs, so the editor may set it after Attach.
    document_->Attach(editable, [this] { if (Changed) Changed(); }, {});
    UpdateButtons();
}

void TRecordEditorPages::Detach() { document_->Detach(); }

void TRecordEditorPages::Store() {
    if (luContacto->currentIndex() < 0)
        record_.FieldByName("pContacto")->Clear();
    else
        record_.FieldByName("pContacto")->SetAsInteger(luContacto->currentData().toInt());
    // An unmodified document is not written back, so the stored text stays exactly as it was.
    if (document_->Modified()) record_.FieldByName("mDocRtf")->SetAsString(document_->TakeStored());
}

// The picture and document buttons work only while their own page is in front, so this must run
// again whenever the page changes. The contact button ignores editable_: a linked contact can be
// opened from a read-only record too.
void TRecordEditorPages::UpdateButtons() {
    const QWidget* page = pages_.currentWidget();
    BtnBuscarImg->setEnabled(editable_ && page == tsImagen);
    BtnLimpiarImg->setEnabled(editable_ && page == tsImagen && PictureFilled());
    document_->UpdateButtons(page == tsDocRtf);
    BtnEditarContacto->setEnabled(luContacto->currentIndex() >= 0);
    if (BtnFich != nullptr) BtnFich->setEnabled(editable_);
    // link_ is set whenever BtnAccion is, so this one check covers both.
    if (BtnAccion != nullptr) BtnAccion->setEnabled(!link_->text().trimmed().isEmpty());
}

// Filled when either the page or the record's field has text. A record without the field is no
// error here.
bool TRecordEditorPages::DocumentFilled() const {
    TField* field = record_.FindField("mDocRtf");
    return !document_->Empty() || (field != nullptr && !field->IsNull() && !field->AsString().empty());
}

// Looks only for a value in the field; whether the bytes decode does not matter.
bool TRecordEditorPages::PictureFilled() const {
    TField* field = record_.FindField("Imagen");
    return field != nullptr && !field->IsNull();
}

}  // namespace vesora
