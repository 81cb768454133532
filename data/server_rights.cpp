// The data module in remote-server client mode: the users' rights, the
// address a user may connect from, and the exclusive access to the server's
// data that maintenance needs.
#include <array>

#include "data/data_module.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/core/engine_error.h"
#include "engine/core/engine_errors.h"
#include "foundation/cursor_stack.h"
#include "foundation/internet.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

// Answers questions about a server user from that user's row in the users table, and switches the
// table between shared and exclusive opening. The rights and address queries take one path: open
// the table if it is closed, locate the row, read its fields. When the row is missing or an engine
// error stops them, they give the refusing answer, 0 or false. Exclusive access is a pair of
// calls: the begin call notes whether the permanent datasets were open and closes them, and the
// end call uses that note to reopen them.
constexpr std::array<const char*, 8> kRightFields = {"fAdmin",    "fCrear",    "fModificar", "fEliminar",
                                                      "fImportar", "fExportar", "fGrupos",    "fAvisos"};
constexpr const char* kUsersTable = "TblRedUsuarios";
constexpr const char* kConfigTable = "TblRedConfig";
constexpr const char* kUsersUnreadable = "Impossible d'accéder à la base de données des utilisateurs du serveur.";
// Engine error: access to a table denied (also when it is held elsewhere).
constexpr int VDB_ACCESSDENIED = 11013;

}  // namespace

bool TFormModuloDatos::IsServerMode() const { return SesionBds != nullptr && SesionBds->SessionType() == stRemote; }

namespace {

// Positions the users table on the user; false (after the box) when the
// user is not there.
bool LocateUser(TDataSet& users, const std::string& userName, Avisos::TMessageBoxes& boxes) {
    // An open table is used as it stands; RefreshServerUsers is the call that closes and reopens
    // it.
    if (!users.Active()) users.Open();
    if (users.Locate("sUsuario", Variant(userName), {loCaseInsensitive})) return true;
    boxes.ShowMessageBox("", "Impossible de trouver l'utilisateur \"" + userName + "\" sur le serveur.",
                         Avisos::mkError);
    return false;
}

}  // namespace

// A lost or refused connection is recognised by the engine's error code, so an exception of
// another class is never one. The callers here still return their failure value for it, but show
// no error.
bool IsServerConnectionLoss(const std::exception& error) {
    const auto* engine = dynamic_cast<const EVdbEngineError*>(&error);
    return engine != nullptr && (engine->ErrorCode == VDB_REMOTECOMMLOST || engine->ErrorCode == VDB_REMOTECONNECT);
}

// Packs the flags into one byte, a bit for each entry of kRightFields. A result of 0 can mean no
// rights, no such user, a failed read or no server mode.
std::uint8_t TFormModuloDatos::GetUserRights(const std::string& userName) {
    if (!IsServerMode()) return 0;
    try {
        TDataSet& users = Dataset(kUsersTable);
        if (!LocateUser(users, userName, boxes_)) return 0;
        std::uint8_t rights = 0;
        // The position in kRightFields is the bit number, so reordering the array changes the
        // meaning of the mask. A user with only fAdmin (bit 0) and fEliminar (bit 3) gets 1 + 8 =
        // 9. Eight entries fill the byte; a ninth would be lost in the cast.
        for (std::size_t i = 0; i < kRightFields.size(); ++i)
            if (users.FieldByName(kRightFields[i])->AsBoolean()) rights |= static_cast<std::uint8_t>(1u << i);
        return rights;
    } catch (const std::exception& error) {
        if (!IsServerConnectionLoss(error)) host_.HandleException(error, kUsersUnreadable);
        return 0;
    }
}

// The index is a position in kRightFields, the same as the bit number in GetUserRights. Outside
// server mode every right is granted, before the index is even looked at.
bool TFormModuloDatos::HasUserRight(const std::string& userName, int index) {
    if (!IsServerMode()) return true;
    if (index < 0 || index >= static_cast<int>(kRightFields.size())) return false;
    try {
        TDataSet& users = Dataset(kUsersTable);
        if (!LocateUser(users, userName, boxes_)) return false;
        return users.FieldByName(kRightFields[static_cast<std::size_t>(index)])->AsBoolean();
    } catch (const std::exception& error) {
        if (!IsServerConnectionLoss(error)) host_.HandleException(error, kUsersUnreadable);
        return false;
    }
}

bool TFormModuloDatos::IsConnectionAllowedFrom(const std::string& userName, const std::string& ipAddress) {
    if (!IsServerMode()) return false;
    try {
        TDataSet& users = Dataset(kUsersTable);
        if (!LocateUser(users, userName, boxes_)) return false;
        // The address matters only for users whose fIpConexion flag is set; the others may connect
        // from anywhere.
        if (!users.FieldByName("fIpConexion")->AsBoolean()) return true;
        // This is a plain text comparison, so sIpConexion must hold the address in the form
        // PadIpAddress gives.
        return users.FieldByName("sIpConexion")->AsString() == UtilInternet::PadIpAddress(ipAddress);
    } catch (const std::exception& error) {
        if (!IsServerConnectionLoss(error)) host_.HandleException(error, kUsersUnreadable);
        return false;
    }
}

bool TFormModuloDatos::RefreshServerUsers() {
    if (!IsServerMode()) return true;
    UtilSistema::PushCursor(UtilSistema::crSQLWait);
    // The destructor restores the cursor on every return, the one in the handler included.
    struct TPop {
        ~TPop() { UtilSistema::PopCursor(); }
    } pop;
    try {
        TDataSet& users = Dataset(kUsersTable);
        users.Close();
        users.Open();
        return true;
    } catch (const std::exception& error) {
        if (!IsServerConnectionLoss(error)) host_.HandleException(error, kUsersUnreadable);
        return false;
    }
}

bool TFormModuloDatos::BeginExclusiveServerAccess() {
    if (!IsServerMode()) return true;
    // This must be read before the next line closes the datasets.
    PermanentOpenBeforeExclusive = ArePermanentDatasetsOpen();
    Cerrar_Bases_Datos_Permanentes();
    TDataSet& users = Dataset(kUsersTable);
    auto* table = dynamic_cast<TVdbTable*>(&users);
    try {
        users.Close();
        if (table != nullptr) table->SetExclusive(true);
        // The exclusive request is put to the test by this open: a refusal arrives as an
        // exception.
        users.Open();
        return true;
    } catch (const EVdbEngineError& error) {
        if (error.ErrorCode == VDB_ACCESSDENIED)
            boxes_.ShowMessageBox("",
                                  "Impossible d'accéder aux données du serveur.\r\rPour réaliser cette opération "
                                  "vous devez être certain qu'il n'y a pas d'autres utilisateurs connectés au "
                                  "serveur distant.",
                                  Avisos::mkWarning);
        else
            host_.HandleException(error, "Erreur de la lecture des données.");
    } catch (const std::exception& error) {
        host_.HandleException(error, "Erreur de la lecture des données.");
    }
    // Reached only after a failed attempt: the table goes back to shared mode so that the user
    // queries can go on reading it.
    try {
        users.Close();
        if (table != nullptr) table->SetExclusive(false);
        users.Open();
    } catch (const std::exception& error) {
        if (!IsServerConnectionLoss(error)) host_.HandleException(error, kUsersUnreadable);
    }
    return false;
}

void TFormModuloDatos::EndExclusiveServerAccess() {
    if (!IsServerMode()) return;
    TDataSet& users = Dataset(kUsersTable);
    users.Close();
    if (auto* table = dynamic_cast<TVdbTable*>(&users)) table->SetExclusive(false);
    users.Open();
    // Datasets that were already closed before the exclusive access stay closed.
    if (PermanentOpenBeforeExclusive) OpenPermanentDatasets();
}

// Opens the settings table, then the users table, and stops at the first failure. Errors are
// swallowed without a message, so the caller learns of them only from the result.
bool TFormModuloDatos::OpenServerControlTables() {
    for (const char* name : {kConfigTable, kUsersTable}) {
        try {
            TDataSet& table = Dataset(name);
            if (!table.Active()) table.Open();
        } catch (...) {
            return false;
        }
    }
    return Dataset(kConfigTable).Active() && Dataset(kUsersTable).Active();
}

}  // namespace vesora
