// UNION, INTERSECT and EXCEPT: the members of a chain are merged into the
// first statement's result one after the other, left to right. Rows are the
// same row when their digests (the record hash of the result's visible
// values, see TDataCursor::ComputeRecordHash) are equal; a temporary index
// "Merge" on the record hash finds them, unique for the distinct forms, so
// that building it already removes the duplicates of the rows merged so
// far.
//
// A UNION whose rows fit in memory keeps their record hashes in a hash set
// instead: the rows already in the result are hashed once (the Merge index
// is built only when they repeat, to take the later copies out as it always
// did), and a member's row is appended when its hash is new.
//
// INTERSECT marks the rows a member also has in the hidden last field and
// then deletes the unmarked ones. The marks are cleared before each
// INTERSECT member, so a chain of several of them keeps only the rows every
// one of them has.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/data_table.h"
#include "engine/core/field_types.h"
#include "engine/core/value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/sql/digest_set.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr uint8_t opUnion = 1;
constexpr uint8_t opUnionAll = 2;
constexpr uint8_t opIntersect = 3;
constexpr uint8_t opIntersectAll = 4;

bool IsIntersect(uint8_t operation) { return operation == opIntersect || operation == opIntersectAll; }

std::size_t VisibleColumns(const TDataQuery& query) {
    std::size_t count = 0;
    for (const auto& field : query.ResultFields)
        if (!field->HiddenAggregate) ++count;
    return count;
}

// A union of more rows than TDataQuery::UnionHashLimit searches the Merge index.
bool UnionFitsInMemory(const TDataCursor& result, const TDataCursor& member) {
    return int64_t{result.GetRecordCount()} + member.GetRecordCount() <= TDataQuery::UnionHashLimit;
}

// Puts the hashes of the result's rows in hashes; true when some repeat.
bool HashResultRows(TDataCursor& result, TDigestSet& hashes) {
    std::vector<uint8_t> record(static_cast<std::size_t>(result.GetRecordSize()), 0);
    bool repeats = false;
    result.SetIndexNumber(NoIndex);
    result.Resynchronize();
    result.SetToBegin();
    while (result.GetNextRecord(record.data()) == 0)
        if (!hashes.Insert(TDataCursor::GetRecordHash(record.data()))) repeats = true;
    result.SetIndexNumber(0);
    return repeats;
}

}  // namespace

// True when every unique index of the result ends with the RecordID and the
// next RecordID is above every one the table holds: a row appended with a
// fresh RecordID then cannot repeat a unique key, so its append needs no
// duplicate probe.
bool TDataQuery::FreshRecordIdsKeepKeysUnique(const TDataCursor& result) {
    const TDataTable* table = result.Table();
    if (result.KeepRecordIds || table == nullptr || table->GetLastRecordID() == INT32_MAX) return false;
    return UniqueKeysEndWithRecordId(result);
}

// A row keeping its source's RecordID repeats no unique key either when
// that RecordID is above every one the result holds: rows taken in the
// source's RecordID order need no duplicate probe.
bool TDataQuery::RowKeepsKeysUnique(const TDataCursor& result, const uint8_t* row) {
    if (!result.KeepRecordIds) return FreshRecordIdsKeepKeysUnique(result);
    const TDataTable* table = result.Table();
    return table != nullptr && TDataCursor::GetRecordID(row) > table->GetLastRecordID() &&
           UniqueKeysEndWithRecordId(result);
}

bool TDataQuery::UniqueKeysEndWithRecordId(const TDataCursor& result) {
    const TDataTable* table = result.Table();
    const int32_t indexes = table->GetIndexFile().GetSecondaryIndexCount();
    for (int32_t n = 0; n <= indexes; ++n) {
        const TIndexDesc& desc = result.GetIndexDesc(n);
        if (desc.Unique == 0) continue;
        if (desc.FieldCount == 0 || desc.FieldNumbers[desc.FieldCount - 1] != RecordIDKeyField) return false;
    }
    return true;
}

void TDataQuery::CreateMergeIndex(uint8_t operation) {
    TIndexDesc definition = EmptyIndexDesc();
    definition.SetName("Merge");
    definition.FieldCount = 1;
    definition.FieldNumbers[0] = RecordHashKeyField;
    definition.FieldDescending[0] = 0;
    definition.Unique = operation == opUnionAll || operation == opIntersectAll || operation == 6 ? 0 : 1;
    definition.Compression = icDuplicateByte;
    definition.Uncounted = 1;
    ResultCursor->AddSecondaryIndex(definition,
                                    {.RemoveDuplicates = true, .ReportDataLoss = false, .ReportProgress = false});
    ResultCursor->SetIndexName("Merge");
}

void TDataQuery::DropMergeIndex() noexcept {
    try {
        TDataCursor& result = *ResultCursor;
        if (result.IsRangeActive()) result.ResetRange();
        result.SetIndexNumber(0);
        if (result.IndexExists("Merge")) result.DeleteIndex("Merge");
        result.SetIndexNumber(0);
    } catch (...) {
    }
}

void TDataQuery::ClearIntersectMarks(int32_t markField) {
    TDataCursor& result = *ResultCursor;
    std::vector<uint8_t> record(static_cast<std::size_t>(result.GetRecordSize()), 0);
    result.SetIndexNumber(NoIndex);
    result.Resynchronize();
    result.SetToBegin();
    while (result.GetNextRecord(record.data()) == 0) {
        if (!result.GetFieldValue(markField, record.data(), nullptr)) continue;
        result.GetCurRecord(record.data(), true);
        result.SetFieldValue(markField, record.data(), nullptr, true);
        result.ModifyRecord(record.data());
    }
}

void TDataQuery::MergeSetOperations() {
    TDataCursor& result = *ResultCursor;
    const auto size = static_cast<std::size_t>(result.GetRecordSize());
    std::vector<uint8_t> row(size, 0);
    std::vector<uint8_t> scratch(size, 0);
    std::vector<uint8_t> value;  // one column's value on its way over
    result.Resynchronize();
    bool anyIntersect = false;
    for (const auto& member : SetQueries)
        if (IsIntersect(member->SetOperation)) anyIntersect = true;
    const int32_t markField = anyIntersect ? result.GetFieldCount() : 0;
    const std::size_t columns = VisibleColumns(*this);
    const bool allUnionAll = SetQueries.back()->SetOperation == opUnionAll;
    const int16_t markTrue = 1;

    for (const auto& member : SetQueries) {
        const uint8_t operation = member->SetOperation;
        TDataCursor& source = *member->ResultCursor;
        std::vector<uint8_t> memberRow(static_cast<std::size_t>(source.GetRecordSize()), 0);
        if (IsIntersect(operation)) ClearIntersectMarks(markField);
        const bool hashed = operation == opUnion && UnionFitsInMemory(result, source);
        const bool indexed = !hashed && !(operation == opUnionAll && allUnionAll);
        TDigestSet kept(hashed ? static_cast<std::size_t>(result.GetRecordCount()) + source.GetRecordCount() : 0);
        try {
            if (hashed && HashResultRows(result, kept)) {
                // Building the Merge index takes the later copies out.
                CreateMergeIndex(opUnion);
                DropMergeIndex();
            } else if (indexed)
                CreateMergeIndex(operation);
            else
                result.SetIndexNumber(0);
            TReadRunsList readRuns;
            WalkInReadRuns(source, readRuns);
            source.SetToBegin();
            while (source.GetNextRecord(memberRow.data()) == 0) {
                CheckCancelled();
                if (TDataCursor::GetRecordStatus(memberRow.data()) != 0) continue;
                result.InitNewRecord(row.data());
                for (std::size_t i = 0; i < columns && i < member->ResultFields.size(); ++i) {
                    const TResultField& mine = *ResultFields[i];
                    const TResultField& theirs = *member->ResultFields[i];
                    const TFieldDesc& from = source.GetFieldDesc(theirs.FieldNumber);
                    const TFieldDesc& to = result.GetFieldDesc(mine.FieldNumber);
                    if (to.DataType == TYPE_BLOB) {
                        if (!source.GetFieldValue(theirs.FieldNumber, memberRow.data(), nullptr)) continue;
                        const int32_t length = source.OpenBlob(theirs.FieldNumber, memberRow.data(), BlobRead);
                        std::vector<uint8_t> content(static_cast<std::size_t>(std::max(length, 0)));
                        try {
                            int32_t read = 0;
                            if (length > 0)
                                source.ReadBlob(theirs.FieldNumber, memberRow.data(), false, 0, length,
                                                content.data(), read);
                        } catch (...) {
                            source.FreeBlob(theirs.FieldNumber, memberRow.data());
                            throw;
                        }
                        source.FreeBlob(theirs.FieldNumber, memberRow.data());
                        WriteResultBlob(mine.FieldNumber, row.data(), content.data(), length);
                        continue;
                    }
                    const std::size_t needed =
                        static_cast<std::size_t>(std::max<int32_t>({from.DataSize, to.DataSize, MaxValueBufferSize})) +
                        16;
                    if (value.size() < needed) value.resize(needed);
                    std::fill(value.begin(), value.end(), 0);
                    if (!source.GetFieldValue(theirs.FieldNumber, memberRow.data(), value.data())) continue;
                    if (from.DataType != to.DataType &&
                        !vdblb::ConvertFieldValue(from.DataType, from.DataSize, from.Scale, value.data(), to.Scale,
                                                  to.DataSize, to.DataType)) {
                        // The conversion left its zero value: the value is read again.
                        std::fill(value.begin(), value.end(), uint8_t{0});
                        source.GetFieldValue(theirs.FieldNumber, memberRow.data(), value.data());
                        RaiseUnstorableValue(from.DataType, from.DataSize, from.Scale, value.data(), to.DataType,
                                             to.GetName(), "type mismatch between columns",
                                             " in UNION, INTERSECT, or EXCEPT operation");
                    }
                    if (from.DataType == to.DataType && to.DataType == TYPE_STRING && from.DataSize > to.DataSize) {
                        const std::string text =
                            CutUtf8(reinterpret_cast<const char*>(value.data()), to.DataSize - 1u);
                        std::memset(value.data(), 0, value.size());
                        std::memcpy(value.data(), text.data(), text.size());
                    }
                    result.SetFieldValue(mine.FieldNumber, row.data(), value.data(), true);
                }
                if (operation == opUnionAll) {
                    result.AppendRecord(row.data(), {.Reposition = false,
                                                     .SkipUniqueChecks = FreshRecordIdsKeepKeysUnique(result)});
                    FreeResultBlobs(row.data());
                    continue;
                }
                TDataCursor::SetRecordHash(row.data(), result.ComputeRecordHash(row.data()));
                if (hashed) {
                    if (kept.Insert(TDataCursor::GetRecordHash(row.data())))
                        result.AppendRecord(row.data(),
                                            {.Reposition = false,
                                             .SkipUniqueChecks = FreshRecordIdsKeepKeysUnique(result),
                                             .ComputeHash = false});
                    FreeResultBlobs(row.data());
                    continue;
                }
                const bool found = result.FindByRecordKey(row.data(), scratch.data());
                switch (operation) {
                    case opUnion:
                        if (!found) result.AppendRecord(row.data(), {.Reposition = false});
                        break;
                    case opIntersect:
                        if (found && !result.GetFieldValue(markField, scratch.data(), nullptr)) {
                            result.GetCurRecord(scratch.data(), true);
                            result.SetFieldValue(markField, scratch.data(), reinterpret_cast<const uint8_t*>(&markTrue),
                                                 true);
                            result.ModifyRecord(scratch.data());
                        }
                        break;
                    case opIntersectAll:
                        if (found) {
                            result.SetRange(false, row.data(), 1, row.data(), 1);
                            try {
                                result.SetToBegin();
                                while (result.GetNextRecord(scratch.data()) == 0) {
                                    if (result.GetFieldValue(markField, scratch.data(), nullptr)) continue;
                                    result.GetCurRecord(scratch.data(), true);
                                    result.SetFieldValue(markField, scratch.data(),
                                                         reinterpret_cast<const uint8_t*>(&markTrue), true);
                                    result.ModifyRecord(scratch.data());
                                    break;
                                }
                            } catch (...) {
                                result.ResetRange();
                                throw;
                            }
                            result.ResetRange();
                        }
                        break;
                    default:  // EXCEPT and EXCEPT ALL: one record per member row
                        if (found) result.DeleteRecord(scratch.data());
                        break;
                }
                FreeResultBlobs(row.data());
            }
            if (IsIntersect(operation))
                DeleteRecordsWhere(result, [&](const uint8_t* record) {
                    return !result.GetFieldValue(markField, record, nullptr);
                });
        } catch (...) {
            FreeResultBlobs(row.data());
            DropMergeIndex();
            throw;
        }
        DropMergeIndex();
    }
    TrimToTop();
}

}  // namespace vesora
