// The program started in this process, as main starts it, on folders of its
// own: the XDG data, configuration and runtime folders in a temporary
// folder, a data directory made by the installer, the shipped translation
// table and the program's boxes through the scripted dialog service. The
// splash window's timer runs on the fake clock, and so does the alarm
// clock, whose due-alarm dialog the test answers and whose actions reach
// fakes that record nothing (dialling or mailing fails the test).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "data/data_module.h"
#include "foundation/folders.h"
#include "foundation/forms/header_titles.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/mail.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_environment.h"
#include "foundation/options/option_store.h"
#include "platform/os/date_time.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/french_toolkit.h"
#include "platform/ui/testing/ui_test.h"
#include "platform/ui/ui_services.h"
#include "app/form_principal.h"
#include "shell/app_messages.h"
#include "app/form_splash.h"
#include "shell/install/installer.h"
#include "app/program.h"
#include "temp_folder.h"

namespace vesora::testing {

// The due-alarm dialog as the test answers it: each showing is recorded as
// the alarm's description and the clock's time ("Rendez-vous à 08:01:00"),
// and confirmed.
class TScriptedAlarmDialog : public TDueAlarmPresenter {
public:
    std::vector<std::string> Shown;
    TDueAlarmAnswer Present(TFormModuloDatos&, TDataSet& alarms) override {
        const ui::LocalDateTime now = ui::CurrentClock().Now();
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.Hour, now.Minute, now.Second);
        Shown.push_back(alarms.FieldByName("Descripcion")->AsString() + " à " + time);
        return {TDueAlarmResult::Confirmed, false};
    }
};

// The alarms' actions no test here carries out: any use fails the test.
class TUnexpectedDialler : public Comun::TPhoneDialler {
public:
    void DialTelefono(const std::string& party, const std::string& number) override {
        ADD_FAILURE() << "dialled " << party << " " << number;
    }
};
class TUnexpectedMail : public TMailProgram {
public:
    bool Run(const std::vector<std::string>&) override {
        ADD_FAILURE() << "the mail program was run";
        return false;
    }
};

class ProgramTest : public ui::testing::UiTest {
protected:
    ProgramTest()
        : data_("XDG_DATA_HOME", Folder / "data"),
          config_("XDG_CONFIG_HOME", Folder / "config"),
          runtime_("XDG_RUNTIME_DIR", Folder / "run"),
          home_("HOME", Folder / "home"),
          cwd_(std::filesystem::current_path()) {
        for (const char* name : {"data", "config", "home"}) std::filesystem::create_directories(Folder / name);
        ::mkdir((Folder / "run").c_str(), 0700);
        UtilSistema::SetCommandLineArguments({});
        // Column titles kept whole in every window, as the program's units start does.
        KeepEveryHeaderTitleWhole();
        Parts.AlarmActions = {&Shell, &Sound, &Dialler, &Mail, [] {}};
        Parts.AlarmPresenter = &AlarmDialog;
    }
    ~ProgramTest() override {
        program_.reset();
        EndKeepingHeaderTitlesWhole();
        std::filesystem::current_path(cwd_);
        UtilSistema::SetCommandLineArguments({});
    }

    std::string Root() const { return Folder / "data/Ulx/VesoraFra"; }
    std::string DataDirectory() const { return Root() + "/Datos"; }
    std::string OptionFile() const {
        return Root() + "/" + Comun::OptionFileName(UtilSistema::GetProgramFileName(true));
    }
    void Install() { TDataInstaller().InstallDataDirectory(DataDirectory()); }

    // The option file the next start reads: the defaults, changed by change.
    void WriteOptions(const std::function<void(TOptionRecord&, TOptionStore&)>& change) {
        auto record = std::make_unique<TOptionRecord>();
        TSystemOptionEnvironment environment;
        TOptionStore store(*record, OptionFile(), environment, Avisos::CurrentBoxes());
        store.ResetOptions();
        change(*record, store);
        store.SaveOptions();
    }
    // The option file as it is now.
    std::unique_ptr<TOptionRecord> ReadOptions() {
        auto record = std::make_unique<TOptionRecord>();
        TSystemOptionEnvironment environment;
        TOptionStore store(*record, OptionFile(), environment, Avisos::CurrentBoxes());
        store.SetOptionDefaults();
        store.LoadOptions();
        return record;
    }

    TProgram::TStart Start(std::vector<std::string> arguments = {}) {
        // The program's start speaks French in the toolkit's texts too.
        ui::SpeakFrench(*QCoreApplication::instance());
        program_ = std::make_unique<TProgram>(std::move(arguments), Parts);
        if (BeforeStart) BeforeStart(*program_);
        return program_->Start();
    }
    TProgram& Program() { return *program_; }
    TFormPrincipal& Main() { return *program_->MainForm(); }

    // Lets the splash time run out and the post-start-up handler run.
    void RunStartup() {
        ui::testing::Fakes().Clock.Advance(TFormSplash::kInterval);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // A new active message alarm without sound at the moment given, saved
    // through the active-alarms query as the alarm editor saves one.
    void AddAlarm(const std::string& description, int year, int month, int day, int hour, int minute) {
        TFormModuloDatos& module = *Program().DataModule();
        TDataSet& alarms = module.Dataset("QryAlarmas");
        alarms.Append();
        module.SetNewAlarmDefaults(alarms);
        alarms.FieldByName("Descripcion")->SetAsString(description);
        alarms.FieldByName("FechaIni")->SetAsDateTime(EncodeDate(year, month, day));
        alarms.FieldByName("HoraIni")->SetAsDateTime(EncodeTime(hour, minute, 0, 0));
        alarms.FieldByName("FSonido")->SetAsBoolean(false);
        alarms.Post();
    }

    // A favourite of a local document, listed again in the main window's
    // favourites menu as the favourites editor leaves it.
    void AddDocumentFavourite(const std::string& description, const std::string& path) {
        TDataSet& favourites = Program().DataModule()->Dataset("TblFavoritos");
        if (!favourites.Active()) favourites.Open();
        favourites.Append();
        favourites.FieldByName("Tipo")->SetAsInteger(4);
        favourites.FieldByName("sDescripcion")->SetAsString(description);
        favourites.FieldByName("mValor")->SetAsString(path);
        favourites.FieldByName("fRed")->SetAsBoolean(false);
        favourites.Post();
        Parts.Common.FillFavouritesMenu();
    }

    TTempFolder Folder;
    TShellParts Parts;
    // Runs on the program made by Start, before its start-up.
    std::function<void(TProgram&)> BeforeStart;
    TScriptedAlarmDialog AlarmDialog;
    os::TFakeShell Shell;
    os::TFakeSoundPlayer Sound;
    TUnexpectedDialler Dialler;
    TUnexpectedMail Mail;

private:
    TScopedEnv data_, config_, runtime_, home_;
    std::filesystem::path cwd_;
    TUseServiceBoxes boxes_;
    std::unique_ptr<TProgram> program_;
};

// A module window for the tests: it says which module it is and tells the
// main window when it goes, as the module-window base does.
class TTestModuleWindow : public QWidget {
public:
    TTestModuleWindow(int module, QWidget* client, QWidget* main) : QWidget(client), module_(module), main_(main) {
        setObjectName(QString("Module%1").arg(module));
    }
    ~TTestModuleWindow() override { PostAppMessage(main_, WM::kModuleClosed, module_, 0); }
    bool RefuseClose = false;
    std::vector<int> Messages;

protected:
    bool event(QEvent* e) override {
        if (e->type() == TAppMessage::EventType()) {
            Messages.push_back(static_cast<TAppMessage*>(e)->Number());
            static_cast<TAppMessage*>(e)->Handled = true;
            return true;
        }
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (RefuseClose) e->ignore();
        else e->accept();
    }

private:
    int module_;
    QWidget* main_;
};

}  // namespace vesora::testing
