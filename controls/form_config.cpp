/*
 * Builds a window around one table of saved grid layouts and runs the user's commands on its
 * current row. The table feeds Ds, Ds feeds the grid view, and toolbar, popup menu and
 * double-click end in the same few methods. The record count passes through ShowRecordCount, which
 * decides what is enabled. ShowModal tells only whether the user accepted; the layout meant is the
 * row the table then stands on. InstallLayoutDialogs hands the store the functions that create
 * these dialogs, and sets Database, which LocateRecord uses, right after creation.
 */
#include "controls/form_config.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/grid_printing.h"
#include "controls/util_dev_express.h"
#include "foundation/date_texts.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/find_text.h"
#include "foundation/windows/form_editar_config.h"
#include "controls/locate_record.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"
#include "platform/os/exception_handler.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

constexpr const char* kTitle = "Configuration de table";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Rows are dated when they are posted through the dialog's table.
void DateRow(TDataSet* table) {
    // The time is read once, so a new row gets exactly the same creation and change times.
    // FindField is used so that a table without one of these fields can still be posted.
    const TDateTime now = UtilSistema::NowWithoutMilliseconds();
    // Only an insert sets the creation date; editing an existing row keeps it and renews just the
    // change date.
    if (TField* created = table->FindField("FechaCreacion"); created && table->State() == dsInsert)
        created->SetAsDateTime(now);
    if (TField* changed = table->FindField("FechaModif")) changed->SetAsDateTime(now);
}

}  // namespace

// The table and its source come first, then the widgets, and the view is connected to the source
// only after its columns and setup are complete. The closing count of 0 starts the dialog with its
// record commands disabled until ShowModal counts the rows.
TFormConfig::TFormConfig(QWidget* owner, int userId) : tFormBase(owner), UserId(userId) {
    setObjectName("FormConfig");
    setMinimumSize(300, 200);
    resize(680, 420);
    TblConfig = Config::CreateConfigTable();
    TblConfig->BeforePost = [](TDataSet* table) { DateRow(table); };
    Ds.SetDataSet(TblConfig.get());

    auto* layout = new QVBoxLayout(this);
    auto* tbPpal = new QToolBar(this);
    tbPpal->setObjectName("tbPpal");
    PanelNumReg = new QLabel("0", tbPpal);
    PanelNumReg->setObjectName("PanelNumReg");
    PanelNumReg->setToolTip(Q("Número de registros"));
    PanelNumReg->setStyleSheet("background: rgb(255,255,227); font-weight: bold; padding: 2px 6px;");
    tbPpal->addWidget(PanelNumReg);
    BtnMenucxGrid = new QToolButton(tbPpal);
    BtnMenucxGrid->setObjectName("BtnMenucxGrid");
    tbPpal->addWidget(BtnMenucxGrid);
    // Exceptions are caught inside the slot because they must not travel out through Qt's signal
    // and event code. The command is captured by value, as the parameter it came from is gone by
    // the time the action fires.
    auto action = [this, tbPpal](const char* name, const char* caption, auto run) {
        QAction* a = tbPpal->addAction(QString::fromUtf8(caption));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [run] {
            try {
                run();
            } catch (...) {
                HandleApplicationException(nullptr);
            }
        });
        return a;
    };
    AccEditar = action("AccEditar", "Modifier", [this] { ConfigCommand(1); });
    AccBorrar = action("AccBorrar", "Supprimer", [this] { ConfigCommand(3); });
    AccInforme = action("AccInforme", "Rapport", [this] { ConfigCommand(4); });
    AccBuscar = action("AccBuscar", "Rechercher", [this] { FindText(false); });
    AccRepBuscar = action("AccRepBuscar", "Rechercher suivant", [this] { FindText(true); });
    AccLocalizar = action("AccLocalizar", "Localiser", [this] { LocateRecord(); });
    AccCerrar = action("AccCerrar", "Fermer", [this] { CloseForm(); });
    layout->addWidget(tbPpal);

    cxGrid = new grid::TGrid(this);
    cxGrid->setObjectName("cxGrid");
    gvTable = cxGrid->CreateView("gvTable");
    // Fields, widths and captions are matched by position, so a new column needs an entry in both
    // arrays and a higher loop bound. The field also completes the column's name: sNombre becomes
    // gvTablesNombre.
    const std::pair<const char*, int> columns[] = {{"sNombre", 264}, {"mNotas", 210}, {"FechaModif", 141}, {"FechaCreacion", 141}};
    const char* captions[] = {"Nom", "Notes", "Modifié", "Créé"};
    for (int i = 0; i < 4; ++i) {
        grid::TGridColumn* column = gvTable->CreateColumn(std::string("gvTable") + columns[i].first);
        column->FieldName = columns[i].first;
        column->Width = columns[i].second;
        column->Caption = captions[i];
    }
    cxGrid->AddLevel(gvTable);
    layout->addWidget(cxGrid, 1);

    auto* PanelRestaurar = new QWidget(this);
    PanelRestaurar->setObjectName("PanelRestaurar");
    auto* restoreRow = new QHBoxLayout(PanelRestaurar);
    AccRestaurarConfig = new QAction(QString::fromUtf8("&Restituer la configuration sélectionnée"), this);
    AccRestaurarConfig->setObjectName("AccRestaurarConfig");
    connect(AccRestaurarConfig, &QAction::triggered, this, [this] { AccRestaurarConfigExecute(); });
    // The button has its own text and enabled state and is tied to the action only by the click,
    // which is why ShowRecordCount has to enable it separately.
    BtnRestaurar = new QPushButton(AccRestaurarConfig->text(), PanelRestaurar);
    BtnRestaurar->setObjectName("BtnRestaurar");
    connect(BtnRestaurar, &QPushButton::clicked, AccRestaurarConfig, &QAction::trigger);
    restoreRow->addStretch();
    restoreRow->addWidget(BtnRestaurar);
    restoreRow->addStretch();
    layout->addWidget(PanelRestaurar);

    MenuGrid = new QMenu(this);
    MenuGrid->setObjectName("MenuGrid");
    MenuGrid->addAction(AccRestaurarConfig);
    MenuGrid->addSeparator();
    // The menu holds the toolbar's own action objects, so enabling or disabling one shows in both
    // places.
    for (QAction* a : {AccEditar, AccBorrar, AccInforme}) MenuGrid->addAction(a);
    MenuGrid->addSeparator();
    MenuGrid->addAction(AccCerrar);

    dxPrinter = new UtilDevExpress::TComponentPrinter(this);
    UtilDevExpress::TGridSetup setup;
    setup.UserId = userId;
    setup.Title = kTitle;
    setup.NotesField = "mNotas";
    setup.IncSearchFields = "sNombre";
    setup.Printer = dxPrinter;
    setup.PopupMenu = MenuGrid;
    setup.MenuButton = BtnMenucxGrid;
    setup.MenuImageIndex = 134;
    setup.OnRecordCount = [this](int count) { ShowRecordCount(count); };
    setup.OnCellDblClick = [this](grid::TGridTableView&) { ConfigCommand(1); };
    setup.NoAutoGridMode = true;
    UtilDevExpress::SetupGrid(*cxGrid, *this, setup);
    // These options are set after SetupGrid so that they hold whatever it has applied to the view.
    gvTable->Options.GroupByBox = false;
    gvTable->Options.Footer = false;
    gvTable->Changed();
    gvTable->SetDataSource(&Ds);
    ShowRecordCount(0);
}

// Ds and TblConfig are members and are destroyed before the base class deletes the child widgets.
// The grid lives longer than they do, so its view must let go of the source here or it would keep
// a pointer to a destroyed object.
TFormConfig::~TFormConfig() { gvTable->SetDataSource(nullptr); }

void TFormConfig::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

bool TFormConfig::ShowModal() {
    // The table may have been opened or filtered after construction, so rows and count are brought
    // up to date before the dialog appears. A closed table counts as 0 rows.
    gvTable->Refresh();
    ShowRecordCount(TblConfig->Active() ? TblConfig->RecordCount() : 0);
    // While shown, the dialog is the target of the common commands; the
    // target before it comes back when it closes.
    QWidget*& target = Comun::Globals().CommandTargetForm;
    QWidget* const previous = target;
    target = this;
    try {
        const bool accepted = ui::CurrentDialogs().ExecModal(*this) == QDialog::Accepted;
        target = previous;
        return accepted;
    } catch (...) {
        // The target has to be put back on a failure too; otherwise the global pointer would still
        // name this form after it is gone.
        target = previous;
        throw;
    }
}

// One receiver serves all the forms of this class. It is returned by reference so that it can be
// assigned, and it is empty until then, which event() checks before calling it.
std::function<bool(TFormConfig&, QEvent*)>& TFormConfig::MessageReceiver() {
    static std::function<bool(TFormConfig&, QEvent*)> receiver;
    return receiver;
}

bool TFormConfig::event(QEvent* e) {
    if (MessageReceiver() && MessageReceiver()(*this, e)) return true;
    return tFormBase::event(e);
}

void TFormConfig::ShowRecordCount(int count) {
    PanelNumReg->setText(QString::number(count));
    // A positive count is not enough, since the count comes from the caller and the table may be
    // closed. Finding again also needs a text from an earlier search. Closing the dialog is always
    // possible, so AccCerrar is not in the list.
    const bool some = TblConfig->Active() && count > 0;
    for (QAction* a : {AccRestaurarConfig, AccBorrar, AccEditar, AccInforme, AccLocalizar, AccBuscar}) a->setEnabled(some);
    BtnRestaurar->setEnabled(some);
    AccRepBuscar->setEnabled(some && !searchText_.empty());
}

void TFormConfig::AccRestaurarConfigExecute() {
    // Disabled actions do not cover direct calls, so the command checks for a current row itself.
    // A yes only closes the dialog with OK; nothing is restored here.
    if (!TblConfig->Active() || TblConfig->IsEmpty()) return;
    const std::string name = TblConfig->FieldByName("sNombre")->AsString();
    if (Avisos::AskQuestion("", "Voulez-vous restituer cette configuration de table ?\r\r\"" + name + "\"", true,
                            Avisos::mkConfirmation, 0))
        accept();
}

void TFormConfig::ConfigCommand(int command) {
    if (!TblConfig->Active() || TblConfig->IsEmpty()) return;
    if (command == 4) {
        UtilDevExpress::PrintGrid(*cxGrid, dxPrinter, "", false);
    } else if (command == 1 || command == 3) {
        // The editor works on this dialog's own table and therefore on its current row. Command
        // numbers 1 and 3 are passed on unchanged as the editor's modes.
        auto editor = MakeForm<TFormEditarConfig>(this);
        editor->Ds = TblConfig.get();
        editor->OpenInMode(command, "", UserId, "");
    }
    // An edit or a deletion may have changed the rows, so view, count and command states are
    // renewed. If the last row was deleted, the count of 0 disables the record commands.
    gvTable->Refresh();
    ShowRecordCount(TblConfig->RecordCount());
    cxGrid->setFocus();
}

void TFormConfig::FindText(bool again) {
    if (!UtilSistema::HasRecords(TblConfig.get())) return;
    auto finder = MakeForm<TFormBuscarTexto>(this);
    finder->ShowSearch(TblConfig.get(), again, nullptr, kTitle);
    // The text is taken from the search form before that form is destroyed. Keeping it is what
    // lets ShowRecordCount enable the repeated search later on.
    searchText_ = finder->cbTextoBuscado->currentText().toStdString();
    AccRepBuscar->setEnabled(!searchText_.empty());
    if (TblConfig->AfterScroll) TblConfig->AfterScroll(TblConfig.get());
}

void TFormConfig::LocateRecord() {
    if (!UtilSistema::HasRecords(TblConfig.get())) return;
    const std::string label = TblConfig->FieldByName("sNombre")->DisplayLabel();
    // The locate dialog is given the view's conditions and the table's filter along with the key
    // and name fields. A result of 0 or less means there is no record to go to.
    const int id = LocalizarRegistro::LocateRecord(Database, kTitle, "BdConfig", "Id", "sNombre", label,
                                                   UtilDevExpress::BuildViewWhereClause(*gvTable),
                                                   TblConfig->Filtered(), TblConfig->Filter(), true);
    if (id <= 0) return;
    TblConfig->DisableControls();
    TDataSetNotifyEvent scroll;
    // The scroll handler is taken out while the table moves, so it does not run during Locate. It
    // is put back afterwards and called once for the final position.
    std::swap(scroll, TblConfig->AfterScroll);
    try {
        // Whatever Locate throws is held here, because the handler must be returned and
        // EnableControls must balance DisableControls in every case.
        TblConfig->Locate("Id", Variant(id), {});
    } catch (...) {
    }
    TblConfig->AfterScroll = std::move(scroll);
    TblConfig->EnableControls();
    if (TblConfig->AfterScroll) TblConfig->AfterScroll(TblConfig.get());
}

namespace Config {

void InstallLayoutDialogs(std::function<TVdbDatabase*()> database) {
    TLayoutDialogs dialogs;
    // The function is copied into the lambda and called for each new dialog, so every dialog gets
    // the database valid at that moment. With an empty function Database stays null.
    dialogs.CreateDialog = [database](int userId) -> std::unique_ptr<TSavedLayoutsDialog> {
        auto dialog = std::make_unique<TFormConfig>(nullptr, userId);
        dialog->FinishCreation();
        dialog->Database = database ? database() : nullptr;
        return dialog;
    };
    dialogs.EditNewLayout = [](TDataSet& table, const std::string& formName, int userId, const std::string& object) {
        auto editor = MakeForm<TFormEditarConfig>();
        editor->Ds = &table;
        // Mode 2 creates a new layout, next to the modes 1 and 3 that ConfigCommand uses for
        // editing and deleting. The editor writes to the table the caller passes in and does not
        // own it.
        return editor->OpenInMode(2, formName, userId, object);
    };
    SetLayoutDialogs(std::move(dialogs));
}

}  // namespace Config
}  // namespace vesora
