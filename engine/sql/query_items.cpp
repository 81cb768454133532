// Aggregate kinds, the source table's names and release, and the sorted list
// of correlation names.
#include "engine/sql/query_items.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

// Turns function codes into aggregate kinds, splits a table reference as written into database and
// table name, takes a source table down, and orders correlation names without regard to case.
// SetTableName reads the statement's directory and session through Query->Owner and leaves its
// results in the table's name members. Codes outside the listed ones give akNone.
TAggregateKind AggregateKindOf(uint8_t functionCode) {
    switch (functionCode) {
        case fnSum:
            return akSum;
        case fnRunSum:
            return akRunSum;
        case fnMin:
            return akMin;
        case fnMax:
            return akMax;
        case fnAvg:
            return akAvg;
        case fnStdDev:
            return akStdDev;
        case fnCount:
            return akCount;
        default:
            return akNone;
    }
}

// --- Source tables -------------------------------------------------------------------------------

TSourceTable::~TSourceTable() {
    // Joins and the row condition go before Close frees the cursor they may still work on.
    Joins.clear();
    RowCondition.reset();
    Close();
}

void TSourceTable::SetTableName(const std::string& reference) {
    if (Cursor != nullptr && Cursor->IsOpen()) return;
    const std::string name = vdblb::SlashesToBackslashes(reference);
    TDataDirectory& statementDirectory = Query->Owner.GetDirectory();
    TDataSession& session = statementDirectory.Session;
    // The whole reference is compared with the bare table name, so a repeated plain name returns
    // here and keeps its database, while one with a path is split again.
    if (name == TableName) return;
    TableName = vdblb::ExtractBaseFileName(name, session.Engine().Settings().TableDataExtension);
    if (vdblb::ContainsPath(name)) {
        // The folder keeps its separator: "sales\orders" has it at index 5, so the first 6
        // characters, "sales\", are taken. "C:orders" gives "C:".
        const std::string folder = name.substr(0, name.find_last_of("\\:") + 1);
        if (session.IsServerSession())
            DatabaseName = vdblb::TrimBackslashes(folder);
        else if (vdblb::IsInMemoryDatabase(folder))
            DatabaseName = "Memory";
        else
            DatabaseName = vdblb::TrimTrailingBackslashes(folder);
    } else if (session.IsServerSession()) {
        DatabaseName = statementDirectory.GetDatabaseName();
    } else {
        DatabaseName = statementDirectory.IsInMemory() ? "Memory" : statementDirectory.Path;
    }
    // A correlation name already set stays, even when a later call changes the table name.
    if (CorrelationName.empty()) CorrelationName = TableName;
}

// --- Correlation names -----------------------------------------------------------------------------

TSourceAliasStringList::TSourceAliasStringList() {
    SetSorted(true);
}

int TSourceAliasStringList::CompareStrings(const std::string& a, const std::string& b) const {
    return vdblb::CompareNoCase(a, b);
}

}  // namespace vesora
