// The main window and the data server (server edition): the connect and
// disconnect sequences, the return to the local data, the commands enabled
// by edition, module and right, and the poll that notices other users'
// alarm changes.
#include <exception>
#include <string>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

#include "controls/notify_icon.h"
#include "data/data_module.h"
#include "data/forms/server_connection.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/internet.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/program_start.h"
#include "foundation/program_constants.h"
#include "foundation/program_identity.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "app/form_principal.h"
#include "app/main_actions.h"

namespace vesora {

namespace {

constexpr const char* kControlTablesMissing =
    "Impossible d'ouvrir une base de données de contrôle du serveur.\r\rSi vous désirez plus d'information, "
    "contactez l'administrateur du système.";
// Used when the interval cannot be read from the server's configuration: 20000 ms is 20 seconds.
constexpr int kDefaultPollMs = 20000;
constexpr const char* kServerLost =
    "La connexion avec le serveur de données a été perdue.\r\rLe programme se reconnectera dès que le serveur "
    "répondra à nouveau.";

}  // namespace

// The reorder submenu is no command of its own, so its state is taken from the rule for
// AccCompactar after the plain actions have been set.
void TFormPrincipal::UpdateServerModeActions() {
    ApplyActionStates();
    const TMainCommandState state = CommandState();
    if (QMenu* reorder = Menu("OpcReordenar")) reorder->menuAction()->setEnabled(MainCommands::Enabled("AccCompactar", state));
    NotifyIcon->SetHintText(Comun::GetDisplayTitle(false));
}

// Leaves the local data first and then tries the server. Cancelling, a failed check and an
// exception all leave connected false, and one call near the end then goes back to the local data.
// With no data module nothing happens.
void TFormPrincipal::ConnectToServer(bool connectAtOnce, bool offerPassword) {
    if (dataModule_ == nullptr) return;
    UtilSistema::THourglass busy;
    // The order matters: windows that use the datasets close first, then the permanent datasets,
    // and then the session under them.
    CloseAllChildWindows();
    dataModule_->Cerrar_Bases_Datos_Permanentes();
    dataModule_->SesionBds->Close();
    TOptionRecord& options = Comun::Options();
    TServerConnectionRecord record = ReadServerConnection(options);
    bool connected = false;
    try {
        if (ConexionServidor::AskServerConnection(*dataModule_->SesionBds, connectAtOnce, offerPassword, record)) {
            dataModule_->SesionBds->AddPassword(Constantes::GetTablePassword());
            TVdbDatabase& database = *dataModule_->DbVesoraBds;
            database.Close();
            // A database points either to a directory or to a remote name. The directory is
            // emptied here and the name set; ReturnToLocalMode does the reverse.
            database.SetDirectory("");
            database.SetRemoteDatabase(Constantes::ServerDatabaseName);
            std::string hostName, localAddress, errorText;
            UtilInternet::GetLocalHostAddress(hostName, localAddress, errorText);
            Comun::SetServerUserName(record.UserName);
            // Provisional: the version, control table and address checks below can each turn it
            // back to false.
            connected = true;
            // The server's versions.
            TDataSet& config = dataModule_->Dataset("TblRedConfig");
            // A failure to open is not handled in the catch block. The Active test below notices
            // it and shows the message.
            try {
                config.Open();
            } catch (...) {
            }
            if (!config.Active()) {
                Avisos::ShowMessageBox("", kControlTablesMissing, Avisos::mkError);
                connected = false;
            } else {
                const std::string minimum = config.FieldByName("sVersionMinPrograma")->AsString();
                const std::string admin = config.FieldByName("sVersionAdmin")->AsString();
                if (Versiones::GetVersionText() < minimum) {
                    Avisos::ShowMessageBox("",
                                           "Le serveur sur lequel vous voulez vous connecter doit avoir une version du "
                                           "programme supérieure ou égale à " +
                                               minimum +
                                               "\r\rSi vous désirez plus d'information, contactez l'administrateur "
                                               "du système.",
                                           Avisos::mkWarning);
                    connected = false;
                } else if (admin < "2.00") {
                    Avisos::ShowMessageBox("",
                                           "Avant de vous connecter sur le serveur il faut passer à la version 2.00 "
                                           "du programme Administrateur pour que les bases de données soient "
                                           "restructurées.\r\rSi vous désirez plus d'information, contactez "
                                           "l'administrateur du système.",
                                           Avisos::mkWarning);
                    connected = false;
                }
                config.Close();
            }
            // The permanent datasets are opened only after the version checks, and the check of
            // the computer's address comes after the control tables have opened.
            if (connected) {
                dataModule_->OpenPermanentDatasets();
                if (!dataModule_->OpenServerControlTables()) {
                    Avisos::ShowMessageBox("", kControlTablesMissing, Avisos::mkError);
                    connected = false;
                }
            }
            if (connected && !dataModule_->IsConnectionAllowedFrom(record.UserName, localAddress)) {
                Avisos::ShowMessageBox("",
                                       "Vous n'êtes pas autorisé à vous connecter sur le serveur depuis cet "
                                       "ordinateur (IP " +
                                           UtilInternet::UnpadIpAddress(localAddress) +
                                           ").\r\rSi vous désirez plus d'information, contactez l'administrateur "
                                           "du système.",
                                       Avisos::mkWarning);
                connected = false;
            }
        }
        if (connected) {
            // The connection is remembered only once every check has passed, so a refused attempt
            // does not replace the stored one.
            if (options.ServerRememberConnection) WriteServerConnection(record, options);
            serverConnected_ = true;
            RefreshCaption();
            ProcessDueAlarms();
            int interval = kDefaultPollMs;
            try {
                TDataSet& config = dataModule_->Dataset("TblRedConfig");
                // The field holds seconds and the timer wants milliseconds: 30 gives 30000, while
                // 0 is raised to 1000 so that the poll does not run without pause.
                interval = std::max(1000, config.FieldByName("NumSegRefrescoAvisos")->AsInteger() * 1000);
                // The present change stamp is the starting point, so the first poll does not take
                // an old change for a new one.
                lastNetworkAlarmChange_ = config.FieldByName("FechaModifAviso")->AsDateTime();
            } catch (...) {
                interval = kDefaultPollMs;
            }
            TimerAvisosRed->SetInterval(interval);
            TimerAvisosRed->Start();
        }
    } catch (...) {
        // The exception may come after serverConnected_ was set, for example from the alarm check.
        // DisconnectFromServer below clears that flag and stops the timer, so no half-made
        // connection remains.
        connected = false;
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    if (!connected) DisconnectFromServer(true);
    UpdateServerModeActions();
    ShowWindowsUser();
    if (Comun::IsServerEdition()) {
        // The button changes its action with the state: once connected, the next click
        // disconnects.
        BtnConexionRed->setDefaultAction(Action(serverConnected_ ? "AccDesconectarRed" : "AccConectarRed"));
        BtnConexionRed->setChecked(serverConnected_);
    }
}

// The poll stops first, so no tick meets datasets that are being closed. The flag and the user
// name are cleared before the caption, the commands and the user panel are refreshed, as those
// show the state they find.
void TFormPrincipal::DisconnectFromServer(bool checkAlarms) {
    TimerAvisosRed->Stop();
    serverConnected_ = false;
    serverLost_ = false;
    Comun::SetServerUserName("");
    ReturnToLocalMode();
    UpdateServerModeActions();
    ShowWindowsUser();
    BtnConexionRed->setDefaultAction(Action("AccConectarRed"));
    BtnConexionRed->setChecked(false);
    // The alarms are checked last, when the local data are open again.
    if (checkAlarms) ProcessDueAlarms();
}

// Closes windows, datasets and session in turn, points the database back to the local directory
// and opens everything again. ConnectToServer also comes through here when an attempt fails, so it
// must cope with a session that never reached the server.
void TFormPrincipal::ReturnToLocalMode() {
    if (dataModule_ == nullptr) return;
    UtilSistema::THourglass busy;
    CloseAllChildWindows();
    dataModule_->Cerrar_Bases_Datos_Permanentes();
    // The two server tables are closed by name, in addition to the permanent datasets.
    for (const char* name : {"TblRedUsuarios", "TblRedConfig"}) dataModule_->Dataset(name).Close();
    TVdbSession& session = *dataModule_->SesionBds;
    try {
        // A server that went away cannot take the logout: the session ends
        // all the same, and the way back to the local data stays open.
        try {
            session.Close();
        } catch (const std::exception& error) {
            Excepciones::ExcepcionGlobal().WriteErrorLog(std::string("Déconnexion du serveur : ") + error.what());
        }
        // The type is changed while the session is closed, and the database gets its local
        // directory before the session opens again.
        session.SetSessionType(stLocal);
        TVdbDatabase& database = *dataModule_->DbVesoraBds;
        database.Close();
        database.SetRemoteDatabase("");
        database.SetDirectory(Comun::GetDataDirectory());
        session.Open();
    } catch (...) {
        // The session is opened again before the error goes on to the caller, so that the program
        // is not left without one.
        session.Open();
        throw;
    }
    dataModule_->MakeDatasetsWritable();
    dataModule_->OpenPermanentDatasets();
    RefreshCaption();
}

void TFormPrincipal::AccConectarRedExecute() {
    if (!Comun::IsServerEdition()) return;
    const TOptionRecord& options = Comun::Options();
    // During startup, before the first show, the stored option decides whether to connect without
    // asking. Once the window has been shown the first argument is false.
    ConnectToServer(firstShowDone_ ? false : options.ServerDialogOption != 0, Comun::PasswordEnteredAtStart());
    TOptionRecord& record = Comun::Options();
    // A date of 0 means that the command has not run before, and the connection data are then
    // written once. This has to come before the date is set below, or the test would find a date
    // already there.
    if (record.LastServerConnection == 0) WriteServerConnection(ReadServerConnection(record), record);
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    record.LastServerConnection = EncodeDate(now.Year, now.Month, now.Day);
    connectCommandUsed_ = true;
    ShowWindowsUser();
}

void TFormPrincipal::AccDesconectarRedExecute() {
    if (!Comun::IsServerEdition() || !serverConnected_) return;
    // After a No the connection goes on, so the button is checked again to agree with it.
    if (Avisos::AskQuestion("", "Désirez-vous vous déconnecter du serveur de données et utiliser les données locales ?",
                            true, Avisos::mkConfirmation, Avisos::bsYesNo))
        DisconnectFromServer(true);
    else
        BtnConexionRed->setChecked(true);
    ShowWindowsUser();
}

// Asks the server for its alarm change stamp and refreshes the alarms when it differs from the
// last one seen. The same request shows whether the server still answers, which drives the loss
// message and the new login.
void TFormPrincipal::TimerAvisosRedTimer() {
    if (!Comun::IsServerEdition()) {
        TimerAvisosRed->Stop();
        return;
    }
    // A running alarm scan only skips this tick; the timer goes on and the next tick tries again.
    if (dataModule_ == nullptr || dataModule_->AlarmScanRunning) return;
    // Once the server is back, the poll's own requests log in afresh: the
    // engine opens again what the program had open, an editor's record
    // included, and nothing closes.
    try {
        TDataSet& alarms = dataModule_->Dataset("QryAlarmas");
        TDataSet& config = dataModule_->Dataset("TblRedConfig");
        if (!alarms.Active() || !config.Active()) return;
        config.Refresh();
        // Reaching this line means the refresh succeeded, so the loss is over and a later one will
        // be announced again.
        serverLost_ = false;
        const double changed = config.FieldByName("FechaModifAviso")->AsDateTime();
        // Any difference counts, not just a later time, so a server clock that was set back does
        // not hide a change.
        if (changed != lastNetworkAlarmChange_) {
            lastNetworkAlarmChange_ = changed;
            if (!dataModule_->AlarmUpdateInProgress) dataModule_->RefreshAlarms();
        }
    } catch (const std::exception& error) {
        Excepciones::ExcepcionGlobal().WriteErrorLog(std::string("Erreur lors des alarmes du réseau : ") +
                                                     error.what());
        // A lost connection is announced once. Another kind of error leads to a new login only if
        // a loss was noted before and no modal window is open; otherwise it is just logged.
        // LogInAgain stands last in the test because it closes the child windows.
        if (IsServerConnectionLoss(error)) {
            SayServerLost();
        } else if (serverLost_ && QApplication::activeModalWidget() == nullptr && LogInAgain()) {
            // The server answers but what was open did not open again: all
            // of it opens afresh under a new login. A modal window (an
            // editor) keeps its datasets until it closes.
            serverLost_ = false;
        }
    }
}

void TFormPrincipal::SayServerLost() {
    if (serverLost_) return;
    // The flag is set before the box opens. The box runs its own event loop, so the poll can tick
    // behind it, and it must find the loss already announced.
    serverLost_ = true;
    Avisos::ShowMessageBox("", kServerLost, Avisos::mkWarning);
}

// True means that the error was a lost server and has been logged and announced, so the caller
// need not report it. False leaves the error to the caller.
bool TFormPrincipal::ClaimServerLoss(std::exception_ptr error) {
    // The null test must come before the rethrow, because rethrowing an empty exception pointer is
    // undefined.
    if (!serverConnected_ || !error) return false;
    try {
        // An exception pointer does not give access to what it holds, so the error is thrown again
        // to be caught by type.
        std::rethrow_exception(error);
    } catch (const std::exception& raised) {
        if (!IsServerConnectionLoss(raised)) return false;
        Excepciones::ExcepcionGlobal().WriteErrorLog(std::string("Connexion avec le serveur perdue : ") + raised.what());
    } catch (...) {
        return false;
    }
    SayServerLost();
    return true;
}

// Answers false when the session cannot be opened or does not take the table password. Once the
// login holds the answer is true, even if the control tables then fail to open, which the user is
// told.
bool TFormPrincipal::LogInAgain() {
    TVdbSession& session = *dataModule_->SesionBds;
    CloseAllChildWindows();
    // Closing the session closes every dataset on it; the old server
    // session is gone with the server, so its logout fails.
    try {
        session.Close();
    } catch (...) {
    }
    try {
        session.Open();
        // The table password belongs to the session, so it is given again after each new login and
        // before any dataset opens.
        session.AddPassword(Constantes::GetTablePassword());
    } catch (...) {
        try {
            // A session that opened but failed on the password is closed again, and an error from
            // that close must not hide the answer.
            session.Close();
        } catch (...) {
        }
        return false;
    }
    // The server answers again: what fails now is reported as at connection.
    dataModule_->OpenPermanentDatasets();
    if (!dataModule_->OpenServerControlTables()) Avisos::ShowMessageBox("", kControlTablesMissing, Avisos::mkError);
    RefreshCaption();
    return true;
}

}  // namespace vesora
