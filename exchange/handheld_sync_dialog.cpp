// The synchronisation dialog. The run happens inside the button's handler:
// window messages run after every record (the progress step), so the only
// inputs acted on meanwhile are the cancel button and the close box, which
// set the run's cancel flag; every other control is disabled.
#include "exchange/handheld_sync_dialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "data/data_module.h"
#include "exchange/sync_dialogs.h"
#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/forms/radio_group.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

constexpr int kHelpContext = 458;
constexpr const char* kCancelQuestion = "Voulez-vous annuler la synchronisation ?";
// Indexed by the chosen mode, so the order must follow TSyncMode: 0 computer to handheld, 1
// handheld to computer, 2 both ways.
constexpr const char* kConfirmations[] = {"Voulez-vous copier des données de l'ordinateur vers le Pocket PC ?",
                                          "Voulez-vous copier des données du Pocket PC vers l'ordinateur ?",
                                          "Voulez-vous synchroniser des données dans l'ordinateur et dans le Pocket PC ?"};

QString Q(const char* text) { return QString::fromUtf8(text); }

// The picture of a direction.
QPixmap ModePicture(int mode) {
    // The same mode order again. The index is not checked, so callers must pass 0 to 2.
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_ArrowRight, QStyle::SP_ArrowLeft, QStyle::SP_BrowserReload};
    return QApplication::style()->standardIcon(pictures[mode]).pixmap(32, 32);
}

// A label or picture that checks a radio button when clicked.
class TClickLabel : public QLabel {
public:
    // The label keeps a reference to the caller's pointer variable, not a copy of the pointer. It
    // must therefore be given a variable that outlives the label, such as a member of the form,
    // and it uses whatever button that variable holds at the time of the click.
    TClickLabel(QWidget* parent, QRadioButton*& target) : QLabel(parent), target_(target) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QLabel::mousePressEvent(event);
        // click() emits the button's clicked signal, which setChecked would not, so the mode
        // handler runs as if the button itself had been pressed. The enabled test makes the labels
        // dead during a run, when the panel holding the buttons is disabled.
        if (target_ != nullptr && target_->isEnabled()) target_->click();
    }

private:
    QRadioButton*& target_;
};

}  // namespace

namespace Exchange {

// Fills only the services that need no window. BtnAceptarClick adds the conflict question,
// progress, status and warning callbacks to its own copy; CreateNextTask stays empty here, so a
// caller that wants periodic tasks continued must set it.
TSyncServices ProgramSyncServices() {
    TSyncServices services;
    // Read once and copied into the callback, so every database made through these services comes
    // from the same folder.
    const std::string folder = HandheldFolder();
    services.MakeDatabase = [folder](THandheldDatabaseKind kind) {
        return std::make_unique<THandheldDatabase>(folder, kind);
    };
    services.WriteErrorLog = [](const std::string& text) { Excepciones::ExcepcionGlobal().WriteErrorLog(text); };
    services.SaveOptions = [] { Comun::SaveOptions(); };
    services.Now = [] { return vesora::Now(); };
    return services;
}

}  // namespace Exchange

// Builds the controls first, then connects them, then loads the default choices, and only then
// installs the show and close handlers. OptionsToControls touches nearly every control, so it
// can't be called before all of them exist.
TFormSincronizarPDA::TFormSincronizarPDA(TFormModuloDatos& data, Avisos::TMessageBoxes& boxes,
                                         Exchange::TSyncServices services, QWidget* owner)
    : tFormBase(owner), data_(data), boxes_(boxes), services_(std::move(services)) {
    setObjectName("FormSincronizarPDA");
    HelpContext = kHelpContext;
    fIgnorarIdioma = true;
    setWindowTitle(Q("Synchronisation avec le Pocket PC"));
    setWindowIcon(QIcon(ModePicture(2)));
    auto* layout = new QVBoxLayout(this);
    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName("PanelDatos");
    auto* panel = new QGridLayout(PanelDatos);
    panel->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelDatos);

    auto* modules = new QGroupBox(Q(" Fonctions à synchroniser "), PanelDatos);
    auto* modulesLayout = new QVBoxLayout(modules);
    auto check = [](QWidget* parent, QLayout* into, const char* name, const char* text) {
        auto* box = new QCheckBox(Q(text), parent);
        box->setObjectName(name);
        into->addWidget(box);
        return box;
    };
    chbDirecciones = check(modules, modulesLayout, "chbDirecciones", "&Adresses");
    chbAvisos = check(modules, modulesLayout, "chbAvisos", "A&larmes");
    chbTareas = check(modules, modulesLayout, "chbTareas", "&Tâches");
    // The frame's title sets its width here: a letter's room more than the
    // style's least, so that its last letter is never on the frame's edge.
    modules->setMinimumWidth(modules->minimumSizeHint().width() + modules->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    panel->addWidget(modules, 0, 0);

    auto* records = new QGroupBox(Q(" Informations de l'ordinateur à synchroniser "), PanelDatos);
    auto* recordsLayout = new QVBoxLayout(records);
    // Radio buttons exclude each other among siblings of one parent. This pair hangs on its own
    // group box and the mode buttons on another, so the two choices don't uncheck each other.
    rbTodosReg = new QRadioButton(Q("&Tous les enregistrements"), records);
    rbTodosReg->setObjectName("rbTodosReg");
    rbRegMarcados = new QRadioButton(Q("Seulement les enregistrements &marqués pour la synchronisation"), records);
    rbRegMarcados->setObjectName("rbRegMarcados");
    recordsLayout->addWidget(rbTodosReg);
    recordsLayout->addWidget(rbRegMarcados);
    panel->addWidget(records, 0, 1);

    auto* modes = new QGroupBox(PanelDatos);
    modes->setObjectName("GroupModo");
    auto* modesLayout = new QGridLayout(modes);
    // Parallel tables of the addresses of the form's members, indexed by mode, so that one loop
    // can create and store the button, picture and label of each row.
    QRadioButton** buttons[] = {&rbPcPDA, &rbPDAPc, &rbSincronizar};
    QLabel** labels[] = {&Label1, &Label2, &Label3};
    QLabel** pictures[] = {&ImgPcPDA, &ImgPDAPc, &ImgSincronizar};
    const char* buttonNames[] = {"rbPcPDA", "rbPDAPc", "rbSincronizar"};
    const char* labelNames[] = {"Label1", "Label2", "Label3"};
    const char* pictureNames[] = {"ImgPcPDA", "ImgPDAPc", "ImgSincronizar"};
    const char* labelTexts[] = {"De l'ordinateur vers le Pocket PC", "Du Pocket PC vers l'ordinateur",
                                "Synchroniser l'ordinateur et le Pocket PC"};
    for (int mode = 0; mode < 3; ++mode) {
        QRadioButton*& button = *buttons[mode];
        button = new QRadioButton(modes);
        button->setObjectName(buttonNames[mode]);
        QLabel*& picture = *pictures[mode];
        // button is a reference to the form's member, so the label binds to that member and not to
        // a local of this loop.
        picture = new TClickLabel(modes, button);
        picture->setObjectName(pictureNames[mode]);
        picture->setPixmap(ModePicture(mode));
        QLabel*& label = *labels[mode];
        label = new TClickLabel(modes, button);
        label->setObjectName(labelNames[mode]);
        label->setText(Q(labelTexts[mode]));
        modesLayout->addWidget(button, mode, 0);
        modesLayout->addWidget(picture, mode, 1);
        modesLayout->addWidget(label, mode, 2);
        // clicked is not emitted by setChecked, so code that sets the mode itself must call
        // OnClick_ModoSincronizar afterwards, as OnShow does.
        connect(button, &QRadioButton::clicked, this, [this] { OnClick_ModoSincronizar(); });
    }
    modesLayout->setColumnStretch(2, 1);
    panel->addWidget(modes, 1, 0, 1, 2);

    rgConflicto = new TRadioGroup(PanelDatos);
    rgConflicto->setObjectName("rgConflicto");
    rgConflicto->setTitle(Q(" En cas de différences dans les données à synchroniser "));
    // The item index is stored directly as the conflict rule, so the order must stay that of
    // TSyncConflictRule: handheld, computer, ask.
    rgConflicto->SetItems({Q("&Modifier les données du Pocket PC"), Q("Modi&fier les données de l'ordinateur"),
                           Q("Dem&ander s'il faut modifier l'ordinateur ou le Pocket PC")});
    panel->addWidget(rgConflicto, 2, 0, 1, 2);

    auto* extras = new QVBoxLayout;
    chbCrearRegistrosPDA =
        check(PanelDatos, extras, "chbCrearRegistrosPDA", "&Permettre de créer de nouveaux enregistrements dans le Pocket PC");
    chbCrearRegistrosPC =
        check(PanelDatos, extras, "chbCrearRegistrosPC", "Perm&ettre de créer de nouveaux enregistrements dans l'ordinateur");
    chbSincDesdeUltimaVez = check(PanelDatos, extras, "chbSincDesdeUltimaVez",
                                  "Sy&nchroniser seulement les enregistrements modifiés depuis la dernière synchronisation");
    panel->addLayout(extras, 3, 0, 1, 2);

    auto* status = new QHBoxLayout;
    ImgAccion = new TClickLabel(this, rbPcPDA);
    ImgAccion->setObjectName("ImgAccion");
    // The size of ModePicture's pixmaps, reserved while the label is empty too, so the layout
    // doesn't jump when a run sets or clears the picture.
    ImgAccion->setFixedSize(32, 32);
    LblEstado = new QLabel(this);
    LblEstado->setObjectName("LblEstado");
    status->addWidget(ImgAccion);
    status->addWidget(LblEstado, 1);
    layout->addLayout(status);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BtnAceptar = new QPushButton(Q("&Synchroniser"), this);
    BtnAceptar->setObjectName("BtnAceptar");
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton(Q("&Annuler"), this);
    BtnCancelar->setObjectName("BtnCancelar");
    bottom->addWidget(BtnAceptar);
    bottom->addWidget(BtnCancelar);
    layout->addLayout(bottom);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });
    // toggled, unlike clicked, also fires when OptionsToControls changes a box, so the start
    // button follows restored choices too.
    for (QCheckBox* box : {chbDirecciones, chbAvisos, chbTareas})
        connect(box, &QCheckBox::toggled, this, [this] { Actualizar_Boton_Aceptar(); });

    // The design's choices, until the saved ones are restored.
    Exchange::TSyncOptions design;
    design.CreateOnComputer = false;
    OptionsToControls(design);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The saved choices replace the defaults only when the program keeps window settings and the
    // block has been written before; otherwise the controls stay as they are. The mode handler is
    // called in either case, because setting the radio buttons from code doesn't trigger it.
    OnShow = [this] {
        const TOptionRecord& options = Comun::Options();
        if (options.chbParamVentanas && options.HandheldSaved.Get() != 0)
            OptionsToControls(Exchange::ReadSyncOptions(options));
        LblEstado->clear();
        OnClick_ModoSincronizar();
    };
    // Puts the choices into the option record in memory and marks them valid for the next OnShow.
    // The last synchronisation times are not written here, so those stored by the passes remain.
    OnClose = [this](TCloseAction&) { Exchange::WriteSyncOptions(ControlsToOptions(), Comun::Options()); };
}

TFormSincronizarPDA::~TFormSincronizarPDA() = default;

// Starts from the option record because the last synchronisation times have no control of their
// own; starting from a blank TSyncOptions would set them to 0, meaning never synchronised.
Exchange::TSyncOptions TFormSincronizarPDA::ControlsToOptions() const {
    Exchange::TSyncOptions options = Exchange::ReadSyncOptions(Comun::Options());
    options.Contacts = chbDirecciones->isChecked();
    options.Alarms = chbAvisos->isChecked();
    options.Tasks = chbTareas->isChecked();
    options.MarkedOnly = rbRegMarcados->isChecked();
    options.Mode = rbPcPDA->isChecked()   ? Exchange::smComputerToHandheld
                   : rbPDAPc->isChecked() ? Exchange::smHandheldToComputer
                                          : Exchange::smBothWays;
    // A group with no item selected gives a negative index, which becomes 0, the rule that changes
    // the handheld.
    options.Conflict = std::max(rgConflicto->ItemIndex(), 0);
    options.CreateOnHandheld = chbCrearRegistrosPDA->isChecked();
    options.CreateOnComputer = chbCrearRegistrosPC->isChecked();
    options.SinceLastTime = chbSincDesdeUltimaVez->isChecked();
    return options;
}

void TFormSincronizarPDA::OptionsToControls(const Exchange::TSyncOptions& options) {
    chbDirecciones->setChecked(options.Contacts);
    chbAvisos->setChecked(options.Alarms);
    chbTareas->setChecked(options.Tasks);
    (options.MarkedOnly ? rbRegMarcados : rbTodosReg)->setChecked(true);
    QRadioButton* modes[] = {rbPcPDA, rbPDAPc, rbSincronizar};
    // A stored number outside the range is pulled to the nearest choice: 7 becomes 2, both ways,
    // and -1 becomes 0. Without this the array would be read out of bounds.
    modes[std::clamp(options.Mode, 0, 2)]->setChecked(true);
    rgConflicto->SetItemIndex(std::clamp(options.Conflict, 0, 2));
    chbCrearRegistrosPDA->setChecked(options.CreateOnHandheld);
    chbCrearRegistrosPC->setChecked(options.CreateOnComputer);
    chbSincDesdeUltimaVez->setChecked(options.SinceLastTime);
    // Called directly because toggled fires only on a change: boxes that already had the wanted
    // state would leave the button untouched.
    Actualizar_Boton_Aceptar();
}

void TFormSincronizarPDA::OnClick_ModoSincronizar() {
    const int mode = ControlsToOptions().Mode;
    QLabel* labels[] = {Label1, Label2, Label3};
    for (int m = 0; m < 3; ++m) {
        QFont font = labels[m]->font();
        font.setBold(m == mode);
        labels[m]->setFont(font);
    }
    // Follows the rule of MayCreateOnHandheld and MayCreateOnComputer. A disabled box keeps its
    // check mark and is still read into the options, which is why those two methods test the mode
    // again.
    chbCrearRegistrosPDA->setEnabled(mode != Exchange::smHandheldToComputer);
    chbCrearRegistrosPC->setEnabled(mode != Exchange::smComputerToHandheld);
    rgConflicto->setEnabled(mode == Exchange::smBothWays);
}

void TFormSincronizarPDA::Actualizar_Boton_Aceptar() {
    BtnAceptar->setEnabled(chbDirecciones->isChecked() || chbAvisos->isChecked() || chbTareas->isChecked());
}

bool TFormSincronizarPDA::AskCancel() {
    return boxes_.AskQuestion("", kCancelQuestion, true, Avisos::mkConfirmation, Avisos::bsYesNo);
}

// The whole run takes place inside this call: it confirms, locks the controls, hands the run
// callbacks that act on this form, shows the counters and then decides whether the window closes.
void TFormSincronizarPDA::BtnAceptarClick() {
    // Step processes window messages, so this handler could be entered again while a run is
    // underway; busy_ stops a second one.
    if (busy_ || !BtnAceptar->isEnabled()) return;
    // Taken once, before the question and the run, so the confirmation, the run and the category
    // refresh all use the same choices.
    const Exchange::TSyncOptions options = ControlsToOptions();
    if (!boxes_.AskQuestion("", kConfirmations[options.Mode], false, Avisos::mkConfirmation, Avisos::bsYesNo)) return;
    busy_ = true;
    PanelDatos->setEnabled(false);
    BtnAceptar->setEnabled(false);
    UtilSistema::THourglass cursor;
    // A copy, so the callbacks that capture this form live only as long as this call and services_
    // stays as it was given.
    Exchange::TSyncServices services = services_;
    services.AskConflict = [this](const Exchange::TSyncConflict& conflict) {
        return Exchange::AskSyncConflict(conflict, boxes_, this);
    };
    services.SetProgressMaximum = [this](int maximum) {
        // With nothing to visit the maximum would be 0, and Qt shows a range of 0 to 0 as an
        // endless busy bar; 1 keeps it an ordinary empty one.
        ProgressBar->setRange(0, std::max(maximum, 1));
        ProgressBar->setValue(0);
    };
    services.Step = [this] {
        // Steps beyond the announced maximum leave the bar full: with a maximum of 3, a fourth
        // step stays at 3.
        ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum()));
        QCoreApplication::processEvents();
    };
    services.SetStatus = [this](const std::string& text) {
        LblEstado->setText(QString::fromStdString(text));
        QRadioButton* modes[] = {rbPcPDA, rbPDAPc, rbSincronizar};
        for (int m = 0; m < 3; ++m)
            if (modes[m]->isChecked()) ImgAccion->setPixmap(ModePicture(m));
    };
    services.Warn = [this](const std::string& text) { boxes_.ShowMessageBox("", text, Avisos::mkWarning); };
    bool completed = false;
    // Restores the form on every way out, including an exception from the results window or the
    // category callback. It runs after done() below, so the form must still exist when done()
    // returns.
    struct TEnd {
        TFormSincronizarPDA& Form;
        ~TEnd() {
            Form.run_ = nullptr;
            Form.LblEstado->clear();
            Form.ImgAccion->clear();
            Form.PanelDatos->setEnabled(true);
            Form.Actualizar_Boton_Aceptar();
            Form.busy_ = false;
        }
    } end{*this};
    {
        Exchange::TSincronizacionPDA run(data_, Comun::Options(), options, services);
        run_ = &run;
        try {
            completed = run.RunSynchronisation();
        } catch (...) {
            // A failure ends here with completed still false, so the window stays open unless its
            // closing was requested. The counters gathered so far are still shown if the run had
            // started.
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        }
        if (run.Started) {
            // Fills the bar even if fewer steps came than were announced.
            if (completed) ProgressBar->setValue(ProgressBar->maximum());
            Exchange::ShowSyncResults(run.Counters(), this);
            // Also called after a cancelled or failed run, since the test is only that the run
            // started with contacts chosen.
            if (options.Contacts && OnCategoriesChanged) OnCategoriesChanged();
        }
        // Cleared before the run is destroyed at the end of this block, so the cancel handlers
        // can't reach a dead object.
        run_ = nullptr;
    }
    // A completed run closes the window as accepted, even if closing was requested meanwhile. A
    // run stopped through the close box closes it as rejected. One stopped with the cancel button,
    // or one that failed, leaves it open with the bar at zero for another try.
    if (completed || closeAfterRun_) {
        closeAfterRun_ = false;
        // Must come before done(): closeEvent refuses to close while busy_ is set, and the end
        // guard would clear it only afterwards.
        busy_ = false;
        done(completed ? QDialog::Accepted : QDialog::Rejected);
    } else {
        ProgressBar->setValue(0);
    }
}

void TFormSincronizarPDA::BtnCancelarClick() {
    if (!busy_) {
        done(QDialog::Rejected);
        return;
    }
    // The question is asked from within the run's own progress step, so the run waits for the
    // answer. run_ is tested after it, and only the flag is set; the run itself stops before its
    // next record.
    if (AskCancel() && run_ != nullptr) run_->Cancelled = true;
}

// Qt calls this for the Escape key. Sending it through the cancel button's path makes Escape ask
// during a run instead of closing the window beneath it.
void TFormSincronizarPDA::reject() { BtnCancelarClick(); }

void TFormSincronizarPDA::closeEvent(QCloseEvent* event) {
    if (!busy_) {
        tFormBase::closeEvent(event);
        return;
    }
    // The run stops at its next record and the window closes after it.
    event->ignore();
    // Unlike the cancel button, this also sets closeAfterRun_, which BtnAceptarClick reads once
    // the run has returned. If the answer is no, both flags stay unset and the run goes on.
    if (AskCancel() && run_ != nullptr) {
        run_->Cancelled = true;
        closeAfterRun_ = true;
    }
}

namespace Exchange {

// The form is owned here for the whole modal call, so it outlives the clean-up that
// BtnAceptarClick does after done(). The category callback is set before the dialog opens, since a
// run can start as soon as it is shown.
void ShowHandheldSync(TFormModuloDatos& data, Avisos::TMessageBoxes& boxes, TSyncServices services,
                      std::function<void()> categoriesChanged, QWidget* owner) {
    auto form = MakeForm<TFormSincronizarPDA>(data, boxes, std::move(services), owner);
    form->OnCategoriesChanged = std::move(categoriesChanged);
    ui::CurrentDialogs().ExecModal(*form);
}

}  // namespace Exchange

}  // namespace vesora
