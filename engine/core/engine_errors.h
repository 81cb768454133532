// Engine error codes and the context recorded with each raised error.
//
// A code is unsigned 16-bit; its high byte is the family (0x22 navigation,
// 0x23 corrupt files, 0x24 read and write, 0x25 limits, 0x26 key and value
// constraints, 0x27 definitions and handles, 0x28 locks, 0x29 rights, 0x2A BLOB
// fields, 0x2B operating system, 0x2C remote, server, import, export, streams
// and triggers, 0x2E SQL, 0x2F version and signature, 0x30 index fields, 0x33
// table creation, 0x3A compression, 0x3E locale). Codes 11299 to 11307 have
// messages but no names, so no constants here.
#pragma once

#include <cstdint>
#include <string>

namespace vesora {

using TErrorCode = uint16_t;

inline constexpr TErrorCode VDB_NONE = 0;
inline constexpr TErrorCode VDB_BOF = 8705;
inline constexpr TErrorCode VDB_EOF = 8706;
inline constexpr TErrorCode VDB_KEYORRECDELETED = 8708;
inline constexpr TErrorCode VDB_NOCURRREC = 8709;
inline constexpr TErrorCode VDB_RECNOTFOUND = 8710;
inline constexpr TErrorCode VDB_ENDOFBLOB = 8711;
inline constexpr TErrorCode VDB_HEADERCORRUPT = 8961;
inline constexpr TErrorCode VDB_FILECORRUPT = 8962;
inline constexpr TErrorCode VDB_MEMOCORRUPT = 8963;
inline constexpr TErrorCode VDB_INDEXCORRUPT = 8965;
inline constexpr TErrorCode VDB_READERR = 9217;
inline constexpr TErrorCode VDB_WRITEERR = 9218;
inline constexpr TErrorCode VDB_RECTOOBIG = 9477;
inline constexpr TErrorCode VDB_TABLEFULL = 9479;
inline constexpr TErrorCode VDB_DATABASEFULL = 9480;
inline constexpr TErrorCode VDB_INTERNALLIMIT = 9482;
inline constexpr TErrorCode VDB_INDEXLIMIT = 9487;
inline constexpr TErrorCode VDB_FLDLIMIT = 9492;
inline constexpr TErrorCode VDB_OPENBLOBLIMIT = 9494;
inline constexpr TErrorCode VDB_BLOBLIMIT = 9498;
inline constexpr TErrorCode VDB_KEYVIOL = 9729;
inline constexpr TErrorCode VDB_MINVALERR = 9730;
inline constexpr TErrorCode VDB_MAXVALERR = 9731;
inline constexpr TErrorCode VDB_REQDERR = 9732;
inline constexpr TErrorCode VDB_OUTOFRANGE = 9985;
inline constexpr TErrorCode VDB_PRIMARYKEYREDEFINE = 9993;
inline constexpr TErrorCode VDB_INVALIDBLOBOFFSET = 9998;
inline constexpr TErrorCode VDB_INVALIDFLDTYPE = 10000;
inline constexpr TErrorCode VDB_INVALIDVCHKSTRUCT = 10006;
inline constexpr TErrorCode VDB_INDEXNAMEREQUIRED = 10010;
inline constexpr TErrorCode VDB_INVALIDPASSWORD = 10015;
inline constexpr TErrorCode VDB_INVALIDINDEXNAME = 10022;
inline constexpr TErrorCode VDB_INVALIDIDXDESC = 10023;
inline constexpr TErrorCode VDB_INVALIDKEY = 10026;
inline constexpr TErrorCode VDB_INDEXEXISTS = 10027;
inline constexpr TErrorCode VDB_INVALIDBLOBLEN = 10029;
inline constexpr TErrorCode VDB_INVALIDBLOBHANDLE = 10030;
inline constexpr TErrorCode VDB_TABLEOPEN = 10031;
inline constexpr TErrorCode VDB_INVALIDFIELDNAME = 10038;
inline constexpr TErrorCode VDB_NOSUCHFILTER = 10050;
inline constexpr TErrorCode VDB_INVALIDFILTER = 10051;
inline constexpr TErrorCode VDB_LOCKREADLOCK = 10221;
inline constexpr TErrorCode VDB_LOCKREADUNLOCK = 10222;
inline constexpr TErrorCode VDB_LOCKWRITELOCK = 10223;
inline constexpr TErrorCode VDB_LOCKWRITEUNLOCK = 10224;
inline constexpr TErrorCode VDB_READLOCK = 10225;
inline constexpr TErrorCode VDB_READUNLOCK = 10226;
inline constexpr TErrorCode VDB_WRITELOCK = 10227;
inline constexpr TErrorCode VDB_WRITEUNLOCK = 10228;
inline constexpr TErrorCode VDB_TRANSLOCK = 10229;
inline constexpr TErrorCode VDB_TRANSUNLOCK = 10230;
inline constexpr TErrorCode VDB_LOCKED = 10241;
inline constexpr TErrorCode VDB_UNLOCKFAILED = 10242;
inline constexpr TErrorCode VDB_NEEDEXCLACCESS = 10253;
inline constexpr TErrorCode VDB_RECLOCKFAILED = 10258;
inline constexpr TErrorCode VDB_NOTSUFFTABLERIGHTS = 10498;
inline constexpr TErrorCode VDB_NOTABLOB = 10753;
inline constexpr TErrorCode VDB_OSENOENT = 11010;
inline constexpr TErrorCode VDB_OSEMFILE = 11012;
inline constexpr TErrorCode VDB_OSEACCES = 11013;
inline constexpr TErrorCode VDB_OSEBADF = 11014;
inline constexpr TErrorCode VDB_OSENOMEM = 11016;
inline constexpr TErrorCode VDB_OSENODEV = 11023;
inline constexpr TErrorCode VDB_OSENOTSAM = 11025;
inline constexpr TErrorCode VDB_OSUNKNOWN = 11047;
inline constexpr TErrorCode VDB_REMOTECOMMLOST = 11276;
inline constexpr TErrorCode VDB_REMOTEENCRYPTREQ = 11277;
inline constexpr TErrorCode VDB_REMOTEUNKNOWN = 11279;
inline constexpr TErrorCode VDB_REMOTECONNECT = 11280;
inline constexpr TErrorCode VDB_REMOTENOLOGIN = 11281;
inline constexpr TErrorCode VDB_REMOTEMAXCONNECT = 11282;
inline constexpr TErrorCode VDB_REMOTEADDRESSBLOCK = 11283;
inline constexpr TErrorCode VDB_REMOTECALLBACK = 11284;
inline constexpr TErrorCode VDB_REMOTECALLBACKERR = 11285;
inline constexpr TErrorCode VDB_REMOTEVERSION = 11286;
inline constexpr TErrorCode VDB_REMOTEINVLOGIN = 11287;
inline constexpr TErrorCode VDB_REMOTENOTAUTH = 11288;
inline constexpr TErrorCode VDB_REMOTENOTADMIN = 11289;
inline constexpr TErrorCode VDB_REMOTEINVUSER = 11290;
inline constexpr TErrorCode VDB_REMOTENOUSER = 11291;
inline constexpr TErrorCode VDB_REMOTEDUPUSER = 11292;
inline constexpr TErrorCode VDB_REMOTEINVDB = 11293;
inline constexpr TErrorCode VDB_REMOTENODB = 11294;
inline constexpr TErrorCode VDB_REMOTEDUPDB = 11295;
inline constexpr TErrorCode VDB_REMOTEINVDBUSER = 11296;
inline constexpr TErrorCode VDB_REMOTENODBUSER = 11297;
inline constexpr TErrorCode VDB_REMOTEDUPDBUSER = 11298;
inline constexpr TErrorCode VDB_REMOTEINVREQUEST = 11308;
inline constexpr TErrorCode VDB_IMPORTERROR = 11309;
inline constexpr TErrorCode VDB_EXPORTERROR = 11310;
inline constexpr TErrorCode VDB_LOADSTREAMERROR = 11312;
inline constexpr TErrorCode VDB_SAVESTREAMERROR = 11313;
inline constexpr TErrorCode VDB_TRIGGERERROR = 11314;
inline constexpr TErrorCode VDB_SQLPARSE = 11949;
inline constexpr TErrorCode VDB_SQLEXEC = 11950;
inline constexpr TErrorCode VDB_OLDVERSION = 12035;
inline constexpr TErrorCode VDB_BADSIGNATURE = 12036;
inline constexpr TErrorCode VDB_SEARCHCOLREQD = 12292;
inline constexpr TErrorCode VDB_TABLEEXISTS = 13060;
inline constexpr TErrorCode VDB_COMPRESS = 15001;
inline constexpr TErrorCode VDB_UNCOMPRESS = 15002;
inline constexpr TErrorCode VDB_CANNOTLOADLDDRV = 15878;

// Longest context text kept with an error, in bytes (whole characters only).
inline constexpr std::size_t MaxErrorContextText = 255;

// Who holds a lock that was refused, as far as the refusing side knows: inside
// a server, a session whose client's connection was lost keeps its locks
// until the server lets them go, in about FreeInSeconds (-1: not known).
struct TLockHolder {
    bool ConnectionLost = false;
    int32_t FreeInSeconds = -1;
};

// The context items a caller hands to TDataEngine::RaiseError. Callers give
// only what they have: RaiseError(VDB_KEYVIOL, {.TableName = t, .IndexName = i}).
struct TErrorItems {
    std::string RemoteAddress;
    std::string UserName;
    std::string DatabaseName;
    std::string TableName;
    std::string FieldName;
    std::string IndexName;
    std::string Message;
    std::string ProcedureName;
    std::string EventName;
    int32_t Line = 0;
    int32_t Column = 0;
    TLockHolder LockHolder;  // of VDB_RECLOCKFAILED and VDB_LOCKED
};

// The context of the error being raised, as the engine keeps it.
struct TErrorContext {
    TErrorCode ErrorCode = 0;
    int32_t OSErrorCode = 0;
    int32_t SocketErrorCode = 0;
    TErrorItems Items;
};

}  // namespace vesora
