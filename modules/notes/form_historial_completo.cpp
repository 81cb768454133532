// The whole-history window.
#include "modules/notes/form_historial_completo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/form_selec_informe_historial.h"
#include "modules/notes/history_window_parts.h"
#include "modules/notes/record_pages.h"
#include "shell/app_messages.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora {

using Historial::TEntryMode;
using Historial::TParentRef;

namespace {

// Shows the history entries of all records in one grid and composes the combo choices and the
// user's condition into a single filter on the history dataset. VerHistorialCompleto opens the
// tables, has FormShow fill the combos, runs the window modally and closes the tables again. A
// choice goes first into filter_ and then through ApplyFilters, which refreshes the grid, the
// count and the enabled commands. The parent combo doubles as the list of known parents that
// Listed searches, so it must be filled before the filter text is composed.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The grid's group column, which the group filter hides.
constexpr int kGroupColumn = 3;

// A parent as the combo keeps it: module and id together.
QVariant Key(const TParentRef& parent) { return QVariantList{parent.Module, parent.RecordId}; }
// The blank first item carries no data, so its list is empty and the result is nullopt, meaning no
// parent chosen. A key {3, 41} comes back as module 3, record 41.
std::optional<TParentRef> ParentOf(const QVariant& key) {
    const QVariantList pair = key.toList();
    if (pair.size() != 2) return std::nullopt;
    return TParentRef{pair[0].toInt(), pair[1].toInt()};
}

}  // namespace

// The tables may still be closed here: the constructor only builds and wires the widgets, and
// FormShow reads the data later.
TFormHistorialCompleto::TFormHistorialCompleto(TFormModuloDatos& data, QWidget* parent,
                                               TWholeHistoryServices services)
    : THistoryWindow(data, parent, kGroupColumn),
      parents_(data.Dataset("QryPadresHistorial")),
      services_(std::move(services)) {
    setObjectName("FormHistorialCompleto");
    setProperty("HelpContext", 480);
    setWindowTitle("Historique complet");
    cbFiltroFuncion = new QComboBox(this);
    cbFiltroFuncion->setObjectName("cbFiltroFuncion");
    cbFiltroFuncion->addItem(QString());
    // Each item keeps its module number as data. The blank item above has none, which ModuleChosen
    // reads as 0, no module.
    for (int module = Historial::kFirstParentModule; module <= Historial::kLastParentModule; ++module)
        cbFiltroFuncion->addItem(Q(Comun::ModuleNames().at(module)), module);
    luRegPadre = new QComboBox(this);
    luRegPadre->setObjectName("luRegPadre");
    luGrupos = new QComboBox(this);
    luGrupos->setObjectName("luGrupos");
    luGrupos->setToolTip("Filtre de groupe d'historique");
    DbGrid = new TDBGrid(this);
    DbGrid->setObjectName("DbGrid");
    DbGrid->SetColumns({{"sFecha", "Date"},
                        {"sFuncion", "Module"},
                        {"sRegPadre", "Enregistrement parent"},
                        {"sGrupo", "Groupe"},
                        {"sDescripcion", "Description"},
                        {"sContacto", "Contact"},
                        {"FechaModif", "Modifié le"}});
    source_->SetDataSet(&history_);
    DbGrid->SetDataSource(source_.get());
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    MakeEntryCommands();
    AccVisitarRegPadre = Historial::MakeCommand(this, "AccVisitarRegPadre", "Visiter l'enregistrement parent");
    AccEditarHistorialRegPadre =
        Historial::MakeCommand(this, "AccEditarHistorialRegPadre", "Éditer l'historique de l'enregistrement parent");

    auto* filters = new QHBoxLayout;
    filters->addWidget(luGrupos);
    filters->addWidget(PanelNumReg);
    QToolBar* commands = Historial::MakeCommandBar(
        *this, {AccVer, AccEditar, AccCrear, AccCopiar, AccBorrar, AccVisitarRegPadre, AccEditarHistorialRegPadre},
        AccCerrar);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(DbGrid);
    // parts_ must exist before the tool bars below take its actions and before its callbacks are
    // set.
    parts_ = std::make_unique<Historial::THistoryWindowParts>(*this, data_, history_, *splitter);
    Historial::ShowKeyColumns(*DbGrid, {"sRegPadre", "sDescripcion"}, "sRegPadre");
    parts_->AttachGridMenu(*DbGrid, Comun::Options().WholeHistoryGrid);
    parts_->SetupRecordView("Historique complet", [this] { GotoParent(0); });
    parts_->OpenLink = services_.OpenLink;
    parts_->OpenContactById = services_.OpenContactById;
    // The editor's pages hold an opener of their own, so the same one is handed over a second
    // time.
    editor_->Pages().OpenLink = services_.OpenLink;
    auto* tools = new QToolBar(this);
    tools->setObjectName("tbFiltros");
    UtilSistema::AttachToolbarGradient(tools, false);
    AccSuprimirFiltro = Historial::MakeFilterRemover(*luGrupos, "AccSuprimirFiltro", "Supprimer le filtre de groupe");
    tools->addAction(AccSuprimirFiltro);
    for (QAction* action : {parts_->AccFiltrar, parts_->AccSupFiltro, parts_->AccBuscar, parts_->AccRepBuscar,
                            parts_->AccLocalizar, parts_->AccInformes, parts_->AccVentanaInfo})
        tools->addAction(action);
    parts_->AddGroupEditor(*tools);
    // Groups are listed in two places, this window's combo and the editor, and both must follow a
    // change in the groups table.
    parts_->GroupsChanged = [this] {
        Historial::RefillGroupCombo(*luGrupos, data_.Dataset("TblHistorialGrupos"));
        editor_->GroupsChanged();
    };
    // The module and parent filters, each with its remove command.
    auto* tools2 = new QToolBar(this);
    tools2->setObjectName("tbFiltros2");
    UtilSistema::AttachToolbarGradient(tools2, false);
    cbFiltroFuncion->setMaxVisibleItems(13);
    luRegPadre->setMaxVisibleItems(10);
    luRegPadre->setMinimumWidth(250);
    AccSupFiltroFuncion = Historial::MakeFilterRemover(*cbFiltroFuncion, "AccSupFiltroFuncion", "Supprimer le filtre de module");
    AccSupFiltroRegPadre =
        Historial::MakeFilterRemover(*luRegPadre, "AccSupFiltroRegPadre", "Supprimer le filtre d'enregistrement parent");
    tools2->addWidget(cbFiltroFuncion);
    tools2->addAction(AccSupFiltroFuncion);
    tools2->addWidget(luRegPadre);
    tools2->addAction(AccSupFiltroRegPadre);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commands);
    layout->addLayout(filters);
    layout->addWidget(tools2);
    layout->addWidget(tools);
    layout->addWidget(splitter, 1);
    Historial::SizeToMonitor(*this, 80, 90);
    // The condition has to reach filter_ first, because ApplyFilters composes its text from
    // filter_ alone.
    parts_->FiltersChanged = [this] {
        filter_.SetUser(parts_->UserFilter());
        ApplyFilters();
    };
    parts_->RunReport = [this] {
        TFormSelecInformeHistorial dialog(data_, this);
        dialog.ShowReportDialog("", "");
    };
    WireCommands();
    // Connected only now: adding the first item to an empty combo moves its index from -1 to 0 and
    // emits this signal, which would filter before the window is ready.
    connect(cbFiltroFuncion, &QComboBox::currentIndexChanged, this, [this] { ModuleChosen(); });
    connect(luRegPadre, &QComboBox::currentIndexChanged, this, [this] { ParentChosen(); });
    connect(luGrupos, &QComboBox::currentIndexChanged, this, [this] { GroupChosen(); });
    parts_->TakeOverContactMenu();
    connect(AccVisitarRegPadre, &QPushButton::clicked, this, [this] { GotoParent(0); });
    connect(AccEditarHistorialRegPadre, &QPushButton::clicked, this, [this] { GotoParent(4); });
    RestoreLook();
}

// Undoes the lookup cache set by FormShow, since the field belongs to the dataset and outlives the
// window. VerHistorialCompleto destroys the window before it closes the tables.
TFormHistorialCompleto::~TFormHistorialCompleto() {
    if (TField* parent = history_.FindField("sRegPadre")) parent->SetLookupCache(false);
}

// WholeHistoryGrid is also the option the constructor gives to the grid menu, so both work on the
// same stored columns.
THistoryWindow::TStoredLook TFormHistorialCompleto::StoredLook() const {
    TOptionRecord& options = Comun::Options();
    return {options.WholeHistorySaved, options.WholeHistoryPage, options.WholeHistoryInfoHeight,
            options.WholeHistoryGrid, options.WholeHistoryPlacement};
}

// The request is filled from the current entry before the window closes, because the tables are
// closed once the modal call returns. With no entry nothing happens and the window stays open.
void TFormHistorialCompleto::GotoParent(int action) {
    if (!history_.Active() || history_.IsEmpty()) return;
    TGotoRecordRequest request;
    // Keeps the low seven bits so that the number fits the request's byte: 5 stays 5, and 133
    // (0x85) gives 5 too.
    request.Module = static_cast<std::uint8_t>(history_.FieldByName("pFuncion")->AsInteger() & 0x7F);
    request.RecordId = history_.FieldByName("pRegistro")->AsInteger();
    request.Action = action;
    reject();
    // MainWindow is a guarded pointer that turns null when the window is destroyed; this window
    // has closed by then, but no request is posted.
    if (!services_.MainWindow) return;
    // Stays 1 for action 4. It becomes 2 only for action 0, with the tray icon showing and the
    // password option on.
    std::intptr_t lParam = 1;
    if (action == 0) {
        // Posted ahead of the go-to-record request, so that the main window is asked to come back
        // before it is asked to move.
        PostAppMessage(services_.MainWindow, WM::kRestoreFromTray, 0);
        // Coming back from the tray asks for the access password when the option says so.
        if (services_.TrayIconShown && services_.TrayIconShown() && Comun::Options().chbPasswordRestaurar) lParam = 2;
    }
    PostGotoRecord(services_.MainWindow, request, lParam);
}

// The order counts: the lookup cache goes on before FillParents offers it names, and the parent
// combo is full before ApplyFilters checks parents against it.
void TFormHistorialCompleto::FormShow() {
    // Each entry names its parent through the parents' list, which stays as
    // it is while the window shows: each parent is looked up once.
    if (TField* parent = history_.FindField("sRegPadre")) parent->SetLookupCache(true);
    Historial::FillGroupCombo(*luGrupos, data_.Dataset("TblHistorialGrupos"));
    FillParents();
    ApplyFilters();
}

// Starts at 1 to pass over the blank item. The answer holds for the last FillParents, so changing
// the module filter can make a parent unlisted.
bool TFormHistorialCompleto::Listed(const TParentRef& parent) const {
    for (int i = 1; i < luRegPadre->count(); ++i)
        if (ParentOf(luRegPadre->itemData(i)) == parent) return true;
    return false;
}

// Rebuilds the parent combo from the parents dataset and selects the chosen parent again if it is
// still there. If it is not, the combo rests on the blank item and filter_ is not told here; it
// learns of it through the Listed callback.
void TFormHistorialCompleto::FillParents() {
    // Clearing, adding the first item and selecting all emit currentIndexChanged. Without this
    // flag ParentChosen would take the passing blank item for a choice and clear the parent from
    // filter_.
    filling_ = true;
    const auto chosen = filter_.Parent();
    luRegPadre->clear();
    luRegPadre->addItem(QString());
    const std::string only = filter_.ParentsListFilter();
    parents_.SetFilter(only);
    // An empty condition switches filtering off, so all parents are listed.
    parents_.SetFiltered(!only.empty());
    // The entries name their parents from this list: the walk keeps each
    // parent's name for them, so that no entry searches the list for it.
    TField* names = history_.FindField("sRegPadre");
    // Names are kept only when the field looks them up in this very dataset; otherwise the record
    // under the walk would not be the one the field refers to.
    if (names != nullptr && names->LookupDataSet() != &parents_) names = nullptr;
    for (parents_.First(); !parents_.Eof(); parents_.Next()) {
        if (names != nullptr) names->KeepLookupRecord();
        const TParentRef parent{parents_.FieldByName("IdFuncion")->AsInteger(),
                                parents_.FieldByName("IdRegistro")->AsInteger()};
        luRegPadre->addItem(Q(parents_.FieldByName("sNombre")->AsString()), Key(parent));
        if (chosen && *chosen == parent) luRegPadre->setCurrentIndex(luRegPadre->count() - 1);
    }
    filling_ = false;
}

// The filter stays switched on even when nothing is chosen. The count and the commands come last
// because both depend on which entries pass.
void TFormHistorialCompleto::ApplyFilters() {
    history_.SetFilter(filter_.Text([this](const TParentRef& parent) { return Listed(parent); }));
    history_.SetFiltered(true);
    PanelNumReg->setText(QString::number(history_.RecordCount()));
    EnableCommands();
}

// The parents list depends on the module, so it is refilled before ApplyFilters asks which parents
// are listed.
void TFormHistorialCompleto::ModuleChosen() {
    if (filling_) return;
    const int module = cbFiltroFuncion->currentData().toInt();
    if (module > 0)
        filter_.ChooseModule(module);
    else
        filter_.ClearModule();
    FillParents();
    ApplyFilters();
}

// A blank item gives no key and clears the parent filter. The combo's own list is left as it is.
void TFormHistorialCompleto::ParentChosen() {
    if (filling_) return;
    if (const auto parent = ParentOf(luRegPadre->currentData()))
        filter_.ChooseParent(*parent);
    else
        filter_.ClearParent();
    ApplyFilters();
}

void TFormHistorialCompleto::GroupChosen() {
    if (filling_) return;
    const int group = luGrupos->currentData().toInt();
    if (group > 0)
        filter_.ChooseGroup(group);
    else
        filter_.ClearGroup();
    // With the blank item group is 0, so false is passed and the column is no longer treated as
    // filtered.
    parts_->GroupFilterShown(*DbGrid, kGroupColumn, group > 0);
    ApplyFilters();
}

void TFormHistorialCompleto::EnableCommands() {
    const bool rows = history_.Active() && !history_.IsEmpty();
    for (QPushButton* button : {AccVer, AccEditar, AccCopiar, AccBorrar, AccVisitarRegPadre, AccEditarHistorialRegPadre})
        button->setEnabled(rows);
    // Adding needs a parent to receive the entry, not a current row, so it can be enabled over an
    // empty grid.
    AccCrear->setEnabled(filter_.AddTarget([this](const TParentRef& parent) { return Listed(parent); }).has_value());
}

// A plain add takes its parent from the filter; a copy and the other modes take it from the
// current entry. Either way the parent is fixed before the editor runs, as a deleted entry can no
// longer be asked for it.
void TFormHistorialCompleto::RunEditor(TEntryMode mode, bool copying) {
    std::optional<TParentRef> target;
    std::string description;
    if (mode == TEntryMode::Add && !copying) {
        target = filter_.AddTarget([this](const TParentRef& parent) { return Listed(parent); });
        if (!target) return;
        description = luRegPadre->currentText().toStdString();
    } else {
        if (!history_.Active() || history_.IsEmpty()) return;
        target = TParentRef{history_.FieldByName("pFuncion")->AsInteger(), history_.FieldByName("pRegistro")->AsInteger()};
        description = history_.FieldByName("sRegPadre")->AsString();
    }
    // A new entry is offered the filtered group: with group 4 chosen, an add passes 4 and an edit
    // passes 0.
    const int group = filter_.Group().value_or(0);
    const bool done = editor_->OpenInMode(mode, description, target->RecordId, target->Module,
                                          mode == TEntryMode::Add ? group : 0, copying);
    // Only a finished add or delete changes the number of entries; a copy made in Add mode counts
    // as well.
    if (done && (mode == TEntryMode::Add || mode == TEntryMode::Delete))
        data_.UpdateHistoryCount(target->Module, target->RecordId);
    // Runs after a cancelled edit too. An edited entry may no longer pass the filter, so the count
    // and commands are worked out anew.
    ApplyFilters();
    parts_->Refresh();
}

void VerHistorialCompleto(TFormModuloDatos& data, QWidget* parent, TWholeHistoryServices services) {
    TDataSet& history = data.Dataset("TblHistorial");
    TDataSet& groups = data.Dataset("TblHistorialGrupos");
    TDataSet& parents = data.Dataset("QryPadresHistorial");
    // Shared by the normal and the failing way out. The parents' filter is switched off too, since
    // FillParents may have left it on.
    const auto closeAll = [&] {
        history.Close();
        groups.Close();
        parents.Close();
        parents.SetFiltered(false);
    };
    try {
        // A filter left from earlier use must not narrow the entries when the table opens.
        history.SetFiltered(false);
        if (!services.MainWindow) services.MainWindow = parent;
        // Declared inside the try block so that its destructor, which still uses a history field,
        // runs before closeAll on both ways out.
        TFormHistorialCompleto window(data, parent, std::move(services));
        history.Open();
        groups.Open();
        parents.Close();
        parents.SetFiltered(false);
        parents.Open();
        window.FormShow();
        ui::CurrentDialogs().ExecModal(window);
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
}

}  // namespace vesora
