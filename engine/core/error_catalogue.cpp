// The error catalogue: the name and message format of every engine error code,
// and the filling of a format from the error context. Formats are filled by
// position from the context items listed with them, never by a printf-style
// routine, so context texts cannot change how a message is built.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "engine/core/data_engine.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

enum class TContextItem {
    RemoteAddress,
    UserName,
    DatabaseName,
    TableName,
    FieldName,
    IndexName,
    Message,
    ProcedureName,
    EventName,
    Line,
    Column,
    OSErrorCode,
};

struct TCatalogueEntry {
    TErrorCode Code;
    const char* Name;    // empty for codes without a name
    const char* Format;  // nullptr for codes without a message
    std::initializer_list<TContextItem> Items;
};

// In code order, for binary search.
const TCatalogueEntry Catalogue[] = {
    {0, "VDB_NONE", nullptr, {}},
    {8705, "VDB_BOF", "Beginning of table '%s' unexpectedly encountered", {TContextItem::TableName}},
    {8706, "VDB_EOF", "End of table '%s' unexpectedly encountered", {TContextItem::TableName}},
    {8708, "VDB_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table '%s'", {TContextItem::TableName}},
    {8709, "VDB_NOCURRREC", "No current record in the table '%s'", {TContextItem::TableName}},
    {8710, "VDB_RECNOTFOUND", "Record not found in the table '%s'", {TContextItem::TableName}},
    {8711, "VDB_ENDOFBLOB", "End of BLOB field in the table '%s' reached prematurely", {TContextItem::TableName}},
    {8961, "VDB_HEADERCORRUPT", "Header information corrupt in the table '%s'", {TContextItem::TableName}},
    {8962, "VDB_FILECORRUPT", "Data record buffers corrupt in the table '%s'", {TContextItem::TableName}},
    {8963, "VDB_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", {TContextItem::TableName}},
    {8965, "VDB_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", {TContextItem::TableName}},
    {9217, "VDB_READERR", "Error reading from the table or backup file '%s'", {TContextItem::TableName}},
    {9218, "VDB_WRITEERR", "Error writing to the table or backup file '%s'", {TContextItem::TableName}},
    {9477, "VDB_RECTOOBIG", "Maximum record size exceeded in the table '%s'", {TContextItem::TableName}},
    {9479, "VDB_TABLEFULL", "The table '%s' is full and cannot contain any more data", {TContextItem::TableName}},
    {9480, "VDB_DATABASEFULL", "The database '%s' is full and cannot contain any more tables", {TContextItem::DatabaseName}},
    {9482, "VDB_INTERNALLIMIT", "Too many filters defined for the table '%s'", {TContextItem::TableName}},
    {9487, "VDB_INDEXLIMIT", "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table '%s'", {TContextItem::TableName}},
    {9492, "VDB_FLDLIMIT", "Maximum or minimum limits on number of fields exceeded in the table '%s'", {TContextItem::TableName}},
    {9494, "VDB_OPENBLOBLIMIT", "Too many BLOBs opened in the table '%s'", {TContextItem::TableName}},
    {9498, "VDB_BLOBLIMIT", "Too many BLOB fields or invalid BLOB block size specified for the table '%s'", {TContextItem::TableName}},
    {9729, "VDB_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", {TContextItem::IndexName, TContextItem::TableName}},
    {9730, "VDB_MINVALERR", "The value for the field '%s' in the table '%s' is below the minimum allowable value", {TContextItem::FieldName, TContextItem::TableName}},
    {9731, "VDB_MAXVALERR", "The value for the field '%s' in the table '%s' is above the maximum allowable value", {TContextItem::FieldName, TContextItem::TableName}},
    {9732, "VDB_REQDERR", "A value must be provided for the field '%s' in the table '%s'", {TContextItem::FieldName, TContextItem::TableName}},
    {9985, "VDB_OUTOFRANGE", "Invalid field number or name '%s' specified for the table '%s'", {TContextItem::FieldName, TContextItem::TableName}},
    {9993, "VDB_PRIMARYKEYREDEFINE", "A primary index is already defined for the table '%s' and cannot be added again", {TContextItem::TableName}},
    {9998, "VDB_INVALIDBLOBOFFSET", "Invalid BLOB offset into the table '%s' specified", {TContextItem::TableName}},
    {10000, "VDB_INVALIDFLDTYPE", "Invalid field definition specified for the field '%s' in the table '%s'", {TContextItem::FieldName, TContextItem::TableName}},
    {10006, "VDB_INVALIDVCHKSTRUCT", "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'", {TContextItem::FieldName, TContextItem::TableName}},
    {10010, "VDB_INDEXNAMEREQUIRED", "The secondary index name is missing or not specified for the table '%s'", {TContextItem::TableName}},
    {10015, "VDB_INVALIDPASSWORD", "Password provided for the table '%s' is invalid", {TContextItem::TableName}},
    {10022, "VDB_INVALIDINDEXNAME", "Invalid secondary index name '%s' specified for the table '%s'", {TContextItem::IndexName, TContextItem::TableName}},
    {10023, "VDB_INVALIDIDXDESC", "Invalid field number '%s' specified in the index '%s' for the table '%s'", {TContextItem::FieldName, TContextItem::IndexName, TContextItem::TableName}},
    {10026, "VDB_INVALIDKEY", "Invalid key size specified in the index '%s' for the table '%s'", {TContextItem::IndexName, TContextItem::TableName}},
    {10027, "VDB_INDEXEXISTS", "The secondary index '%s' already exists for the table '%s'", {TContextItem::IndexName, TContextItem::TableName}},
    {10029, "VDB_INVALIDBLOBLEN", "Invalid BLOB length in the table '%s'", {TContextItem::TableName}},
    {10030, "VDB_INVALIDBLOBHANDLE", "Invalid BLOB handle for the table '%s' specified", {TContextItem::TableName}},
    {10031, "VDB_TABLEOPEN", "The table '%s' is already in use", {TContextItem::TableName}},
    {10038, "VDB_INVALIDFIELDNAME", "Invalid or duplicate field name '%s' specified for the table '%s'", {TContextItem::FieldName, TContextItem::TableName}},
    {10050, "VDB_NOSUCHFILTER", "Invalid filter handle specified for the table '%s'", {TContextItem::TableName}},
    {10051, "VDB_INVALIDFILTER", "Filter error for the table '%s' - %s at line %u, column %u", {TContextItem::TableName, TContextItem::Message, TContextItem::Line, TContextItem::Column}},
    {10221, "VDB_LOCKREADLOCK", "Cannot read lock the lock file for the database '%s'", {TContextItem::DatabaseName}},
    {10222, "VDB_LOCKREADUNLOCK", "Cannot read unlock the lock file for the database '%s'", {TContextItem::DatabaseName}},
    {10223, "VDB_LOCKWRITELOCK", "Cannot write lock the lock file for the database '%s'", {TContextItem::DatabaseName}},
    {10224, "VDB_LOCKWRITEUNLOCK", "Cannot write unlock the lock file for the database '%s'", {TContextItem::DatabaseName}},
    {10225, "VDB_READLOCK", "Cannot read lock the table '%s'", {TContextItem::TableName}},
    {10226, "VDB_READUNLOCK", "Cannot read unlock the table '%s'", {TContextItem::TableName}},
    {10227, "VDB_WRITELOCK", "Cannot write lock the table '%s'", {TContextItem::TableName}},
    {10228, "VDB_WRITEUNLOCK", "Cannot write unlock the table '%s'", {TContextItem::TableName}},
    {10229, "VDB_TRANSLOCK", "Transaction cannot lock the database '%s'", {TContextItem::DatabaseName}},
    {10230, "VDB_TRANSUNLOCK", "Transaction cannot unlock the database '%s'", {TContextItem::DatabaseName}},
    {10241, "VDB_LOCKED", "Cannot lock the table '%s'", {TContextItem::TableName}},
    {10242, "VDB_UNLOCKFAILED", "Cannot unlock the table or record in the table '%s'", {TContextItem::TableName}},
    {10253, "VDB_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", {TContextItem::TableName}},
    {10258, "VDB_RECLOCKFAILED", "Cannot lock record in the table '%s'", {TContextItem::TableName}},
    {10498, "VDB_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required", {TContextItem::TableName}},
    {10753, "VDB_NOTABLOB", "Invalid BLOB field '%s' specified for the table '%s'", {TContextItem::FieldName, TContextItem::TableName}},
    {11010, "VDB_OSENOENT", "Table or backup file '%s' does not exist", {TContextItem::TableName}},
    {11012, "VDB_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'", {TContextItem::TableName}},
    {11013, "VDB_OSEACCES", "Access denied to table or backup file '%s'", {TContextItem::TableName}},
    {11014, "VDB_OSEBADF", "Invalid operating system file handle for the table '%s'", {TContextItem::TableName}},
    {11016, "VDB_OSENOMEM", "There is insufficient operating system memory available for the current operation", {}},
    {11023, "VDB_OSENODEV", "Access denied to logical operating system device for the table '%s'", {TContextItem::TableName}},
    {11025, "VDB_OSENOTSAM", "The table or backup file '%s' has been moved", {TContextItem::TableName}},
    {11047, "VDB_OSUNKNOWN", "An unknown operating system error %u occurred with the table or backup file '%s'", {TContextItem::OSErrorCode, TContextItem::TableName}},
    {11276, "VDB_REMOTECOMMLOST", "The connection to the database server at '%s' has been lost", {TContextItem::RemoteAddress}},
    {11277, "VDB_REMOTEENCRYPTREQ", "The database server at '%s' requires an encrypted connection", {TContextItem::RemoteAddress}},
    {11279, "VDB_REMOTEUNKNOWN", "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log", {TContextItem::Message, TContextItem::RemoteAddress}},
    {11280, "VDB_REMOTECONNECT", "A connection to the database server at '%s' cannot be established", {TContextItem::RemoteAddress}},
    {11281, "VDB_REMOTENOLOGIN", "A connection to the database server at '%s' cannot be established, the server is not accepting new logins", {TContextItem::RemoteAddress}},
    {11282, "VDB_REMOTEMAXCONNECT", "A connection to the database server at '%s' cannot be established, the maximum number of server or user connections has been reached", {TContextItem::RemoteAddress}},
    {11283, "VDB_REMOTEADDRESSBLOCK", "A connection to the database server at '%s' cannot be established, the client address is blocked", {TContextItem::RemoteAddress}},
    {11284, "VDB_REMOTECALLBACK", nullptr, {}},
    {11285, "VDB_REMOTECALLBACKERR", "A server callback error occurred for the database server at '%s'", {TContextItem::RemoteAddress}},
    {11286, "VDB_REMOTEVERSION", "A call to the database server at '%s' failed, the client engine version does not match the server", {TContextItem::RemoteAddress}},
    {11287, "VDB_REMOTEINVLOGIN", "A connection to the database server at '%s' cannot be established, the login information provided is invalid", {TContextItem::RemoteAddress}},
    {11288, "VDB_REMOTENOTAUTH", "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'", {TContextItem::UserName, TContextItem::DatabaseName, TContextItem::RemoteAddress}},
    {11289, "VDB_REMOTENOTADMIN", "The user '%s' is not authorized to perform administration functions on the database server at '%s'", {TContextItem::UserName, TContextItem::RemoteAddress}},
    {11290, "VDB_REMOTEINVUSER", "The user name is either invalid or blank", {}},
    {11291, "VDB_REMOTENOUSER", "The user '%s' does not exist on the database server at '%s'", {TContextItem::UserName, TContextItem::RemoteAddress}},
    {11292, "VDB_REMOTEDUPUSER", "The user '%s' already exists on the database server at '%s'", {TContextItem::UserName, TContextItem::RemoteAddress}},
    {11293, "VDB_REMOTEINVDB", "The database name or directory is either invalid or blank", {}},
    {11294, "VDB_REMOTENODB", "The database '%s' does not exist on the database server at '%s'", {TContextItem::DatabaseName, TContextItem::RemoteAddress}},
    {11295, "VDB_REMOTEDUPDB", "The database '%s' already exists on the database server at '%s'", {TContextItem::DatabaseName, TContextItem::RemoteAddress}},
    {11296, "VDB_REMOTEINVDBUSER", "The database user name is either invalid or blank", {}},
    {11297, "VDB_REMOTENODBUSER", "The database user '%s' does not exist for the database '%s' on the database server at '%s'", {TContextItem::UserName, TContextItem::DatabaseName, TContextItem::RemoteAddress}},
    {11298, "VDB_REMOTEDUPDBUSER", "The database user '%s' already exists for the database '%s' on the database server at '%s'", {TContextItem::UserName, TContextItem::DatabaseName, TContextItem::RemoteAddress}},
    {11299, "", "The procedure name is either invalid or blank", {}},
    {11300, "", "The procedure '%s' does not exist on the database server at '%s'", {TContextItem::ProcedureName, TContextItem::RemoteAddress}},
    {11301, "", "The procedure '%s' already exists on the database server at '%s'", {TContextItem::ProcedureName, TContextItem::RemoteAddress}},
    {11302, "", "The procedure user name is either invalid or blank", {}},
    {11303, "", "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'", {TContextItem::UserName, TContextItem::ProcedureName, TContextItem::RemoteAddress}},
    {11304, "", "The procedure user '%s' already exists for the database '%s' on the database server at '%s'", {TContextItem::UserName, TContextItem::ProcedureName, TContextItem::RemoteAddress}},
    {11305, "", "The event name is either invalid or blank", {}},
    {11306, "", "The event '%s' does not exist on the database server at '%s'", {TContextItem::EventName, TContextItem::RemoteAddress}},
    {11307, "", "The event '%s' already exists on the database server at '%s'", {TContextItem::EventName, TContextItem::RemoteAddress}},
    {11308, "VDB_REMOTEINVREQUEST", "An invalid or unknown request was made to the database server at '%s'", {TContextItem::RemoteAddress}},
    {11309, "VDB_IMPORTERROR", "An error occurred during the import into the table '%s' - %s", {TContextItem::TableName, TContextItem::Message}},
    {11310, "VDB_EXPORTERROR", "An error occurred during the export from the table '%s' - %s", {TContextItem::TableName, TContextItem::Message}},
    {11312, "VDB_LOADSTREAMERROR", "An error occurred during the loading of a stream into the table '%s' - %s", {TContextItem::TableName, TContextItem::Message}},
    {11313, "VDB_SAVESTREAMERROR", "An error occurred during the saving of the table '%s' to a stream - %s", {TContextItem::TableName, TContextItem::Message}},
    {11314, "VDB_TRIGGERERROR", "An error occurred during a trigger on the table '%s' - %s", {TContextItem::TableName, TContextItem::Message}},
    {11949, "VDB_SQLPARSE", "SQL parsing error - %s at line %u, column %u", {TContextItem::Message, TContextItem::Line, TContextItem::Column}},
    {11950, "VDB_SQLEXEC", "SQL execution error - %s", {TContextItem::Message}},
    {12035, "VDB_OLDVERSION", "The table '%s' is not the correct version", {TContextItem::TableName}},
    {12036, "VDB_BADSIGNATURE", "The table or backup file '%s' is not valid", {TContextItem::TableName}},
    {12292, "VDB_SEARCHCOLREQD", "Invalid field '%s' specified for the index '%s' in the table '%s'", {TContextItem::FieldName, TContextItem::IndexName, TContextItem::TableName}},
    {13060, "VDB_TABLEEXISTS", "The table '%s' already exists", {TContextItem::TableName}},
    {15001, "VDB_COMPRESS", "Error compressing data", {}},
    {15002, "VDB_UNCOMPRESS", "Error uncompressing data", {}},
    {15878, "VDB_CANNOTLOADLDDRV", "The locale support for the table '%s' is not available or installed", {TContextItem::TableName}},
};

constexpr const char* UnknownErrorMessage = "An unknown error occurred";
// A filled message is handed out cut to this many bytes (whole characters).
constexpr std::size_t MaxErrorMessage = 254;

const TCatalogueEntry* FindEntry(uint32_t code) {
    const auto found = std::lower_bound(
        std::begin(Catalogue), std::end(Catalogue), code,
        [](const TCatalogueEntry& entry, uint32_t value) { return entry.Code < value; });
    if (found == std::end(Catalogue) || found->Code != code) return nullptr;
    return &*found;
}

std::string ItemText(const TErrorContext& context, TContextItem item) {
    const TErrorItems& items = context.Items;
    switch (item) {
    case TContextItem::RemoteAddress: return items.RemoteAddress;
    case TContextItem::UserName: return items.UserName;
    case TContextItem::DatabaseName: return items.DatabaseName;
    case TContextItem::TableName: return items.TableName;
    case TContextItem::FieldName: return items.FieldName;
    case TContextItem::IndexName: return items.IndexName;
    case TContextItem::Message: return items.Message;
    case TContextItem::ProcedureName: return items.ProcedureName;
    case TContextItem::EventName: return items.EventName;
    // Numbers show as unsigned 32-bit values.
    case TContextItem::Line: return std::to_string(static_cast<uint32_t>(items.Line));
    case TContextItem::Column: return std::to_string(static_cast<uint32_t>(items.Column));
    case TContextItem::OSErrorCode: return std::to_string(static_cast<uint32_t>(context.OSErrorCode));
    }
    return {};
}

std::string FillFormat(const TCatalogueEntry& entry, const TErrorContext& context) {
    std::string result;
    auto item = entry.Items.begin();
    for (const char* p = entry.Format; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'u') && item != entry.Items.end()) {
            result += ItemText(context, *item++);
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}

}  // namespace

std::string TDataEngine::FormatErrorMessage(uint32_t errorCode, const TErrorContext& context) {
    const TCatalogueEntry* entry = FindEntry(errorCode);
    if (entry == nullptr || entry->Format == nullptr) return UnknownErrorMessage;
    return CutUtf8(FillFormat(*entry, context), MaxErrorMessage);
}

std::string TDataEngine::GetErrorMessage(uint32_t errorCode) {
    TCriticalSectionGuard guard(ErrorLock);
    return FormatErrorMessage(errorCode, ErrorContext);
}

std::string TDataEngine::GetErrorName(uint32_t errorCode) {
    const TCatalogueEntry* entry = FindEntry(errorCode);
    return entry == nullptr ? "" : entry->Name;
}

}  // namespace vesora
