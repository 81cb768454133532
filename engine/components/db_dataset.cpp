// Database-bound datasets: the use flags that hold the database component.
#include "engine/components/db_dataset.h"

#include <algorithm>

#include "engine/components/dataset_consts.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "platform/db/db_consts.h"

namespace vesora {

// Closing happens in this body because the overrides below are still in effect here; once it ends,
// virtual calls no longer reach this class's CloseCursor.
TVdbDBDataSet::~TVdbDBDataSet() {
    Destroying();
    CloseWhileDestroying();
    // A failed close must not leave the database counted.
    if (FDatabase != nullptr) {
        // Overwrites the mask with bit 0 alone, so clearing dbfOpened empties it whatever else was
        // held. With dbfPrepared and dbfFieldDefs set (2 + 16 = 18), clearing bit 0 directly would
        // do nothing.
        FDBFlags = 1;
        SetDatabaseFlag(dbfOpened, false);
    }
}

void TVdbDBDataSet::SetDatabaseName(const std::string& Value) {
    // While streaming, the name is stored as it stands, with neither the slash conversion nor the
    // checks.
    if (ComponentState().Contains(csReading)) {
        FDatabaseName = Value;
        return;
    }
    std::string name = Value;
    std::replace(name.begin(), name.end(), '/', '\\');
    // Compared after the conversion, so "data/main" is no change when "data\main" is already set.
    if (name == FDatabaseName) return;
    CheckInactive();
    DatabaseBindingChanging();
    // A closed dataset can still hold other flags, such as dbfPrepared. DatabaseBindingChanging
    // comes first to let a query drop its own.
    if (FDBFlags != 0) DatabaseError(dbconsts::SOpenDatabase, this);
    FDatabaseName = name;
    DataEvent(dePropertyChange, 0);
}

void TVdbDBDataSet::SetSessionName(const std::string& Value) {
    if (Value == FSessionName) return;
    CheckInactive();
    DatabaseBindingChanging();
    FSessionName = Value;
    DataEvent(dePropertyChange, 0);
}

bool TVdbDBDataSet::SetDatabaseFlag(TDBFlag Flag, bool Value) {
    const auto bit = static_cast<uint16_t>(1u << Flag);
    const bool wasSet = (FDBFlags & bit) != 0;
    if (Value && !wasSet) {
        if (FDBFlags == 0) {
            CheckDatabaseBinding();
            FDatabase = OpenDatabase();
            FDatabase->RegisterClient(this);
        }
        // Set only after the open, so a failed OpenDatabase leaves the flag clear.
        FDBFlags |= bit;
    } else if (!Value && wasSet) {
        FDBFlags &= static_cast<uint16_t>(~bit);
        if (FDBFlags == 0) {
            TVdbDatabase* database = FDatabase;
            // The member is cleared before the session gets the database back, since CloseDatabase
            // may free it.
            FDatabase = nullptr;
            database->UnRegisterClient(this);
            if (TVdbSession* session = database->Session())
                session->CloseDatabase(database);
        }
    }
    return wasSet;
}

// Acts only when the named session exists without this database and the default session has one of
// that name, which is then asked to rebind.
void TVdbDBDataSet::CheckDatabaseBinding() {
    if (FSessionName.empty() || FDatabaseName.empty()) return;
    TVdbEngine* engine = vdbtb::GetEngineComponent();
    if (engine == nullptr) return;
    TVdbSession* session = engine->FindSession(FSessionName);
    if (session == nullptr || session->FindDatabase(FDatabaseName) != nullptr) return;
    TVdbSession* fallback = vdbtb::GetDefaultSession();
    if (fallback == nullptr) return;
    if (TVdbDatabase* database = fallback->FindDatabase(FDatabaseName)) database->RebindSession();
}

TVdbDatabase* TVdbDBDataSet::OpenDatabase() {
    TVdbEngine* engine = vdbtb::GetEngineComponent();
    if (engine == nullptr) DatabaseError("Aucun moteur de base de données", this);
    return engine->GetSession(FSessionName)->OpenDatabase(FDatabaseName);
}

void TVdbDBDataSet::OpenCursor(bool InfoQuery) {
    // The flag comes first so that the base class opens its cursor with FDatabase already set.
    SetDatabaseFlag(dbfOpened, true);
    TVdbDataSet::OpenCursor(InfoQuery);
}

void TVdbDBDataSet::CloseCursor() {
    try {
        TVdbDataSet::CloseCursor();
    } catch (...) {
        SetDatabaseFlag(dbfOpened, false);
        throw;
    }
    SetDatabaseFlag(dbfOpened, false);
}

}  // namespace vesora
