// The history window of one record.
#include "modules/notes/form_historial.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/form_selec_informe_historial.h"
#include "modules/notes/history_window_parts.h"
#include "modules/notes/record_pages.h"
#include "modules/notes/history_records.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "shell/common_images.h"
#include "shell/window_routines.h"

namespace vesora {

using Historial::TEntryMode;

namespace {
// The grid's group column, which the group filter hides.
constexpr int kGroupColumn = 1;
}  // namespace

// Builds the window from top to bottom, then connects the signals, and filters last. The steps
// depend on each other: the group combo is filled before its signal is connected, and parts_ is
// created before its actions go on the toolbar.
TFormHistorial::TFormHistorial(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                               QWidget* parent)
    : THistoryWindow(data, parent, kGroupColumn), module_(module), recordId_(recordId), description_(description) {
    setObjectName("FormHistorial");
    setProperty("HelpContext", 24010);
    const auto& names = Comun::ModuleNames();
    // A module number outside the name table gives an empty name, so the title ends in empty
    // quotes instead of the table being read out of range.
    const std::string moduleName = module_ >= 0 && module_ < int(names.size()) ? names[module_] : std::string();
    setWindowTitle(QString::fromStdString("Historique associé a un enregistrement dans le module \"" + moduleName + "\""));
    // The owner condition is set once here. The handlers below change only User and Group, so the
    // list stays tied to this record whatever the user filters by.
    filter_.Base = Historial::OwnerFilter(module_, recordId_);

    edRegistro = new QLineEdit(QString::fromStdString(description_), this);
    edRegistro->setObjectName("edRegistro");
    edRegistro->setReadOnly(true);
    // The parent's module, by its window picture.
    ImgFuncion = new QLabel(this);
    ImgFuncion->setObjectName("ImgFuncion");
    if (QPixmap picture; Comun::GetModuleBitmap(module_, picture)) ImgFuncion->setPixmap(picture);
    luGrupos = new QComboBox(this);
    luGrupos->setObjectName("luGrupos");
    Historial::FillGroupCombo(*luGrupos, data_.Dataset("TblHistorialGrupos"));
    DbGrid = new TDBGrid(this);
    DbGrid->setObjectName("DbGrid");
    DbGrid->SetColumns({{"sFecha", "Date"}, {"sGrupo", "Groupe"}, {"sDescripcion", "Description"},
                        {"sContacto", "Contact"}, {"FechaModif", "Modifié le"}});
    source_->SetDataSet(&history_);
    DbGrid->SetDataSource(source_.get());
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    MakeEntryCommands();

    QToolBar* top = Historial::MakeCommandBar(*this, {AccVer, AccEditar, AccCrear, AccCopiar, AccBorrar}, AccCerrar);
    auto* filters = new QHBoxLayout;
    filters->addWidget(ImgFuncion);
    filters->addWidget(edRegistro, 1);
    filters->addWidget(luGrupos);
    filters->addWidget(PanelNumReg);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(DbGrid);
    // The grid is already in the splitter at this point, which makes it the upper pane; whatever
    // the parts add comes below it.
    parts_ = std::make_unique<Historial::THistoryWindowParts>(*this, data_, history_, *splitter);
    Historial::ShowKeyColumns(*DbGrid, {"sFecha", "sDescripcion"}, "sFecha");
    parts_->AttachGridMenu(*DbGrid, Comun::Options().HistoryGrid);
    parts_->SetupRecordView(windowTitle().toStdString());
    auto* tools = new QToolBar(this);
    tools->setObjectName("tbFiltros");
    UtilSistema::AttachToolbarGradient(tools, false);
    AccSuprimirFiltro = Historial::MakeFilterRemover(*luGrupos, "AccSuprimirFiltro", "Supprimer le filtre de groupe");
    tools->addAction(AccSuprimirFiltro);
    for (QAction* action : {parts_->AccFiltrar, parts_->AccSupFiltro, parts_->AccBuscar, parts_->AccRepBuscar,
                            parts_->AccLocalizar, parts_->AccInformes, parts_->AccVentanaInfo})
        tools->addAction(action);
    parts_->AddGroupEditor(*tools);
    // Both places that offer groups are brought up to date together: this window's combo and the
    // editor.
    parts_->GroupsChanged = [this] {
        Historial::RefillGroupCombo(*luGrupos, data_.Dataset("TblHistorialGrupos"));
        editor_->GroupsChanged();
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addLayout(filters);
    layout->addWidget(tools);
    layout->addWidget(splitter, 1);
    Historial::SizeToMonitor(*this, 60, 90);
    // Only the user's own condition is replaced; the owner and group conditions in filter_ still
    // hold when the text is built again.
    parts_->FiltersChanged = [this] {
        filter_.User = parts_->UserFilter();
        ApplyFilters();
    };
    // moduleName is captured by value because it is a local of the constructor, which has ended by
    // the time a report is run.
    parts_->RunReport = [this, moduleName] {
        TFormSelecInformeHistorial dialog(data_, this);
        dialog.ShowReportDialog(moduleName, description_);
    };
    WireCommands();
    // An entry whose data is not a number reads as 0, and 0 or less means no group filter.
    // Choosing group 7 sets Group to 7 and reports the filter as shown; going back to an entry
    // with 0 clears both.
    connect(luGrupos, &QComboBox::currentIndexChanged, this, [this] {
        const int group = luGrupos->currentData().toInt();
        filter_.Group = group > 0 ? std::optional<int>(group) : std::nullopt;
        parts_->GroupFilterShown(*DbGrid, kGroupColumn, group > 0);
        ApplyFilters();
    });
    parts_->TakeOverContactMenu();
    // No signal has run the filter yet, so this first call puts the owner condition on the table
    // and sets the count and the buttons.
    ApplyFilters();
    RestoreLook();
}

TFormHistorial::~TFormHistorial() = default;

// HistoryGrid is also the option given to the grid menu in the constructor; the two must stay the
// same for the layout to be kept in one place.
THistoryWindow::TStoredLook TFormHistorial::StoredLook() const {
    TOptionRecord& options = Comun::Options();
    return {options.HistorySaved, options.HistoryPage, options.HistoryInfoHeight, options.HistoryGrid,
            options.HistoryPlacement};
}

// The editor's pages get a copy first and the parts take the original. The order matters, since
// open cannot be relied on after the move.
void TFormHistorial::SetLinkOpener(std::function<bool(const std::string& uri)> open) {
    editor_->Pages().OpenLink = open;
    parts_->OpenLink = std::move(open);
}

void TFormHistorial::SetContactOpener(std::function<void(std::int32_t id, int mode)> open) {
    parts_->OpenContactById = std::move(open);
}

// Puts the combined conditions on the table, then reads the count and emptiness, which therefore
// describe the filtered rows. It must run after every change to filter_ and after an edit.
void TFormHistorial::ApplyFilters() {
    history_.SetFilter(filter_.Text());
    history_.SetFiltered(true);
    PanelNumReg->setText(QString::number(history_.RecordCount()));
    const bool rows = !history_.IsEmpty();
    // These four commands need a current record. AccCrear is left out because an entry can be
    // created in an empty list.
    for (QPushButton* button : {AccVer, AccEditar, AccCopiar, AccBorrar}) button->setEnabled(rows);
}

// A plain Add may start from an empty list, but a copy needs a source record even in Add mode, so
// it returns early like the other modes. With group 7 filtered, Add passes 7 to the editor; with
// no group filter, or in another mode, it passes 0.
void TFormHistorial::RunEditor(TEntryMode mode, bool copying) {
    if (mode != TEntryMode::Add || copying)
        if (history_.IsEmpty()) return;
    editor_->OpenInMode(mode, description_, recordId_, module_, mode == TEntryMode::Add ? filter_.Group.value_or(0) : 0,
                        copying);
    // The edit may have added, removed or moved rows out of the filter, so the count and buttons
    // are worked out again before the parts refresh.
    ApplyFilters();
    parts_->Refresh();
}

// Opens the tables, runs the window modally and returns once it is closed. The tables are closed
// on both the normal and the exception path.
void VerHistorialRegistro(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                          QWidget* parent, std::function<bool(const std::string& uri)> openLink,
                          std::function<void(std::int32_t id, int mode)> openContact) {
    TDataSet& history = data.Dataset("TblHistorial");
    TDataSet& groups = data.Dataset("TblHistorialGrupos");
    const auto closeAll = [&] {
        history.Close();
        groups.Close();
        data.Dataset("QryPadresHistorial").Close();
    };
    try {
        // The window leaves its filter switched on in the shared table, so it is switched off
        // before opening.
        history.SetFiltered(false);
        history.Open();
        groups.Open();
        {
            // The inner block destroys the window while the tables are still open, and before the
            // record's history is settled.
            TFormHistorial window(data, module, recordId, description, parent);
            window.SetLinkOpener(std::move(openLink));
            window.SetContactOpener(std::move(openContact));
            ui::CurrentDialogs().ExecModal(window);
        }
        Historial::SettleRecordHistory(data, module, recordId);
    } catch (...) {
        // Anything thrown since the tables began to open ends here; they are closed before the
        // exception goes on to the caller.
        closeAll();
        throw;
    }
    closeAll();
}

}  // namespace vesora
