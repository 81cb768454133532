// What brings each table of the data directory from an older user version
// to the one the schema expects, as data: per table, its steps in order; a
// step runs when the table's user major version, read afresh from its header
// before the step, meets the step's test; a step is a list of changes made in
// order. Field and index changes are made in the table component's
// definitions and take effect at the next alter, so that the changes
// collected between two alters cost one restructure; a change that says so
// touches the table at once (an index added to or deleted from the table
// itself). The structure upgrade (structure_check.h) applies them; the data
// passes they name live in upgrade_passes.h.
//
// A test "at most N" also takes every older version (a table of version 0
// gets the steps of version 1); "below N" takes the versions under N.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "data/schema.h"

namespace vesora::VersionSteps {

enum class TTest : std::uint8_t { AtMost, Below };

// The passes that convert stored data (upgrade_passes.h).
enum class TPass : std::uint8_t {
    ContactAddresses,  // mDireccion, meMail, mWeb from Direccion, eMail, Web
    ContactMemos,      // protected cells of mPasswords and mBancos stored plain
    CategoryFill,      // ATRIBUTOS padded with '0' to its size
    AlarmActualTimes,  // FechaIniActual, FechaFinActual from Fecha and Hora
    AlarmRecurrence,   // mRecurrencia, MinTime, MaxTime from the older periods
    TaskDates,         // expected and actual dates with their hours
    TaskRecurrence,    // mRecurrencia, MinTime, MaxTime from the older periods
    CardLinks,         // mVinculo from Valor
    CardMemos,         // protected cells of mConfidencial stored plain
};

enum class TChangeKind : std::uint8_t {
    AddField,          // Name, Kind, Size (strings), Text: the default
    Resize,            // Name, Size
    SetDefault,        // Name, Text
    Retype,            // Name becomes Kind
    DropField,         // Name
    RemoveUnique,      // index Name
    SetIndexFields,    // index Name, Text: its fields
    AddIndex,          // to the table and to the definitions: Name, Text (fields), FullCompression
    DeleteIndex,       // from the table and from the definitions: Name
    RemoveFirstIndex,  // the first index definition after the primary one
    Alter,             // restructure now to Version (0: the version the table has)
    RefreshDefinitions,
    Pass,              // Pass
};

struct TChange {
    TChangeKind Kind = TChangeKind::AddField;
    std::string_view Name;
    Schema::TFieldKind FieldKind = Schema::TFieldKind::Integer;
    std::uint16_t Size = 0;
    std::string_view Text;
    bool FullCompression = false;
    std::uint16_t Version = 0;
    TPass Pass = TPass::ContactAddresses;
};

struct TStep {
    std::string_view Table;
    TTest Test = TTest::Below;
    std::uint16_t Version = 0;
    std::span<const TChange> Changes;

    // Whether the step runs on a table of that user major version.
    bool Applies(std::uint16_t tableVersion) const {
        return Test == TTest::AtMost ? tableVersion <= Version : tableVersion < Version;
    }
};

// Every step of every table, each table's steps in their order.
std::span<const TStep> Steps();

// Whether the table is repaired after its final alter (the history table).
bool RepairedAfterUpgrade(std::string_view table);

}  // namespace vesora::VersionSteps
