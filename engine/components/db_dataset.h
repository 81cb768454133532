// The dataset that names its database and session: it holds the database
// component open exactly while it needs it, through numbered use flags. The
// first flag set opens the named database through the named session and
// registers the dataset with it; clearing the last one unregisters it and
// gives the database back to its session (an unused temporary database is
// then freed). Every operation that touches the engine holds a flag for its
// duration, and releases it on every path.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/database_component.h"
#include "engine/components/vdb_dataset.h"
#include "platform/db/provider.h"

namespace vesora {

class TVdbDatabase;

// Who holds which use flag.
enum TDBFlag : uint8_t {
    dbfOpened = 0,     // an open cursor, a running statement
    dbfPrepared = 1,   // a prepared statement
    dbfTable = 3,      // table information and maintenance
    dbfFieldDefs = 4,  // reading field definitions
    dbfIndexDefs = 5,  // index definitions, adding and deleting indexes
    dbfProvider = 6    // provider statements and transactions
};

class TVdbDBDataSet : public TVdbDataSet, public TVdbDatabaseClient, public IProviderSupport {
public:
    explicit TVdbDBDataSet(TComponent* AOwner) : TVdbDataSet(AOwner) {}
    ~TVdbDBDataSet() override;

    // Every "/" becomes "\"; refused while open or while the database is held.
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& Value);
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& Value);
    // The database in use; nullptr while no flag is held.
    TVdbDatabase* Database() const { return FDatabase; }
    uint16_t DBFlags() const { return FDBFlags; }
    // Sets or clears a use flag; returns whether it was set before.
    virtual bool SetDatabaseFlag(TDBFlag Flag, bool Value);
    // Closes the dataset (its database is disconnecting).
    void Disconnect() override { Close(); }

    // --- Provider support ---------------------------------------------------------------------------
    // An engine error becomes an update error with its code (and the
    // previous error's); any other failure is left to the provider.
    std::unique_ptr<EUpdateError> PSGetUpdateException(const std::exception_ptr& E, const EUpdateError* Prev) override;
    bool PSIsSQLSupported() override { return true; }
    bool PSIsSQLBased() override { return false; }
    std::string PSGetQuoteChar() override { return "\""; }
    void PSReset() override;
    bool PSInTransaction() override;
    // Holds use flag 6 until the transaction ends.
    void PSStartTransaction() override;
    void PSEndTransaction(bool Commit) override;
    // Runs the statement on the dataset's database with a temporary query
    // (TVdbDatabase::Execute); flag 6 is held meanwhile unless it already was.
    int PSExecuteStatement(const std::string& SQL, const TProviderParams& Params) override;
    // OnUpdateRecord first; else the update object's statement for the kind.
    bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) override;
    // Each parameter takes the value of the field it names in DataSet: OLD_x
    // the old value of x; any other the new value, or the old one when the
    // field is unchanged. Parameters naming no field keep their values.
    static void AssignFieldParams(TDataSet& DataSet, TProviderParams& Params);

protected:
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    // A query component unprepares when its database or session changes.
    virtual void DatabaseBindingChanging() {}

    // Holds a flag for a scope (released on every path, unless it was held before).
    class TFlagScope {
    public:
        TFlagScope(TVdbDBDataSet& DataSet, TDBFlag Flag) : FDataSet(DataSet), FFlag(Flag) {
            FWasSet = DataSet.SetDatabaseFlag(Flag, true);
        }
        ~TFlagScope() {
            if (!FWasSet) FDataSet.SetDatabaseFlag(FFlag, false);
        }
        TFlagScope(const TFlagScope&) = delete;
        TFlagScope& operator=(const TFlagScope&) = delete;

    private:
        TVdbDBDataSet& FDataSet;
        TDBFlag FFlag;
        bool FWasSet = false;
    };

private:
    void CheckDatabaseBinding();
    TVdbDatabase* OpenDatabase();

    std::string FDatabaseName;
    std::string FSessionName;
    uint16_t FDBFlags = 0;
    TVdbDatabase* FDatabase = nullptr;
};

}  // namespace vesora
