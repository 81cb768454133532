// The history entry editor dialog.
#include "modules/notes/form_editar_historial.h"

#include <QComboBox>
#include <QFormLayout>
#include <QTabWidget>
#include <QToolBar>
#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "data/data_module.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/message_boxes.h"
#include "foundation/standard_questions.h"
#include "modules/notes/history_records.h"
#include "modules/notes/history_widgets.h"
#include "modules/notes/record_pages.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {

using Historial::TEntryMode;

namespace {

// Runs one modal dialog over the current row of the history table. OpenInMode opens the tables if
// needed, prepares the row for the mode, fills the controls through ShowRow and opens or closes
// them to editing through Lock; OK then leads to Store or Delete. In view mode the editor takes
// over the table's AfterScroll event, so any move of the row redraws the controls, and
// StopBrowsing must give the event back. Both buttons end in done, while a failure that reaches
// OpenInMode is cleaned up there before it is passed on.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The seconds are dropped: 14:35:50 becomes 14:35:00. The whole part of the result is the day and
// the fraction is the time, so noon adds 0.5.
TDateTime NowFromClock() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return EncodeDate(now.Year, now.Month, now.Day) + EncodeTime(now.Hour, now.Minute, 0, 0);
}

}  // namespace

// history_ is bound to TblHistorial for the whole life of the dialog, so data must outlive it.
// pages_ is made before the form rows, because the link row, the contact row and two of the tabs
// come from it.
TFormEditarHistorial::TFormEditarHistorial(TFormModuloDatos& data, QWidget* parent)
    : QDialog(parent), data_(data), history_(data.Dataset("TblHistorial")) {
    setObjectName("FormEditarHistorial");
    setProperty("HelpContext", 24012);
    setMinimumSize(640, 480);
    luGrupo = new QComboBox(this);
    luGrupo->setObjectName("luGrupo");
    edDescripcion = new QLineEdit(this);
    edDescripcion->setObjectName("edDescripcion");
    edDescripcion->setMaxLength(60);
    edFecha = new QLineEdit(this);
    edFecha->setObjectName("edFecha");
    edFecha->setInputMask("99/99/9999;_");
    edHora = new QLineEdit(this);
    edHora->setObjectName("edHora");
    edHora->setInputMask("99:99;_");
    mDoc = new QLineEdit(this);
    mDoc->setObjectName("mDoc");
    mNotas = new QPlainTextEdit(this);
    mNotas->setObjectName("mNotas");

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    pages_ = std::make_unique<TRecordEditorPages>(*this, data_, history_, *PageControl);
    tsDatos = new QWidget;
    tsDatos->setObjectName("tsDatos");
    auto* form = new QFormLayout(tsDatos);
    // The groups' editor is the main window's; the list follows its changes.
    BtnEditarGrupos = new QToolButton(this);
    BtnEditarGrupos->setObjectName("BtnEditarGrupos");
    BtnEditarGrupos->setText("...");
    BtnEditarGrupos->setToolTip("Modifier les groupes de l'historique");
    connect(BtnEditarGrupos, &QToolButton::clicked, this, [] {
        // The main window and its action are looked up at each click; if either is missing, the
        // click does nothing.
        if (TFormComun* comun = FormComun())
            if (QAction* edit = comun->Action("AccEditarHistorialGrupos")) edit->trigger();
    });
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(luGrupo, 1);
    groupRow->addWidget(BtnEditarGrupos);
    form->addRow("Groupe", groupRow);
    form->addRow("Description", edDescripcion);
    // Date, calendar button and time share this panel, so Lock can switch all three with one call.
    PanelFecha = new QWidget(this);
    PanelFecha->setObjectName("PanelFecha");
    auto* when = new QHBoxLayout(PanelFecha);
    when->setContentsMargins(0, 0, 0, 0);
    BtnFecha = new tBotonFecha(PanelFecha);
    BtnFecha->setObjectName("BtnFecha");
    BtnFecha->fVacia = true;
    BtnFecha->SetEditComp(edFecha);
    when->addWidget(edFecha);
    when->addWidget(BtnFecha);
    when->addWidget(edHora);
    when->addStretch();
    form->addRow("Date", PanelFecha);
    form->addRow("Lien", pages_->LinkRow(*mDoc));
    form->addRow("Contact", pages_->ContactRow());
    form->addRow("Notes", mNotas);
    PageControl->addTab(tsDatos, "Données");
    PageControl->addTab(pages_->tsDocRtf, "Document");
    PageControl->addTab(pages_->tsImagen, "Image");
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { pages_->UpdateButtons(); });
    // Edits on the contact, document and picture pages count as changes of the entry, like those
    // in the controls above.
    pages_->Changed = [this] { Changed(); };
    // In view mode the navigator walks the entries and the editor follows.
    auto* navigator = new QToolBar(this);
    navigator->setObjectName("ToolBar");
    UtilSistema::AttachToolbarGradient(navigator, false);
    // The actions only move the table. The controls follow through the AfterScroll handler set by
    // StartBrowsing, so no ShowRow is needed here or after a find.
    NavPrimero = navigator->addAction("|<", this, [this] { history_.First(); });
    NavAnterior = navigator->addAction("<", this, [this] { history_.Prior(); });
    NavSiguiente = navigator->addAction(">", this, [this] { history_.Next(); });
    NavUltimo = navigator->addAction(">|", this, [this] { history_.Last(); });
    navigator->addSeparator();
    BtnBuscar = navigator->addAction("Rechercher", this, [this] {
        if (FindEntry) FindEntry(false);
    });
    BtnRepBuscar = navigator->addAction("Répéter la recherche", this, [this] {
        if (FindEntry) FindEntry(true);
    });
    BtnLocalizar = navigator->addAction("Localiser", this, [this] {
        if (LocateEntry) LocateEntry();
    });
    BtnBuscar->setShortcut(QKeySequence("Ctrl+F"));
    BtnRepBuscar->setShortcut(QKeySequence("Ctrl+R"));
    BtnLocalizar->setShortcut(QKeySequence("Ctrl+L"));
    const std::pair<QAction*, const char*> names[] = {
        {NavPrimero, "NavPrimero"}, {NavAnterior, "NavAnterior"}, {NavSiguiente, "NavSiguiente"}, {NavUltimo, "NavUltimo"},
        {BtnBuscar, "BtnBuscar"},   {BtnRepBuscar, "BtnRepBuscar"}, {BtnLocalizar, "BtnLocalizar"}};
    for (const auto& [action, name] : names) action->setObjectName(name);
    auto* outer = new QFormLayout;
    outer->addRow(navigator);
    outer->addRow(PageControl);
    const Historial::TEditorButtons buttons = Historial::LayOutEditor(*this, outer);
    BtnAceptar = buttons.Ok;
    BtnCancelar = buttons.Cancel;

    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(luGrupo, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    // The description is watched twice: textChanged keeps OK right even when code sets the text,
    // while textEdited below reports typing alone and so may flag the entry as modified.
    connect(edDescripcion, &QLineEdit::textChanged, this, [this] { UpdateAccept(); });
    for (QLineEdit* edit : {edDescripcion, edFecha, edHora, mDoc})
        connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

// The combo box and the notes also signal when ShowRow fills them. The ready_ test ignores that
// during opening, and the mode test ignores it while the user browses.
void TFormEditarHistorial::Changed() {
    if (ready_ && (mode_ == TEntryMode::Edit || mode_ == TEntryMode::Add)) modified_ = true;
    UpdateAccept();
}

void TFormEditarHistorial::reject() {
    // Changes not accepted are dropped only when the user agrees.
    if (isVisible()) {
        BtnCancelar->setFocus();
        // No mode test is needed, because Changed sets modified_ in edit and add mode only.
        // Answering no leaves the dialog open with its contents.
        if (modified_ && !UtilSistema::ConfirmCancelChanges()) return;
    }
    QDialog::reject();
}

// The helper works on widgets of this dialog, so it is freed before the base destructor deletes
// them.
TFormEditarHistorial::~TFormEditarHistorial() { pages_.reset(); }

void TFormEditarHistorial::LoadGroups() {
    Historial::FillGroupCombo(*luGrupo, data_.Dataset("TblHistorialGrupos"));
}

void TFormEditarHistorial::GroupsChanged() {
    Historial::RefillGroupCombo(*luGrupo, data_.Dataset("TblHistorialGrupos"));
}

// The group list must be loaded before this call. A group that is not in it selects the first
// entry: findData gives -1, which becomes index 0.
void TFormEditarHistorial::ShowRow() {
    const int group = history_.FieldByName("pGrupo")->AsInteger();
    const int at = luGrupo->findData(group);
    luGrupo->setCurrentIndex(at < 0 ? 0 : at);
    edDescripcion->setText(Q(history_.FieldByName("sDescripcion")->AsString()));
    TField* fecha = history_.FieldByName("Fecha");
    edFecha->setText(fecha->IsNull() ? QString() : Q(DateToStr(fecha->AsDateTime())));
    edHora->setText(Q(Historial::EntryTimeText(fecha->AsDateTime())));
    mDoc->setText(Q(history_.FieldByName("mDoc")->AsString()));
    mNotas->setPlainText(Q(history_.FieldByName("mNotas")->AsString()));
    pages_->Show();
}

// OpenInMode passes true for view mode only, so the row cannot be changed under an edit or a
// pending delete. The find and locate buttons also need their callback.
void TFormEditarHistorial::EnableNavigator(bool browsing) {
    for (QAction* move : {NavPrimero, NavAnterior, NavSiguiente, NavUltimo}) move->setEnabled(browsing);
    BtnBuscar->setEnabled(browsing && FindEntry);
    BtnRepBuscar->setEnabled(browsing && FindEntry);
    BtnLocalizar->setEnabled(browsing && LocateEntry);
}

// The handler found on the table is put aside and not called while the user browses. The new one
// captures this, so StopBrowsing must run before the dialog is destroyed; parent is captured by
// value because the handler outlives this call.
void TFormEditarHistorial::StartBrowsing(const std::string& parent) {
    savedAfterScroll_ = history_.AfterScroll;
    browsing_ = true;
    history_.AfterScroll = [this, parent](TDataSet*) {
        ShowRow();
        const TField* owner = history_.FindField("sRegPadre");
        // The entry's own parent name wins if the field exists and has text; otherwise the name
        // given by the caller is used in the title.
        const std::string name = owner != nullptr && !owner->AsString().empty() ? owner->AsString() : parent;
        setWindowTitle(Q(Historial::EntryCaption(TEntryMode::View, false, name)));
    };
}

void TFormEditarHistorial::StopBrowsing() {
    // Both done and the error path of OpenInMode may call this for one opening. Without the flag a
    // second call would put the emptied savedAfterScroll_ on the table and lose the owner's
    // handler.
    if (!browsing_) return;
    browsing_ = false;
    history_.AfterScroll = savedAfterScroll_;
    savedAfterScroll_ = nullptr;
    // The window behind catches up with the entry the navigator left it on.
    if (history_.AfterScroll && history_.Active()) history_.AfterScroll(&history_);
}

void TFormEditarHistorial::Lock(bool editable) {
    for (QWidget* control : std::initializer_list<QWidget*>{luGrupo, edDescripcion, PanelFecha, mDoc})
        control->setEnabled(editable);
    // The group editor is an action of the main window, so the button stays off without one.
    BtnEditarGrupos->setEnabled(editable && FormComun() != nullptr);
    // Read-only rather than disabled, so the text can still be scrolled and selected.
    mNotas->setReadOnly(!editable);
    pages_->Attach(editable);
}

void TFormEditarHistorial::UpdateAccept() {
    // While the dialog is being prepared OK stays off, as OpenInMode set it; the first real check
    // comes once ready_ is true.
    if (!ready_) return;
    BtnAceptar->setEnabled(Historial::CanAccept(mode_, luGrupo->currentData().toInt() != 0, S(edDescripcion->text())));
}

bool TFormEditarHistorial::OpenInMode(TEntryMode mode, const std::string& parent, int recordId, int module, int group,
                                      bool copying) {
    TDataSet& groups = data_.Dataset("TblHistorialGrupos");
    // Taken before the two Open calls, since afterwards both tables are active and the answer
    // would be lost.
    const bool opened = !history_.Active() || !groups.Active();
    if (!history_.Active()) history_.Open();
    if (!groups.Active()) groups.Open();
    const auto closeOpened = [&] {
        if (!opened) return;
        history_.Close();
        groups.Close();
    };
    bool accepted = false;
    try {
        ready_ = false;
        mode_ = mode;
        sourceId_ = 0;
        BtnAceptar->setEnabled(false);
        setWindowTitle(Q(Historial::EntryCaption(mode, copying && mode == TEntryMode::Add, parent)));
        // Loaded before the row is shown, because ShowRow and DefaultGroupOf both search the combo
        // box.
        LoadGroups();
        EnableNavigator(mode == TEntryMode::View);
        // With this option off the entry is deleted without being shown. The early return must
        // close the tables itself, as it does not reach the end of the method.
        if (mode == TEntryMode::Delete && !Comun::Options().chbVerRegBorrar) {
            Delete();
            closeOpened();
            return true;
        }
        switch (mode) {
            case TEntryMode::View:
                StartBrowsing(parent);
                // Called directly because AfterScroll fires only when the table moves, and nothing
                // has moved yet.
                ShowRow();
                Lock(false);
                break;
            case TEntryMode::Delete:
                ShowRow();
                Lock(false);
                break;
            case TEntryMode::Edit:
                history_.Edit();
                ShowRow();
                Lock(true);
                break;
            case TEntryMode::Add: {
                PageControl->setCurrentWidget(tsDatos);
                // Read before StartRow, after which the current row is the new one. If there is
                // nothing to copy, the id stays 0 and StartRow is asked for a plain row.
                if (copying && !history_.IsEmpty()) sourceId_ = history_.FieldByName("IdRegistro")->AsInteger();
                Historial::StartRow(history_, sourceId_ > 0);
                history_.FieldByName("pFuncion")->SetAsInteger(module);
                history_.FieldByName("pRegistro")->SetAsInteger(recordId);
                // A default is used only if neither the caller nor the new row has a group. A copy
                // with pGrupo 5 and no group given keeps 5, while a given group of 3 replaces it.
                if (group <= 0 && history_.FieldByName("pGrupo")->AsInteger() <= 0)
                    group = Historial::DefaultGroupOf(*luGrupo);
                if (group > 0) history_.FieldByName("pGrupo")->SetAsInteger(group);
                const TDateTime now = NowFromClock();
                // The cast cuts off the time: 45000.6, which is 14:24 on day 45000, is stored as
                // 45000. Store joins date and time again when the user accepts.
                history_.FieldByName("Fecha")->SetAsDateTime(static_cast<double>(static_cast<long long>(now)));
                ShowRow();
                // ShowRow has just filled the time from the bare date, so the real time is written
                // over it.
                edHora->setText(Q(Historial::EntryTimeText(now)));
                Lock(true);
                break;
            }
        }
        ready_ = true;
        // Reset after the controls are filled and before the dialog runs, so closing an untouched
        // entry asks no question.
        modified_ = false;
        UpdateAccept();
        // Deleting needs no valid input, so OK is switched on whatever UpdateAccept decided.
        if (mode == TEntryMode::Delete) BtnAceptar->setEnabled(true);
        (mode == TEntryMode::View || mode == TEntryMode::Delete ? static_cast<QWidget*>(BtnCancelar)
         : luGrupo->currentIndex() <= 0                         ? static_cast<QWidget*>(luGrupo)
                                                                : static_cast<QWidget*>(edDescripcion))
            ->setFocus();
        Comun::RestoreFormPlacement(*this, Comun::Options().HistoryEditorPlacement, true);
        accepted = ui::CurrentDialogs().ExecModal(*this) == QDialog::Accepted;
        // The module's count goes up by one only for an accepted add in a call that found a table
        // closed. A module without a query is skipped.
        if (opened && accepted && mode == TEntryMode::Add)
            if (TDataSet* query = data_.GetModuleQuery(module)) Historial::AddOneToHistoryCount(*query);
    } catch (...) {
        // The order matters: the event goes back to its owner while the table is still open, a
        // pending edit is cancelled next, and only then are the tables closed. The exception goes
        // on to the caller.
        StopBrowsing();
        if (history_.State() != dsBrowse && history_.Active()) history_.Cancel();
        closeOpened();
        throw;
    }
    closeOpened();
    return accepted;
}

// Returns false before any field is written if a check fails, so the pending row is as it was and
// the dialog stays open.
bool TFormEditarHistorial::Store() {
    TDateTime date = 0;
    // On failure date is not used: the check receives an empty optional instead, so a missing date
    // cannot pass for day 0.
    const bool hasDate = TryStrToDate(S(edFecha->text()), date);
    Historial::TEntryInput input{luGrupo->currentData().toInt() != 0, S(edDescripcion->text()),
                                 hasDate ? std::optional<TDateTime>(date) : std::nullopt, S(edHora->text())};
    const std::string failed = Historial::FirstFailedCheck(input);
    if (!failed.empty()) {
        Avisos::ShowMessageBox(Historial::kEmptyFieldTitle, Historial::kEmptyFieldText, Avisos::mkWarning);
        // The page is switched first, as a control on a hidden page cannot take the focus; failed
        // is the object name of the control at fault.
        PageControl->setCurrentWidget(tsDatos);
        if (QWidget* control = findChild<QWidget*>(Q(failed))) control->setFocus();
        return false;
    }
    history_.FieldByName("pGrupo")->SetAsInteger(luGrupo->currentData().toInt());
    history_.FieldByName("sDescripcion")->SetAsString(S(edDescripcion->text()));
    // The time is dereferenced without a test, which relies on FirstFailedCheck having turned down
    // any text that ParseEntryTime cannot read.
    history_.FieldByName("Fecha")->SetAsDateTime(Historial::EntryDateTime(date, *Historial::ParseEntryTime(input.Time)));
    history_.FieldByName("mDoc")->SetAsString(S(mDoc->text()));
    history_.FieldByName("mNotas")->SetAsString(S(mNotas->toPlainText()));
    pages_->Store();
    // Posting comes after the pages have stored their part, as they write into the same row.
    // sourceId_ is 0 unless the entry is a copy.
    Historial::PostEntry(data_, history_, sourceId_);
    return true;
}

// An empty table or a refused confirmation leaves everything as it was. An exception from
// DeleteEntry is not caught here; if OpenInMode called this directly, its own handler cleans up.
void TFormEditarHistorial::Delete() {
    if (history_.IsEmpty()) return;
    if (!Comun::ConfirmDeleteByOption(history_.FieldByName("sDescripcion")->AsString(), false)) return;
    Historial::DeleteEntry(data_, history_);
}

void TFormEditarHistorial::BtnAceptarClick() {
    switch (mode_) {
        case TEntryMode::Edit:
        case TEntryMode::Add:
            // A failed check returns before accept and keeps the dialog open.
            if (!Store()) return;
            break;
        case TEntryMode::Delete: Delete(); break;
        case TEntryMode::View: break;
    }
    accept();
}

// QDialog's accept and reject both end here. A pending edit is cancelled before StopBrowsing, so
// the owner's handler, called from there in view mode, finds no half-made row. OpenInMode closes
// the tables only after the modal run has ended.
void TFormEditarHistorial::done(int result) {
    ready_ = false;
    pages_->Detach();
    Comun::SaveFormPlacement(*this, Comun::Options().HistoryEditorPlacement);
    if (history_.Active() && history_.State() != dsBrowse) history_.Cancel();
    StopBrowsing();
    QDialog::done(result);
}

}  // namespace vesora
