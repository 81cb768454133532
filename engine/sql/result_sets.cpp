// Where a SELECT's rows go. A live result is the driver table's own cursor
// seen through a field map, so that edits of its rows are edits of the
// table; a canned result is a table of its own that execution fills: in the
// private directory under a name reserved for it (removed with the table),
// or the table INTO names, on disk or in memory.
//
// A canned result table has one field per result column, visible and
// hidden, numbered like the columns; then the hidden fields AVG and STDDEV
// accumulate in and the intersect mark; its primary index gives the rows
// their order (ORDER BY, the driver's primary key, or the groups), ending in
// RecordID so every key is distinct.
#include <algorithm>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/field_types.h"
#include "engine/core/file_primitives.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_tree.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Bytes of a field or index name; result names keep their last ones.
constexpr std::size_t MaxResultNameBytes = 60;
// ORDER BY items that fit the primary index beside RecordID.
constexpr std::size_t MaxOrderKeyFields = 127;
// The GroupBy index gets no RecordID at its end, so it may hold one field more than the 127 left
// to ORDER BY.
constexpr std::size_t MaxGroupKeyFields = 128;
// These two numbers stand in an index's field list for the row's RecordID and its record hash, not
// for a result column. WriteResultPlan skips both values when it names the ordering columns.
constexpr uint16_t RecordIDKey = 0xFFFF;
constexpr uint16_t RecordHashKey = 0xFFFE;

// The longest tail of text within maxBytes that starts on a character.
std::string TailUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t start = text.size() - maxBytes;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the start moves forward past them.
    // A 61-byte name opening with a two-byte character and cut to 60 would start at byte 1, inside
    // that character; it starts at byte 2 instead and 59 bytes remain.
    while (start < text.size() && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80)
        ++start;
    return text.substr(start);
}

// Index descriptors hold field numbers in 16 bits; both sides of a comparison have to be narrowed
// the same way or the top values would not match.
uint16_t KeyFieldOf(int32_t fieldNumber) { return static_cast<uint16_t>(fieldNumber); }

// The key an ORDER BY asks for, in source field numbers. Fields and Descending run in parallel and
// must stay the same length; the flags sum up the whole key for the index-wide comparisons.
struct TWantedKey {
    std::vector<uint16_t> Fields;
    std::vector<bool> Descending;
    bool AnyString = false;
    bool NoCase = false;
    bool AnyDescending = false;
};

// The wanted fields have to be the leading fields of the index in the same order; further index
// fields do no harm. Wanted 3, 5 is served by an index on 3, 5, 1 but not by one on 5, 3 or on 3
// alone.
bool IndexServes(const TWantedKey& wanted, const TIndexDesc& index, bool exact) {
    if (index.FieldCount < wanted.Fields.size()) return false;
    for (std::size_t i = 0; i < wanted.Fields.size(); ++i)
        if (static_cast<uint16_t>(index.FieldNumbers[i]) != wanted.Fields[i]) return false;
    // Case handling changes the order of texts only, so a key without a string column accepts
    // either kind of index.
    if (wanted.AnyString && (index.CaseInsensitive != 0) != wanted.NoCase) return false;
    // Without exact the directions are ignored. With it they must agree: an ascending index is not
    // taken for a descending wish on the idea of reading it backwards.
    if (!exact) return true;
    if ((index.Descending != 0) != wanted.AnyDescending) return false;
    for (std::size_t i = 0; i < wanted.Fields.size(); ++i)
        if ((index.FieldDescending[i] != 0) != wanted.Descending[i]) return false;
    return true;
}

// A full key drops the field silently and leaves the count as it was, so a caller that needs a
// closing RecordID must keep a place for it.
void AddKeyField(TIndexDesc& index, uint16_t field, bool descending) {
    const uint8_t n = index.FieldCount;
    if (n >= MaxKeyFields) return;
    index.FieldNumbers[n] = field;
    index.FieldDescending[n] = descending ? 1 : 0;
    index.FieldCount = static_cast<uint8_t>(n + 1);
}

// Starts from an empty descriptor, so whatever is not set here keeps its blank value. The name is
// cut to 60 bytes from its end, on a whole character.
TFieldDesc NewField(int32_t number, const std::string& name, uint8_t type, uint16_t size, uint8_t scale) {
    TFieldDesc desc = EmptyFieldDesc();
    desc.FieldNo = static_cast<uint16_t>(number);
    desc.SetName(CutUtf8(name, MaxResultNameBytes));
    desc.DataType = type;
    desc.Size = size;
    desc.Scale = scale;
    return desc;
}

// The origin of a result column: its source table's name and the column's.
TFieldOrigin OriginOf(const TResultField& field, const TSourceTable* table, const std::string& columnName) {
    TFieldOrigin origin;
    // A column with no source table, or whose table has no directory, gets a blank origin.
    if (table == nullptr || table->Directory == nullptr) return origin;
    origin.Name = CutUtf8(table->TableName + "." + columnName, MaxOriginText);
    origin.FieldNo = static_cast<uint16_t>(field.SourceFieldNumber);
    const TDataDirectory& directory = *table->Directory;
    // Remote and server sessions report the database by its name; a local session reports the
    // folder's path.
    const bool named = directory.Session.Remote() || directory.Session.IsServerSession();
    origin.Database = CutUtf8(named ? directory.DatabaseName : directory.Path, MaxOriginText);
    return origin;
}

}  // namespace

// --- Names ------------------------------------------------------------------------------------------------------

std::string TDataQuery::MakeResultName(std::size_t index, const std::string& columnName, const std::string& asName,
                                       TAggregateKind aggregate) const {
    // Indexed directly by the aggregate kind, so the entries must stay in the order of that
    // enumeration, with an empty text holding the place of a kind that has no prefix.
    static constexpr const char* Prefixes[] = {"",       "Sum Of ",     "Running Sum Of ", "Min Of ", "Max Of ",
                                               "Average Of ", "StdDev Of ", "",                "Count Of "};
    std::string base;
    if (!asName.empty()) {
        base = TailUtf8(asName, MaxResultNameBytes);
    } else if (!columnName.empty()) {
        base = Prefixes[aggregate] + columnName;
    } else {
        base = aggregate == akNone ? "Expression" : std::string(Prefixes[aggregate]) + "Expr";
    }
    // A name is taken when it equals, ignoring case, one of the two reserved names or the result
    // name of a column before this one. Later columns are not looked at, so names have to be made
    // in column order.
    const auto clashes = [&](const std::string& name) {
        if (vdblb::CompareNoCase(name, "RecordID") == 0 || vdblb::CompareNoCase(name, "RecordHash") == 0)
            return true;
        for (std::size_t i = 0; i < index && i < ResultFields.size(); ++i)
            if (vdblb::CompareNoCase(ResultFields[i]->ResultName, name) == 0) return true;
        return false;
    };
    std::string candidate = base;
    // A second and third "Total" become "Total_1" and "Total_2". With a base of 60 bytes, "_1"
    // needs two of them, so the last 58 bytes of the base are kept in front of it.
    for (int32_t counter = 1; clashes(candidate); ++counter) {
        const std::string suffix = "_" + std::to_string(counter);
        candidate = base.size() + suffix.size() > MaxResultNameBytes
                        ? TailUtf8(base, MaxResultNameBytes - suffix.size()) + suffix
                        : base + suffix;
    }
    return candidate;
}

// --- Live or canned -----------------------------------------------------------------------------------------------

bool TDataQuery::IsLiveResult() const {
    // A live result reads the one source cursor directly, so whatever must combine, reorder, merge
    // or cut off rows makes the result canned. The ORDER BY test relies on the flags
    // MatchOrderByIndex sets, so that method has to run before this one.
    if (!RequestLive || !TargetTableName.empty()) return false;
    if (Distinct || SourceTables.size() != 1 || IsGrouped() || HasHaving) return false;
    if (HasOrderBy && (!OrderByIndexServed || OrderByHasExpression)) return false;
    if (HasBlobExpression || HasLongTextExpression || TopRowCount >= 0 || !SetQueries.empty() ||
        !SubQueries.empty())
        return false;
    switch (SubQueryKind) {
        case sqInPredicate: {
            if (std::any_of(ResultFields.begin(), ResultFields.end(),
                            [](const auto& field) { return field->IsExpression; }))
                return false;
            // A DELETE reading the table it empties through an IN sub-query
            // would see its own deletions in a live result and spare rows
            // that qualified when it began. (An UPDATE decides its rows
            // before it changes any.)
            const TDataQuery* statement = ParentQuery;
            while (statement != nullptr && statement->ParentQuery != nullptr) statement = statement->ParentQuery;
            // The loop above climbs to the outermost statement, since the DELETE may lie several
            // sub-queries up; under other statements the sub-query may stay live.
            if (statement == nullptr || statement->StatementType != stDelete) return true;
            return !ReadsTable(statement->TargetSourceTable());
        }
        case sqInsertSource:
            // An INSERT that selects from its own target needs a canned source, or the scan could
            // meet the rows being inserted. Without a parent there is no target to compare and the
            // result may be live.
            return !ReadsTable(ParentQuery != nullptr ? ParentQuery->TargetSourceTable() : nullptr);
        default:
            return true;
    }
}

// Tables are compared by database and table name, ignoring case, so the same table opened through
// another cursor or under another correlation name still counts. Sub-queries are not searched;
// IsLiveResult has already turned down a query that has some.
bool TDataQuery::ReadsTable(const TSourceTable* table) const {
    if (table == nullptr) return false;
    return std::any_of(SourceTables.begin(), SourceTables.end(), [&](const auto& source) {
        return vdblb::CompareNoCase(source->DatabaseName, table->DatabaseName) == 0 &&
               vdblb::CompareNoCase(source->TableName, table->TableName) == 0;
    });
}

void TDataQuery::MatchOrderByIndex() {
    // The three results are reset first, since the method returns early on several paths and must
    // not leave an answer from an earlier call.
    OrderByIndexServed = false;
    OrderByIndexNumber = -1;
    OrderByHasExpression = false;
    if (OrderByFields.empty()) return;
    TSourceTable* driver = DriverTable();
    TWantedKey wanted;
    wanted.NoCase = OrderByNoCase;
    for (const auto& item : OrderByFields) {
        const int32_t number = item->ColumnNumber;
        // Column numbers count from 1, so column 1 is ResultFields[0]; a number out of range
        // yields no field and ends the search below.
        const TResultField* field = number >= 1 && static_cast<std::size_t>(number) <= ResultFields.size()
                                        ? ResultFields[static_cast<std::size_t>(number) - 1].get()
                                        : nullptr;
        // One item that is computed or comes from another table than the driver rules out every
        // index. The flag is then set even when the item is a plain column of a joined table.
        if (field == nullptr || !field->IsPlainColumn() || field->SourceTable != driver) {
            OrderByHasExpression = true;
            return;
        }
        wanted.Fields.push_back(KeyFieldOf(field->SourceFieldNumber));
        wanted.Descending.push_back(item->Descending);
        wanted.AnyDescending = wanted.AnyDescending || item->Descending;
        if (field->SourceDataType == TYPE_STRING) wanted.AnyString = true;
    }
    // Rows merged in from other set members do not come from the driver, so none of its indexes
    // can give the order of the whole.
    if (!SetQueries.empty()) {
        OrderByHasExpression = true;
        return;
    }
    // For an IN sub-query only membership counts. An ORDER BY that was merely implied may
    // therefore use an index whose directions differ.
    const bool exact = !(SubQueryKind == sqInPredicate && ImplicitOrderBy);
    const TDataCursor& cursor = *driver->Cursor;
    const int32_t secondary = cursor.Table()->GetIndexFile().GetSecondaryIndexCount();
    // Number 0 is the primary index and the secondary ones run from 1 to the count, hence the
    // inclusive bound. The first match wins, so the primary index is preferred.
    for (int32_t n = 0; n <= secondary; ++n) {
        if (!IndexServes(wanted, cursor.GetIndexDesc(n), exact)) continue;
        OrderByIndexServed = true;
        OrderByIndexNumber = n;
        return;
    }
}

bool TDataQuery::CanUseAggregateShortcut() {
    // Stays -1 for COUNT(*), which needs no index; for MIN and MAX it becomes the number of an
    // index whose first field is the column.
    ShortcutIndexNumber = -1;
    if (!SubQueries.empty() || SourceTables.size() != 1 || ResultFields.size() != 1) return false;
    const TResultField& field = *ResultFields.front();
    if (field.CountStar) return true;
    if ((field.AggregateKind != akMin && field.AggregateKind != akMax) || field.IsExpression) return false;
    const TDataCursor& cursor = *DriverTable()->Cursor;
    const int32_t secondary = cursor.Table()->GetIndexFile().GetSecondaryIndexCount();
    for (int32_t n = 0; n <= secondary; ++n) {
        const TIndexDesc& index = cursor.GetIndexDesc(n);
        if (index.FieldCount == 0 || static_cast<uint16_t>(index.FieldNumbers[0]) !=
                                         KeyFieldOf(field.SourceFieldNumber))
            continue;
        // A case-insensitive index ranks texts without regard to case, so the entry at its end
        // need not be the smallest or largest text in a case-sensitive comparison.
        if (field.SourceDataType == TYPE_STRING && index.CaseInsensitive != 0) continue;
        ShortcutIndexNumber = n;
        return true;
    }
    return false;
}

// --- Destination ----------------------------------------------------------------------------------------------------

void TDataQuery::SetResultDestination() {
    TDataSession& session = Owner.GetSession();
    TDataEngine& engine = session.Engine();
    const TEngineSettings& settings = engine.Settings();
    const std::string target = vdblb::SlashesToBackslashes(TargetTableName);
    const bool server = session.IsServerSession();
    // On a server a database is reached by its name, and the session's right to run this kind of
    // statement there is checked before a result cursor is made for it.
    const auto openNamed = [&](const std::string& databaseName) {
        std::string path;
        session.ResolveDatabaseDirectory(databaseName, path);
        ResultDirectory = session.OpenDataDirectory(databaseName, path);
        uint32_t rights = 0;
        session.GetDatabaseRights(databaseName, rights);
        session.CheckRight(*ResultDirectory, StatementRight(StatementType));
    };
    std::string tableName;
    if (target.empty()) {
        // A result only this statement reaches needs no name on disk: its
        // files stay in memory while small and past that go to nameless
        // files, so nothing is reserved in the folder and nothing is left.
        // Nor is the folder's lock file opened before something needs it:
        // a result that stays in memory never does.
        ResultDirectory = session.OpenDataDirectory("", session.GetPrivateDir(), false, false, false, true);
        const std::string& extension = settings.TableDataTempExtension;
        std::string name;
        // A remote or in-memory directory gets a unique name that is reserved until the table
        // exists; a local disk directory gets a nameless one. At most one of the two members is
        // set, and ReleaseResult gives back whichever it is.
        if (ResultDirectory->IsRemote() || ResultDirectory->IsInMemory()) {
            name = ReservedResultFile = engine.GetUniqueFileName(ResultDirectory->Path, extension, false);
        } else {
            name = NamelessResultFile = engine.GetNamelessFileName(ResultDirectory->Path, extension);
            NamelessEngine = &engine;
        }
        // The cursor wants the bare table name, so folder and extension come off: with the
        // extension ".dat", "/tmp/q17.dat" leaves "q17".
        tableName = name.substr(name.find_last_of('/') + 1);
        tableName.resize(tableName.size() - settings.TableDataTempExtension.size());
    } else {
        if (vdblb::ContainsPath(target)) {
            // The folder reaches up to and including the last backslash or colon: "C:\Data\Out"
            // gives "C:\Data\", and "C:Out" gives "C:".
            const std::string folder = target.substr(0, target.find_last_of("\\:") + 1);
            if (server)
                openNamed(vdblb::TrimBackslashes(folder));
            else if (vdblb::IsInMemoryDatabase(folder))
                ResultDirectory = session.OpenDataDirectory("Memory", "");
            else
                ResultDirectory = session.OpenDataDirectory("", vdblb::TrimTrailingBackslashes(folder));
        } else {
            // A target without a path goes into the directory the owning statement works in.
            const TDataDirectory& own = Owner.GetDirectory();
            if (server)
                openNamed(own.DatabaseName);
            else
                ResultDirectory = session.OpenDataDirectory(own.DatabaseName, own.Path);
        }
        tableName = vdblb::ExtractBaseFileName(target, settings.TableDataExtension);
    }
    // The query owns this cursor and deletes it in ReleaseResult or DropResultTable. A live
    // result's cursor belongs to its source table instead and is merely let go there.
    ResultCursor = new TDataCursor(*ResultDirectory);
    ResultCursor->SetTableName(tableName);
    if (target.empty()) {
        ResultCursor->TemporaryTable = true;
        ResultCursor->SetDisplayName("query (" + tableName + ")");
    }
}

void TDataQuery::KeepOutOfTransactions(TDataCursor& cursor) {
    // The exclusion is a count on the table, so every call here needs one LetIntoTransactions.
    // BuildResultTable adds it once the cursor is open, and the two release methods take it back
    // while the cursor still is.
    if (TDataTable* table = cursor.Table()) ++table->TransactionExclusions;
}

void TDataQuery::LetIntoTransactions(TDataCursor& cursor) noexcept {
    TDataTable* table = cursor.Table();
    if (table != nullptr && table->TransactionExclusions > 0) --table->TransactionExclusions;
}

// The result cursor and directory may be gone with their session (see
// TSourceTable::Close).
void TDataQuery::ReleaseResult() noexcept {
    // A live cursor is left alone because its source table owns it. The exclusion has to be taken
    // back before the delete, while the cursor can still lead to its table.
    if (!LiveSource && TSafeObject::IsValid(ResultCursor)) {
        if (ResultCursor->IsOpen()) LetIntoTransactions(*ResultCursor);
        delete ResultCursor;
    }
    ResultCursor = nullptr;
    // The name is given back after the cursor is gone, through the engine pointer kept when the
    // name was made, so this step does not depend on the session.
    if (!NamelessResultFile.empty()) {
        NamelessEngine->ReleaseNamelessFileName(NamelessResultFile);
        NamelessResultFile.clear();
    }
    // Still set only when no table was created under the reserved name, because BuildResultTable
    // clears it after creation. An error is swallowed since this method must not throw.
    if (!ReservedResultFile.empty()) {
        try {
            Owner.GetSession().Engine().DeleteFile(ReservedResultFile, false);
        } catch (...) {
        }
        ReservedResultFile.clear();
    }
    if (TSafeObject::IsValid(ResultDirectory)) ResultDirectory->Session.CloseDataDirectory(ResultDirectory);
    ResultDirectory = nullptr;
}

void TDataQuery::DropResultTable() {
    // Unlike ReleaseResult, this removes the table as well as the cursor, and it may throw.
    if (LiveSource) {
        ResultCursor = nullptr;
    } else if (ResultCursor != nullptr) {
        TDataCursor* cursor = ResultCursor;
        // The member is cleared before anything can fail, so after an exception it does not point
        // to a deleted cursor, and a second call goes straight on to ReleaseResult.
        ResultCursor = nullptr;
        try {
            if (cursor->IsOpen()) LetIntoTransactions(*cursor);
            // The table is closed before it is deleted. The deletion applies to a table this query
            // created, an INTO target included, and is skipped when the table no longer exists.
            cursor->CloseCursor(true);
            // Nameless files went with the cursor; the name on disk is not ours.
            if (CreatedResultTable && NamelessResultFile.empty() && ResultDirectory != nullptr &&
                ResultDirectory->TableExists(cursor->TableName(), cursor->TemporaryTable))
                cursor->DeleteTable();
        } catch (...) {
            delete cursor;
            throw;
        }
        delete cursor;
    }
    CreatedResultTable = false;
    ReleaseResult();
}

// --- The canned result table ---------------------------------------------------------------------------------------------

void TDataQuery::BuildResultTable() {
    TTableDefinition definition;
    // Fields are added in column order and the hidden extras after them, so the columns keep their
    // numbers and the extras take the next ones.
    std::vector<TFieldDesc>& fields = definition.Fields;
    // The statement's own setting is a lower bound; the loop raises it to the largest BLOB block
    // size among the source tables.
    int32_t blobBlockSize = BlobBlockSize.Value;
    if (IdentityQuery) {
        // ProduceIdentity writes its single integer to field 1 of this layout.
        fields.push_back(NewField(1, "Identity", TYPE_INTEGER, 0, 0));
    } else {
        for (const auto& column : ResultFields) {
            TFieldDesc desc;
            if (column->IsPlainColumn()) {
                const TDataCursor& source = *column->SourceTable->Cursor;
                // A plain column takes over its source's type and size but none of its rules.
                // Required, limits, defaults, case folding and computing are cleared so that
                // values already read are stored unchanged; PlanPlainCopies also skips string
                // columns with case folding and any computed column.
                desc = source.GetTableFieldDesc(column->SourceFieldNumber);
                std::fill(std::begin(desc.Work), std::end(desc.Work), uint8_t{0});
                desc.Required = 0;
                desc.CharCase = 0;
                desc.SetDefault("");
                desc.SetMinimum("");
                desc.SetMaximum("");
                desc.Compression = 0;
                desc.Computed = 0;
                desc.FieldNo = static_cast<uint16_t>(column->FieldNumber);
                desc.SetName(CutUtf8(column->ResultName, MaxResultNameBytes));
            } else {
                // A string column's Size counts the closing zero byte and the descriptor's does
                // not, so 21 becomes 20. Byte types keep their size, and other types pass 0.
                const uint16_t size = column->DataType == TYPE_STRING ? static_cast<uint16_t>(column->Size - 1)
                                      : column->DataType == TYPE_BYTES || column->DataType == TYPE_VARBYTES
                                          ? static_cast<uint16_t>(column->Size)
                                          : 0;
                desc = NewField(column->FieldNumber, column->ResultName, column->DataType, size,
                                column->DataType == TYPE_BCD ? column->Scale : 0);
                desc.SubType = column->SubType;
            }
            desc.SetHidden(column->HiddenAggregate);
            fields.push_back(desc);
            if (column->SourceTable != nullptr && column->SourceTable->Cursor != nullptr)
                blobBlockSize = std::max(blobBlockSize, column->SourceTable->Cursor->GetBlobBlockSize());
        }
        const auto extra = [&](const std::string& name, uint8_t type) {
            // Numbers count from 1, and the number is also part of the name to keep the extras
            // apart: after five fields an average's counter becomes field 6, "Sys__Avg__Count6".
            const auto number = static_cast<int32_t>(fields.size()) + 1;
            TFieldDesc desc = NewField(number, name + std::to_string(number), type, 0, 0);
            desc.SetHidden(true);
            fields.push_back(desc);
            return number;
        };
        if (HasAvg || HasStdDev)
            for (const auto& column : ResultFields) {
                // StoreColumnValue puts a row's value in the column itself and a 1 in this
                // counter.
                if (column->AggregateKind == akAvg) column->AvgCountField = extra("Sys__Avg__Count", TYPE_INTEGER);
                // StoreColumnValue puts the square of the value in the column, the value in the
                // sum field and 1 in the count field. For a value of 3 these are 9, 3 and 1.
                if (column->AggregateKind == akStdDev) {
                    column->StdDevCountField = extra("Sys__StdDev__Count", TYPE_INTEGER);
                    column->StdDevSumField = extra("Sys__StdDev__Sum", TYPE_FLOAT);
                }
            }
        if (std::any_of(SetQueries.begin(), SetQueries.end(),
                        [](const auto& member) { return member->SetOperation == 3 || member->SetOperation == 4; }))
            extra("Sys__Intersect__Mark", TYPE_BOOLEAN);
    }

    TIndexDesc& primary = definition.Indexes[0];
    primary = EmptyIndexDesc();
    primary.Unique = 1;
    primary.Compression = icFull;
    // A result of one grouped row has nothing to group by, so it gets neither the group order nor
    // the GroupBy index.
    const bool grouped = IsGrouped() && !SingleGroupedRow;
    if (!IdentityQuery) {
        if (HasOrderBy && !OrderByFields.empty()) {
            // The index-wide flag is set only when every key field descends. A mixed order such as
            // A ASC, B DESC leaves it 0 and rests on the flags of the single fields.
            bool allDescending = true;
            // Stopping at 127 fields keeps a place for RecordID, which AddKeyField would otherwise
            // drop without a word.
            for (std::size_t i = 0; i < OrderByFields.size() && i < MaxOrderKeyFields; ++i) {
                AddKeyField(primary, KeyFieldOf(OrderByFields[i]->ColumnNumber), OrderByFields[i]->Descending);
                allDescending = allDescending && OrderByFields[i]->Descending;
            }
            primary.CaseInsensitive = OrderByNoCase ? 1 : 0;
            primary.Descending = allDescending ? 1 : 0;
        } else if (grouped) {
            for (std::size_t i = 0; i < GroupByFields.size() && i < MaxOrderKeyFields; ++i)
                AddKeyField(primary, KeyFieldOf(GroupByFields[i]->ColumnNumber), false);
        } else if (TSourceTable* driver = DriverTable(); driver != nullptr && driver->Cursor != nullptr) {
            // The driver's key is rebuilt from those of its fields that are in the result, under
            // their result numbers. With a source key of 3, 1 and a result whose column 2 is
            // source field 1, the key becomes 2 and then RecordID.
            const TIndexDesc& key = driver->Cursor->GetIndexDesc(0);
            for (uint8_t k = 0; k < key.FieldCount; ++k) {
                const auto keyField = static_cast<uint16_t>(key.FieldNumbers[k]);
                for (const auto& column : ResultFields)
                    if (column->IsPlainColumn() && column->SourceTable == driver &&
                        KeyFieldOf(column->SourceFieldNumber) == keyField)
                        AddKeyField(primary, KeyFieldOf(column->FieldNumber), key.FieldDescending[k] != 0);
            }
        }
    }
    // When nothing was added above, RecordID is the whole key. ProduceRows recognises that by a
    // field count of 1 and, for a single source table, keeps the source's RecordIDs.
    AddKeyField(primary, RecordIDKey, false);
    if (grouped) {
        // Slot 0 is the primary index, so raising the count first gives the new index's slot.
        // ExecuteSelect picks this index by its name, which must match there.
        TIndexDesc& groups = definition.Indexes[++definition.SecondaryIndexCount];
        groups = EmptyIndexDesc();
        groups.SetName("GroupBy");
        groups.Compression = icFull;
        for (std::size_t i = 0; i < GroupByFields.size() && i < MaxGroupKeyFields; ++i)
            AddKeyField(groups, KeyFieldOf(GroupByFields[i]->ColumnNumber), false);
    } else if (Distinct) {
        // The index is on the record hash, so ProduceRows must set the hash before it searches or
        // appends. It searches here once the hashes held in memory pass their limit, or when rows
        // go through InsertTopRow.
        TIndexDesc& distinct = definition.Indexes[++definition.SecondaryIndexCount];
        distinct = EmptyIndexDesc();
        distinct.SetName("Distinct");
        distinct.Compression = icDuplicateByte;
        AddKeyField(distinct, RecordHashKey, false);
    }

    definition.LocaleID = static_cast<int32_t>(LocaleID.Value);
    definition.UserMajorVersion = static_cast<uint16_t>(UserMajorVersion.Value);
    definition.UserMinorVersion = static_cast<uint16_t>(UserMinorVersion.Value);
    definition.Description = Description.Value;
    definition.Password = Password.Value;
    definition.Encrypted = Encrypted;
    definition.BlobBlockSize = blobBlockSize;
    // The private directory's reserved name is ours already, a nameless
    // result's is nobody's on disk; an in-memory target is a working table
    // that each run of the statement fills anew.
    definition.Overwrite = !ReservedResultFile.empty() || ResultDirectory->IsInMemory() || !NamelessResultFile.empty();
    definition.Nameless = !NamelessResultFile.empty();

    TDataCursor& cursor = *ResultCursor;
    // Computed from the finished field and index lists, so no field or index may be added after
    // this point.
    definition.IndexPageSize =
        cursor.ComputeIndexPageSize(fields.data(), static_cast<int32_t>(fields.size()), definition.Indexes.data(),
                                    definition.SecondaryIndexCount);
    // TResultFill tests this flag too: only an exclusive cursor lets an in-memory result hold its
    // writes back until the end.
    cursor.Exclusive = true;
    cursor.ResultSet = true;
    cursor.NoTriggers = true;

    // A password the session does not hold yet is lent to it for the creation.
    TDataSession& session = Owner.GetSession();
    const bool lend = Encrypted && !session.HasPassword(Password.Value);
    if (lend) session.AddPassword(Password.Value);
    struct TGiveBack {
        TDataSession& Session;
        const std::string& Password;
        bool Lent;
        // Runs when the method ends, by an exception as well, so the loan also covers opening the
        // table. A password the session already held stays with it, and an error here is swallowed
        // because a destructor must not throw.
        ~TGiveBack() {
            if (!Lent) return;
            try {
                Session.RemovePassword(Password);
            } catch (...) {
            }
        }
    } giveBack{session, Password.Value, lend};

    cursor.CreateTable(definition);
    // Set only after creation succeeded, so that DropResultTable never deletes a table this query
    // did not make. From here on the files belong to the table, and the reserved name is cleared
    // to keep ReleaseResult from deleting them as a loose file.
    CreatedResultTable = true;
    ReservedResultFile.clear();
    cursor.OpenCursor();
    KeepOutOfTransactions(cursor);

    // The file keeps no hidden flags and no origins: the open cursor gets them.
    std::vector<TFieldDesc> open = cursor.FieldDescs();
    for (std::size_t i = 0; i < open.size() && i < fields.size(); ++i)
        open[i].SetHidden(fields[i].IsHidden());
    cursor.InstallFieldDescs(static_cast<int32_t>(open.size()), open.data());
    for (const auto& column : ResultFields) {
        const TSourceTable* table = column->SourceTable;
        // Computed columns have no single source column, so they keep a blank origin.
        if (column->IsExpression || table == nullptr || table->Cursor == nullptr) continue;
        const std::string name = table->Cursor->GetTableFieldDesc(column->SourceFieldNumber).GetName();
        cursor.SetFieldOrigin(column->FieldNumber, OriginOf(*column, table, name));
    }
}

// --- The live field map ---------------------------------------------------------------------------------------------------

void TDataQuery::BuildLiveFieldMap() {
    // The driver's own cursor is given the result's columns as its field list; no table is created
    // and no row is copied.
    TSourceTable& driver = *DriverTable();
    TDataCursor& cursor = *driver.Cursor;
    std::vector<TFieldDesc> descs;
    std::vector<TFieldOrigin> origins;
    std::vector<std::pair<int32_t, TExpTree>> computed;
    for (const auto& column : ResultFields) {
        TFieldDesc desc;
        TFieldOrigin origin;
        if (column->IsPlainColumn()) {
            desc = cursor.GetTableFieldDesc(column->SourceFieldNumber);
            origin = OriginOf(*column, column->SourceTable, desc.GetName());
            // RecordID keeps its special number; other columns are renumbered to their place in
            // the result.
            if (column->SourceFieldNumber != RecordIDFieldNo) desc.FieldNo = static_cast<uint16_t>(column->FieldNumber);
        } else {
            const uint16_t size = column->DataType == TYPE_STRING ? static_cast<uint16_t>(column->Size - 1)
                                  : column->DataType == TYPE_BYTES || column->DataType == TYPE_VARBYTES
                                      ? static_cast<uint16_t>(column->Size)
                                      : 0;
            desc = NewField(column->FieldNumber, column->ResultName, column->DataType, size, column->Scale);
            desc.SubType = column->SubType;
            desc.Computed = 1;
            // The cursor gets a copy of the expression, so the column's own tree stays with the
            // query.
            computed.emplace_back(column->FieldNumber, vdblb::CopyExpressionTree(column->Expression.get()));
        }
        desc.SetName(CutUtf8(column->ResultName, MaxResultNameBytes));
        desc.SetHidden(column->HiddenAggregate);
        descs.push_back(desc);
        origins.push_back(origin);
    }
    cursor.InstallFieldDescs(static_cast<int32_t>(descs.size()), descs.data());
    // Origins are collected from 0 while fields count from 1, so entry 0 belongs to field 1.
    for (std::size_t i = 0; i < origins.size(); ++i)
        cursor.SetFieldOrigin(static_cast<int32_t>(i) + 1, origins[i]);
    // The trees are handed over after the field list is installed, each under its column's number,
    // and are moved because the list is not used again.
    for (auto& [position, tree] : computed)
        cursor.SetComputedExpression(position, std::move(tree));
}

}  // namespace vesora
