// The server edition against the real database server: vesora-server runs as
// a child process on the loopback, on a data folder of its own that the
// installer's server commands prepared (the database "VadovuDovMU", its
// control row, the users with their passwords and rights). The program logs in through its
// login dialog: a wrong password is refused and leaves the local data open;
// a right password connects; a user without the create right finds the
// new-record commands disabled; a user bound to another computer is refused
// with the address; an alarm another user adds fires here once the poll sees
// the server's change stamp move. The editors of a new contact, alarm and
// card open and save through the server as they do locally, Déconnecter
// returns to the local data, and a contact's BLOBs read back whole after a
// server restart. Other users work beside the program through sessions of
// the test's own or as processes of their own (server_user, the data module
// of another program), one of them killed in the middle of its writes. In
// the single-user edition the rights answer as for one
// user and the poll stops itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "app/program/program_joins.h"
#include "data/engine_datasets.h"
#include "data/forms/server_connection.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "engine/server/configuration.h"
#include "engine/server/server_clock.h"
#include "foundation/options/program_start.h"
#include "foundation/program_constants.h"
#include "foundation/forms/db_edit.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/contacts/contact_editor.h"
#include "modules/notes/form_editar_fichas.h"
#include "platform/db/field.h"
#include "platform/os/built_in_settings.h"
#include "shell/install/server_setup.h"
#include "tests/support/loopback.h"
#include "program_fixture.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using testing::Accepts;
using testing::FreePort;
using ui::testing::Fakes;



// vesora-server as a child process, on the test's data root.
class TServerChild {
public:
    TServerChild(int mainPort, int adminPort, const std::string& log, const std::string& dataHome,
                 const std::vector<std::string>& options = {})
        : port_(mainPort) {
        const char* program = std::getenv("VESORA_SERVER_PROGRAM");
        const std::string path = program != nullptr ? program : "vesora-server";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, STDERR_FILENO);
            ::dup2(out, STDOUT_FILENO);
            const std::string main = std::to_string(mainPort), admin = std::to_string(adminPort);
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            std::vector<const char*> argv = {path.c_str(), "--main-port", main.c_str(), "--admin-port",
                                             admin.c_str()};
            for (const std::string& option : options) argv.push_back(option.c_str());
            argv.push_back(nullptr);
            ::execv(path.c_str(), const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        for (int i = 0; i < 1500 && !Accepts(mainPort); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(Accepts(mainPort));
    }
    // The server killed at once, as a crash or a power cut ends it.
    void Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        for (int i = 0; i < 500 && Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~TServerChild() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
    int port_;
};

// The engine's verify, run on the tables of a data folder no server holds.
class TFolderCheck {
public:
    explicit TFolderCheck(const std::string& folder) : folder_(folder) {
        engine_.StartEngine("verification.lck");
        TDataSession& session = *engine_.CreateSession();
        session.AddPassword(Constantes::GetTablePassword());
        directory_ = session.OpenDataDirectory("", folder);
    }
    // The table's findings, none when it verifies sound; its record count in records.
    std::vector<std::string> Findings(const std::string& table, int& records) {
        std::vector<std::string> findings;
        TDataCursor cursor(*directory_);
        cursor.SetTableName(table);
        cursor.Exclusive = true;
        cursor.SetLogHandler(&findings, [](void* context, const std::string& text) {
            if (!text.starts_with("Verification of table"))
                static_cast<std::vector<std::string>*>(context)->push_back(text);
        });
        if (!cursor.RepairTable({.VerifyOnly = true})) findings.emplace_back("not sound");
        cursor.OpenCursor();
        records = cursor.GetTableRecordCount();
        cursor.CloseCursor(false);
        return findings;
    }
    // Every table of the folder with its findings, the sound ones left out.
    std::map<std::string, std::vector<std::string>> Unsound() {
        std::map<std::string, std::vector<std::string>> unsound;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            std::string extension = entry.path().extension().string();
            for (char& c : extension)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (extension != ".dat") continue;
            int records = 0;
            std::vector<std::string> findings = Findings(entry.path().stem().string(), records);
            if (!findings.empty()) unsound[entry.path().stem().string()] = std::move(findings);
        }
        return unsound;
    }

private:
    std::string folder_;
    TDataEngine engine_;
    TDataDirectory* directory_ = nullptr;
};

// Keys typed into a field, each through the program's event guard as the
// program's own event loop delivers it: what a key's handler lets out
// reaches the program's handler and its box.
void TypeGuarded(QWidget* field, const std::string& text) {
    field->setFocus();
    for (const char letter : text)
        DeliverGuarded([&] {
            QTest::keyClick(field, letter);
            return true;
        });
}

void ClickGuarded(QPushButton* button) {
    DeliverGuarded([&] {
        button->click();
        return true;
    });
}

// The editor of a new record as a main window command opens it: what it
// shows before anything is typed, then the record's name typed in.
struct TNewRecordEditor {
    const char* Command;
    const char* Dialog;
    const char* Table;  // where another user reads the record back
    const char* Field;  // by the field its name is in
    const char* Name;
    void (*Fill)(QDialog& dialog, const std::string& name);
};

// A new contact's editor opens blank, as it does locally: no salutation,
// suffix or country chosen, no name, Valider off until a name is typed.
void FillContact(QDialog& dialog, const std::string& name) {
    auto& form = static_cast<TFormEditarDireccion&>(dialog);
    for (QComboBox* lookup : {form.luSaludo, form.luSufijo, form.luPais, form.luPaisPers})
        if (lookup != nullptr)
            EXPECT_EQ(lookup->currentText().toStdString(), "") << lookup->objectName().toStdString();
    EXPECT_EQ(form.edNombreCompleto->text().toStdString(), "");
    EXPECT_FALSE(form.BtnAceptar->isEnabled());
    const std::size_t space = name.find(' ');
    TypeGuarded(form.edNombrePropio, name.substr(0, space));
    TypeGuarded(form.edApellido1, name.substr(space + 1));
    EXPECT_EQ(form.edNombreCompleto->text().toStdString(), name);
}

void FillAlarm(QDialog& dialog, const std::string& name) {
    auto& form = static_cast<TFormEditarAlarma&>(dialog);
    EXPECT_EQ(form.edDescripcion->text().toStdString(), "");
    EXPECT_FALSE(form.BtnAceptar->isEnabled());
    TypeGuarded(form.edDescripcion, name);
    // Today is proposed; the time is the user's.
    form.edHoraIni->setText("23:59");
}

void FillCard(QDialog& dialog, const std::string& name) {
    auto& form = static_cast<TFormEditarFichas&>(dialog);
    EXPECT_EQ(form.edDescripcion->text().toStdString(), "");
    ASSERT_GE(form.luGrupo->count(), 2);
    form.luGrupo->setCurrentIndex(1);
    TypeGuarded(form.edDescripcion, name);
}

const TNewRecordEditor kNewRecordEditors[] = {
    {"AccNuevaDireccion", "FormEditarDireccion", "BdDirecc", "Nombre", "Claire Martin", FillContact},
    {"AccNuevoAviso", "FormEditarAlarma", "BdAvisos", "Descripcion", "Reunion du lundi", FillAlarm},
    {"AccNuevaFicha", "FormEditarFichas", "BdFichas", "Descripcion", "Fiche du lundi", FillCard},
};

struct TServerUserRow {
    std::string Name;
    bool Create = true;
    bool Admin = false;
    std::string FixedAddress;  // empty: any computer
};

class ServerMode : public testing::ProgramTest {
protected:
    ServerMode() : mainPort_(FreePort()), adminPort_(FreePort()) {
        Install();
        // The server's computer: its own data folder, prepared and given its
        // users by the installer's server commands, as docs/server.md says.
        ServerHome = Folder / "serveur";
        ServerData = ServerHome + "/Ulx/VesoraFra/Datos";
        TDataInstaller().InstallDataDirectory(ServerData);
        TServerSetup setup(ServerHome + "/Ulx/VesoraFra");
        setup.PrepareDatabase();
        for (const TServerUserRow& user : Users) {
            const TServerUserRights rights = user.Admin    ? TServerUserRights::Administrator
                                             : user.Create ? TServerUserRights::Full
                                                           : TServerUserRights::ReadOnly;
            setup.SetUser({.Name = user.Name, .Password = "secret", .Rights = rights});
        }
        // Binding a user to one computer is the administrator's own change.
        for (const TServerUserRow& user : Users)
            if (!user.FixedAddress.empty())
                Change("BdRedUsuarios", "sUsuario", user.Name,
                       {{"fIpConexion", Variant(true)}, {"sIpConexion", Variant(user.FixedAddress)}});
        Change("BdRedConfig", "sVersionAdmin", "2.00",
               {{"NumSegRefrescoAvisos", Variant(0)}, {"FechaModifAviso", Variant(EncodeDate(2024, 3, 1))}});
        server_ = std::make_unique<TServerChild>(mainPort_, adminPort_, Folder / "server.log", ServerHome);
        Comun::SetServerEdition(true);
    }
    ~ServerMode() override { Comun::SetServerEdition(false); }

    // The row of a table of the server's data directory whose field holds
    // the value, given those values.
    void Change(const std::string& table, const std::string& field, const std::string& value,
                const std::map<std::string, Variant>& values) {
        TVdbSession session(nullptr);
        session.SetSessionName("Preparation");
        session.Open();
        session.AddPassword(Constantes::GetTablePassword());
        TVdbDatabase database(nullptr);
        database.SetDatabaseName("PreparationDb");
        database.SetSessionName("Preparation");
        database.SetDirectory(ServerData);
        database.Open();
        TEngineDataSetFactory factory;
        const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = table};
        std::unique_ptr<TDataSet> data(factory.Make(nullptr, declaration, "Preparation", "PreparationDb"));
        data->Open();
        ASSERT_TRUE(data->Locate(field, Variant(value), {}));
        data->Edit();
        for (const auto& [name, given] : values) data->FieldByName(name)->SetValue(given);
        data->Post();
        data->Close();
        database.Close();
        session.Close();
    }

    // The login dialog filled as a user would, its OK button pressed.
    void ExpectLogin(const std::string& user, const std::string& password, bool cancelAfter) {
        Fakes().Dialogs.ExpectDialog("FormConexionServidor", [=, this](QDialog& dialog) {
            auto& login = static_cast<TFormConexionServidor&>(dialog);
            login.edUsuario->setText(QString::fromStdString(user));
            login.edPassword->setText(QString::fromStdString(password));
            login.edHost->clear();
            login.edIP->setText("127.0.0.1");
            login.edPuerto->setText(QString::number(mainPort_));
            ASSERT_TRUE(login.BtnAceptar->isEnabled());
            login.BtnAceptar->click();
            if (cancelAfter && login.isVisible()) login.BtnCancelar->click();
        });
    }

    void Run() {
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        ASSERT_TRUE(Main().StartupFinished());
    }

    // The program with its modules, joined as the real program joins them
    // before its start, logged in as marie.
    void RunJoinedAndConnected() {
        BeforeStart = [this](TProgram& program) {
            TJoinSettings settings;
            settings.LanBroadcastAddress = "127.255.255.255";
            JoinHigherParts(Parts, program, settings);
        };
        ASSERT_NO_FATAL_FAILURE(Run());
        ExpectLogin("marie", "secret", false);
        Main().ConnectToServer(false, false);
        ASSERT_TRUE(Main().ServerConnected());
        Fakes().Clock.Advance(1000);
        Fakes().Dialogs.Verify();
    }

    std::vector<TServerUserRow> Users = {{"marie", true, true, ""},
                                         {"paul", false, false, ""},
                                         {"lucie", true, false, "10.1.2.3"},
                                         {"jean", true, false, ""},
                                         {"claire", true, false, ""}};
    std::string ServerHome;
    std::string ServerData;

private:
    int mainPort_, adminPort_;
    std::unique_ptr<TServerChild> server_;

protected:
    // The editor of a new record run from its command and filled; any box on
    // the way fails the test. True when Valider closed the editor.
    bool AddThroughEditor(const TNewRecordEditor& editor) {
        bool saved = false;
        Fakes().Dialogs.ExpectDialog(editor.Dialog, [&](QDialog& dialog) {
            editor.Fill(dialog, editor.Name);
            auto* accept = dialog.findChild<QPushButton*>("BtnAceptar");
            ASSERT_NE(accept, nullptr);
            ASSERT_TRUE(accept->isEnabled()) << "Valider turns on once the name is typed";
            ClickGuarded(accept);
            saved = !dialog.isVisible();
        });
        EXPECT_TRUE(Main().Action(editor.Command)->isEnabled());
        Main().Action(editor.Command)->trigger();
        Fakes().Dialogs.Verify();
        return saved;
    }

    int MainPort() const { return mainPort_; }
    void StopServer() { server_.reset(); }
    void KillServer() { server_->Kill(); }
    // Restarted, with the options given from then on.
    void RestartServer(std::vector<std::string> options) {
        serverOptions_ = std::move(options);
        RestartServer();
    }
    void RestartServer() {
        server_.reset();
        server_ = std::make_unique<TServerChild>(mainPort_, adminPort_, Folder / "server.log", ServerHome,
                                                 serverOptions_);
    }

private:
    std::vector<std::string> serverOptions_;
};

TEST_F(ServerMode, AWrongPasswordIsRefusedAndTheLocalDataStayOpen) {
    Run();
    EXPECT_TRUE(Main().Action("AccConectarRed")->isEnabled());
    ExpectLogin("marie", "faux", true);
    Fakes().Dialogs.Expect("");  // the engine's refusal, through the program's handler
    Main().ConnectToServer(false, false);
    EXPECT_FALSE(Main().ServerConnected());
    EXPECT_TRUE(Program().DataModule()->ArePermanentDatasetsOpen());
    EXPECT_FALSE(Program().DataModule()->IsServerMode());
    EXPECT_TRUE(Comun::ServerUserName().empty());
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

TEST_F(ServerMode, ARightPasswordConnectsAndAMissingRightDisablesItsCommand) {
    Run();
    Main().BindAction("AccNuevaDireccion", [] {});
    EXPECT_TRUE(Main().Action("AccNuevaDireccion")->isEnabled());
    for (const auto& [user, create] : {std::pair{"marie", true}, std::pair{"paul", false}}) {
        SCOPED_TRACE(user);
        ExpectLogin(user, "secret", false);
        Main().ConnectToServer(false, false);
        ASSERT_TRUE(Main().ServerConnected());
        EXPECT_TRUE(Program().DataModule()->IsServerMode());
        EXPECT_EQ(Comun::ServerUserName(), user);
        EXPECT_EQ(Comun::GetDisplayTitle(false), std::string("Vesora [") + user + "]");
        EXPECT_EQ(Program().DataModule()->HasUserRight(user, 1), create);
        EXPECT_EQ(Main().Action("AccNuevaDireccion")->isEnabled(), create);
        EXPECT_FALSE(Main().Action("AccConectarRed")->isEnabled());
        EXPECT_TRUE(Main().Action("AccDesconectarRed")->isEnabled());
        // Backup and restore belong to the local data only.
        EXPECT_FALSE(Main().Action("AccBackup")->isEnabled());
        Fakes().Dialogs.Expect("Désirez-vous vous déconnecter du serveur de données", Answer::First);
        Main().Action("AccDesconectarRed")->trigger();
        EXPECT_FALSE(Main().ServerConnected());
        EXPECT_FALSE(Program().DataModule()->IsServerMode());
        EXPECT_TRUE(Program().DataModule()->ArePermanentDatasetsOpen());
        EXPECT_TRUE(Main().Action("AccNuevaDireccion")->isEnabled());
    }
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

TEST_F(ServerMode, AUserBoundToAnotherComputerIsRefusedWithTheAddress) {
    Run();
    ExpectLogin("lucie", "secret", false);
    Fakes().Dialogs.Expect("Vous n'êtes pas autorisé à vous connecter sur le serveur depuis cet ordinateur (IP ");
    Main().ConnectToServer(false, false);
    EXPECT_FALSE(Main().ServerConnected());
    EXPECT_FALSE(Program().DataModule()->IsServerMode());
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

TEST_F(ServerMode, AnotherUsersAlarmChangeIsNoticedByThePoll) {
    Run();
    ExpectLogin("marie", "secret", false);
    Main().ConnectToServer(false, false);
    ASSERT_TRUE(Main().ServerConnected());
    // A refresh time of 0 polls every second.
    EXPECT_EQ(Main().TimerAvisosRed->Interval(), 1000);
    Fakes().Clock.Advance(1000);
    {
        // Lucie changes an alarm: the server's stamp moves.
        TVdbSession other(nullptr);
        other.SetSessionName("Paul");
        other.SetSessionType(stRemote);
        other.SetRemoteUser("lucie");
        other.SetRemotePassword("secret");
        other.SetRemoteAddress("127.0.0.1");
        other.SetRemotePort(MainPort());
        other.Open();
        other.AddPassword(Constantes::GetTablePassword());
        TVdbDatabase database(nullptr);
        database.SetDatabaseName("PaulDb");
        database.SetSessionName("Paul");
        database.SetRemoteDatabase(Constantes::ServerDatabaseName);
        database.Open();
        TEngineDataSetFactory factory;
        // An alarm of this very minute, active, as Paul's program stores it.
        const ui::LocalDateTime now = Fakes().Clock.Now();
        std::unique_ptr<TDataSet> alarm(factory.Make(
            nullptr, TModuleDataSet{.Kind = TModuleDataSetKind::Table, .Source = "BdAvisos"}, "Paul", "PaulDb"));
        alarm->Open();
        alarm->Append();
        alarm->FieldByName("Descripcion")->SetAsString("Réunion");
        for (const char* date : {"FechaIni", "Fecha"})
            alarm->FieldByName(date)->SetAsDateTime(EncodeDate(now.Year, now.Month, now.Day));
        for (const char* time : {"HoraIni", "Hora"})
            alarm->FieldByName(time)->SetAsDateTime(EncodeTime(now.Hour, now.Minute, 0, 0));
        alarm->FieldByName("Tipo")->SetAsInteger(0);
        alarm->FieldByName("Accion")->SetAsInteger(0);
        alarm->FieldByName("FSonido")->SetAsBoolean(false);
        alarm->FieldByName("FActivo")->SetAsBoolean(true);
        alarm->Post();
        alarm->Close();
        const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = "BdRedConfig"};
        std::unique_ptr<TDataSet> config(factory.Make(nullptr, declaration, "Paul", "PaulDb"));
        config->Open();
        config->Edit();
        config->FieldByName("FechaModifAviso")->SetAsDateTime(EncodeDate(2024, 3, 14) + 0.5);
        config->Post();
        config->Close();
        database.Close();
        other.Close();
    }
    // Until the server's stamp moves, nothing is read again.
    EXPECT_TRUE(AlarmDialog.Shown.empty());
    Fakes().Clock.Advance(1000);
    ASSERT_EQ(AlarmDialog.Shown.size(), 1u);
    EXPECT_EQ(AlarmDialog.Shown[0].rfind("Réunion à ", 0), 0u) << AlarmDialog.Shown[0];
    Fakes().Clock.Advance(1000);
    EXPECT_EQ(AlarmDialog.Shown.size(), 1u);
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

// Another user's work through a session of its own on the server, with the
// tables the program's data module uses.
class TOtherUser {
public:
    TOtherUser(const std::string& name, int port) : session_(nullptr), database_(nullptr) {
        session_.SetSessionName(name);
        session_.SetSessionType(stRemote);
        session_.SetRemoteUser(name);
        session_.SetRemotePassword("secret");
        session_.SetRemoteAddress("127.0.0.1");
        session_.SetRemotePort(port);
        session_.SetLockRetryCount(2);
        session_.Open();
        session_.AddPassword(Constantes::GetTablePassword());
        database_.SetDatabaseName(name + "Db");
        database_.SetSessionName(name);
        database_.SetRemoteDatabase(Constantes::ServerDatabaseName);
        database_.Open();
    }
    // A user of the folder's files, with no server.
    TOtherUser(const std::string& name, const std::string& folder) : session_(nullptr), database_(nullptr) {
        session_.SetSessionName(name);
        session_.Open();
        session_.AddPassword(Constantes::GetTablePassword());
        database_.SetDatabaseName(name + "Db");
        database_.SetSessionName(name);
        database_.SetDirectory(folder);
        database_.Open();
    }
    ~TOtherUser() {
        tables_.clear();
        database_.Close();
        session_.Close();
    }
    TDataSet& Table(const std::string& name) {
        std::unique_ptr<TDataSet>& table = tables_[name];
        if (table == nullptr) {
            TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = name};
            table.reset(factory_.Make(nullptr, declaration, session_.SessionName(), database_.DatabaseName()));
            table->Open();
        }
        return *table;
    }

private:
    TVdbSession session_;
    TVdbDatabase database_;
    TEngineDataSetFactory factory_;
    std::map<std::string, std::unique_ptr<TDataSet>> tables_;
};

// The records the users of the server share in the tests below: contacts,
// alarms and cards.
struct TRecordKind {
    const char* Table;
    const char* Query;  // the program's dataset
    const char* Text;   // the field that names the record
};
const TRecordKind kRecordKinds[] = {{"BdDirecc", "QryDireccion", "Nombre"},
                                    {"BdAvisos", "QryAvisos", "Descripcion"},
                                    {"BdFichas", "QryFichas", "Descripcion"}};

// The records of a dataset of that kind as server_user reads them: one line
// each, "fiche\t<name>", with a contact's note and photo size, then the
// count; sorted.
std::vector<std::string> ReadLines(TDataSet& data, const TRecordKind& kind) {
    std::vector<std::string> lines;
    for (data.First(); !data.Eof(); data.Next()) {
        std::string line = std::string("fiche\t") + data.FieldByName(kind.Text)->AsString();
        if (std::string(kind.Table) == "BdDirecc")
            line += "\t" + data.FieldByName("NOTAS")->AsString() + "\t" +
                    std::to_string(data.FieldByName("mFoto")->AsString().size());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    lines.push_back("ok\t" + std::to_string(lines.size()));
    return lines;
}

// Three users at once: Marie's program (its data module), Jean and Lucie
// through sessions of their own. The program keeps its favourites on its own
// computer, so that another user takes the server's as it likes. Each user
// adds two contacts (with a note and a photo), two alarms and two cards,
// changes one of each and deletes the other, and the other two read each
// step through the server; a contact Jean edits is refused to Marie with
// the program's French question. Once the server stops, its files hold the
// three users' records and verify sound.
TEST_F(ServerMode, ThreeUsersWorkAtOnceAndWhatEachWritesVerifiesSound) {
    Run();
    ExpectLogin("marie", "secret", false);
    Main().ConnectToServer(false, false);
    ASSERT_TRUE(Main().ServerConnected());
    EXPECT_EQ(Main().PanelUsuario->text().toStdString(), "marie") << "the status bar shows the server's user";
    TOtherUser jean("jean", MainPort()), lucie("lucie", MainPort());
    {
        TEngineDataSetFactory factory;
        TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = "BdFavoritos"};
        declaration.Exclusive = true;
        std::unique_ptr<TDataSet> favourites(factory.Make(nullptr, declaration, "lucie", "lucieDb"));
        EXPECT_NO_THROW(favourites->Open()) << "the server's favourites are held by nobody";
    }

    const auto& kinds = kRecordKinds;
    const std::vector<std::string> users = {"marie", "jean", "lucie"};
    auto dataset = [&](const std::string& user, const TRecordKind& kind) -> TDataSet& {
        if (user == "jean") return jean.Table(kind.Table);
        if (user == "lucie") return lucie.Table(kind.Table);
        TDataSet& query = Program().DataModule()->Dataset(kind.Query);
        if (!query.Active()) query.Open();
        return query;
    };
    auto name = [](const TRecordKind& kind, const std::string& user, const char* which) {
        return std::string(kind.Table) + " " + which + " de " + user;
    };
    const std::string photo(3000, 'p');
    // Every user, reading afresh, finds the record of each writer by its
    // name (or not, once deleted).
    auto expectReadByAll = [&](const TRecordKind& kind, const std::string& writer, const std::string& record, bool there) {
        for (const std::string& reader : users) {
            SCOPED_TRACE(reader + " reads " + record);
            TDataSet& data = dataset(reader, kind);
            data.Close();
            data.Open();
            ASSERT_EQ(data.Locate(kind.Text, Variant(record), {}), there);
            if (there && std::string(kind.Table) == "BdDirecc") {
                EXPECT_EQ(data.FieldByName("NOTAS")->AsString(), "Note de " + writer);
                EXPECT_EQ(data.FieldByName("mFoto")->AsString(), photo);
            }
        }
    };

    int written = 0;
    for (const TRecordKind& kind : kinds)
        for (const std::string& user : users) {
            SCOPED_TRACE(user + " adds to " + kind.Table);
            TDataSet& data = dataset(user, kind);
            for (const char* which : {"gardé", "supprimé"}) {
                data.Append();
                data.FieldByName(kind.Text)->SetAsString(name(kind, user, which));
                if (std::string(kind.Table) == "BdDirecc") {
                    data.FieldByName("NOTAS")->SetAsString("Note de " + user);
                    data.FieldByName("mFoto")->SetAsString(photo);
                }
                if (std::string(kind.Table) == "BdAvisos") data.FieldByName("FActivo")->SetAsBoolean(false);
                data.Post();
                ++written;
            }
            expectReadByAll(kind, user, name(kind, user, "gardé"), true);
        }

    // The same contact opened by two: Marie is refused while Jean edits it.
    {
        TDataSet& held = dataset("jean", kinds[0]);
        ASSERT_TRUE(held.Locate("Nombre", Variant(name(kinds[0], "marie", "gardé")), {}));
        held.Edit();
        TDataSet& contacts = dataset("marie", kinds[0]);
        ASSERT_TRUE(contacts.Locate("Nombre", Variant(name(kinds[0], "marie", "gardé")), {}));
        Fakes().Dialogs.Expect("L'enregistrement que vous essayez d'éditer est bloqué par un autre utilisateur",
                               Answer::Second);
        try {
            contacts.Edit();
        } catch (const std::exception&) {
        }
        Fakes().Dialogs.Verify();
        EXPECT_NE(contacts.State(), dsEdit);
        held.Cancel();
        EXPECT_NO_THROW(contacts.Edit()) << "free once Jean cancels";
        contacts.Cancel();
    }

    for (const TRecordKind& kind : kinds)
        for (const std::string& user : users) {
            SCOPED_TRACE(user + " changes and deletes in " + kind.Table);
            TDataSet& data = dataset(user, kind);
            ASSERT_TRUE(data.Locate(kind.Text, Variant(name(kind, user, "gardé")), {}));
            data.Edit();
            data.FieldByName(kind.Text)->SetAsString(name(kind, user, "modifié"));
            data.Post();
            ASSERT_TRUE(data.Locate(kind.Text, Variant(name(kind, user, "supprimé")), {}));
            data.Delete();
            expectReadByAll(kind, user, name(kind, user, "modifié"), true);
            expectReadByAll(kind, user, name(kind, user, "supprimé"), false);
        }
    EXPECT_EQ(written, 18);
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
    StopServer();

    // The server's files, read here: each table holds one record of each
    // user and verifies sound.
    TFolderCheck check(ServerData);
    for (const TRecordKind& kind : kinds) {
        SCOPED_TRACE(kind.Table);
        int records = 0;
        EXPECT_EQ(check.Findings(kind.Table, records), std::vector<std::string>{});
        EXPECT_EQ(records, 3);
    }
    // Ordinary work leaves no error in the server's log but the lock it
    // refused Marie.
    std::ifstream log(Folder / "server.log");
    int refusals = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find("# 10258 Cannot lock record in the table 'BdDirecc'") != std::string::npos && ++refusals)
            continue;
        EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    }
    EXPECT_GE(refusals, 1);
}

// Another user's program as a process of its own (server_user): its data
// module logged in to the server as the given user, on a local data folder
// of its own, run one step at a time. A step's answer is its lines, the last
// one "ok…" or "erreur…"; a process that says nothing for a minute fails the
// test.
class TUserProcess {
public:
    TUserProcess(const std::string& user, int port, const std::string& folder) : user_(user) {
        TDataInstaller().InstallDataDirectory(folder);
        // A process that ended makes a step's write fail, not the test end.
        ::signal(SIGPIPE, SIG_IGN);
        const char* program = std::getenv("VESORA_SERVER_USER_PROGRAM");
        const std::string path = program != nullptr ? program : "server_user";
        int input[2], output[2];
        EXPECT_EQ(::pipe(input), 0);
        EXPECT_EQ(::pipe(output), 0);
        const std::string portText = std::to_string(port);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            for (const int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
            ::execl(path.c_str(), path.c_str(), portText.c_str(), user.c_str(), "secret", folder.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        in_ = input[1];
        out_ = output[0];
        Login = Answer().back();
    }
    ~TUserProcess() {
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    TUserProcess(const TUserProcess&) = delete;
    TUserProcess& operator=(const TUserProcess&) = delete;

    // The step's fields joined by tabs, sent; its answer.
    std::vector<std::string> Step(const std::vector<std::string>& fields) {
        Send(fields);
        return Answer();
    }
    void Send(const std::vector<std::string>& fields) {
        std::string line;
        for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
        line += '\n';
        EXPECT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size())) << user_;
    }
    // The lines up to the one that ends a step.
    std::vector<std::string> Answer() {
        std::vector<std::string> lines;
        do
            lines.push_back(Line());
        while (!lines.back().empty() && !lines.back().starts_with("ok") && !lines.back().starts_with("erreur"));
        return lines;
    }
    // The next line; empty once the process ended or said nothing for a minute.
    std::string Line() {
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd wait{.fd = out_, .events = POLLIN, .revents = 0};
            char chunk[4096];
            const ssize_t got = ::poll(&wait, 1, 60000) == 1 ? ::read(out_, chunk, sizeof chunk) : 0;
            if (got <= 0) {
                ADD_FAILURE() << user_ << " says nothing more";
                return "";
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Killed at once, as a crash or a power cut ends a program.
    void Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string Login;  // the answer to the login

private:
    std::string user_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// Three users at once, two of them processes of their own: Marie's program
// here (its data module), Jean's and Claire's data modules in server_user.
// Each adds two contacts (with a note and a photo), two alarms and two
// cards, changes one of each and deletes the other, and the other two read
// each step through the server. Then Claire holds a card in edit and is
// killed at a random point of a batch of contact writes: Jean and Marie
// carry on, Jean takes over Claire's contacts and Marie adds a card at once,
// and Marie's change of the held card goes through once the server's grace
// for the dead session's locks has passed. What Claire wrote before the kill
// is there. Once the server stops, its folder verifies sound and reads the
// same from its files as it read through the server.
TEST_F(ServerMode, TwoUsersInProcessesOfTheirOwnWorkWithTheProgramAndOneKilledMidBatchLosesTheOthersNothing) {
    constexpr int kGraceSeconds = 2;
    RestartServer({"--dead-session-grace", std::to_string(kGraceSeconds)});
    Run();
    ExpectLogin("marie", "secret", false);
    Main().ConnectToServer(false, false);
    ASSERT_TRUE(Main().ServerConnected());
    auto jean = std::make_unique<TUserProcess>("jean", MainPort(), Folder / "jean/Datos");
    auto claire = std::make_unique<TUserProcess>("claire", MainPort(), Folder / "claire/Datos");
    ASSERT_EQ(jean->Login, "ok");
    ASSERT_EQ(claire->Login, "ok");

    const auto& kinds = kRecordKinds;
    const std::string photo(3000, 'p');
    auto kindOf = [&](const std::string& table) -> const TRecordKind& {
        return *std::find_if(std::begin(kinds), std::end(kinds),
                             [&](const TRecordKind& kind) { return table == kind.Table; });
    };
    // Marie's dataset for the table, read afresh.
    auto marieData = [&](const std::string& table) -> TDataSet& {
        TDataSet& query = Program().DataModule()->Dataset(kindOf(table).Query);
        query.Close();
        query.Open();
        return query;
    };
    // Marie's steps, with her data module, in the processes' words.
    auto marie = [&](const std::vector<std::string>& step) -> std::vector<std::string> {
        TDataSet& data = marieData(step[1]);
        const TRecordKind& kind = kindOf(step[1]);
        const std::string field = kind.Text;
        if (step[0] == "ajouter") {
            data.Append();
            data.FieldByName(field)->SetAsString(step[2]);
            if (step[1] == "BdDirecc") {
                data.FieldByName("NOTAS")->SetAsString("Note de marie");
                data.FieldByName("mFoto")->SetAsString(photo);
            }
            if (step[1] == "BdAvisos") data.FieldByName("FActivo")->SetAsBoolean(false);
            data.Post();
            return {"ok"};
        }
        if (step[0] == "lire") return ReadLines(data, kind);
        if (!data.Locate(field, Variant(step[2]), {})) return {"erreur\tabsent"};
        if (step[0] == "modifier") {
            data.Edit();
            if (data.State() != dsEdit) return {"erreur\tbloqué"};
            data.FieldByName(field)->SetAsString(step[3]);
            data.Post();
        } else {
            data.Delete();
        }
        return {"ok"};
    };
    auto step = [&](const std::string& user, const std::vector<std::string>& fields) {
        return user == "marie" ? marie(fields) : (user == "jean" ? *jean : *claire).Step(fields);
    };
    auto names = [](const std::vector<std::string>& lines) {
        std::set<std::string> found;
        for (const std::string& line : lines)
            if (line.starts_with("fiche\t")) found.insert(line.substr(6, line.find('\t', 6) - 6));
        return found;
    };
    const std::vector<std::string> users = {"marie", "jean", "claire"};
    std::vector<std::string> readers = users;  // the users alive
    const std::map<std::string, std::string> notes = {
        {"marie", "Note de marie"}, {"jean", "Note de jean"}, {"claire", "Note de claire"}};
    // Every user reads the table afresh and finds the record (or not).
    auto expectReadByAll = [&](const std::string& table, const std::string& writer, const std::string& record,
                               bool there) {
        for (const std::string& reader : readers) {
            SCOPED_TRACE(reader + " reads " + record);
            const std::vector<std::string> lines = step(reader, {"lire", table});
            ASSERT_TRUE(lines.back().starts_with("ok")) << lines.back();
            EXPECT_EQ(names(lines).count(record), there ? 1u : 0u);
            if (there && table == "BdDirecc")
                EXPECT_NE(std::find(lines.begin(), lines.end(), "fiche\t" + record + "\t" + notes.at(writer) + "\t3000"),
                          lines.end());
        }
    };
    auto name = [](const TRecordKind& kind, const std::string& user, const char* which) {
        return std::string(kind.Table) + " " + which + " de " + user;
    };

    for (const TRecordKind& kind : kinds)
        for (const std::string& user : users) {
            SCOPED_TRACE(user + " adds to " + kind.Table);
            for (const char* which : {"gardé", "supprimé"})
                ASSERT_EQ(step(user, {"ajouter", kind.Table, name(kind, user, which)}).back().substr(0, 2), "ok");
            expectReadByAll(kind.Table, user, name(kind, user, "gardé"), true);
        }
    for (const TRecordKind& kind : kinds)
        for (const std::string& user : users) {
            SCOPED_TRACE(user + " changes and deletes in " + kind.Table);
            ASSERT_EQ(step(user, {"modifier", kind.Table, name(kind, user, "gardé"), name(kind, user, "modifié")}),
                      std::vector<std::string>{"ok"});
            ASSERT_EQ(step(user, {"supprimer", kind.Table, name(kind, user, "supprimé")}),
                      std::vector<std::string>{"ok"});
            expectReadByAll(kind.Table, user, name(kind, user, "modifié"), true);
            expectReadByAll(kind.Table, user, name(kind, user, "supprimé"), false);
        }

    // Claire holds her card and is killed at a random point of a batch of
    // contacts, each with its note and photo.
    const std::string held = name(kinds[2], "claire", "modifié");
    ASSERT_EQ(claire->Step({"tenir", "BdFichas", held}), std::vector<std::string>{"ok"});
    constexpr int kBatch = 12;
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int killAfter = std::uniform_int_distribution<int>(1, kBatch * 5 / 2 - 1)(random);
    claire->Send({"lot", "BdDirecc", "Contact de claire", std::to_string(kBatch)});
    std::vector<std::string> done;
    while (static_cast<int>(done.size()) < killAfter) {
        const std::string line = claire->Line();
        ASSERT_TRUE(line.starts_with("fait\t")) << line;
        done.push_back(line.substr(5));
    }
    claire->Kill();
    readers = {"marie", "jean"};

    // The held card stays Claire's dead session's for its grace. Marie's
    // attempts are refused in silence, as the program's own scans are.
    TDataSet& cards = marieData("BdFichas");
    ASSERT_TRUE(cards.Locate("Descripcion", Variant(held), {}));
    auto editHeld = [&] {
        TLockErrorModeGuard silent(2);
        try {
            cards.Edit();
        } catch (const std::exception&) {
        }
        return cards.State() == dsEdit;
    };
    EXPECT_FALSE(editHeld()) << "the dead session still holds the card";

    // What Claire was told was written is there: a contact's name as its
    // last acknowledged step left it, unless its next step was under way.
    std::map<std::string, std::string> claireContacts;  // "Contact de claire <i>" -> its name, "" once deleted
    for (const std::string& line : done) {
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space), contact = line.substr(space + 1);
        claireContacts[contact] = verb == "ajouté" ? contact : verb == "modifié" ? contact + " modifié" : "";
    }
    const std::string inFlight = done.back().substr(done.back().find(' ') + 1);
    std::vector<std::string> read = jean->Step({"lire", "BdDirecc"});
    ASSERT_TRUE(read.back().starts_with("ok")) << read.back();
    const std::set<std::string> contacts = names(read);
    for (const auto& [contact, expected] : claireContacts) {
        if (contact == inFlight) continue;
        SCOPED_TRACE(contact);
        const std::string changed = contact + " modifié";
        EXPECT_EQ(contacts.count(contact), expected == contact ? 1u : 0u);
        EXPECT_EQ(contacts.count(changed), expected == changed ? 1u : 0u);
        if (!expected.empty())
            EXPECT_NE(std::find(read.begin(), read.end(), "fiche\t" + expected + "\tNote de claire\t3000"),
                      read.end());
    }

    // Marie and Jean carry on at once: Marie adds a card, Jean takes over
    // every contact of Claire's still there (a lock a killed write held
    // goes with her session's grace) and adds an alarm; Marie's change of
    // the held card goes through once the grace has passed.
    ASSERT_EQ(marie({"ajouter", "BdFichas", "Fiche de marie après"}), std::vector<std::string>{"ok"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kGraceSeconds + 20);
    int takenOver = 0;
    for (const std::string& contact : contacts) {
        if (!contact.starts_with("Contact de claire")) continue;
        SCOPED_TRACE(contact);
        std::vector<std::string> answer;
        do {
            answer = jean->Step({"modifier", "BdDirecc", contact, contact + " repris par jean"});
            if (answer.back() != "ok") std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (answer.back() != "ok" && std::chrono::steady_clock::now() < until);
        EXPECT_EQ(answer.back(), "ok");
        ++takenOver;
    }
    EXPECT_GE(takenOver, 1);
    ASSERT_EQ(jean->Step({"ajouter", "BdAvisos", "Alarme de jean après"}).back().substr(0, 2), "ok");
    bool edited = false;
    while (!edited && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        edited = editHeld();
    }
    ASSERT_TRUE(edited) << "the dead session's lock went with its grace";
    cards.FieldByName("Descripcion")->SetAsString("Fiche de claire reprise par marie");
    cards.Post();
    expectReadByAll("BdFichas", "claire", "Fiche de claire reprise par marie", true);

    // Marie's last reading through the server, the program closed, the
    // server stopped: its files verify sound and read the same.
    std::map<std::string, std::vector<std::string>> throughServer;
    for (const TRecordKind& kind : kinds) throughServer[kind.Table] = marie({"lire", kind.Table});
    jean.reset();
    claire.reset();
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
    StopServer();
    {
        TFolderCheck check(ServerData);
        EXPECT_EQ(check.Unsound(), (std::map<std::string, std::vector<std::string>>{}));
    }
    TOtherUser files("Fichiers", ServerData);
    for (const TRecordKind& kind : kinds) {
        SCOPED_TRACE(kind.Table);
        EXPECT_EQ(ReadLines(files.Table(kind.Table), kind), throughServer[kind.Table]);
    }
    // No error in the server's log but the locks it refused.
    std::ifstream log(Folder / "server.log");
    for (std::string line; std::getline(log, line);)
        if (line.find("# 10258 Cannot lock record") == std::string::npos)
            EXPECT_EQ(line.find("rror"), std::string::npos) << line;
}

// The server killed under an idle program: the poll says once, in French,
// that the connection is lost, and the program lives on; once the server is
// back (its old sessions gone with it) the program logs in afresh and reads
// through it again. Killed a second time, Déconnecter still returns to the
// local data.
TEST_F(ServerMode, AKilledServerIsSaidLostAndTheProgramLogsInAfreshOnceItIsBack) {
    Run();
    ExpectLogin("marie", "secret", false);
    Main().ConnectToServer(false, false);
    ASSERT_TRUE(Main().ServerConnected());
    Fakes().Clock.Advance(1000);
    Fakes().Dialogs.Verify();

    KillServer();
    Fakes().Dialogs.Expect("La connexion avec le serveur de données a été perdue");
    Fakes().Clock.Advance(1000);
    Fakes().Dialogs.Verify();
    // Said once: the next polls wait in silence.
    const std::size_t boxes = Fakes().Dialogs.Boxes().size();
    Fakes().Clock.Advance(3000);
    EXPECT_EQ(Fakes().Dialogs.Boxes().size(), boxes);
    EXPECT_TRUE(Main().ServerConnected());

    RestartServer();
    Fakes().Clock.Advance(1000);
    EXPECT_EQ(Fakes().Dialogs.Boxes().size(), boxes);
    EXPECT_TRUE(Program().DataModule()->ArePermanentDatasetsOpen());
    TDataSet& contacts = Program().DataModule()->Dataset("QryDireccion");
    EXPECT_NO_THROW(contacts.Open()) << "the new login reads through the server";
    EXPECT_TRUE(Program().DataModule()->IsServerMode());

    KillServer();
    Fakes().Dialogs.Expect("Désirez-vous vous déconnecter du serveur de données", Answer::First);
    Main().Action("AccDesconectarRed")->trigger();
    EXPECT_FALSE(Main().ServerConnected());
    EXPECT_FALSE(Program().DataModule()->IsServerMode());
    EXPECT_TRUE(Program().DataModule()->ArePermanentDatasetsOpen());
    EXPECT_TRUE(Program().DataModule()->SesionBds->Active());
    Fakes().Dialogs.Verify();
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

// The idle work runs from the event dispatcher's signal, outside the event
// loop's guard: its occasional flush of the datasets, which meets a server
// that went away before the poll has said so, stays silent (the poll tells
// the user once) and nothing reaches the dispatcher, which would end the
// program. Once the server is back the flush works through a new login.
TEST_F(ServerMode, TheIdleWorkMeetingALostServerRaisesNothingAndSaysNothing) {
    Run();
    ExpectLogin("marie", "secret", false);
    Main().ConnectToServer(false, false);
    ASSERT_TRUE(Main().ServerConnected());
    TDataSet& contacts = Program().DataModule()->Dataset("QryDireccion");
    if (!contacts.Active()) contacts.Open();

    KillServer();
    // Random(3), Random(5), Random(10), then Random(200) == 7: the flush.
    Fakes().Randomness.Queue({0, 0, 0, 7});
    EXPECT_NO_THROW(Main().AppIdle());
    Fakes().Dialogs.Verify();
    EXPECT_TRUE(Main().ServerConnected());

    RestartServer();
    Fakes().Randomness.Queue({0, 0, 0, 7});
    EXPECT_NO_THROW(Main().AppIdle());
    EXPECT_NO_THROW(contacts.Refresh());
    Fakes().Dialogs.Verify();
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

// A statement freed after the program logged in afresh under a restarted
// server belonged to the old session, which the server dropped with all it
// held: its free is not sent to the new session, and ordinary use, a
// restart included, leaves no error in the server's log.
TEST_F(ServerMode, AStatementFreedAfterANewLoginLeavesNoErrorInTheServersLog) {
    Run();
    ExpectLogin("marie", "secret", false);
    Main().ConnectToServer(false, false);
    ASSERT_TRUE(Main().ServerConnected());
    {
        TVdbQuery query(nullptr);
        query.SetSessionName(Program().DataModule()->SesionBds->SessionName());
        query.SetDatabaseName(Program().DataModule()->DbVesoraBds->DatabaseName());
        query.SetSQL("SELECT Nombre FROM BdDirecc");
        query.Open();
        KillServer();
        Fakes().Dialogs.Expect("La connexion avec le serveur de données a été perdue");
        Fakes().Clock.Advance(1000);
        Fakes().Dialogs.Verify();
        RestartServer();
        query.Close();
        query.UnPrepare();
    }
    Fakes().Clock.Advance(1000);
    Fakes().Dialogs.Verify();
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
    StopServer();
    std::ifstream log(Folder / "server.log");
    for (std::string line; std::getline(log, line);)
        EXPECT_EQ(line.find("rror"), std::string::npos) << line;
}

// The server killed and restarted while a card editor is open: the poll
// says the connection is lost and leaves the editor alone; once the server is
// back, Valider logs in afresh under the editor (the old session is gone with
// the old server), opens again what the program had open, and saves what
// was typed. The card reads back through another user's session, and the
// program carries on through the new login.
TEST_F(ServerMode, AnEditorOpenAcrossAServerRestartSavesWhatWasTyped) {
    ASSERT_NO_FATAL_FAILURE(RunJoinedAndConnected());

    bool saved = false;
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        ASSERT_EQ(form.luGrupo->count(), 2);
        form.luGrupo->setCurrentIndex(1);
        form.edDescripcion->setText("Tapée pendant la panne");
        KillServer();
        Fakes().Dialogs.Expect("La connexion avec le serveur de données a été perdue");
        Fakes().Clock.Advance(1000);
        Fakes().Dialogs.Verify();
        RestartServer();
        Fakes().Clock.Advance(3000);
        EXPECT_TRUE(form.isVisible()) << "the editor stays open, what was typed in it";
        ASSERT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
        saved = !form.isVisible();
    });
    ASSERT_TRUE(Main().Action("AccNuevaFicha")->isEnabled());
    Main().Action("AccNuevaFicha")->trigger();
    Fakes().Dialogs.Verify();
    EXPECT_TRUE(saved) << "Valider closed the editor";

    {
        TVdbSession other(nullptr);
        other.SetSessionName("Lucie");
        other.SetSessionType(stRemote);
        other.SetRemoteUser("lucie");
        other.SetRemotePassword("secret");
        other.SetRemoteAddress("127.0.0.1");
        other.SetRemotePort(MainPort());
        other.Open();
        other.AddPassword(Constantes::GetTablePassword());
        TVdbDatabase database(nullptr);
        database.SetDatabaseName("LucieDb");
        database.SetSessionName("Lucie");
        database.SetRemoteDatabase(Constantes::ServerDatabaseName);
        database.Open();
        TVdbQuery cards(nullptr);
        cards.SetSessionName("Lucie");
        cards.SetDatabaseName("LucieDb");
        cards.SetSQL("SELECT Descripcion FROM BdFichas");
        cards.Open();
        ASSERT_EQ(cards.RecordCount(), 1);
        EXPECT_EQ(cards.Fields()->Fields(0)->AsString(), "Tapée pendant la panne");
        cards.Close();
        database.Close();
        other.Close();
    }
    // The program reads on through its new login.
    Fakes().Clock.Advance(1000);
    TDataSet& contacts = Program().DataModule()->Dataset("QryDireccion");
    EXPECT_NO_THROW(contacts.Open());
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

// A contact typed while the server is gone, in an editor opened over
// Adresses, before the poll has noticed: the first key's record texts meet
// the lost connection, which is said once, in the poll's words, never as an
// error of the record nor as a box at each key. Every key reaches the
// editor; Valider meanwhile leaves it open with what was typed, and the poll
// says nothing more. Once the server is back, Valider saves.
TEST_F(ServerMode, AContactTypedWhileTheServerIsGoneIsSavedOnceItIsBackAndTheLossIsSaidOnce) {
    ASSERT_NO_FATAL_FAILURE(RunJoinedAndConnected());
    Main().Action("AccDireccion")->trigger();
    QApplication::processEvents();

    bool saved = false;
    Fakes().Dialogs.ExpectDialog("FormEditarDireccion", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarDireccion&>(dialog);
        KillServer();
        Fakes().Dialogs.Expect("La connexion avec le serveur de données a été perdue");
        TypeGuarded(form.edNombrePropio, "Tapee");
        TypeGuarded(form.edApellido1, "Pendant");
        Fakes().Dialogs.Verify();
        const std::size_t boxes = Fakes().Dialogs.Boxes().size();
        EXPECT_EQ(form.edNombreCompleto->text(), "Tapee Pendant");
        ASSERT_TRUE(form.BtnAceptar->isEnabled());
        ClickGuarded(form.BtnAceptar);
        EXPECT_TRUE(form.isVisible()) << "the editor stays open with what was typed";
        Fakes().Clock.Advance(3000);
        EXPECT_EQ(Fakes().Dialogs.Boxes().size(), boxes) << "said once: neither Valider nor the poll says it again";

        RestartServer();
        Fakes().Clock.Advance(1000);
        ASSERT_TRUE(form.BtnAceptar->isEnabled());
        ClickGuarded(form.BtnAceptar);
        saved = !form.isVisible();
    });
    Main().Action("AccNuevaDireccion")->trigger();
    Fakes().Dialogs.Verify();
    EXPECT_TRUE(saved) << "Valider closed the editor";
    TDataSet& contacts = Program().DataModule()->Dataset("QryDireccion");
    EXPECT_NO_THROW(contacts.Refresh());
    EXPECT_TRUE(contacts.Locate("NOMBRE", Variant("Tapee Pendant"), {}));
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

// Through the server each new record's editor opens as it does locally,
// with no box (blank, for a contact: no salutation, suffix or country),
// Valider turns on once a name is typed and saves the record, which another
// user reads back. An existing contact's editor turns Valider on at a change
// and saves it.
TEST_F(ServerMode, EachNewRecordsEditorOpensBlankAndSavesAndAContactsChangeIsSaved) {
    ASSERT_NO_FATAL_FAILURE(RunJoinedAndConnected());
    TOtherUser jean("jean", MainPort());
    for (const TNewRecordEditor& editor : kNewRecordEditors) {
        SCOPED_TRACE(editor.Dialog);
        EXPECT_TRUE(AddThroughEditor(editor)) << "Valider closed the editor";
        TDataSet& table = jean.Table(editor.Table);
        table.Close();
        table.Open();
        const bool found = table.Locate(editor.Field, Variant(editor.Name), {});
        EXPECT_TRUE(found);
        if (found && editor.Fill == FillContact)
            for (const char* lookup : {"pSaludo", "pSufijo", "PPAIS", "pPaisPers"})
                EXPECT_TRUE(table.FieldByName(lookup)->IsNull()) << lookup;
    }

    Main().Action("AccDireccion")->trigger();
    QApplication::processEvents();
    QWidget* window = Main().FindModuleWindow(2);
    ASSERT_NE(window, nullptr);
    TDataSet& contacts = Program().DataModule()->Dataset("QryDireccion");
    ASSERT_TRUE(contacts.Locate("Nombre", Variant("Claire Martin"), {}));
    bool saved = false;
    Fakes().Dialogs.ExpectDialog("FormEditarDireccion", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarDireccion&>(dialog);
        EXPECT_EQ(form.edNombreCompleto->text().toStdString(), "Claire Martin");
        EXPECT_EQ(form.luSaludo->currentText().toStdString(), "");
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "nothing changed yet";
        TypeGuarded(form.edApellido1, "-Durand");
        ASSERT_TRUE(form.BtnAceptar->isEnabled()) << "Valider turns on at a change";
        ClickGuarded(form.BtnAceptar);
        saved = !form.isVisible();
    });
    window->findChild<QAction*>("AccEditar")->trigger();
    Fakes().Dialogs.Verify();
    EXPECT_TRUE(saved) << "Valider closed the editor";
    TDataSet& table = jean.Table("BdDirecc");
    table.Close();
    table.Open();
    EXPECT_TRUE(table.Locate("Nombre", Variant("Claire Martin-Durand"), {}));
    EXPECT_FALSE(table.Locate("Nombre", Variant("Claire Martin"), {}));
    EXPECT_EQ(table.RecordCount(), 1);
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

// Déconnecter after records were added through their editors, with their
// module windows open, returns to the local data with no box; the local
// data open and hold none of the server's records.
TEST_F(ServerMode, DeconnecterAfterRecordsWereAddedReturnsToTheLocalDataWithNoBox) {
    ASSERT_NO_FATAL_FAILURE(RunJoinedAndConnected());
    for (const int module : {2, 3, 5})
        Main().OpenModule(module, true, true);
    QApplication::processEvents();
    for (const TNewRecordEditor& editor : kNewRecordEditors) {
        SCOPED_TRACE(editor.Dialog);
        EXPECT_TRUE(AddThroughEditor(editor)) << "Valider closed the editor";
    }
    Fakes().Dialogs.Expect("Désirez-vous vous déconnecter du serveur de données", Answer::First);
    Main().Action("AccDesconectarRed")->trigger();
    QApplication::processEvents();
    Fakes().Clock.Advance(1000);
    Fakes().Dialogs.Verify();
    EXPECT_FALSE(Main().ServerConnected());
    EXPECT_FALSE(Program().DataModule()->IsServerMode());
    EXPECT_TRUE(Program().DataModule()->ArePermanentDatasetsOpen());
    const std::pair<const char*, const char*> queries[] = {
        {"QryDireccion", "Nombre"}, {"QryAvisos", "Descripcion"}, {"QryFichas", "Descripcion"}};
    for (std::size_t n = 0; n < std::size(queries); ++n) {
        SCOPED_TRACE(queries[n].first);
        TDataSet& data = Program().DataModule()->Dataset(queries[n].first);
        EXPECT_NO_THROW(data.Close());
        ASSERT_NO_THROW(data.Open());
        EXPECT_FALSE(data.Locate(queries[n].second, Variant(kNewRecordEditors[n].Name), {}));
    }
    Fakes().Dialogs.Verify();
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

// Bytes of every value, the zero byte included.
std::string Binary(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) % 256);
    return bytes;
}

// Contacts with a note, a picture and a document added through the real
// server by the program's contacts query, the first then changed (a longer
// note, a shorter document, the picture left as it was). Once the server has
// stopped and started again, each BLOB reads back byte for byte through a
// new login; stopped again, its data folder verifies sound and its files
// read the same.
TEST_F(ServerMode, AContactsBlobsAddedAndChangedReadBackByteForByteAfterARestartAndVerifySound) {
    ASSERT_NO_FATAL_FAILURE(Run());
    ExpectLogin("marie", "secret", false);
    Main().ConnectToServer(false, false);
    ASSERT_TRUE(Main().ServerConnected());

    struct TContact {
        std::string Name, Note, Picture, Document;
    };
    std::vector<TContact> expected = {{"Élise Blanc", "Note d'Élise\r\nsur deux lignes", Binary(3000, 1),
                                       "{\\rtf1 Document d'Élise " + std::string(1200, 'e') + "}"},
                                      {"Marc Noir", "Une note", Binary(40, 2), "{\\rtf1 Court}"},
                                      {"Zoé Vert", std::string(700, 'z'), Binary(1, 3), ""}};
    TDataSet& contacts = Program().DataModule()->Dataset("QryDireccion");
    if (!contacts.Active()) contacts.Open();
    const auto write = [&](const TContact& contact) {
        contacts.FieldByName("NOTAS")->SetAsString(contact.Note);
        contacts.FieldByName("mDocRtf")->SetAsString(contact.Document);
    };
    for (const TContact& contact : expected) {
        contacts.Append();
        contacts.FieldByName("Nombre")->SetAsString(contact.Name);
        contacts.FieldByName("Imagen")->SetAsString(contact.Picture);
        write(contact);
        contacts.Post();
    }
    expected[0].Note = "Une note plus longue, changée : " + std::string(2500, 'n');
    expected[0].Document = "{\\rtf1 Plus court}";
    ASSERT_TRUE(contacts.Locate("Nombre", Variant(expected[0].Name), {}));
    contacts.Edit();
    (void)contacts.FieldByName("Imagen")->AsString();  // shown, left as it was
    write(expected[0]);
    contacts.Post();
    Fakes().Dialogs.Verify();
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();

    const auto expectRead = [&](TDataSet& table) {
        EXPECT_EQ(table.RecordCount(), static_cast<int>(expected.size()));
        for (const TContact& contact : expected) {
            SCOPED_TRACE(contact.Name);
            ASSERT_TRUE(table.Locate("Nombre", Variant(contact.Name), {}));
            EXPECT_EQ(table.FieldByName("NOTAS")->AsString(), contact.Note);
            EXPECT_EQ(table.FieldByName("Imagen")->AsString(), contact.Picture);
            EXPECT_EQ(table.FieldByName("mDocRtf")->AsString(), contact.Document);
        }
    };
    RestartServer();
    {
        SCOPED_TRACE("through the restarted server");
        TOtherUser jean("jean", MainPort());
        expectRead(jean.Table("BdDirecc"));
    }
    StopServer();
    EXPECT_EQ(TFolderCheck(ServerData).Unsound(), (std::map<std::string, std::vector<std::string>>{}));
    SCOPED_TRACE("from the server's files");
    TOtherUser files("fichiers", ServerData);
    expectRead(files.Table("BdDirecc"));
}

TEST(ServerLogin, TheOkButtonAndTheAddressEditFollowTheirRules) {
    struct Case {
        const char *user, *password, *host, *address, *port;
        bool can;
    } cases[] = {
        {"marie", "secret", "serveur", "", "12005", true},
        {"marie", "secret", "", "127.0.0.1", "12005", true},
        {"marie", "secret", "", "0.0.0.0", "12005", false},  // an address of zeros is none
        {"marie", "secret", "", "", "12005", false},
        {" ", "secret", "serveur", "", "12005", false},
        {"marie", "", "serveur", "", "12005", false},
        {"marie", "secret", "serveur", "", " ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanConnect(c.user, c.password, c.host, c.address, c.port), c.can) << c.host << c.address;
    // Digits anywhere; a "." only to end a part, and at most three of them.
    struct Key {
        const char* before;
        char typed;
        bool accepted;
    } keys[] = {{"", '1', true}, {"", '.', false}, {"192", '.', true}, {"192.", '.', false},
                {"192.168.1", '.', true}, {"192.168.1.5", '.', false}, {"192", 'a', false}, {"1", '-', false}};
    for (const Key& k : keys)
        EXPECT_EQ(AcceptsAddressCharacter(k.before, k.typed), k.accepted) << k.before << " + " << k.typed;
}

TEST(ServerLogin, TheConnectionRecordKeepsItsPasswordEncipheredInTheOptions) {
    auto options = std::make_unique<TOptionRecord>();
    TServerConnectionRecord record{"serveur", "192.168.001.005", 12006, "marie", "secret", 6};
    WriteServerConnection(record, *options);
    EXPECT_NE(options->ServerPassword.GetBytes(), "secret");
    const TServerConnectionRecord back = ReadServerConnection(*options);
    EXPECT_EQ(back.HostName, "serveur");
    EXPECT_EQ(back.Address, "192.168.001.005");
    EXPECT_EQ(back.Port, 12006);
    EXPECT_EQ(back.UserName, "marie");
    EXPECT_EQ(back.Password, "secret");
    EXPECT_EQ(back.Kind, 6);
}

class SingleUserEdition : public testing::ProgramTest {};

TEST_F(SingleUserEdition, RightsAnswerAsForOneUserAndThePollStopsItself) {
    Install();
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    RunStartup();
    TFormModuloDatos& module = *Program().DataModule();
    EXPECT_FALSE(module.IsServerMode());
    for (int index = -1; index <= 8; ++index) EXPECT_TRUE(module.HasUserRight("", index)) << index;
    EXPECT_EQ(module.GetUserRights("marie"), 0);
    EXPECT_FALSE(module.IsConnectionAllowedFrom("marie", "127.0.0.1"));
    EXPECT_TRUE(module.RefreshServerUsers());
    EXPECT_TRUE(module.BeginExclusiveServerAccess());
    module.EndExclusiveServerAccess();
    EXPECT_TRUE(module.ArePermanentDatasetsOpen());
    EXPECT_FALSE(Main().Action("AccConectarRed")->isVisible());
    EXPECT_TRUE(Main().Action("AccBackup")->isEnabled() == Main().ActionAvailable("AccBackup"));
    Main().TimerAvisosRed->Start();
    Fakes().Clock.Advance(10000);
    EXPECT_FALSE(Main().TimerAvisosRed->IsActive());
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Main().CloseForm();
}

}  // namespace
}  // namespace vesora
