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

TFormHistorial::TFormHistorial(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                               QWidget* parent)
    : QDialog(parent),
      data_(data),
      history_(data.Dataset("TblHistorial")),
      module_(module),
      recordId_(recordId),
      description_(description),
      source_(std::make_unique<TDataSource>(nullptr)),
      editor_(std::make_unique<TFormEditarHistorial>(data, this)) {
    setObjectName("FormHistorial");
    setProperty("HelpContext", 24010);
    const auto& names = Comun::ModuleNames();
    const std::string moduleName = module_ >= 0 && module_ < int(names.size()) ? names[module_] : std::string();
    setWindowTitle(QString::fromStdString("Historique associé a un enregistrement dans le module \"" + moduleName + "\""));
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
    AccVer = Historial::MakeCommand(this, "AccVer", "&Voir");
    AccEditar = Historial::MakeCommand(this, "AccEditar", "&Éditer");
    AccCrear = Historial::MakeCommand(this, "AccCrear", "&Ajouter");
    AccCopiar = Historial::MakeCommand(this, "AccCopiar", "&Copier");
    AccBorrar = Historial::MakeCommand(this, "AccBorrar", "&Supprimer");
    AccCerrar = Historial::MakeCommand(this, "AccCerrar", "&Fermer");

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
    parts_->FiltersChanged = [this] {
        filter_.User = parts_->UserFilter();
        ApplyFilters();
    };
    parts_->RunReport = [this, moduleName] {
        TFormSelecInformeHistorial dialog(data_, this);
        dialog.ShowReportDialog(moduleName, description_);
    };
    savedAfterScroll_ = history_.AfterScroll;
    history_.AfterScroll = [this](TDataSet* dataSet) {
        if (savedAfterScroll_) savedAfterScroll_(dataSet);
        parts_->Refresh();
    };

    connect(luGrupos, &QComboBox::currentIndexChanged, this, [this] {
        const int group = luGrupos->currentData().toInt();
        filter_.Group = group > 0 ? std::optional<int>(group) : std::nullopt;
        parts_->GroupFilterShown(*DbGrid, kGroupColumn, group > 0);
        ApplyFilters();
    });
    connect(AccVer, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::View); });
    connect(AccEditar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Edit); });
    connect(AccCrear, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Add); });
    connect(AccCopiar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Add, true); });
    connect(AccBorrar, &QPushButton::clicked, this, [this] { RunEditor(TEntryMode::Delete); });
    connect(AccCerrar, &QPushButton::clicked, this, &QDialog::reject);
    Historial::BindEntryKeys(*DbGrid, {AccVer, AccEditar, AccCrear, AccCopiar, AccBorrar});
    editor_->FindEntry = [this](bool repeat) { (repeat ? parts_->AccRepBuscar : parts_->AccBuscar)->trigger(); };
    editor_->LocateEntry = [this] { parts_->AccLocalizar->trigger(); };
    parts_->TakeOverContactMenu();
    ApplyFilters();
    const TOptionRecord& options = Comun::Options();
    const bool saved = options.chbParamVentanas && options.HistorySaved == 255;
    parts_->Restore(saved ? int(options.HistoryPage) : int(Historial::hpTodos), saved ? int(options.HistoryInfoHeight) : 0);
    if (saved) UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().HistoryGrid), DbGrid);
    if (options.HistorySaved == 255) Comun::RestoreFormPlacement(*this, options.HistoryPlacement, true);
}

TFormHistorial::~TFormHistorial() {
    history_.AfterScroll = savedAfterScroll_;
    parts_.reset();
    DbGrid->SetDataSource(nullptr);
}

void TFormHistorial::SetLinkOpener(std::function<bool(const std::string& uri)> open) {
    editor_->Pages().OpenLink = open;
    parts_->OpenLink = std::move(open);
}

void TFormHistorial::SetContactOpener(std::function<void(std::int32_t id, int mode)> open) {
    parts_->OpenContactById = std::move(open);
}

bool TFormHistorial::event(QEvent* event) { return (parts_ && parts_->HandleMessage(event)) || QDialog::event(event); }

void TFormHistorial::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The most recent entry is the last one.
    if (history_.Active() && !history_.IsEmpty()) history_.Last();
    parts_->ShowInfoPage(parts_->Panel().Page);
    parts_->SetShown(true);
    Comun::StyleInfoPanel(*PanelNumReg, nullptr);
}

void TFormHistorial::SaveSettings() {
    TOptionRecord& options = Comun::Options();
    options.HistorySaved = 255;
    options.HistoryPage = static_cast<std::uint8_t>(parts_->Panel().Page);
    const int height = parts_->Panel().Collapsed() || !parts_->PanelInfo->isVisible() ? parts_->Panel().StoredHeight()
                                                                                      : parts_->PanelInfo->height();
    options.HistoryInfoHeight = static_cast<std::uint16_t>(std::clamp(height, 0, 8192));
    // The layout keeps the group column the filter hid.
    parts_->GroupFilterShown(*DbGrid, kGroupColumn, false);
    UtilSistema::SaveGridLayout(DbGrid, UtilSistema::LayoutOf(options.HistoryGrid));
    Comun::SaveFormPlacement(*this, options.HistoryPlacement);
}

void TFormHistorial::done(int result) {
    parts_->GiveBackContactMenu();
    SaveSettings();
    parts_->SetShown(false);
    QDialog::done(result);
}

void TFormHistorial::ApplyFilters() {
    history_.SetFilter(filter_.Text());
    history_.SetFiltered(true);
    PanelNumReg->setText(QString::number(history_.RecordCount()));
    const bool rows = !history_.IsEmpty();
    for (QPushButton* button : {AccVer, AccEditar, AccCopiar, AccBorrar}) button->setEnabled(rows);
}

void TFormHistorial::RunEditor(TEntryMode mode, bool copying) {
    if (mode != TEntryMode::Add || copying)
        if (history_.IsEmpty()) return;
    editor_->OpenInMode(mode, description_, recordId_, module_, mode == TEntryMode::Add ? filter_.Group.value_or(0) : 0,
                        copying);
    ApplyFilters();
    parts_->Refresh();
}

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
        history.SetFiltered(false);
        history.Open();
        groups.Open();
        {
            TFormHistorial window(data, module, recordId, description, parent);
            window.SetLinkOpener(std::move(openLink));
            window.SetContactOpener(std::move(openContact));
            ui::CurrentDialogs().ExecModal(window);
        }
        Historial::SettleRecordHistory(data, module, recordId);
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
}

}  // namespace vesora
