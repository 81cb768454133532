// The alarms window's widgets, actions and wiring.
#include "modules/calendar/alarms/form_alarmas.h"

#include <QAction>
#include <QColor>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "platform/grid/dataset_model.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/scope_exit.h"
#include "foundation/error_log.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/calendar/common/module_window_support.h"
#include "modules/calendar/common/record_info_pages.h"
#include "modules/calendar/alarms/alarm_filters.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/calendar/alarms/form_mover_aviso_diario.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "shell/form_pedir_filtro.h"
#include "shell/record_routines.h"

namespace vesora {
namespace {

using namespace AlarmRecords;

// The grid's columns: field and title (empty: the field's label).
const std::pair<const char*, const char*> kColumns[] = {
    {"FActivo", ""},   {"sPrioridad", ""}, {"pEvento", "Événement"}, {"sFechaAviso", ""}, {"Hora", "Heure"},     {"Dias", "Jours"},
    {"Descripcion", ""}, {"sTipo", ""},    {"sActivacion", ""}, {"sAccion", ""},       {"FechaIni", ""},
    {"NumHistoriales", ""}, {"sContacto", ""}, {"FechaModif", ""}, {"fBlobOle", ""},
};

// The information pages' menu items, in page order.
const char* const kInfoItems[AlarmsWindow::PageCount] = {
    "Información completa", "Información &detallada", "&Información y mensaje", "&Mensaje",
    "Historial",            "Documento de texto",     "Hoja de cálculo",        "Documento incrustado",
    "Imagen",               "&Ninguna",
};

constexpr int kHistoryPage = 4;
constexpr int kSheetPage = 6;

bool PageShown(int page) { return page >= 0 && page < AlarmsWindow::PageCount; }

std::string FieldText(TDataSet& dataSet, const char* name) {
    TField* field = dataSet.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->DisplayText();
}

QAction* MakeAction(QObject* owner, const char* name, const char* caption) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    return action;
}

}  // namespace

TFormAlarmas::TFormAlarmas(QWidget* owner, TFormModuloDatos& module, os::TSoundPlayer* sound,
                           TAlarmsWindowServices services)
    : tFormMdi(owner, AlarmsModule),
      module_(module),
      query_(module.Dataset("QryAvisos")),
      sound_(sound),
      services_(std::move(services)) {
    setObjectName("FormAlarmas");
    HelpContext = 3310;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* title = new QWidget(this);
    title->setObjectName("PanelTitulo");
    auto* titleLayout = new QVBoxLayout(title);
    LblTitulo = new QLabel(title);
    LblTitulo->setObjectName("LblTitulo");
    titleLayout->addWidget(LblTitulo);
    outer->addWidget(title);

    BuildActions();
    auto* tools = new QToolBar(this);
    tools->setObjectName("ToolBar");
    for (QAction* action : {AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, AccMoverDiario, AccFiltrar,
                            AccSuprimirFiltro, AccVentanaInfo, AccInformes})
        tools->addAction(action);
    cbFiltroPrioridad = new QComboBox(this);
    cbFiltroPrioridad->setObjectName("cbFiltroPrioridad");
    cbFiltroPrioridad->addItems({"Urgent", "Normal", "Bas"});
    cbFiltroEvento = new QComboBox(this);
    cbFiltroEvento->setObjectName("cbFiltroEvento");
    cbFiltroEvento->setToolTip("Filtre d'événement");
    cbFiltro = new QComboBox(this);
    cbFiltro->setObjectName("cbFiltro");
    for (int i = 0; i < AlarmFilters::TypeFilterCount; ++i)
        cbFiltro->addItem(QString::fromUtf8(AlarmFilters::TypeFilterItem(i)));
    cbFiltro->setMaxVisibleItems(AlarmFilters::TypeFilterCount);
    for (QComboBox* combo : {cbFiltroPrioridad, cbFiltroEvento, cbFiltro}) {
        combo->setCurrentIndex(-1);
        tools->addWidget(combo);
    }
    // Each remove action drops its combo's filter and keeps the others.
    auto remover = [this](QAction* action, QComboBox* combo, bool event) {
        connect(action, &QAction::triggered, this, [this, action, combo, event] {
            action->setEnabled(false);
            combo->setCurrentIndex(-1);
            if (event) {
                lastEventIndex_ = -1;
                combo->setToolTip("Filtre d'événement");
            }
            ApplyFilters();
            FocusGrid();
        });
    };
    remover(AccSupPrioridad, cbFiltroPrioridad, false);
    remover(AccSupFiltroEvento, cbFiltroEvento, true);
    remover(AccSuprimirFiltroTipo, cbFiltro, false);
    tools->addAction(AccSupPrioridad);
    tools->addAction(AccSupFiltroEvento);
    tools->addAction(AccSuprimirFiltroTipo);
    outer->addWidget(tools);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter");
    splitter->setChildrenCollapsible(false);
    DbGrid = new TDBGrid(splitter);
    DbGrid->setObjectName("DbGrid");
    std::vector<TDBGrid::TColumn> columns;
    for (const auto& [field, caption] : kColumns) {
        const TField* shown = query_.FindField(field);
        if (shown == nullptr) continue;
        columns.push_back({field, *caption ? caption : shown->DisplayLabel()});
    }
    DbGrid->SetColumns(std::move(columns));
    DbGrid->SetDataSource(module_.DataSource("DsAvisos"));
    // The cells read with their record active: text, alignment and colour.
    DbGrid->DataModel()->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
        if (role == Qt::TextAlignmentRole) return int(DbGrid->Column(column).Alignment);
        if (field == nullptr) return {};
        // The event column shows the type's picture only.
        if (field->FieldName() == "pEvento") {
            if (role != Qt::DecorationRole) return {};
            const QIcon icon = EventTypeIcon(field);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        if (role == Qt::DisplayRole) return ui::Q(field->DisplayText());
        if (role != Qt::ForegroundRole) return {};
        using CalendarFields::IntegerOf;
        TField* active = query_.FindField("FActivo");
        TField* days = query_.FindField("Dias");
        const auto colour = AlarmsWindow::CellColour(
            field->FieldName(), active != nullptr && !active->IsNull() && active->AsBoolean(),
            IntegerOf(query_, "Prioridad"), days != nullptr && !days->IsNull() ? days->AsInteger() : 0);
        if (!colour) return {};
        return QColor(int(*colour & 0xFF), int((*colour >> 8) & 0xFF), int((*colour >> 16) & 0xFF));
    });
    PanelInfo = new QWidget(splitter);
    PanelInfo->setObjectName("PanelInfo");
    auto* info = new QVBoxLayout(PanelInfo);
    pcInfo = new QStackedWidget(PanelInfo);
    pcInfo->setObjectName("pcInfo");
    info->addWidget(pcInfo);
    auto* complete = new QLabel;
    complete->setObjectName("LblCompleta");
    LblDetalle = new QLabel;
    LblDetalle->setObjectName("LblDetalle");
    PanelSonido = new QLabel;
    PanelSonido->setObjectName("PanelSonido");
    mNotasInfo = new QPlainTextEdit;
    mNotasInfo->setObjectName("mNotasInfo");
    mNotasInfo->setReadOnly(true);
    mNotas = new QPlainTextEdit;
    mNotas->setObjectName("mNotas");
    mNotas->setReadOnly(true);
    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->addWidget(LblDetalle);
    detailLayout->addWidget(PanelSonido);
    auto* summary = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->addWidget(mNotasInfo);
    pcInfo->addWidget(complete);
    pcInfo->addWidget(detail);
    pcInfo->addWidget(summary);
    pcInfo->addWidget(mNotas);
    BuildAttachmentPages();
    pcInfo->addWidget(new QWidget);  // none
    splitter->addWidget(DbGrid);
    splitter->addWidget(PanelInfo);
    outer->addWidget(splitter, 1);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    outer->addWidget(PanelNumReg);

    MenuInfo = new QMenu(this);
    MenuInfo->setObjectName("MenuInfo");
    for (int page = 0; page < AlarmsWindow::PageCount; ++page) {
        QAction* item = MenuInfo->addAction(QString::fromUtf8(kInfoItems[page]));
        item->setObjectName(QString("OpcInfo%1").arg(page));
        item->setCheckable(true);
        item->setEnabled(PageShown(page));
        connect(item, &QAction::triggered, this, [this, page] { ShowInfoPage(page); });
    }

    connect(DbGrid, &QAbstractItemView::doubleClicked, this, [this] { AccEditar->trigger(); });
    connect(cbFiltroPrioridad, &QComboBox::activated, this, [this] {
        AccSupPrioridad->setEnabled(true);
        ApplyFilters();
    });
    connect(cbFiltro, &QComboBox::activated, this, [this] {
        AccSuprimirFiltroTipo->setEnabled(cbFiltro->currentIndex() >= 0);
        ApplyFilters();
    });
    connect(cbFiltroEvento, &QComboBox::activated, this, [this] {
        const int index = cbFiltroEvento->currentIndex();
        if (index == lastEventIndex_) return;
        lastEventIndex_ = index;
        AccSupFiltroEvento->setEnabled(index >= 0);
        cbFiltroEvento->setToolTip(index >= 0 ? "Filtre d'événement: " + cbFiltroEvento->currentText()
                                              : QString("Filtre d'événement"));
        ApplyFilters();
    });

    handlers_ = std::make_unique<TQueryHandlers>(
        query_, TQueryHandlers::THandlers{.AfterOpen =
                                              [this] {
                                                  ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
                                                  UpdateRecordInfo();
                                              },
                                          .AfterPost = [this] { AfterPostWork(); },
                                          .AfterDelete = [this] { AfterPostWork(); },
                                          .AfterScroll = [this] { UpdateRecordInfo(); }});

    sheetTimer_ = ui::CurrentClock().CreateTimer();
    sheetTimer_->SetInterval(250);
    sheetTimer_->OnTimer = [this] { AfterScrollTimer(); };

    editor_ = std::make_unique<TFormEditarAlarma>(module_, sound_, this);
    DataModule = &module_;
    cxSSBook = book_.get();
    module_.RebuildAlarmsQuery(query_, "", true);
    if (!query_.Active()) query_.Open();
    FillEventCombo();
    LblTitulo->setText(ui::Q(AlarmsWindow::TitleText(ClockNow())));
    panel_.Height = 200;
    RestoreSettings();
    SetupModuleWindow();
}

TFormAlarmas::~TFormAlarmas() {
    sheetTimer_.reset();
    FormIconoOle->DataSet = nullptr;
    if (book_ != nullptr && book_->Widget() != nullptr) book_->Widget()->setParent(nullptr);
    cxSSBook = nullptr;
    editor_.reset();
    try {
        query_.Close();
    } catch (...) {
    }
    handlers_.reset();
}

void TFormAlarmas::BuildAttachmentPages() {
    if (services_.MakeSpreadsheetBook) book_ = services_.MakeSpreadsheetBook();
    static_cast<TRecordInfoPages&>(*this) = AddRecordInfoPages(*pcInfo, *this, book_.get(), services_.OleServices);
}

void TFormAlarmas::AfterScrollTimer() {
    sheetTimer_->Stop();
    if (!LayoutsRestored || cxSSBook == nullptr || query_.State() != dsBrowse ||
        pcInfo->currentIndex() != kSheetPage || query_.ControlsDisabled())
        return;
    if (sheet_.Tick(*cxSSBook, query_, module_.DataSet("TblBlobs"), AlarmsModule)) sheetTimer_->Start();
}

void TFormAlarmas::BuildActions() {
    AccVentanaInfo = MakeAction(this, "AccVentanaInfo", "Ventana de In&formación");
    AccVer = MakeAction(this, "AccVer", "&Ver avisos");
    AccEditar = MakeAction(this, "AccEditar", "&Editar aviso");
    AccCrear = MakeAction(this, "AccCrear", "&Añadir aviso");
    AccCopiar = MakeAction(this, "AccCopiar", "Copiar el aviso actual");
    AccEliminar = MakeAction(this, "AccEliminar", "E&liminar aviso");
    AccMoverDiario = MakeAction(this, "AccMoverDiario", "&Mover al Diario");
    AccFiltrar = MakeAction(this, "AccFiltrar", "&Filtrar");
    AccSuprimirFiltro = MakeAction(this, "AccSuprimirFiltro", "&Suprimir Filtro");
    AccBuscar = MakeAction(this, "AccBuscar", "&Buscar registro");
    AccRepBuscar = MakeAction(this, "AccRepBuscar", "&Repetir última búsqueda");
    AccRepBuscar->setEnabled(false);
    AccLocalizar = MakeAction(this, "AccLocalizar", "&Localizar registro");
    AccSupPrioridad = MakeAction(this, "AccSupPrioridad", "Suprimir filtro de pri&oridad");
    AccSupFiltroEvento = MakeAction(this, "AccSupFiltroEvento", "Suprimir el filtro de evento");
    AccSuprimirFiltroTipo = MakeAction(this, "AccSuprimirFiltroTipo", "Suprimir filtro de &tipo");
    for (QAction* action : {AccSuprimirFiltro, AccSupPrioridad, AccSupFiltroEvento, AccSuprimirFiltroTipo})
        action->setEnabled(false);
    AccInformes = MakeAction(this, "AccInformes", "&Informes");
    AccInformes->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    AccInformes->setEnabled(static_cast<bool>(services_.ShowReports));

    connect(AccVentanaInfo, &QAction::triggered, this, [this] { ShowInfoPage(AlarmsWindow::NextPage(panel_.Page)); });
    connect(AccVer, &QAction::triggered, this, [this] { RunEditor(emView); });
    connect(AccEditar, &QAction::triggered, this, [this] { RunEditor(emEdit); });
    connect(AccCrear, &QAction::triggered, this, [this] { RunEditor(emAdd); });
    connect(AccEliminar, &QAction::triggered, this, [this] { RunEditor(emDelete); });
    connect(AccCopiar, &QAction::triggered, this, [this] {
        if (HasRecords()) WithCopyOnAppend(query_, [this] { RunEditor(emAdd); });
    });
    connect(AccMoverDiario, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        TFormMoverAvisoDiario dialog(module_, query_, module_.Dataset("QryDiario"), this);
        dialog.Execute();
        UpdateRecordInfo();
    });
    connect(AccFiltrar, &QAction::triggered, this, [this] {
        if (freeFilter_.empty() && !HasRecords()) return;
        TFormPedirFiltro dialog(this);
        std::string condition = freeFilter_;
        if (dialog.Execute(&query_, condition)) SetFreeFilter(condition);
        FocusGrid();
    });
    connect(AccSuprimirFiltro, &QAction::triggered, this, [this] { SetFreeFilter(""); });
    connect(AccInformes, &QAction::triggered, this, [this] {
        if (!services_.ShowReports || !HasRecords()) return;
        services_.ShowReports(cbFiltro->currentIndex() >= 0 ? cbFiltro->currentText().toStdString() : std::string());
        FocusGrid();
    });
    connect(AccBuscar, &QAction::triggered, this, [this] { Find(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [this] { Find(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        FocusGrid();
        LocateByDescription(module_, query_, AlarmsModule, "BdAvisos", freeFilter_);
    });
}

void TFormAlarmas::FillEventCombo() {
    const int chosen = cbFiltroEvento->currentIndex() >= 0 ? cbFiltroEvento->currentData().toInt() : 0;
    cbFiltroEvento->clear();
    for (const Comun::TEventType& type : Comun::EventTypes())
        cbFiltroEvento->addItem(ui::Q(type.Name), type.IdRegistro);
    cbFiltroEvento->setCurrentIndex(chosen != 0 ? cbFiltroEvento->findData(chosen) : -1);
    lastEventIndex_ = cbFiltroEvento->currentIndex();
}

void TFormAlarmas::ApplyFilters() {
    AlarmFilters::TAlarmFilterChoice choice;
    if (cbFiltroPrioridad->currentIndex() >= 0) choice.Priority = cbFiltroPrioridad->currentIndex();
    if (cbFiltroEvento->currentIndex() >= 0) choice.EventId = cbFiltroEvento->currentData().toInt();
    if (cbFiltro->currentIndex() >= 0) choice.Type = cbFiltro->currentIndex();
    const std::string text = AlarmFilters::FilterText(choice, ClockNow());
    query_.SetFilter(text);
    query_.SetFiltered(!text.empty());
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    UpdateRecordInfo();
    FocusGrid();
}

void TFormAlarmas::SetFreeFilter(const std::string& where) {
    module_.RebuildAlarmsQuery(query_, where, true);
    freeFilter_ = where;
    AccSuprimirFiltro->setEnabled(!where.empty());
    UpdateRecordInfo();
    FocusGrid();
}

bool TFormAlarmas::HasRecords() { return UtilSistema::HasRecords(&query_); }

void TFormAlarmas::Find(bool repeat) {
    if (!HasRecords()) return;
    FocusGrid();
    AccRepBuscar->setEnabled(finder_.Find(query_, repeat));
    UpdateRecordInfo();
}

void TFormAlarmas::RunEditor(int mode) {
    if (mode != emAdd && !HasRecords()) return;
    try {
        editor_->OpenInMode(static_cast<TEditorMode>(mode), query_, -1, true, true);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    UpdateRecordInfo();
}

void TFormAlarmas::AfterPostWork() {
    module_.AlarmUpdateInProgress = true;
    TAtExit clear([&] { module_.AlarmUpdateInProgress = false; });
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    UpdateRecordInfo();
    module_.ReloadAlarmQuery(module_.Dataset("QryAlarmas"), true);
}

void TFormAlarmas::UpdateRecordInfo() {
    const bool records = query_.Active() && !query_.IsEmpty();
    using CalendarFields::FlagOf;
    using CalendarFields::IntegerOf;
    PanelSonido->setText(ui::Q(AlarmsWindow::SoundText(records, records && FlagOf(query_, "FSonido"),
                                                       records ? IntegerOf(query_, "TipoSonido") : 0,
                                                       records ? FieldText(query_, "FicheroWav") : "")));
    std::string detail;
    std::string complete;
    if (records) {
        for (const char* name : {"sTipo", "sActivacion", "FechaIni", "sFinRecurrencia", "sPeriodo", "sAccion",
                                 "sAccionAux", "NumHistoriales"}) {
            TField* field = query_.FindField(name);
            if (field == nullptr || field->IsNull()) continue;
            detail += field->DisplayLabel() + " : " + field->DisplayText() + "\n";
        }
        for (int i = 0; i < query_.FieldCount(); ++i) {
            TField* field = query_.Fields()->Fields(i);
            if (field->IsNull() || field->IsBlob() || field->DisplayText().empty()) continue;
            complete += field->DisplayLabel() + " : " + field->DisplayText() + "\n";
        }
    }
    LblDetalle->setText(ui::Q(detail));
    if (auto* shown = pcInfo->findChild<QLabel*>("LblCompleta")) shown->setText(ui::Q(complete));
    TField* notesField = query_.FindField("Notas");
    const QString notes =
        records && notesField != nullptr && !notesField->IsNull() ? ui::Q(notesField->AsString()) : QString();
    mNotasInfo->setPlainText(ui::Q(detail) + "\n" + notes);
    mNotas->setPlainText(notes);
    ShowRecordInfo(*this, query_);
    if (pcInfo->currentIndex() == kHistoryPage) FilterRecordHistory();
    // The spreadsheet waits until the selection has rested.
    if (cxSSBook != nullptr && query_.State() == dsBrowse && pcInfo->currentIndex() == kSheetPage) {
        if (sheet_.Scrolled(*cxSSBook, query_)) sheetTimer_->Start();
    } else {
        sheetTimer_->Stop();
    }
    AccMoverDiario->setEnabled(AlarmsWindow::CanMoveToDiary(records, records && FlagOf(query_, "FActivo")));
    AccCopiar->setEnabled(records);
}

void TFormAlarmas::ShowInfoPage(int page) {
    if (page < 0 || page >= AlarmsWindow::PageCount || !PageShown(page)) return;
    if (panel_.Page != AlarmsWindow::NonePage && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    panel_ = AlarmsWindow::ChoosePage(panel_, page);
    pcInfo->setCurrentIndex(page);
    PanelInfo->setVisible(page != AlarmsWindow::NonePage);
    if (page != AlarmsWindow::NonePage) PlacePanel();
    const QList<QAction*> items = MenuInfo->actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == page);
    if (page == kHistoryPage) RefreshRecordHistory();
    if (page == kSheetPage) UpdateRecordInfo();
    FocusGrid();
}

void TFormAlarmas::PlacePanel() {
    auto* splitter = findChild<QSplitter*>("Splitter");
    const int total = splitter != nullptr ? splitter->height() : 0;
    // Before the window has its size the panel's height waits for the show.
    if (total <= panel_.Height) return;
    splitter->setSizes({total - panel_.Height, panel_.Height});
}

void TFormAlarmas::showEvent(QShowEvent* event) {
    tFormMdi::showEvent(event);
    if (panel_.Page != AlarmsWindow::NonePage) PlacePanel();
}

void TFormAlarmas::RestoreSettings() {
    const TOptionRecord& options = Comun::Options();
    if (options.chbParamVentanas && options.AlarmsSaved == 255) {
        const std::optional<int> type = AlarmFilters::TypeFromStored(options.cbFiltro);
        cbFiltro->setCurrentIndex(type ? *type : -1);
        AccSuprimirFiltroTipo->setEnabled(type.has_value());
        if (options.AlarmsInfoHeight > 0) panel_.Height = options.AlarmsInfoHeight;
        ApplyFilters();
        const int page = options.AlarmsPage;
        ShowInfoPage(PageShown(page) ? page : 0);
    } else {
        cbFiltro->setCurrentIndex(-1);
        ApplyFilters();
        ShowInfoPage(0);
    }
}

void TFormAlarmas::SaveSettings() {
    TOptionRecord& options = Comun::Options();
    if (panel_.Page != AlarmsWindow::NonePage && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    options.AlarmsSaved = 255;
    options.cbFiltro = AlarmFilters::StoredTypeIndex(
        cbFiltro->currentIndex() >= 0 ? std::optional<int>(cbFiltro->currentIndex()) : std::nullopt);
    options.AlarmsPage = static_cast<std::uint8_t>(panel_.Page);
    options.AlarmsInfoHeight = static_cast<std::uint16_t>(panel_.StoredHeight());
}

bool TFormAlarmas::event(QEvent* event) {
    if (event->type() == TAppMessage::EventType()) {
        auto& message = *static_cast<TAppMessage*>(event);
        switch (message.Number()) {
        case WM::kRefreshAlarms:
            module_.RebuildAlarmsQuery(query_, module_.CurrentAlarmFilter, true);
            message.Handled = true;
            return true;
        case WM::kApplyAppearance:
            ApplyAppearance();
            LblTitulo->setText(ui::Q(AlarmsWindow::TitleText(ClockNow())));
            message.Handled = true;
            return true;
        case WM::kEventTypesChanged:
            FillEventCombo();
            message.Handled = true;
            return true;
        case WM::kRecordsReloaded:
            UpdateRecordInfo();
            AfterPostWork();
            message.Handled = true;
            return true;
        default:
            break;
        }
    }
    return tFormMdi::event(event);
}

void TFormAlarmas::closeEvent(QCloseEvent* event) {
    SaveSettings();
    tFormMdi::closeEvent(event);
}

}  // namespace vesora
