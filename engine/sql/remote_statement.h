// The half of an SQL statement of a remote session that stays on the client:
// the server's statement handle, and the client cursor of a SELECT result.
// Every operation is one request to the server (790 create, 800 prepare, 810
// execute, 820 free, 830 save the result), exchanged inside the session's
// remote-call section with one reconnect and retry (never for an execution,
// which may have changed data); while a reply is awaited the server's
// progress, log and data-lost callbacks reach the statement's handlers.
//
// The result cursor is made from the prepare reply, opened as the server
// opened it, and belongs to this object; it lies in the directory of its
// database (a live result) or in the "Remote_Query" directory (a canned one),
// which this object holds one use of.
//
// After START TRANSACTION, ROLLBACK and COMMIT the client's directory mirrors
// the server's transaction without sending directory requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/query_statement.h"

namespace vesora {

class TDataDirectory;
class TRemoteCall;

// Server versions (version x 10000) from which the statement requests carry more values.
inline constexpr int32_t ServerVersionPrepareTableName = 40100;
inline constexpr int32_t ServerVersionParamCount = 40400;
inline constexpr int32_t ServerVersionStatementPosition = 40900;
inline constexpr int32_t ServerVersionPlans = 41100;
inline constexpr int32_t ServerVersionResultDirectory = 42400;
// The directory of a canned result of a remote statement.
inline constexpr const char* RemoteQueryDatabase = "Remote_Query";

class TRemoteStatement {
public:
    // Asks the server for a statement of the owner's directory.
    explicit TRemoteStatement(TQueryStatement& owner);
    // Tells the server (a failure is swallowed) and lets the result go.
    ~TRemoteStatement();
    TRemoteStatement(const TRemoteStatement&) = delete;
    TRemoteStatement& operator=(const TRemoteStatement&) = delete;

    int32_t StatementHandle() const { return Handle; }
    // The server parses and prepares; the owner takes kind, flags, parameter
    // count and table name; a SELECT's result cursor is made afresh.
    void Prepare(std::string_view sql, int32_t lineBase, int32_t columnBase);
    // The parameter block (checked first) goes with the execution.
    TExecuteResult Execute(const TParamBlock& params, const TExecuteOptions& options);
    // The server copies its result into a table of one of its databases.
    void SaveResult(std::string_view databaseName, std::string_view tableName, bool wantProgress);
    TDataCursor* ResultCursor() const;
    // After a new login: a new server statement, prepared again from the
    // kept text; a SELECT that ran runs again with its kept parameters, and
    // its result cursor takes the new handle and its state back
    // (TRemoteCursor::Renew). Other statements are not run again.
    void Renew();

private:
    class TCallbacks;

    void Exchange(TRemoteCall& call);
    void ReadResultDescription();
    void ReleaseResult() noexcept;
    void MirrorTransaction(TRemoteCall& call);

    TQueryStatement& Owner;
    // Kept: a directory that goes frees its statements after letting them go.
    TDataSession& Session;
    int32_t Handle = 0;
    // The session's login (its count of renewals) the handle belongs to.
    int32_t HandleLogin = 0;
    // What the last Prepare and the last SELECT's Execute sent, for a renewal.
    struct TKept {
        bool Prepared = false;
        std::string Sql;
        int32_t LineBase = 0;
        int32_t ColumnBase = 0;
        bool Executed = false;
        int32_t ParamCount = 0;
        std::vector<uint8_t> Descriptors;
        std::vector<uint8_t> Record;
        std::vector<std::vector<uint8_t>> Blobs;
    } Kept;
    TDataDirectory* ResultDirectory = nullptr;
    TDataCursor* Result = nullptr;  // owned; a directory that goes first takes it along
};

}  // namespace vesora
