// The program's start-up, run and end.
#include "app/program.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "data/forms/window_services.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/engine_component.h"
#include "foundation/appearance.h"
#include "foundation/cursor_stack.h"
#include "foundation/date_formats.h"
#include "foundation/dialogs/access_dialogs.h"
#include "controls/message_box.h"
#include "controls/program_units.h"
#include "foundation/error_log.h"
#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/forms/forms_start.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/forms/single_instance.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_environment.h"
#include "foundation/options/program_start.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "shell/session_end.h"
#include "foundation/windows/find_text.h"
#include "platform/os/formatting.h"
#include "platform/os/posix_shell.h"
#include "platform/ui/french_toolkit.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "app/autostart.h"
#include "shell/comun_forms.h"
#include "shell/form_pedir_filtro.h"
#include "shell/form_comun.h"
#include "app/form_principal.h"
#include "shell/form_reloj.h"
#include "app/form_splash.h"
#include "app/program_appearance.h"
#include "app/program_host.h"
#include "app/program_parts.h"

namespace vesora {

namespace {

// The %s takes the data root, the same folder CheckInstalled has just looked for.
constexpr const char* kNotInstalled =
    "Le programme ne s'est pas correctement installé. Le répertoire suivant de données n'a pas été trouvé :\r\r%s";
// Two %s in a fixed order: the pack's file name, then the data directory. CheckDataPack passes
// them in that order.
constexpr const char* kPackOnly =
    "Les données du répertoire suivant sont protégées dans le fichier « %s », que cette version du programme ne "
    "sait pas encore ouvrir :\r\r%s\r\rLe programme va s'arrêter sans rien modifier.";
constexpr const char* kUsage =
    "Usage : vesora [local] [--server-edition]\n"
    "Gestionnaire d'informations personnelles : contacts, agenda, alarmes, tâches,\n"
    "fiches, journal.\n"
    "  local             garde les données dans le dossier du programme (Datos)\n"
    "                    au lieu de votre dossier personnel\n"
    "  --server-edition  démarre l'édition serveur, qui se connecte à vesora-server\n"
    "  --help            affiche cette aide\n";
constexpr const char* kProtectionOn =
    "La protection des données en quittant le programme est activée, mais cette version du programme ne sait pas "
    "encore empaqueter les données.\r\rLe programme va s'arrêter pour ne pas laisser les données sans protection.";


// Adapts Password::AskAccessCodeEntry, which takes the typed text first, to the parameter order of
// the callback that Start hands to Comun::AskPasswordAtStart.
bool AskStartPassword(const std::string& caption, const std::string& expected, const std::string& key, int tries,
                      std::string& typed) {
    return Password::AskAccessCodeEntry(typed, caption, expected, key, false, tries);
}

// Exceptions never cross the event loop: they go to the program-wide handler.
class TVesoraApplication final : public QApplication {
public:
    TVesoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    // Qt delivers events through this override, so an exception from an event handler is caught
    // here before it can unwind through Qt's own loop. Such an event counts as not handled
    // (false).
    bool notify(QObject* receiver, QEvent* event) override {
        return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
    }
};

// SIGTERM asks the session to end: the main window closes without asking.
int& TermPipe() {
    // A signal handler gets no context argument, so the write end is kept in a static and handed
    // out by reference for RunVesora to fill. That first call also initialises the static before
    // OnTerm can run. Until then the end is -1, on which a write merely fails.
    static int fds[2] = {-1, -1};
    return fds[1];
}

// Runs in signal context, where Qt calls and memory allocation are not allowed but write() is. The
// byte only wakes the socket notifier set up in RunVesora, which does the real work in the event
// loop. A full pipe loses nothing: the bytes already in it wake the reader.
void OnTerm(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(TermPipe(), &byte, 1);
}

}  // namespace

// Passes on deliver's own result. Whatever is thrown, including types not derived from
// std::exception, goes to the global handler and gives false.
bool DeliverGuarded(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (...) {
        Excepciones::ExcepcionGlobal().ApplicationException(std::current_exception());
        return false;
    }
}

// What one run owns besides its windows.
struct TProgram::TUnits {
    // Members are destroyed in reverse order of declaration, so the data module goes before the
    // host and factory it was built with. Keep this order in step with the resets in Finish.
    TSystemOptionEnvironment Environment;
    os::TPosixShell Shell;
    TEngineDataSetFactory Factory;
    std::unique_ptr<TProgramDataHost> Host;
    std::unique_ptr<TFormModuloDatos> DataModule;
    // What the filter and find dialogs ask of the data module.
    std::unique_ptr<TModuleWindowServices> WindowServices;
    // True between Comun::Initialize and Comun::Finalize, so that Finish finalizes only what Start
    // has initialised.
    bool ComunStarted = false;
};

TProgram::TProgram(std::vector<std::string> arguments, TShellParts& parts)
    : arguments_(std::move(arguments)), parts_(parts), units_(std::make_unique<TUnits>()) {
    // The width is asked for at each call, not fixed when the program object is built.
    units_->Environment.MonitorWidth = [] { return ui::CurrentScreens().Primary().width(); };
}

// Finish does its work once, so this call does nothing after the explicit one in RunVesora and
// still cleans up when that one was not reached.
TProgram::~TProgram() { Finish(); }

// Null until CreateDataModule has run and again after Finish; the program keeps ownership.
TFormModuloDatos* TProgram::DataModule() const { return units_->DataModule.get(); }

// Common exit for a start-up that fails once the splash exists. The main window may still be null,
// when its own creation threw. Nothing is destroyed here: that is left to Finish.
TProgram::TStart TProgram::Stop() {
    if (splash_) splash_->hide();
    if (main_) main_->SetStartupStopped();
    return TStart::Stopped;
}

// Runs one start-up step outside the event loop, where TVesoraApplication::notify would not catch
// its exceptions. The error is reported at once, and the caller decides from the result whether to
// go on: Start stops on a failed form creation but ignores a failed removal of leftovers.
bool TProgram::Attempt(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return false;
    }
}

bool TProgram::CheckInstalled() {
    const std::string root = Comun::GetDataRoot();
    if (UtilSistema::PathExists(root)) return true;
    Avisos::ShowMessageBox(Versiones::GetProgramTitle(), Format(kNotInstalled, root.c_str()), Avisos::mkWarning);
    return false;
}

// The order of the steps matters: installation and single instance come before anything is shown,
// then options, forms, data directory, password, and only then the databases. Each early return
// leaves what was built so far for Finish to take down.
TProgram::TStart TProgram::Start() {
    UtilSistema::SetCommandLineArguments(arguments_);
    // The units' start: the common values and the option file's place.
    Comun::Initialize(units_->Environment, Avisos::CurrentBoxes());
    units_->ComunStarted = true;
    if (!CheckInstalled()) return TStart::NotInstalled;

    instance_ = std::make_unique<tSharedMem>(Versiones::GetProgramTitle());
    if (!CheckSingleInstance(*instance_)) return TStart::SecondInstance;
    // An activation can arrive before CreatePermanentForms has made the main window or after
    // Finish has dropped it, hence the test.
    instance_->OnActivate = [this] {
        if (main_) PostAppMessage(main_.get(), WM::kActivateInstance);
    };
    TAutostart::RemoveRunOnce();
    // What an earlier run left for programs it handed files to.
    if (parts_.RemoveLeftovers) Attempt(parts_.RemoveLeftovers);

    InitGlobals();

    splash_ = std::make_unique<TFormSplash>();
    splash_->FinishCreation();
    {
        // The busy cursor lasts for this block, so it is gone before the folder and password
        // dialogs can appear.
        UtilSistema::THourglass busy;
        splash_->show();
        splash_->repaint();
        // The event loop does not run yet, so pending events are processed by hand to get the
        // splash on screen before the long form creation.
        QCoreApplication::processEvents();
        if (!Attempt([this] { CreatePermanentForms(); })) return Stop();
    }

    // The data module is created further down, so during the start-up it is still null and a call
    // does nothing.
    const auto reconnect = [this] {
        if (units_->DataModule) units_->DataModule->ReconnectDatabases();
    };
    if (!Comun::CheckDataDirectory(Comun::BrowseFolder, reconnect)) return Stop();
    const TOptionRecord& options = Comun::Options();
    // The || makes CheckDataPack run only once the password step has passed, so that nothing is
    // unpacked for a refused start.
    if (!Comun::AskPasswordAtStart(Versiones::GetCaptionTitle(), Comun::OptionStore().ReadStoredPasswordToken(),
                                   options.chbPasswordGeneral, AskStartPassword) ||
        !CheckDataPack())
        return Stop();
    // The data module connects its databases to the data directory, which
    // opens the directory's lock file: only once the data directory and the
    // password passed, so that a stopped start-up leaves the directory as it
    // was.
    if (!Attempt([this] { CreateDataModule(); })) return Stop();
    if (parts_.StructureCheck != nullptr)
        main_->TableFilesUpgraded =
            parts_.StructureCheck->CheckFormatAndLocale(Comun::GetDataDirectory(), true, parts_.ShowBackupDialog);

    splash_->repaint();
    // Started only now, so the time taken by the steps above is not counted.
    splash_->Timer->Start();
    main_->setWindowTitle(ui::Q(Versiones::GetCaptionTitle()));
    TFormSplash* splash = splash_.get();
    main_->SplashVisible = [splash] { return splash->isVisible(); };
    main_->show();
    return TStart::Running;
}

// Runs before the splash and the forms are created, so that they find the options loaded and the
// appearance applied.
void TProgram::InitGlobals() {
    UtilSistema::AppearanceSettings().DarkenPercent = 15;
    const std::string folder = Comun::IsLocalStart() ? UtilSistema::GetProgramFolder() : Comun::GetDataRoot();
    std::error_code ec;
    // With the error_code overload a folder that cannot be entered throws nothing: the start-up
    // goes on in the directory it had.
    std::filesystem::current_path(folder, ec);
    // Kept because two later steps need it: CreatePermanentForms passes it to the main window,
    // CheckDataPack to UnpackAtStart.
    olderOptionFile_ = Comun::LoadOptions();
    ApplyAppearanceSettings();
}

void TProgram::CreatePermanentForms() {
    // Comes first because the other forms are constructed with a pointer to it; Finish takes them
    // down before it for the same reason.
    main_ = std::make_unique<TFormPrincipal>(parts_);
    main_->FinishCreation();
    main_->OlderOptionFile = olderOptionFile_;
    main_->Shell = &units_->Shell;
    SetApplicationMainForm(main_.get());
    comun_ = std::make_unique<TFormComun>(parts_.Common, &units_->Shell, main_.get());
    comun_->FinishCreation();
    comun_->MainWindow = main_.get();
    comun_->ActiveChild = [main = main_.get()]() -> QObject* {
        // Gives the module form inside the active MDI frame, not the frame itself, and null when
        // no child window is active.
        QMdiSubWindow* active = main->MdiArea->activeSubWindow();
        return active != nullptr ? active->widget() : nullptr;
    };
    findText_ = std::make_unique<TFormBuscarTexto>(main_.get());
    findText_->FinishCreation();
    // One general filter dialog serves every module window and keeps its
    // searched texts for the run.
    filter_ = std::make_unique<TFormPedirFiltro>(main_.get());
    filter_->FinishCreation();
    clock_ = std::make_unique<TFormReloj>(main_.get());
    clock_->FinishCreation();
    main_->SetClockWindow(clock_.get());
}

// Each object is built on the one before: host, data module, window services. The main window is
// told last, so if a constructor throws it never receives a half-built module.
void TProgram::CreateDataModule() {
    units_->Host = std::make_unique<TProgramDataHost>(*main_, parts_.Lan);
    units_->Host->SetClockWindow(clock_.get());
    units_->DataModule = std::make_unique<TFormModuloDatos>(nullptr, *units_->Host, Avisos::CurrentBoxes(),
                                                            units_->Factory);
    units_->WindowServices = std::make_unique<TModuleWindowServices>(*units_->DataModule);
    main_->SetDataModule(units_->DataModule.get());
}

// When a DataProtection part is wired, its answer alone decides. The checks below serve a run
// without one.
bool TProgram::CheckDataPack() {
    if (parts_.DataProtection != nullptr) return parts_.DataProtection->UnpackAtStart(olderOptionFile_);
    // The data pack cannot be opened or written by this program yet: a run
    // must never leave the data unpacked, nor unprotected at its end.
    const std::string folder = Comun::GetDataDirectory();
    // Refuses only when the data exists in packed form alone. With one pack and no BD*.dat the run
    // stops; with one pack and twelve BD*.dat files it goes on to the next check.
    if (UtilSistema::CountFiles(folder, Comun::MakePackFileName()) > 0 &&
        UtilSistema::CountFiles(folder, "BD*.dat") == 0) {
        Avisos::ShowMessageBox(Versiones::GetProgramTitle(), Format(kPackOnly, Comun::MakePackFileName().c_str(), folder.c_str()),
                               Avisos::mkWarning);
        return false;
    }
    if (Comun::Options().chbEmpaquetarDatos) {
        Avisos::ShowMessageBox(Versiones::GetProgramTitle(), kProtectionOn, Avisos::mkWarning);
        return false;
    }
    return true;
}

int TProgram::Run() {
    // Without a visible main window the event loop is not entered and the exit code is 0.
    if (!main_ || !main_->isVisible()) return 0;
    // Closing the last window does not quit this application, so the end of the main dialog has
    // to. The queued connection lets the code that emitted finished return before the quit takes
    // effect.
    QObject::connect(main_.get(), &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return QApplication::exec();
}

void TProgram::Finish() {
    if (finished_) return;
    // Set before the teardown starts, so a call that comes in while it runs returns at once.
    finished_ = true;
    if (splash_) splash_.reset();
    findText_.reset();
    filter_.reset();
    comun_.reset();
    // A clock docked in the main window belongs to it from then on.
    if (clock_ && clock_->parentWidget() != main_.get()) static_cast<void>(clock_.release());
    // Deletes the clock only while the main window is still its direct parent. After release() the
    // pointer is null and this does nothing.
    clock_.reset();
    // Detached before the module is destroyed, so the main window keeps no pointer to it during
    // the steps that follow.
    if (main_) main_->SetDataModule(nullptr);
    // Messaging holds the data module's datasets: it goes first.
    if (parts_.Lan.Release) parts_.Lan.Release();
    // A window that opened during a start-up cut short by the end of the
    // session is still there: it reads the data module's datasets.
    if (main_) main_->DestroyModuleWindows();
    // Reverse of CreateDataModule: the services refer to the module, so they go first.
    units_->WindowServices.reset();
    units_->DataModule.reset();
    // Cleared before the window is destroyed, so the global does not point to a dead form.
    SetApplicationMainForm(nullptr);
    main_.reset();
    // The host was built on the main window and outlives the data module that uses it.
    units_->Host.reset();
    // Given up only after the windows and the data module are gone, so this run still counts as
    // the running instance while it closes its data.
    instance_.reset();
    if (units_->ComunStarted) {
        Comun::ClearPasswordCache();
        Comun::Finalize();
        units_->ComunStarted = false;
    }
}

int RunVesora(int argc, char** argv, const TJoinHigherParts& joinHigher) {
    // Handled before the QApplication exists, so the help also prints where there is no display.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // Declared before everything that owns widgets, so it is destroyed after them, as Qt requires.
    TVesoraApplication app(argc, argv);
    // The main window may be hidden in the tray with the program still running; TProgram::Run
    // connects the quit itself.
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon());
    ui::SpeakFrench(app);

    // Copied after QApplication has taken its own options out of argc and argv, and without the
    // program name.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The setting gives the starting value; the switch below can turn the server edition on but
    // not off.
    Comun::SetServerEdition(Comun::ServerEditionSetting());
    for (auto at = arguments.begin(); at != arguments.end();) {
        if (*at == "--server-edition") {
            Comun::SetServerEdition(true);
            // erase returns the next element, so the iterator advances only in the other branch.
            // From {"local", "--server-edition"} there remains {"local"}.
            at = arguments.erase(at);
        } else {
            ++at;
        }
    }

    // Declared before program, so the units outlive it. Null ends the run with code 1 before any
    // form is made.
    const std::unique_ptr<TProgramUnits> units = StartProgramUnits();
    if (!units) return 1;
    if (TVdbEngine* engine = vdbtb::GetEngineComponent())
        engine->Engine().SetKeptScanBlockBytes(Comun::ScanCacheBytesSetting());

    // program keeps a reference to parts, so parts must be declared first. Wiring may follow,
    // because the constructor only stores the reference and Start is the first to use the parts.
    TShellParts parts;
    TProgram program(arguments, parts);
    TProgramParts pieces;
    pieces.Wire(parts, program);
    // Called after Wire, so it can add to or replace what was wired.
    if (joinHigher) joinHigher(parts, program);

    // The end of the session closes the main window without asking; in the
    // tray the window is hidden and closes all the same, its module windows,
    // options and data first. Before the start-up finished there is nothing
    // to keep: the program quits.
    TSessionEnd ending([&program] {
        TFormPrincipal* main = program.MainForm();
        if (main == nullptr || (!main->isVisible() && !main->StartupFinished()))
            QCoreApplication::quit();
        else
            main->QueryEndSession();
    }, 1);
    int fds[2];
    std::unique_ptr<QSocketNotifier> term;
    // Non-blocking ends keep OnTerm from hanging on a full pipe and let the read loop below
    // finish; O_CLOEXEC keeps the pipe out of programs started from here. If no pipe can be made,
    // no handler is installed and SIGTERM keeps its default effect.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        // Must be stored before sigaction installs OnTerm, which writes to it.
        TermPipe() = fds[1];
        term = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
        QObject::connect(term.get(), &QSocketNotifier::activated, &app, [&ending, fd = fds[0]] {
            char byte;
            // Empties the pipe, as the notifier fires again while bytes remain. Three signals in
            // quick succession can thus become one request.
            while (::read(fd, &byte, 1) > 0) {
            }
            ending.Request();
        });
        struct sigaction action {};
        action.sa_handler = OnTerm;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
    }
    // Unlike SIGTERM, a session request that comes before the main window is shown or the start-up
    // finished is ignored here.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&program, &ending](QSessionManager&) {
        if (TFormPrincipal* main = program.MainForm(); main != nullptr && (main->isVisible() || main->StartupFinished()))
            ending.Request();
    });

    const TProgram::TStart started = program.Start();
    int code = 0;
    switch (started) {
        case TProgram::TStart::Running:
            // A request that came during the start-up closes the program as
            // soon as its event loop runs.
            ending.Resume();
            code = program.Run();
            break;
        // A second start is a normal outcome and returns 0; a missing installation or a stopped
        // start-up returns 1.
        case TProgram::TStart::SecondInstance: code = 0; break;
        case TProgram::TStart::NotInstalled:
        case TProgram::TStart::Stopped: code = 1; break;
    }
    // Called here and not left to the destructor: pieces is declared after program and so
    // destroyed before it, while Finish still calls into the wired parts.
    program.Finish();
    term.reset();
    return code;
}

}  // namespace vesora
