/*
 * Takes one SQL statement from preparation to its count of affected rows, and forwards the
 * statement's callbacks to std::function members. The setters take a plain function and a void
 * pointer, so the address of the handler struct travels as that pointer and HandlersOf turns it
 * back.
 */
#include "directory_sql.h"

#include <memory>

#include "engine/sql/query_statement.h"

namespace vesora::testing {

namespace {

const TSqlHandlers& HandlersOf(void* context) { return *static_cast<const TSqlHandlers*>(context); }

}  // namespace

int32_t RunDirectorySql(TDataDirectory& directory, const std::string& sql, const TSqlHandlers& handlers) {
    auto statement = std::make_unique<TQueryStatement>(directory);
    // The const_cast only fits the setters' void pointer; HandlersOf reads it as const again. The
    // statement dies in this function, before the caller's handlers can.
    void* context = const_cast<TSqlHandlers*>(&handlers);
    if (handlers.Progress)
        statement->SetProgressHandler(context, [](void* c, int32_t percent) { HandlersOf(c).Progress(percent); });
    if (handlers.StepProgress)
        statement->SetStepProgressHandler(context, [](void* c, const std::string& step, int32_t percent) {
            HandlersOf(c).StepProgress(step, percent);
        });
    if (handlers.DataLost)
        statement->SetDataLostHandler(context, [](void* c, TDataLossCause cause, const std::string& text,
                                                  bool& continueOn, bool& stopAsking) {
            HandlersOf(c).DataLost(cause, text, continueOn, stopAsking);
        });
    if (handlers.Log)
        statement->SetLogHandler(context, [](void* c, const std::string& line) { HandlersOf(c).Log(line); });
    statement->PrepareStmt(sql, 1, 1);
    statement->ExecuteStmt({}, {});
    return statement->RowsAffected();
}

}  // namespace vesora::testing
