// The card editor dialog.
#include "modules/notes/form_editar_fichas.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/options/comun.h"
#include "foundation/windows/memo_grid.h"
#include "modules/calendar/common/document_page.h"
#include "modules/notes/record_pages.h"
#include "modules/notes/card_records.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/history_rules.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

// Runs one modal dialog over the current row of the cards dataset. OpenInMode puts the dataset
// into the state the mode needs, ShowRow copies the fields into the controls, and Store checks the
// controls, copies them back and posts. The contact, document and picture pages live in a
// TRecordEditorPages helper, and the confidential rows in a grid that saves into its own memo
// field. mode_ decides what OK does, and ready_ keeps changes made while the dialog is being
// filled from counting as the user's. OK and Cancel both end in done, which cancels an edit still
// open.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Monitors up to this width keep the confidential grid only while the
// dialog is shown.
constexpr int kNarrowMonitorWidth = 640;

}  // namespace

// The dialog keeps references to data and cards, so both must outlive it. pages_ is created before
// the tabs because the link row, the contact row and two of the tabs come from it; the public
// pointers such as luContacto are copies of the ones it holds.
TFormEditarFichas::TFormEditarFichas(TFormModuloDatos& data, TDataSet& cards, QWidget* parent)
    : QDialog(parent), data_(data), cards_(cards) {
    setObjectName("FormEditarFichas");
    setProperty("HelpContext", 3820);
    setMinimumSize(640, 480);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    pages_ = std::make_unique<TRecordEditorPages>(*this, data_, cards_, *PageControl);

    tsDatos = new QWidget;
    tsDatos->setObjectName("tsDatos");
    luGrupo = new QComboBox(tsDatos);
    luGrupo->setObjectName("luGrupo");
    edDescripcion = new QLineEdit(tsDatos);
    edDescripcion->setObjectName("edDescripcion");
    edDescripcion->setMaxLength(60);
    edFecha = new QLineEdit(tsDatos);
    edFecha->setObjectName("edFecha");
    edFecha->setInputMask("99/99/9999;_");
    BtnFecha = new tBotonFecha(tsDatos);
    BtnFecha->setObjectName("BtnFecha");
    BtnFecha->fVacia = true;
    BtnFecha->SetEditComp(edFecha);
    edVinculo = new QLineEdit(tsDatos);
    edVinculo->setObjectName("edVinculo");
    mNotas = new QPlainTextEdit(tsDatos);
    mNotas->setObjectName("mNotas");
    auto* fields = new QFormLayout(tsDatos);
    BtnEditarGrupos = new QToolButton(tsDatos);
    BtnEditarGrupos->setObjectName("BtnEditarGrupos");
    BtnEditarGrupos->setText("...");
    BtnEditarGrupos->setToolTip("Modifier les groupes de fiches");
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(luGrupo, 1);
    groupRow->addWidget(BtnEditarGrupos);
    fields->addRow("Groupe", groupRow);
    fields->addRow("Description", edDescripcion);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(edFecha);
    dateRow->addWidget(BtnFecha);
    dateRow->addStretch();
    fields->addRow("Date", dateRow);
    fields->addRow("Lien", pages_->LinkRow(*edVinculo));
    fields->addRow("Contact", pages_->ContactRow());
    fields->addRow("Notes", mNotas);
    // The order of the addTab calls matters: MarkPages colours the tabs by index, with 1 for the
    // confidential page, 2 for the document and 3 for the picture.
    PageControl->addTab(tsDatos, "Données");

    tsSeguridad = new QWidget;
    tsSeguridad->setObjectName("tsSeguridad");
    PanelConfidencial = new QWidget(tsSeguridad);
    PanelConfidencial->setObjectName("PanelConfidencial");
    new QVBoxLayout(PanelConfidencial);
    (new QVBoxLayout(tsSeguridad))->addWidget(PanelConfidencial);
    PageControl->addTab(tsSeguridad, "Confidentiel");

    PageControl->addTab(pages_->tsDocRtf, "Document");
    PageControl->addTab(pages_->tsImagen, "Image");
    luContacto = pages_->luContacto;
    BtnEditarContacto = pages_->BtnEditarContacto;
    tsDocRtf = pages_->tsDocRtf;
    tsImagen = pages_->tsImagen;
    Imagen = pages_->Imagen;
    LblNumBytesImg = pages_->LblNumBytesImg;
    BtnBuscarImg = pages_->BtnBuscarImg;
    BtnLimpiarImg = pages_->BtnLimpiarImg;
    // The helper reports edits on its own pages here. Filling or emptying a document or picture
    // can change a tab's mark, so the marks are refreshed before the card is flagged as modified.
    pages_->Changed = [this] {
        MarkPages();
        UpdatePageButtons();
        Changed();
    };

    // The navigator walks the cards in view mode only.
    auto* navigator = new QToolBar(this);
    navigator->setObjectName("ToolBar");
    UtilSistema::AttachToolbarGradient(navigator, false);
    NavPrimero = navigator->addAction("|<", this, [this] { cards_.First(); });
    NavAnterior = navigator->addAction("<", this, [this] { cards_.Prior(); });
    NavSiguiente = navigator->addAction(">", this, [this] { cards_.Next(); });
    NavUltimo = navigator->addAction(">|", this, [this] { cards_.Last(); });
    // Qt runs the slots of a signal in the order they were connected. The dataset move was
    // connected by addAction, so ShowRow runs second and reads the new row.
    for (QAction* move : {NavPrimero, NavAnterior, NavSiguiente, NavUltimo})
        connect(move, &QAction::triggered, this, [this] { ShowRow(); });
    NavPrimero->setObjectName("NavPrimero");
    NavAnterior->setObjectName("NavAnterior");
    NavSiguiente->setObjectName("NavSiguiente");
    NavUltimo->setObjectName("NavUltimo");
    navigator->addSeparator();
    AccBuscar = navigator->addAction("Rechercher", this, [this] {
        // The argument tells a new find (false) from a repeat of the last one (true). ShowRow
        // follows because the search may have moved the dataset to another card.
        if (FindCard) FindCard(false);
        ShowRow();
    });
    AccRepBuscar = navigator->addAction("Répéter la recherche", this, [this] {
        if (FindCard) FindCard(true);
        ShowRow();
    });
    AccLocalizar = navigator->addAction("Localiser", this, [this] {
        if (LocateCard) LocateCard();
        ShowRow();
    });
    AccBuscar->setObjectName("AccBuscar");
    AccRepBuscar->setObjectName("AccRepBuscar");
    AccLocalizar->setObjectName("AccLocalizar");
    AccBuscar->setShortcut(QKeySequence("Ctrl+F"));
    AccRepBuscar->setShortcut(QKeySequence("Ctrl+R"));
    AccLocalizar->setShortcut(QKeySequence("Ctrl+L"));

    auto* form = new QFormLayout;
    form->addRow(navigator);
    form->addRow(PageControl);
    const Historial::TEditorButtons buttons = Historial::LayOutEditor(*this, form);
    BtnAceptar = buttons.Ok;
    BtnCancelar = buttons.Cancel;

    // A width of exactly 640 counts as narrow, 641 does not. On a narrow screen OpenInMode creates
    // the grid before it fills the controls, and done frees it again.
    gridPerShow_ = ui::CurrentScreens().Primary().width() <= kNarrowMonitorWidth;
    if (!gridPerShow_) CreateConfidentialGrid();

    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        // A failed Store returns before accept, so the dialog stays open with what the user typed.
        // View mode has nothing to write.
        if (mode_ == 1 || mode_ == 2) {
            if (!Store()) return;
        } else if (mode_ == 3) {
            Delete();
        }
        accept();
    });
    connect(luGrupo, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    // textEdited fires for typing only, not for setText, so filling the line edits from the row
    // does not reach Changed. The combo box and the notes signal in both cases and depend on the
    // ready_ test there.
    for (QLineEdit* edit : {edDescripcion, edFecha, edVinculo})
        connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    connect(BtnEditarGrupos, &QToolButton::clicked, this, [this] {
        if (Editing() && EditGroups) EditGroups();
    });
    // textChanged also covers text set by code, so the state of OK follows the description
    // wherever it comes from.
    connect(edDescripcion, &QLineEdit::textChanged, this, [this] { UpdateAccept(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        // The grid's rows go back into the memo before the marks are read.
        if (ready_ && Editing() && memoGrid_) memoGrid_->SaveToMemo();
        MarkPages();
        UpdatePageButtons();
    });
}

// Both helpers work on widgets of this dialog, so they are freed before the base destructor
// deletes the child widgets. The grid goes first; the declaration order of the members would free
// pages_ first.
TFormEditarFichas::~TFormEditarFichas() {
    memoGrid_.reset();
    pages_.reset();
}

void TFormEditarFichas::CreateConfidentialGrid() {
    tGridMemo::TOptions options;
    options.Titles = {"Nom", "Texte (sans protection)", "Texte", "Additionnel"};
    // The four widths add up to 100, one for each title.
    options.WidthPercents = {30, 28, 28, 14};
    // Columns count from 1 here: with four columns, 3 and 4 are "Texte" and "Additionnel", while
    // "Texte (sans protection)" stays open.
    options.ProtectedColumns = {3, 4};
    // The guard is looked up at the moment of the question, not when the grid is made. The
    // constructor may create the grid before the owner has set CheckConfidentialAccess, and an
    // unset guard answers false.
    options.Permission = [this] { return CheckConfidentialAccess && CheckConfidentialAccess(); };
    options.OnChange = [this](QObject*) { Changed(); };
    memoGrid_ = std::make_unique<tGridMemo>(PanelConfidencial, cards_, "mConfidencial", 4, std::move(options));
}

TDocumentPage* TFormEditarFichas::DocumentPage() const { return pages_->Document(); }

// The confidential mark is read from the dataset field, not from the grid, so unsaved grid rows
// show up only after SaveToMemo. A missing field, a null one and an empty text all count as not
// filled.
void TFormEditarFichas::MarkPages() {
    const auto filled = [this](const char* name) {
        TField* field = cards_.FindField(name);
        return field != nullptr && !field->IsNull() && !field->AsString().empty();
    };
    const QColor marked(0, 0, 128);
    const QColor plain = PageControl->palette().color(QPalette::WindowText);
    PageControl->tabBar()->setTabTextColor(1, filled("mConfidencial") ? marked : plain);
    PageControl->tabBar()->setTabTextColor(2, pages_->DocumentFilled() ? marked : plain);
    PageControl->tabBar()->setTabTextColor(3, pages_->PictureFilled() ? marked : plain);
}

void TFormEditarFichas::UpdatePageButtons() {
    pages_->UpdateButtons();
    // Moving the dataset is limited to view mode, because in the other modes the current row is
    // the one being edited, added or deleted. The find and locate actions also need their callback
    // to be set.
    const bool browsing = mode_ == 0 && browse_;
    for (QAction* move : {NavPrimero, NavAnterior, NavSiguiente, NavUltimo}) move->setEnabled(browsing);
    AccBuscar->setEnabled(browsing && FindCard);
    AccRepBuscar->setEnabled(browsing && FindCard);
    AccLocalizar->setEnabled(browsing && LocateCard);
}

// Rebuilds the list from the groups table, which is opened if needed and left open.
void TFormEditarFichas::FillGroups(int chosen) {
    // Clearing and filling the combo box changes its index; without the blocker each change would
    // reach Changed and could flag an untouched card as modified.
    const QSignalBlocker quiet(luGrupo);
    luGrupo->clear();
    // The blank first entry carries 0, the value that the checks in UpdateAccept and Store read as
    // no group chosen.
    luGrupo->addItem(QString(), 0);
    TDataSet& groups = data_.Dataset("TblFichasGrupos");
    if (!groups.Active()) groups.Open();
    for (groups.First(); !groups.Eof(); groups.Next())
        luGrupo->addItem(Q(groups.FieldByName("Grupo")->AsString()), groups.FieldByName("IdGrupo")->AsInteger());
    const int at = luGrupo->findData(chosen);
    // A group that is not in the list falls back to the blank entry: if 7 is gone, findData gives
    // -1 and index 0 is chosen.
    luGrupo->setCurrentIndex(at < 0 ? 0 : at);
}

// A hidden dialog needs no refresh, since ShowRow reads the groups again at the next opening.
// FillGroups is silent, so OK is updated by hand: it must go off when the chosen group has
// disappeared.
void TFormEditarFichas::GroupsChanged() {
    if (!isVisible()) return;
    FillGroups(luGrupo->currentData().toInt());
    UpdateAccept();
}

// The confidential grid must exist before this is called, as it is reloaded without a test.
// Filling the controls does not flag the card: ready_ is false while the dialog opens, and later
// calls come from navigation, which is on in view mode only.
void TFormEditarFichas::ShowRow() {
    FillGroups(cards_.FieldByName("PGrupo")->AsInteger());
    edDescripcion->setText(Q(cards_.FieldByName("Descripcion")->AsString()));
    TField* fecha = cards_.FieldByName("Fecha");
    edFecha->setText(fecha->IsNull() ? QString() : Q(DateToStr(fecha->AsDateTime())));
    edVinculo->setText(Q(cards_.FieldByName("mVinculo")->AsString()));
    mNotas->setPlainText(Q(cards_.FieldByName("Notas")->AsString()));
    pages_->Show();
    memoGrid_->Reload();
    MarkPages();
    UpdatePageButtons();
}

void TFormEditarFichas::Changed() {
    if (ready_ && Editing()) modified_ = true;
    UpdateAccept();
}

// Leaves OK alone in view and delete mode, where OpenInMode sets it. The date is not part of this
// check; a bad one is found in Store.
void TFormEditarFichas::UpdateAccept() {
    if (!ready_ || mode_ == 0 || mode_ == 3) return;
    BtnAceptar->setEnabled(Fichas::FirstFailedCardCheck(luGrupo->currentData().toInt() != 0, S(edDescripcion->text())).empty());
}

bool TFormEditarFichas::OpenInMode(int mode, int group, bool copying, bool browse) {
    // Stays false until the row is shown and the controls are locked or opened, so nothing done on
    // the way counts as a user change.
    ready_ = false;
    mode_ = mode;
    browse_ = browse;
    sourceId_ = 0;
    BtnAceptar->setEnabled(false);
    setWindowTitle(Q(Fichas::CardEditorCaption(mode, copying && mode == 2)));
    try {
        switch (mode) {
            case 1: cards_.Edit(); break;
            case 2: {
                // The source id is read before the append, since the new row is the current one
                // afterwards. With no card to copy it stays 0 and a plain row is added.
                if (copying && !cards_.IsEmpty()) sourceId_ = cards_.FieldByName("IdRegistro")->AsInteger();
                if (sourceId_ > 0)
                    Fichas::AppendCopyOfCard(cards_);
                else
                    cards_.Append();
                // A default is looked for only if neither the caller nor the new row gives a
                // group. With group 0 and a copied PGrupo of 5 the copy keeps 5; with group 3 it
                // gets 3. The combo box is filled first because DefaultGroupOf chooses from it.
                if (group <= 0 && cards_.FieldByName("PGrupo")->AsInteger() <= 0) {
                    FillGroups(0);
                    group = Historial::DefaultGroupOf(*luGrupo);
                }
                if (group > 0) cards_.FieldByName("PGrupo")->SetAsInteger(group);
                const ui::LocalDateTime now = ui::CurrentClock().Now();
                // A new card gets today's date without a time, and so does a copy, whatever date
                // its source had.
                cards_.FieldByName("Fecha")->SetAsDateTime(EncodeDate(now.Year, now.Month, now.Day));
                break;
            }
            case 3:
                // With this option off the card is not shown before it is deleted; Delete still
                // goes through its confirmation call.
                if (!Comun::Options().chbVerRegBorrar) {
                    Delete();
                    return true;
                }
                break;
            default: break;
        }
        // On a narrow monitor the grid was freed at the last close, and ShowRow needs it.
        if (!memoGrid_) CreateConfidentialGrid();
        ShowRow();
        const bool editable = mode == 1 || mode == 2;
        for (QWidget* control :
             std::initializer_list<QWidget*>{luGrupo, edDescripcion, edFecha, BtnFecha, edVinculo})
            control->setEnabled(editable);
        // Read-only rather than disabled, so long notes can still be scrolled and selected.
        mNotas->setReadOnly(!editable);
        BtnEditarGrupos->setEnabled(editable && static_cast<bool>(EditGroups));
        pages_->Attach(editable);
        PageControl->setCurrentWidget(tsDatos);
        UpdatePageButtons();
        ready_ = true;
        modified_ = false;
        UpdateAccept();
        // UpdateAccept skips delete mode, so OK, switched off at the start, is switched on here.
        // In view mode it stays off.
        if (mode == 3) BtnAceptar->setEnabled(true);
        Comun::RestoreFormPlacement(*this, Comun::Options().CardEditorPlacement, true);
        return ui::CurrentDialogs().ExecModal(*this) == QDialog::Accepted;
    } catch (...) {
        // A failure must not leave the shared dataset in edit or insert state. The exception then
        // goes on to the caller.
        if (cards_.Active() && cards_.State() != dsBrowse) cards_.Cancel();
        if (gridPerShow_) memoGrid_.reset();
        throw;
    }
}

bool TFormEditarFichas::Store() {
    const std::string failed =
        Fichas::FirstFailedCardCheck(luGrupo->currentData().toInt() != 0, S(edDescripcion->text()));
    TDateTime date = 0;
    // An untouched masked field still returns its separators, "//", not an empty text. A text made
    // only of blanks, slashes and underscores therefore counts as no date and is stored as null,
    // while a half-typed date goes on to TryStrToDate and fails.
    const std::string dateText = S(edFecha->text()).find_first_not_of(" /_") == std::string::npos ? std::string()
                                                                                                  : S(edFecha->text());
    const bool badDate = !dateText.empty() && !TryStrToDate(dateText, date);
    if (!failed.empty() || badDate) {
        Avisos::ShowMessageBox(Historial::kEmptyFieldTitle, Historial::kEmptyFieldText, Avisos::mkWarning);
        // The page is switched first, as a control on a hidden page cannot take the focus.
        PageControl->setCurrentWidget(tsDatos);
        // The check gives the object name of the control at fault. An empty name here means that
        // only the date was wrong.
        if (QWidget* control = findChild<QWidget*>(Q(failed.empty() ? "edFecha" : failed))) control->setFocus();
        return false;
    }
    cards_.FieldByName("PGrupo")->SetAsInteger(luGrupo->currentData().toInt());
    cards_.FieldByName("Descripcion")->SetAsString(S(edDescripcion->text()));
    if (dateText.empty())
        cards_.FieldByName("Fecha")->Clear();
    else
        cards_.FieldByName("Fecha")->SetAsDateTime(date);
    cards_.FieldByName("mVinculo")->SetAsString(S(edVinculo->text()));
    cards_.FieldByName("Notas")->SetAsString(S(mNotas->toPlainText()));
    pages_->Store();
    // The protected cells go back enciphered.
    memoGrid_->SaveToMemo();
    // Posting comes last because the fields, the pages and the grid all write into this one
    // pending row. sourceId_ is 0 unless the card is a copy.
    Fichas::PostCard(data_, cards_, sourceId_);
    return true;
}

void TFormEditarFichas::Delete() {
    if (cards_.IsEmpty()) return;
    if (!Comun::ConfirmDeleteByOption(cards_.FieldByName("Descripcion")->AsString(), false)) return;
    try {
        Fichas::DeleteCard(data_, cards_);
    } catch (...) {
        // Nothing was deleted (one transaction); the dialog goes on.
        if (cards_.Active() && cards_.State() != dsBrowse) cards_.Cancel();
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
    }
}

void TFormEditarFichas::reject() {
    // Changes not accepted are dropped only when the user agrees.
    if (isVisible()) {
        // The focus leaves the edited control before modified_ is read, so a change reported only
        // on losing the focus still counts.
        BtnCancelar->setFocus();
        if (Editing() && modified_ && !UtilSistema::ConfirmCancelChanges()) return;
    }
    QDialog::reject();
}

// QDialog's accept and reject both end here. The placement is saved while the dialog is still on
// screen, and the pages are detached before the dataset is touched. Cancel runs only if a row is
// still being edited or added.
void TFormEditarFichas::done(int result) {
    ready_ = false;
    Comun::SaveFormPlacement(*this, Comun::Options().CardEditorPlacement);
    pages_->Detach();
    if (cards_.Active() && cards_.State() != dsBrowse) cards_.Cancel();
    if (gridPerShow_) memoGrid_.reset();
    QDialog::done(result);
}

}  // namespace vesora
