// The table maintenance dialogs.
#include "data/forms/maintenance_forms.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/saved_layouts.h"
#include "data/data_module.h"
#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// Shows the modal dialogs that sort, compact, repair or empty tables, and leaves the work itself
// to the Mantenimiento runs. Each static Show function takes exclusive access, then builds and
// runs its form inside it. A click on the accept button packs the window's hooks and progress bar
// into a host for the run, whose Started callback turns the buttons off and sets busy_. While
// busy_ is set, OnCloseQuery refuses to close the window, so busy_ has to be cleared on every way
// out of a run.
constexpr const char* kEmptyInfo =
    "Attention : avec cette option vous pouvez supprimer tous les enregistrements de la base de données que vous "
    "sélectionnez.\r\rAvant de lancer cette opération il est conseillé d'effectuer une sauvegarde des données.";

QPushButton* Button(QWidget* owner, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

// Returns the panel and hands its label back through the reference. Qt's parent links own both, so
// callers don't delete them.
QFrame* InfoPanel(QWidget* owner, QLabel*& label) {
    auto* panel = new QFrame(owner);
    panel->setObjectName(QStringLiteral("PanelInfo"));
    auto* layout = new QHBoxLayout(panel);
    label = new QLabel(panel);
    label->setObjectName(QStringLiteral("LblInfo"));
    label->setWordWrap(true);
    layout->addWidget(label);
    return panel;
}

QProgressBar* Progress(QWidget* owner) {
    auto* bar = new QProgressBar(owner);
    bar->setObjectName(QStringLiteral("ProgressBar"));
    // A new QProgressBar holds -1, meaning not started; 0 puts it at the start of its range.
    bar->setValue(0);
    return bar;
}

// Runs work between the beginning and the end of exclusive access.
void Exclusively(TFormModuloDatos* module, const std::function<void()>& work) {
    // A refused access ends here without running work. With no module there is nothing to ask, and
    // work runs directly.
    if (module != nullptr && !module->BeginExclusiveServerAccess()) return;
    // The destructor gives the access back when work returns and also when it throws. It is set up
    // only after a successful beginning, so an end never comes without its beginning.
    struct TEnd {
        TFormModuloDatos* Module;
        ~TEnd() {
            if (Module != nullptr) Module->EndExclusiveServerAccess();
        }
    } end{module};
    work();
}

// The host keeps a plain pointer to progress, which must therefore outlive it; the hooks are
// copied in.
Mantenimiento::TMaintenanceHost HostOf(const TMaintenanceWindowHooks& hooks, UtilVdb::TProgress& progress,
                                       std::function<void()> started) {
    Mantenimiento::TMaintenanceHost host;
    host.DataModule = hooks.DataModule;
    host.Progress = &progress;
    // The hook may be empty. Events are processed afterwards in either case, so that windows told
    // to close can act on what is still queued before the run goes on.
    host.CloseModules = [close = hooks.CloseModules] {
        if (close) close();
        QApplication::processEvents();
    };
    host.DeleteAutomaticLayouts = [](int userId) { Config::DeleteAutomaticLayouts(userId); };
    host.Started = std::move(started);
    host.TableEmptied = hooks.TableEmptied;
    return host;
}

}  // namespace

// --- Sort, compact, repair ------------------------------------------------------------------------------

TFormReindexarBD::TFormReindexarBD(Mantenimiento::TReindexMode mode, const std::string& moduleName, TDataSet* query,
                                   bool ask, const TMaintenanceWindowHooks& hooks, QWidget* owner)
    : tFormBase(owner), mode_(mode), query_(query), ask_(ask), hooks_(hooks) {
    setObjectName(QStringLiteral("FormReindexarBD"));
    fIgnorarIdioma = true;
    const Mantenimiento::TModeTexts texts = Mantenimiento::TextsOf(mode, moduleName);
    setWindowTitle(ui::Q(texts.Caption));
    HelpContext = texts.HelpContext;
    resize(430, 300);
    auto* layout = new QVBoxLayout(this);
    PanelInfo = InfoPanel(this, LblInfo);
    LblInfo->setText(ui::ToDisplayText(texts.Info));
    layout->addWidget(PanelInfo, 1);
    ProgressBar = Progress(this);
    layout->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = Button(this, "BtnAceptar", ui::Q(texts.Button));
    BtnAceptar->setToolTip(ui::Q(texts.Hint));
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Annuler"));
    // Enter cancels unless the other button has the focus, and OnShow also puts the focus here, so
    // a stray key does not start a run over the tables.
    BtnCancelar->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    UtilSistema::StyleInfoPanel(PanelInfo, 1);
    // The adapter borrows the bar, so the bar must exist first. As a member it is destroyed before
    // the base class deletes the child widgets.
    progress_ = std::make_unique<TQtProgress>(*ProgressBar);

    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Progress updates can process window events during a run, so a close request can arrive while
    // the tables are being worked on; it is refused until busy_ is cleared.
    OnCloseQuery = [this](bool& canClose) { canClose = !busy_; };
    OnShow = [this] {
        busy_ = false;
        BtnCancelar->setFocus();
    };
}

void TFormReindexarBD::BtnAceptarClick() {
    // The buttons go off in the callback and not at the click, so they stay usable if the run ends
    // before calling Started.
    Mantenimiento::TMaintenanceHost host = HostOf(hooks_, *progress_, [this] {
        BtnAceptar->setEnabled(false);
        BtnCancelar->setEnabled(false);
        busy_ = true;
    });
    try {
        Mantenimiento::RunReindex(mode_, ask_, query_, host);
    } catch (...) {
        // Without this reset a failed run would leave a window that refuses to close. The
        // exception then goes on to the caller.
        busy_ = false;
        throw;
    }
    busy_ = false;
    // Any normal return closes the dialog as accepted, whether or not Started was called;
    // TFormVaciarBD tells the two cases apart.
    done(QDialog::Accepted);
}

void TFormReindexarBD::ShowSortDialog(const std::string& moduleName, TDataSet& query, bool ask,
                                      const TMaintenanceWindowHooks& hooks) {
    Exclusively(hooks.DataModule, [&] {
        // The form keeps only the address of query, so the dataset must live until the modal run
        // is over. It is built after access has been granted.
        auto form = MakeForm<TFormReindexarBD>(Mantenimiento::mdSort, moduleName, &query, ask, hooks);
        ui::CurrentDialogs().ExecModal(*form);
    });
}

void TFormReindexarBD::ShowCompactDialog(const TMaintenanceWindowHooks& hooks) {
    Exclusively(hooks.DataModule, [&] {
        // Compacting concerns no single module, so there is no module name and no dataset, and ask
        // is fixed to true. Repairing does the same with its own mode.
        auto form = MakeForm<TFormReindexarBD>(Mantenimiento::mdCompact, "", nullptr, true, hooks);
        ui::CurrentDialogs().ExecModal(*form);
    });
}

void TFormReindexarBD::ShowRepairDialog(const TMaintenanceWindowHooks& hooks) {
    Exclusively(hooks.DataModule, [&] {
        auto form = MakeForm<TFormReindexarBD>(Mantenimiento::mdRepair, "", nullptr, true, hooks);
        ui::CurrentDialogs().ExecModal(*form);
    });
}

// --- Empty a module's table -----------------------------------------------------------------------------

TFormVaciarBD::TFormVaciarBD(const TMaintenanceWindowHooks& hooks, QWidget* owner)
    : tFormBase(owner), hooks_(hooks) {
    setObjectName(QStringLiteral("FormVaciarBD"));
    fIgnorarIdioma = true;
    setWindowTitle(QStringLiteral("Vider une base de données"));
    HelpContext = 540;
    resize(430, 320);
    auto* layout = new QVBoxLayout(this);
    PanelInfo = InfoPanel(this, LblInfo);
    LblInfo->setText(ui::ToDisplayText(kEmptyInfo));
    layout->addWidget(PanelInfo, 1);
    auto* data = new QFrame(this);
    auto* dataLayout = new QHBoxLayout(data);
    auto* basesLabel = new QLabel(QStringLiteral("&Base de données :"), data);
    dataLayout->addWidget(basesLabel);
    cbBasesDatos = new QComboBox(data);
    cbBasesDatos->setObjectName(QStringLiteral("cbBasesDatos"));
    basesLabel->setBuddy(cbBasesDatos);
    // Items are added in the order of EmptiableModules(), so a combo index is also an index into
    // that list. ModuleChosen and BtnAceptarClick rely on this: sorting the combo or adding an
    // entry of another kind would make them count or empty the wrong table.
    for (const auto& module : Mantenimiento::EmptiableModules()) cbBasesDatos->addItem(QString::fromUtf8(module.Name));
    dataLayout->addWidget(cbBasesDatos, 1);
    LblNumReg = new QLabel(data);
    LblNumReg->setObjectName(QStringLiteral("LblNumReg"));
    dataLayout->addWidget(LblNumReg);
    layout->addWidget(data);
    ProgressBar = Progress(this);
    layout->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = Button(this, "BtnAceptar", QStringLiteral("&Vider"));
    // Stays off until ModuleChosen has counted at least one record.
    BtnAceptar->setEnabled(false);
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Annuler"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    UtilSistema::StyleInfoPanel(PanelInfo, 1);
    UtilSistema::AttachFocusHighlight(data);
    progress_ = std::make_unique<TQtProgress>(*ProgressBar);

    // activated is sent only for a choice made by the user, so the setCurrentIndex(-1) in OnShow
    // does not start a count. Choosing the same module again counts it afresh.
    connect(cbBasesDatos, &QComboBox::activated, this, [this] { ModuleChosen(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    OnCloseQuery = [this](bool& canClose) { canClose = !busy_; };
    // Each showing starts with no module chosen and no count, so nothing can be emptied before a
    // new choice. The options are read here too, so the label follows their current values.
    OnShow = [this] {
        cbBasesDatos->setCurrentIndex(-1);
        LblNumReg->setVisible(false);
        count_ = 0;
        BtnAceptar->setEnabled(false);
        const TOptionRecord& options = Comun::Options();
        const QColor colour = ui::ColorValueToQColor(options.edColorTextoResaltado);
        // The first arg fills %1 and the second %2. With bold on and pure red the result is
        // "QLabel { font-weight: bold; color: #ff0000; }"; with bold off the weight part is simply
        // absent.
        LblNumReg->setStyleSheet(QStringLiteral("QLabel { %1color: %2; }")
                                     .arg(options.chbGridsBold ? QStringLiteral("font-weight: bold; ") : QString())
                                     .arg(colour.name()));
        cbBasesDatos->setFocus();
    };
}

// Counting and emptying both get their factory here, so the number shown belongs to the table that
// would be emptied. The explicit conversion gives both branches of the choice the same type.
Mantenimiento::TEmptiedTableFactory TFormVaciarBD::Tables() const {
    return hooks_.Tables ? hooks_.Tables : Mantenimiento::TEmptiedTableFactory(Mantenimiento::MakeDataTable);
}

void TFormVaciarBD::ModuleChosen() {
    const int index = cbBasesDatos->currentIndex();
    // Reset before counting: if the count throws, it stays 0, the label says 0 records and the
    // button stays off.
    count_ = 0;
    if (index >= 0) {
        UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
        try {
            count_ = Tables()(Mantenimiento::EmptiableModules()[index].Table)->TotalRecordCount();
        } catch (const std::exception& error) {
            Avisos::ShowMessageBox("", Excepciones::UserText(error), Avisos::mkError);
        }
        LblNumReg->setText(QStringLiteral("(%1 enregistrements)").arg(count_));
        LblNumReg->setVisible(true);
    }
    // A chosen module with 15 records turns the button on; one with 0 records, or no choice at
    // all, turns it off.
    BtnAceptar->setEnabled(index >= 0 && count_ > 0);
}

void TFormVaciarBD::BtnAceptarClick() {
    const int index = cbBasesDatos->currentIndex();
    if (index < 0) return;
    bool started = false;
    // started is captured by reference, so the host must not be used after this method returns.
    Mantenimiento::TMaintenanceHost host = HostOf(hooks_, *progress_, [this, &started] {
        started = true;
        // Only records the result code; the window stays open until the run returns.
        setResult(QDialog::Accepted);
        BtnAceptar->setEnabled(false);
        BtnCancelar->setEnabled(false);
        busy_ = true;
    });
    try {
        Mantenimiento::EmptyModuleTable(Mantenimiento::EmptiableModules()[index], host, Tables());
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    // A run that returns without having started leaves the dialog open with its buttons unchanged,
    // so another module can be chosen.
    if (started) done(QDialog::Accepted);
}

void TFormVaciarBD::ShowEmptyDialog(const TMaintenanceWindowHooks& hooks) {
    // The record counts made while the dialog is open also fall within the exclusive access.
    Exclusively(hooks.DataModule, [&] {
        auto form = MakeForm<TFormVaciarBD>(hooks);
        ui::CurrentDialogs().ExecModal(*form);
    });
}

}  // namespace vesora
