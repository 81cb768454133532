// One transaction of the data database around a change that spans several
// rows or tables (a record with its notes and attachments), so that the
// change is whole or absent. A caller that has a transaction open already
// keeps it: the scope then joins it and leaves the commit to its owner.
// Datasets that are not the engine's (the in-memory ones of tests) take part
// in no engine transaction: without a database the scope does nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/components/database_component.h"

namespace vesora {

class TModuleTransaction {
public:
    // Starts a transaction over the named tables unless the database is in
    // one already. Raises the engine's error when it cannot start.
    TModuleTransaction(TVdbDatabase* database, const std::vector<std::string>& tables)
        : database_(database), owner_(database != nullptr && !database->InTransaction()) {
        if (owner_) database_->StartTransaction(&tables);
    }
    // Rolls back a transaction it started and did not commit.
    ~TModuleTransaction() {
        if (owner_ && database_->InTransaction()) {
            try {
                database_->Rollback();
            } catch (...) {
            }
        }
    }
    TModuleTransaction(const TModuleTransaction&) = delete;
    TModuleTransaction& operator=(const TModuleTransaction&) = delete;

    // Commits a transaction it started; nothing when it joined one.
    void Commit() {
        if (owner_) database_->Commit(false);
        owner_ = false;
    }

private:
    TVdbDatabase* database_;
    bool owner_;
};

}  // namespace vesora
