// The error catalogue: the name and message format of every engine error code,
// and the filling of a format from the error context. Formats are filled by
// position from the context items listed with them, never by a printf-style
// routine, so context texts cannot change how a message is built.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/core/french_errors.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Each value names one slot of the error context that a message can show, so a catalogue row can
// say which texts it needs without holding them. ItemText is the one place that turns a value into
// text, so a new enumerator needs a case there; without one its placeholder would be filled with
// nothing.
enum class TContextItem {
    RemoteAddress,
    // One slot serves three kinds of user, and the wording of the format tells them apart: a
    // server user in 11291, a database user in 11297 and a procedure user in 11303.
    UserName,
    DatabaseName,
    // Several messages, such as 9217 and 11010, speak of a table or backup file, so this slot may
    // carry the name of either.
    TableName,
    // Always inserted as text, even where the message speaks of a field number, as 9985 and 10023
    // do.
    FieldName,
    IndexName,
    // Free detail text that completes a general message, for example the part after the dash in
    // 11950. The French rows mostly leave it out.
    Message,
    ProcedureName,
    EventName,
    // Line and Column are numbers in the context and become decimal text in ItemText. They are
    // used by the filter error 10051 and the SQL parsing error 11949.
    Line,
    Column,
    // Unlike the other values, this one is read from the context itself and not from its Items.
    // Only 11047 shows it.
    OSErrorCode,
};

// One row of the English catalogue. It has to stay a plain aggregate: the braces in the table then
// initialise Items directly, which keeps the list's hidden array alive as long as the table. With
// a constructor taking the list, that array would be guaranteed only until the end of the
// initialisation, and Items would be left pointing at it.
struct TCatalogueEntry {
    // The search key. The rows must be in ascending order of it with no code repeated, because
    // FindEntry stops at the first row that is not below the wanted code and would never reach a
    // second one.
    TErrorCode Code;
    // Must not be nullptr, even for a code without a name, because GetErrorName turns it straight
    // into a std::string. The codes 11299 to 11307 therefore hold an empty literal here.
    const char* Name;    // empty for codes without a name
    // Each %s or %u takes the next entry of Items. The letter does not choose the kind of value,
    // and there is no escape for a percent sign. Codes 0 and 11284 have no format, so callers must
    // test for nullptr before filling.
    const char* Format;  // nullptr for codes without a message
    // Listed in the order of the placeholders, not in enum order. In 9729 the index comes first
    // and the table second, because the sentence names them that way; swapping the two would still
    // compile and would give a wrong message.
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

// The French text of each code that has a message, for a user's error box.
// The parsers' own detail (the context's Message) is left out of the SQL and
// filter errors: it is written for developers and stays in the engine's
// message and the error log.
struct TFrenchEntry {
    // The search key, ascending and without repeats as in the English table. Codes 0 and 11284
    // have no row here, since they have no message, so a search for them fails instead of finding
    // an empty row.
    TErrorCode Code;
    // Never nullptr, unlike the English Format, which is why FormatFrenchErrorMessage fills it
    // without a test. A new row must keep to that.
    const char* Format;
    // Follows the placeholders of the French sentence, so it can be shorter than the English list.
    // 10051 takes table, message, line and column in English but only table, line and column here.
    // The import, export, stream and trigger errors 11309 to 11314 drop the message too, so a list
    // copied from the English row would shift the values.
    std::initializer_list<TContextItem> Items;
};

using I = TContextItem;

// In code order, for binary search.
const TFrenchEntry FrenchCatalogue[] = {
    {8705, "Début de la table « %s » atteint de façon inattendue", {I::TableName}},
    {8706, "Fin de la table « %s » atteinte de façon inattendue", {I::TableName}},
    {8708, "L'enregistrement a été modifié ou supprimé par un autre utilisateur, une autre session ou un autre curseur dans la table « %s »", {I::TableName}},
    {8709, "Aucun enregistrement courant dans la table « %s »", {I::TableName}},
    {8710, "Enregistrement introuvable dans la table « %s »", {I::TableName}},
    {8711, "Fin prématurée d'un champ binaire dans la table « %s »", {I::TableName}},
    {8961, "L'en-tête de la table « %s » est endommagé", {I::TableName}},
    {8962, "Les enregistrements de la table « %s » sont endommagés", {I::TableName}},
    {8963, "Les blocs binaires de la table « %s » sont endommagés", {I::TableName}},
    {8965, "Les pages d'index de la table « %s » sont endommagées", {I::TableName}},
    {9217, "Erreur de lecture dans la table ou la sauvegarde « %s »", {I::TableName}},
    {9218, "Erreur d'écriture dans la table ou la sauvegarde « %s »", {I::TableName}},
    {9477, "Taille maximale d'un enregistrement dépassée dans la table « %s »", {I::TableName}},
    {9479, "La table « %s » est pleine et ne peut plus recevoir de données", {I::TableName}},
    {9480, "La base de données « %s » est pleine et ne peut plus recevoir de tables", {I::DatabaseName}},
    {9482, "Trop de filtres définis pour la table « %s »", {I::TableName}},
    {9487, "Limites dépassées pour la taille des pages d'index, le nombre d'index ou le nombre de champs d'un index dans la table « %s »", {I::TableName}},
    {9492, "Limites du nombre de champs dépassées dans la table « %s »", {I::TableName}},
    {9494, "Trop de champs binaires ouverts dans la table « %s »", {I::TableName}},
    {9498, "Trop de champs binaires ou taille de bloc binaire incorrecte pour la table « %s »", {I::TableName}},
    {9729, "Clé en double dans l'index « %s » de la table « %s »", {I::IndexName, I::TableName}},
    {9730, "La valeur du champ « %s » de la table « %s » est inférieure au minimum permis", {I::FieldName, I::TableName}},
    {9731, "La valeur du champ « %s » de la table « %s » est supérieure au maximum permis", {I::FieldName, I::TableName}},
    {9732, "Le champ « %s » de la table « %s » doit avoir une valeur", {I::FieldName, I::TableName}},
    {9985, "Numéro ou nom de champ « %s » incorrect pour la table « %s »", {I::FieldName, I::TableName}},
    {9993, "La table « %s » a déjà un index primaire", {I::TableName}},
    {9998, "Position incorrecte dans un champ binaire de la table « %s »", {I::TableName}},
    {10000, "Définition incorrecte du champ « %s » de la table « %s »", {I::FieldName, I::TableName}},
    {10006, "Valeur par défaut ou limite incorrecte pour le champ « %s » de la table « %s »", {I::FieldName, I::TableName}},
    {10010, "Le nom de l'index secondaire manque pour la table « %s »", {I::TableName}},
    {10015, "Le mot de passe de la table « %s » est incorrect", {I::TableName}},
    {10022, "Nom d'index secondaire « %s » incorrect pour la table « %s »", {I::IndexName, I::TableName}},
    {10023, "Numéro de champ « %s » incorrect dans l'index « %s » de la table « %s »", {I::FieldName, I::IndexName, I::TableName}},
    {10026, "Taille de clé incorrecte dans l'index « %s » de la table « %s »", {I::IndexName, I::TableName}},
    {10027, "L'index secondaire « %s » existe déjà pour la table « %s »", {I::IndexName, I::TableName}},
    {10029, "Longueur binaire incorrecte dans la table « %s »", {I::TableName}},
    {10030, "Référence binaire incorrecte pour la table « %s »", {I::TableName}},
    {10031, "La table « %s » est déjà utilisée", {I::TableName}},
    {10038, "Nom de champ « %s » incorrect ou en double pour la table « %s »", {I::FieldName, I::TableName}},
    {10050, "Filtre inconnu pour la table « %s »", {I::TableName}},
    {10051, "Erreur dans le filtre de la table « %s » à la ligne %u, colonne %u", {I::TableName, I::Line, I::Column}},
    {10221, "Impossible de verrouiller en lecture le fichier de verrou de la base de données « %s »", {I::DatabaseName}},
    {10222, "Impossible de déverrouiller en lecture le fichier de verrou de la base de données « %s »", {I::DatabaseName}},
    {10223, "Impossible de verrouiller en écriture le fichier de verrou de la base de données « %s »", {I::DatabaseName}},
    {10224, "Impossible de déverrouiller en écriture le fichier de verrou de la base de données « %s »", {I::DatabaseName}},
    {10225, "Impossible de verrouiller en lecture la table « %s »", {I::TableName}},
    {10226, "Impossible de déverrouiller en lecture la table « %s »", {I::TableName}},
    {10227, "Impossible de verrouiller en écriture la table « %s »", {I::TableName}},
    {10228, "Impossible de déverrouiller en écriture la table « %s »", {I::TableName}},
    {10229, "La transaction ne peut pas verrouiller la base de données « %s »", {I::DatabaseName}},
    {10230, "La transaction ne peut pas déverrouiller la base de données « %s »", {I::DatabaseName}},
    {10241, "Impossible de verrouiller la table « %s »", {I::TableName}},
    {10242, "Impossible de déverrouiller la table ou un enregistrement de la table « %s »", {I::TableName}},
    {10253, "La table « %s » doit être ouverte en exclusivité", {I::TableName}},
    {10258, "Impossible de verrouiller un enregistrement de la table « %s »", {I::TableName}},
    {10498, "Droits insuffisants sur la table « %s » : un mot de passe est demandé", {I::TableName}},
    {10753, "Champ binaire « %s » incorrect pour la table « %s »", {I::FieldName, I::TableName}},
    {11010, "La table ou la sauvegarde « %s » n'existe pas", {I::TableName}},
    {11012, "Trop de fichiers ouverts pour ouvrir la table « %s »", {I::TableName}},
    {11013, "Accès refusé à la table ou à la sauvegarde « %s »", {I::TableName}},
    {11014, "Fichier système incorrect pour la table « %s »", {I::TableName}},
    {11016, "Mémoire insuffisante pour l'opération en cours", {}},
    {11023, "Accès refusé au périphérique de la table « %s »", {I::TableName}},
    {11025, "La table ou la sauvegarde « %s » a été déplacée", {I::TableName}},
    {11047, "Erreur système inconnue %u avec la table ou la sauvegarde « %s »", {I::OSErrorCode, I::TableName}},
    {11276, "La connexion avec le serveur de données « %s » a été perdue", {I::RemoteAddress}},
    {11277, "Le serveur de données « %s » demande une connexion chiffrée", {I::RemoteAddress}},
    {11279, "Erreur inconnue (« %s ») dans la connexion avec le serveur de données « %s » ; consultez le journal du serveur", {I::Message, I::RemoteAddress}},
    {11280, "Impossible de se connecter au serveur de données « %s »", {I::RemoteAddress}},
    {11281, "Impossible de se connecter au serveur de données « %s » : il n'accepte pas de nouvelles connexions", {I::RemoteAddress}},
    {11282, "Impossible de se connecter au serveur de données « %s » : le nombre maximum de connexions est atteint", {I::RemoteAddress}},
    {11283, "Impossible de se connecter au serveur de données « %s » : l'adresse de cet ordinateur est bloquée", {I::RemoteAddress}},
    {11285, "Erreur de rappel du serveur de données « %s »", {I::RemoteAddress}},
    {11286, "Un appel au serveur de données « %s » a échoué : la version du moteur ne correspond pas à celle du serveur", {I::RemoteAddress}},
    {11287, "Impossible de se connecter au serveur de données « %s » : l'identification est incorrecte", {I::RemoteAddress}},
    {11288, "L'utilisateur « %s » n'est pas autorisé à faire cette opération sur la base de données « %s » du serveur « %s »", {I::UserName, I::DatabaseName, I::RemoteAddress}},
    {11289, "L'utilisateur « %s » n'est pas autorisé à administrer le serveur de données « %s »", {I::UserName, I::RemoteAddress}},
    {11290, "Le nom d'utilisateur est incorrect ou vide", {}},
    {11291, "L'utilisateur « %s » n'existe pas sur le serveur de données « %s »", {I::UserName, I::RemoteAddress}},
    {11292, "L'utilisateur « %s » existe déjà sur le serveur de données « %s »", {I::UserName, I::RemoteAddress}},
    {11293, "Le nom ou le dossier de la base de données est incorrect ou vide", {}},
    {11294, "La base de données « %s » n'existe pas sur le serveur de données « %s »", {I::DatabaseName, I::RemoteAddress}},
    {11295, "La base de données « %s » existe déjà sur le serveur de données « %s »", {I::DatabaseName, I::RemoteAddress}},
    {11296, "Le nom d'utilisateur de la base de données est incorrect ou vide", {}},
    {11297, "L'utilisateur « %s » de la base de données « %s » n'existe pas sur le serveur « %s »", {I::UserName, I::DatabaseName, I::RemoteAddress}},
    {11298, "L'utilisateur « %s » de la base de données « %s » existe déjà sur le serveur « %s »", {I::UserName, I::DatabaseName, I::RemoteAddress}},
    {11299, "Le nom de la procédure est incorrect ou vide", {}},
    {11300, "La procédure « %s » n'existe pas sur le serveur de données « %s »", {I::ProcedureName, I::RemoteAddress}},
    {11301, "La procédure « %s » existe déjà sur le serveur de données « %s »", {I::ProcedureName, I::RemoteAddress}},
    {11302, "Le nom d'utilisateur de la procédure est incorrect ou vide", {}},
    {11303, "L'utilisateur « %s » de la procédure « %s » n'existe pas sur le serveur « %s »", {I::UserName, I::ProcedureName, I::RemoteAddress}},
    {11304, "L'utilisateur « %s » de la procédure « %s » existe déjà sur le serveur « %s »", {I::UserName, I::ProcedureName, I::RemoteAddress}},
    {11305, "Le nom de l'événement est incorrect ou vide", {}},
    {11306, "L'événement « %s » n'existe pas sur le serveur de données « %s »", {I::EventName, I::RemoteAddress}},
    {11307, "L'événement « %s » existe déjà sur le serveur de données « %s »", {I::EventName, I::RemoteAddress}},
    {11308, "Requête incorrecte ou inconnue envoyée au serveur de données « %s »", {I::RemoteAddress}},
    {11309, "Erreur pendant l'importation dans la table « %s »", {I::TableName}},
    {11310, "Erreur pendant l'exportation de la table « %s »", {I::TableName}},
    {11312, "Erreur pendant le chargement d'un flux dans la table « %s »", {I::TableName}},
    {11313, "Erreur pendant l'enregistrement de la table « %s » dans un flux", {I::TableName}},
    {11314, "Erreur pendant un déclencheur de la table « %s »", {I::TableName}},
    {11949, "Erreur de syntaxe dans la requête à la ligne %u, colonne %u", {I::Line, I::Column}},
    {11950, "Erreur pendant l'exécution de la requête", {}},
    {12035, "La table « %s » n'est pas de la bonne version", {I::TableName}},
    {12036, "La table ou la sauvegarde « %s » n'est pas valable", {I::TableName}},
    {12292, "Champ « %s » incorrect dans l'index « %s » de la table « %s »", {I::FieldName, I::IndexName, I::TableName}},
    {13060, "La table « %s » existe déjà", {I::TableName}},
    {15001, "Erreur en compressant des données", {}},
    {15002, "Erreur en décompressant des données", {}},
    {15878, "La langue de la table « %s » n'est pas prise en charge", {I::TableName}},
};

// The answer for a code with no French row, which covers unlisted numbers as well as 0 and 11284.
// It has no placeholder and is returned without filling.
constexpr const char* UnknownFrenchMessage = "Erreur inconnue";

// Stands in for two cases: a code that is not in the catalogue, and a listed code that has no
// format.
constexpr const char* UnknownErrorMessage = "An unknown error occurred";
// A filled message is handed out cut to this many bytes (whole characters).
constexpr std::size_t MaxErrorMessage = 254;

// Finds the row of a code in the English catalogue, or nullptr when the code is not listed. It
// serves both the message and the name lookup, so each caller has to handle nullptr.
const TCatalogueEntry* FindEntry(uint32_t code) {
    // lower_bound gives the first row whose code is not less than the wanted one, which need not
    // be the wanted one. For 8707, which is not listed, it stops at the row of 8708.
    const auto found = std::lower_bound(
        std::begin(Catalogue), std::end(Catalogue), code,
        [](const TCatalogueEntry& entry, uint32_t value) { return entry.Code < value; });
    // The end test has to come first, because a code above the last row, 15878, gives the end
    // position, which must not be read. The second test rejects a neighbour, such as 8708 found
    // for 8707.
    if (found == std::end(Catalogue) || found->Code != code) return nullptr;
    // Points into the constant table, so the caller does not own it and it stays valid for as long
    // as the table exists.
    return &*found;
}

// Returns the text for one placeholder as a new string, so the result does not depend on the
// context afterwards. A name that is empty in the context gives empty text, and the message then
// shows a pair of quotes with nothing between them.
std::string ItemText(const TErrorContext& context, TContextItem item) {
    const TErrorItems& items = context.Items;
    // There is no default case, which lets a compiler that checks switches over enums report an
    // enumerator without a case.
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
    // The conversion to 32 bits without sign means that a stored -1 would show as 4294967295 and
    // not with a minus sign.
    case TContextItem::Column: return std::to_string(static_cast<uint32_t>(items.Column));
    // Taken from the context and not from items, since the system's error number is kept beside
    // the item texts.
    case TContextItem::OSErrorCode: return std::to_string(static_cast<uint32_t>(context.OSErrorCode));
    }
    // Reached only for a value with no case above. The placeholder is then replaced by nothing,
    // and the rest of the message is still built.
    return {};
}

// Builds a message in one pass from left to right, giving each placeholder the next item. For 9729
// with the index ByName and the table orders it returns: Duplicate key found in the index 'ByName'
// of the table 'orders'. Both languages use it. It does not check that the number of items matches
// the placeholders, so the tables have to keep the two in step.
std::string FillFormat(const char* format, std::initializer_list<TContextItem> items, const TErrorContext& context) {
    std::string result;
    // Moves forward only when a placeholder is filled, so the position in this list, and nothing
    // in the format, decides which item comes next.
    auto item = items.begin();
    // The format must not be nullptr, as its first character is read at once. An empty format
    // gives an empty message.
    for (const char* p = format; *p != '\0'; ++p) {
        // Reading p[1] stays within the string, because p[0] is a percent sign here and so at
        // least the terminating zero follows. When the items have run out, the test fails and the
        // remaining placeholders are copied as they are written. Items left over at the end are
        // ignored.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'u') && item != items.end()) {
            // The inserted text goes to the result and never back through the loop, so a table
            // that is itself named %s appears under that name and uses up no item.
            result += ItemText(context, *item++);
            // Steps onto the letter of the placeholder, and the loop's own increment then steps
            // past it. Without this the letter would be copied too, and orders would come out as
            // orderss.
            ++p;
        } else {
            // Copies single bytes. Accented French letters and the guillemets take several bytes
            // in UTF-8, but none of those bytes can equal a percent sign, so such characters pass
            // through whole. A percent sign not followed by s or u is also copied here.
            result += *p;
        }
    }
    return result;
}

}  // namespace

// Builds the English message for a code from the given context. It works only from its arguments
// and the constant catalogue and takes no lock, so a caller that passes a shared context has to
// guard it, as GetErrorMessage does.
std::string TDataEngine::FormatErrorMessage(uint32_t errorCode, const TErrorContext& context) {
    const TCatalogueEntry* entry = FindEntry(errorCode);
    // The row has to be tested before its format. The second test catches 0 and 11284, which are
    // listed but have no text to fill.
    if (entry == nullptr || entry->Format == nullptr) return UnknownErrorMessage;
    // The cut comes after the filling, so the limit covers the inserted names too. The text of
    // 8710 has 31 bytes before the table name: a plain ASCII name of 222 bytes just fits with its
    // closing quote, while one of 300 bytes is cut to its first 223 and the quote is lost.
    return CutUtf8(FillFormat(entry->Format, entry->Items, context), MaxErrorMessage);
}

// The French counterpart of FormatErrorMessage, with its own table. It applies no length limit, so
// a long name is returned in full, where the English message would be cut at 254 bytes.
std::string FormatFrenchErrorMessage(uint32_t errorCode, const TErrorContext& context) {
    // The same search as in FindEntry, written out again because the rows are of another type. It
    // relies on FrenchCatalogue being in code order.
    const auto found = std::lower_bound(
        std::begin(FrenchCatalogue), std::end(FrenchCatalogue), errorCode,
        [](const TFrenchEntry& entry, uint32_t value) { return entry.Code < value; });
    // One test is enough for every code without a message. For 11284 the search stops at 11285,
    // the codes differ, and the general text is returned.
    if (found == std::end(FrenchCatalogue) || found->Code != errorCode) return UnknownFrenchMessage;
    return FillFormat(found->Format, found->Items, context);
}

// Gives the French text for an error that has been raised. The values come from the exception and
// not from the engine's own ErrorContext, so no lock is needed and the message still describes
// this error after the engine has recorded another one.
std::string FrenchErrorMessage(const EVdbEngineError& error) {
    // A temporary context, used only to put the exception's fields into the form FillFormat reads.
    // A field not copied below would keep its default and show as that in the message.
    TErrorContext context;
    context.ErrorCode = error.ErrorCode;
    // Needed by 11047, which prints the system's error number.
    context.OSErrorCode = error.OSErrorCode;
    // Carried over for completeness of the context; no message can show it, because TContextItem
    // has no value for it.
    context.SocketErrorCode = error.SocketErrorCode;
    TErrorItems& items = context.Items;
    // The two sides use different words here: the exception's server address fills the
    // RemoteAddress slot, which the connection errors from 11276 on insert as the server.
    items.RemoteAddress = error.ErrorServerAddress;
    items.UserName = error.ErrorUserName;
    items.DatabaseName = error.ErrorDatabaseName;
    items.TableName = error.ErrorTableName;
    items.FieldName = error.ErrorFieldName;
    items.IndexName = error.ErrorIndexName;
    // Among the French rows only 11279 shows this text; the others that have it in English do
    // without it.
    items.Message = error.ErrorMessage;
    items.ProcedureName = error.ErrorProcedureName;
    items.EventName = error.ErrorEventName;
    // Line and column are shown in French by 10051 and 11949, where they are the only hint to the
    // place of the fault, since the parser's detail is left out.
    items.Line = error.ErrorLine;
    items.Column = error.ErrorColumn;
    // The code is passed separately because the search goes by this argument; the ErrorCode stored
    // in the context plays no part in choosing the row.
    return FormatFrenchErrorMessage(error.ErrorCode, context);
}

// Puts the error number in front of the French text, so that a user can report it even when the
// text is general. For 8710 and the table clients the result is: Erreur n° 8710 du moteur de base
// de données : Enregistrement introuvable dans la table « clients ». A code without a French row
// still shows its number, followed by Erreur inconnue.
std::string FrenchUserMessage(const EVdbEngineError& error) {
    return "Erreur n\u00B0 " + std::to_string(error.ErrorCode) + " du moteur de base de donn\u00E9es : " +
           FrenchErrorMessage(error);
}

// Fills the message of the given code with the values now held in the engine's ErrorContext.
// Nothing ties the two together: asking for a code other than the one the context was set for
// gives that code's sentence with the other error's names in it.
std::string TDataEngine::GetErrorMessage(uint32_t errorCode) {
    // Held while the context is read, so that code which changes ErrorContext under the same lock
    // cannot alter a name halfway through the filling. The returned string is complete before the
    // guard is released, and it keeps no reference to the context.
    TCriticalSectionGuard guard(ErrorLock);
    return FormatErrorMessage(errorCode, ErrorContext);
}

// Looks up the symbolic name of a code. It needs no lock, unlike GetErrorMessage, because it reads
// only the constant catalogue and not the error context.
std::string TDataEngine::GetErrorName(uint32_t errorCode) {
    const TCatalogueEntry* entry = FindEntry(errorCode);
    // An empty result has two meanings: the code is not listed, or it is listed without a name, as
    // 11299 is. A caller cannot tell these apart here. Code 0 does have a name, VDB_NONE, although
    // it has no message.
    return entry == nullptr ? "" : entry->Name;
}

}  // namespace vesora
