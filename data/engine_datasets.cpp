// The engine's components as the data module's datasets.
#include "data/engine_datasets.h"

namespace vesora {

// Returns the lines as copies, so changing the result does not alter the query.
std::vector<std::string> TModuleVdbQuery::SqlLines() const {
    std::vector<std::string> lines;
    const TStrings& sql = *SQL();
    lines.reserve(sql.Count());
    for (int i = 0; i < sql.Count(); ++i) lines.push_back(sql[i]);
    return lines;
}

// Gathers all lines first and hands them over in one SetSQL call, so the query is not given a
// half-built statement.
void TModuleVdbQuery::SetSqlLines(const std::vector<std::string>& lines) {
    TStringList sql;
    for (const std::string& line : lines) sql.Add(line);
    SetSQL(&sql);
}

// Returns a bare pointer. With a null owner the caller has to delete it, as GetPlannerItemHint
// does through a unique_ptr.
TDataSet* TEngineDataSetFactory::Make(TComponent* owner, const TModuleDataSet& declaration,
                                      const std::string& sessionName, const std::string& databaseName) {
    if (declaration.Kind == TModuleDataSetKind::Table) {
        auto* table = new TModuleVdbTable(owner);
        table->SetSessionName(sessionName);
        table->SetDatabaseName(databaseName);
        table->SetTableName(std::string(declaration.Source));
        table->SetExclusive(declaration.Exclusive);
        return table;
    }
    // Any kind other than Table becomes a query.
    auto* query = new TModuleVdbQuery(owner);
    query->SetSessionName(sessionName);
    query->SetDatabaseName(databaseName);
    query->SetRequestLive(declaration.RequestLive);
    query->SetMaxRowCount(-1);
    // An empty Source leaves the text unset, and the caller must supply it with SetSqlLines before
    // opening.
    if (!declaration.Source.empty()) query->SetSQL(std::string(declaration.Source));
    return query;
}

}  // namespace vesora
