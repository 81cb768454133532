// Altering a table: an existing table takes a new definition (fields, indexes
// and attributes, as table creation takes them) with the least work the
// change needs, decided before any data moves:
//
// - a restructure, when the stored form of the records changes (encryption,
//   password, page or block size, locale, or any field whose stored form
//   differs): every live record is copied into a new table made in the work
//   database, each old field's value carried to the new field of the same
//   number and converted between types; the new table then takes the old
//   one's place through the directory's safe replacement of a table's files;
// - an index rebuild, when only indexes or text-index parameters change: the
//   indexes that changed are released and built again from the records, with
//   a copy of the index file as the way back;
// - a rewrite in place of the descriptors and the data header (names,
//   descriptions, user versions, the auto-increment counter);
// - nothing at all when nothing differs.
//
// What cannot be carried over goes to the data-lost handler, which decides
// whether the alteration goes on. A stop leaves the table as it was: a
// restructure drops its new table, an index rebuild puts the index file back,
// and records refused by a rebuilt unique index leave the table only once the
// whole rebuild has succeeded. A converted value that would be cut to fit its
// new field (a text longer than the field, an integer outside the new type's
// range) is a loss like a value that does not convert, never a silent change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/core/field_types.h"
#include "engine/core/os_services.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "engine/tables/percent_progress.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// The area of the in-memory database where its tables are rebuilt.
constexpr const char* MemoryWorkArea = "Temp";

const TFieldDesc* FindByNumber(const std::vector<TFieldDesc>& fields, uint16_t number) {
    for (const TFieldDesc& field : fields)
        if (field.FieldNo == number) return &field;
    return nullptr;
}

bool IsSystemKeyField(uint16_t number) { return number == RecordIDKeyField || number == RecordHashKeyField; }

// Converts the old field's value in the buffer to the new field's type and
// size; false when it does not convert or would not land whole.
bool CarryValue(const TFieldDesc& from, const TFieldDesc& to, std::vector<uint8_t>& value) {
    if (from.DataType == to.DataType && from.DataSize == to.DataSize && from.DataScale == to.DataScale) return true;
    // A text must land whole: measured before a text is cut to the new
    // size, after another type is written out as text.
    auto textFits = [&] {
        std::size_t length = strnlen(reinterpret_cast<const char*>(value.data()), value.size());
        if (to.SubType != SUBTYPE_FIXED)
            while (length > 0 && value[length - 1] == ' ') --length;
        return length + 1 <= to.DataSize;
    };
    if (to.DataType == TYPE_STRING && from.DataType == TYPE_STRING && !textFits()) return false;
    if (!vdblb::ConvertFieldValue(from.DataType, from.DataSize, from.DataScale, value.data(), to.DataScale,
                                  to.DataSize, to.DataType))
        return false;
    return to.DataType != TYPE_STRING || textFits();
}

// Stop word lists compare as lists of words without case under the locale.
bool SameWordLists(uint32_t locale, const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    auto upper = [&](const std::vector<std::string>& words) {
        std::vector<std::string> result;
        for (const std::string& word : words) result.push_back(vdblb::UpperCaseByLocale(locale, word));
        std::sort(result.begin(), result.end());
        return result;
    };
    return upper(a) == upper(b);
}

bool SameKeyFields(const TIndexDesc& a, const TIndexDesc& b) {
    return a.GetName() == b.GetName() && std::memcmp(a.FieldNumbers, b.FieldNumbers, sizeof a.FieldNumbers) == 0 &&
           std::memcmp(a.FieldDescending, b.FieldDescending, sizeof a.FieldDescending) == 0;
}

bool SameStoredTexts(const TFieldDesc& a, const TFieldDesc& b) {
    return a.FieldNo == b.FieldNo && a.GetName() == b.GetName() && a.SubType == b.SubType &&
           a.GetDescription() == b.GetDescription() && a.Required == b.Required &&
           a.GetMinimum() == b.GetMinimum() && a.GetMaximum() == b.GetMaximum() && a.GetDefault() == b.GetDefault();
}

// The database a table is rebuilt in: the in-memory database's work area for
// its tables; the table's own directory when the engine keeps temporary
// tables there; otherwise the session's private directory. Held for the
// alteration and let go after it.
class TWorkDatabase {
public:
    explicit TWorkDatabase(TDataCursor& cursor) : Session(cursor.GetSession()) {
        TDataDirectory& own = cursor.Directory;
        if (own.IsInMemory()) {
            Directory = Session.OpenDataDirectory(own.DatabaseName, MemoryWorkArea);
        } else if (Session.Engine().Settings().CreateTempTablesInDatabase) {
            Directory = Session.OpenDataDirectory(own.DatabaseName, own.Path);
        } else {
            const std::string privateDir = Session.GetPrivateDir();
            Directory = Session.OpenDataDirectory(privateDir, privateDir);
        }
    }
    ~TWorkDatabase() { Session.CloseDataDirectory(Directory); }
    TWorkDatabase(const TWorkDatabase&) = delete;
    TWorkDatabase& operator=(const TWorkDatabase&) = delete;

    TDataDirectory& operator*() const { return *Directory; }
    TDataDirectory* operator->() const { return Directory; }

private:
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
};

enum class TChangeClass : uint8_t { None, InPlace, IndexRebuild, Restructure };

}  // namespace

// What one alteration works from: the completed new definition with its
// settled attributes, the table's old definition, and the data-lost
// handler's answers so far.
struct TLocalCursor::TAlteration {
    TTableDefinition Definition;
    bool SuppressBackups = false;
    std::vector<TFieldDesc> OldFields;
    std::array<TIndexDesc, IndexSlotCount> OldIndexes{};
    int32_t OldSecondaryCount = 0;
    std::vector<std::string> StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
    bool TextParamsChanged = false;
    THook<TDataLostRoutine> DataLost;
    bool Continue = true;
    bool StopAsking = false;

    // Tells the handler of a loss while it still asks; whether to go on.
    bool Report(TDataLossCause cause, const std::string& context) {
        if (!DataLost.Installed()) return true;
        if (!StopAsking) DataLost.Proc(DataLost.Context, cause, context, Continue, StopAsking);
        return Continue;
    }
};

// --- The cursor's operation --------------------------------------------------------------------------------

bool TDataCursor::AlterTable(TTableDefinition& definition, bool suppressBackups) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    CheckNotReadOnly();
    definition.IndexPageSize = static_cast<int32_t>(vdblb::RoundUpToMultiple(definition.IndexPageSize, 8));
    definition.BlobBlockSize = static_cast<int32_t>(vdblb::RoundUpToMultiple(definition.BlobBlockSize, 8));
    ValidateTableDefinition(definition.LocaleID, definition.Encrypted, false, definition.Indexes.data(),
                            definition.SecondaryIndexCount, definition.Fields.data(),
                            static_cast<int32_t>(definition.Fields.size()), definition.BlobBlockSize,
                            definition.IndexPageSize, definition.Password);
    return Backend_->AlterTable(definition, suppressBackups);
}

bool TDataCursor::FieldDescChanged(const TFieldDesc& oldField, const TFieldDesc& newField) {
    return oldField.FieldNo != newField.FieldNo || oldField.DataType != newField.DataType ||
           (newField.SubType == SUBTYPE_AUTOINC && oldField.SubType == 0) || oldField.DataSize != newField.DataSize ||
           oldField.DataScale != newField.DataScale || oldField.Required != newField.Required ||
           oldField.CharCase != newField.CharCase || oldField.Compression != newField.Compression ||
           !SameText(oldField.GetDefault(), newField.GetDefault()) ||
           !SameText(oldField.GetMinimum(), newField.GetMinimum()) ||
           !SameText(oldField.GetMaximum(), newField.GetMaximum());
}

bool TDataCursor::IndexDescChanged(const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                                   const std::vector<TFieldDesc>& oldFields,
                                   const std::vector<TFieldDesc>& newFields) const {
    if (oldIndex.KeySize != newIndex.KeySize || oldIndex.FieldCount != newIndex.FieldCount ||
        oldIndex.CaseInsensitive != newIndex.CaseInsensitive || oldIndex.Unique != newIndex.Unique ||
        oldIndex.Compression != newIndex.Compression)
        return true;
    for (int32_t i = 0; i < MaxKeyFields; ++i) {
        const uint16_t oldNumber = oldIndex.FieldNumbers[i];
        const uint16_t newNumber = newIndex.FieldNumbers[i];
        if (oldNumber == 0 && newNumber == 0) break;
        if (oldNumber != newNumber || oldIndex.FieldDescending[i] != newIndex.FieldDescending[i]) return true;
        if (IsSystemKeyField(newNumber)) continue;
        const TFieldDesc* newField = FindByNumber(newFields, newNumber);
        if (newField == nullptr) RaiseCursorError(VDB_OUTOFRANGE, std::to_string(newNumber));
        const TFieldDesc* oldField = FindByNumber(oldFields, oldNumber);
        if (oldField == nullptr || FieldDescChanged(*oldField, *newField)) return true;
    }
    return false;
}

void TDataCursor::MapIndexFieldNumbers(TIndexDesc& index, const std::vector<TFieldDesc>& fields) {
    for (int32_t i = 0; i < MaxKeyFields && index.FieldNumbers[i] != 0; ++i) {
        const uint16_t number = index.FieldNumbers[i];
        if (IsSystemKeyField(number)) continue;
        for (std::size_t position = 0; position < fields.size(); ++position)
            if (fields[position].FieldNo == number) {
                index.FieldNumbers[i] = static_cast<uint16_t>(position + 1);
                break;
            }
    }
}

void TDataCursor::SetHeaderInfo(int32_t localeID, uint16_t userMajorVersion, int32_t lastAutoIncValue,
                                int32_t blobBlockSize, int32_t indexPageSize, const std::string& description,
                                const std::string& password, bool encrypted, uint16_t userMinorVersion) {
    TDigest check{};
    if (encrypted) {
        TDataPassword made(GetSession());
        made.SetText(password);
        if (made.CipherContext() == nullptr) RaiseCursorError(VDB_INVALIDPASSWORD);
        check = made.PasswordDigest();
        GetSession().Engine().EncryptBuffer(made.CipherContext(), check.data(), static_cast<int64_t>(check.size()));
    }
    Table_->GetDataFile().SetHeaderInfo(localeID, userMajorVersion, userMinorVersion, encrypted, check,
                                        CutUtf8(description, MaxDescriptionLength), indexPageSize, blobBlockSize,
                                        lastAutoIncValue);
}

// --- The local alteration ------------------------------------------------------------------------------------

bool TLocalCursor::AlterTable(const TTableDefinition& definition, bool suppressBackups) {
    TDataCursor& c = Cursor;
    TAlteration work;
    work.Definition = definition;
    work.SuppressBackups = suppressBackups;
    work.DataLost = c.DataLostHandler;

    const TDataCursor::THandlersKept keep(c);
    c.OpenCursor();
    // Closed at the end in every case; after a failure the failure's own
    // error is the one reported.
    struct TCloser {
        TDataCursor& Cursor;
        ~TCloser() {
            try {
                Cursor.CloseCursor(true);
            } catch (...) {
            }
        }
    } closer{c};

    TDataTable& table = *c.Table_;
    const TIndexFile& index = table.GetIndexFile();
    for (int32_t position = 1; position <= table.GetFieldCount(); ++position)
        work.OldFields.push_back(*table.GetFieldDesc(position));
    work.OldSecondaryCount = index.GetSecondaryIndexCount();
    for (int32_t n = 0; n <= work.OldSecondaryCount; ++n)
        work.OldIndexes[static_cast<std::size_t>(n)] = index.GetIndexDescriptor(n);
    work.OldIndexes[TextIndex] = index.GetIndexDescriptor(TextIndex);

    TTableDefinition& d = work.Definition;
    if (d.LastAutoIncValue == -1) d.LastAutoIncValue = table.GetLastAutoInc();
    std::vector<std::string> currentWords;
    const TLocaleStringList& stopWords = c.GetStopWords();
    for (int32_t i = 0; i < stopWords.Count(); ++i) currentWords.push_back(stopWords[i]);
    const TCharSet none{};
    work.StopWords = d.StopWords ? *d.StopWords : currentWords;
    work.SpaceChars = d.SpaceChars != none ? d.SpaceChars : c.GetSpaceChars();
    work.IncludeChars = d.IncludeChars != none ? d.IncludeChars : c.GetIncludeChars();
    work.TextParamsChanged = !SameWordLists(static_cast<uint32_t>(d.LocaleID), work.StopWords, currentWords) ||
                             work.SpaceChars != c.GetSpaceChars() || work.IncludeChars != c.GetIncludeChars();

    // The change class, decided before anything moves.
    TChangeClass change = TChangeClass::None;
    const bool encrypted = table.IsEncrypted();
    const std::string password = encrypted ? table.GetPassword() : std::string();
    bool restructure = d.Encrypted != encrypted || d.Password != password ||
                       d.IndexPageSize != table.GetIndexPageSize() || d.BlobBlockSize != table.GetBlobBlockSize() ||
                       d.LocaleID != table.GetLocaleID() || d.Fields.size() != work.OldFields.size();
    for (std::size_t i = 0; !restructure && i < d.Fields.size(); ++i)
        restructure = TDataCursor::FieldDescChanged(work.OldFields[i], d.Fields[i]);
    if (restructure) {
        change = TChangeClass::Restructure;
    } else {
        bool rebuild = d.SecondaryIndexCount != work.OldSecondaryCount || work.TextParamsChanged;
        const int32_t common = std::min(d.SecondaryIndexCount, work.OldSecondaryCount);
        for (int32_t n = 0; !rebuild && n <= common; ++n)
            rebuild = c.IndexDescChanged(work.OldIndexes[static_cast<std::size_t>(n)],
                                         d.Indexes[static_cast<std::size_t>(n)], work.OldFields, d.Fields);
        rebuild = rebuild ||
                  c.IndexDescChanged(work.OldIndexes[TextIndex], d.Indexes[TextIndex], work.OldFields, d.Fields);
        if (rebuild) {
            change = TChangeClass::IndexRebuild;
        } else {
            const TDataFile& data = table.GetDataFile();
            bool same = d.UserMajorVersion == table.GetUserMajorVersion() &&
                        d.UserMinorVersion == table.GetUserMinorVersion() &&
                        CutUtf8(d.Description, MaxDescriptionLength) == data.GetDescription() &&
                        d.LastAutoIncValue == table.GetLastAutoInc();
            for (std::size_t i = 0; same && i < d.Fields.size(); ++i)
                same = SameStoredTexts(work.OldFields[i], d.Fields[i]);
            for (int32_t n = 0; same && n <= common; ++n)
                same = SameKeyFields(work.OldIndexes[static_cast<std::size_t>(n)],
                                     d.Indexes[static_cast<std::size_t>(n)]);
            same = same && SameKeyFields(work.OldIndexes[TextIndex], d.Indexes[TextIndex]);
            change = same ? TChangeClass::None : TChangeClass::InPlace;
        }
    }

    bool completed = true;
    switch (change) {
        case TChangeClass::None: break;
        case TChangeClass::InPlace: RewriteInPlace(work); break;
        case TChangeClass::IndexRebuild: completed = RebuildIndexes(work); break;
        case TChangeClass::Restructure: completed = Restructure(work); break;
    }
    if (c.IsOpen()) c.CloseCursor(false);
    return completed;
}

// --- Restructure -------------------------------------------------------------------------------------------------

bool TLocalCursor::Restructure(TAlteration& work) {
    TDataCursor& c = Cursor;
    TDataSession& session = c.GetSession();
    TWorkDatabase database(c);

    // The new table is made with its fields numbered 1..n already and its
    // index descriptors naming those numbers, so that every key and every
    // text-index word is built under the numbers the table keeps; each old
    // field finds its new place through the numbers of the given definition.
    TTableDefinition d = work.Definition;
    const std::vector<TFieldDesc> given = d.Fields;
    for (int32_t n = 0; n <= d.SecondaryIndexCount; ++n)
        TDataCursor::MapIndexFieldNumbers(d.Indexes[static_cast<std::size_t>(n)], given);
    TDataCursor::MapIndexFieldNumbers(d.Indexes[TextIndex], given);
    for (std::size_t i = 0; i < d.Fields.size(); ++i) d.Fields[i].FieldNo = static_cast<uint16_t>(i + 1);
    d.Overwrite = true;
    d.StopWords = work.StopWords;
    d.SpaceChars = work.SpaceChars;
    d.IncludeChars = work.IncludeChars;
    std::vector<int32_t> targets(work.OldFields.size(), 0);
    for (std::size_t i = 0; i < work.OldFields.size(); ++i)
        for (std::size_t j = 0; j < given.size(); ++j)
            if (given[j].FieldNo == work.OldFields[i].FieldNo) targets[i] = static_cast<int32_t>(j + 1);

    // A new password the session lacks is lent to it while the table is made.
    struct TLentPassword {
        TDataSession& Session;
        std::string Text;
        ~TLentPassword() {
            if (!Text.empty()) Session.RemovePassword(Text);
        }
    } lent{session, d.Encrypted && !session.HasPassword(d.Password) ? d.Password : std::string()};

    TDataCursor copy(*database);
    const std::string tempName = database->GetTempTableName();
    copy.SetTableName(tempName);
    copy.SetDisplayName(c.TableName_);
    copy.TemporaryTable = false;
    copy.Exclusive = true;
    copy.CreateTable(d);
    copy.KeepRecordIds = true;
    copy.NoTriggers = true;
    copy.OpenCursor();
    TDataTable& fresh = *copy.Table_;

    const int32_t slots = c.GetRecordSlotCount();
    TPercentProgress progress(c);
    std::vector<uint8_t> old(static_cast<std::size_t>(c.RecordSize_));
    std::vector<uint8_t> record(static_cast<std::size_t>(copy.RecordSize_));
    std::vector<uint8_t> value;
    std::vector<uint8_t> content;
    bool stopped = false;
    for (int32_t slot = 1; slot <= slots && !stopped; ++slot) {
        if (c.ReadSlot(slot, DirectionForward, old)) {
            copy.InitNewRecord(record.data());
            struct TReleaseBlobs {
                TDataCursor& Cursor;
                uint8_t* Record;
                ~TReleaseBlobs() {
                    try {
                        Cursor.ReleaseRecordBlobs(Record, true);
                    } catch (...) {
                    }
                }
            } releaseBlobs{copy, record.data()};
            auto lose = [&](TDataLossCause cause, const std::string& context) {
                if (!work.Report(cause, context)) stopped = true;
            };
            for (std::size_t i = 0; i < work.OldFields.size() && !stopped; ++i) {
                const TFieldDesc& from = work.OldFields[i];
                if (targets[i] == 0) {
                    lose(dlFieldDeletion, from.GetName());
                    continue;
                }
                const TFieldDesc& to = *fresh.GetFieldDesc(targets[i]);
                if (!c.GetFieldValueAt(from, old.data(), nullptr)) {
                    copy.SetFieldValueAt(to, record.data(), nullptr, false, false);
                    continue;
                }
                if (from.DataType == TYPE_BLOB) {
                    if (to.DataType != TYPE_BLOB) {
                        lose(dlFieldConversion, from.GetName());
                        continue;
                    }
                    c.ReadWholeBlob(from, old.data(), content);
                    copy.OpenBlob(targets[i], record.data(), BlobWrite);
                    copy.TruncateBlob(targets[i], record.data(), false, 0);
                    if (!content.empty())
                        copy.WriteBlob(targets[i], record.data(), false, 0, static_cast<int32_t>(content.size()),
                                       content.data());
                    continue;
                }
                value.assign(std::max<std::size_t>({MaxValueBufferSize, from.DataSize, to.DataSize}) + 1, 0);
                c.GetFieldValueAt(from, old.data(), value.data());
                if (CarryValue(from, to, value))
                    copy.SetFieldValueAt(to, record.data(), value.data(), false, false);
                else
                    lose(dlFieldConversion, from.GetName());
            }
            if (!stopped) {
                TDataCursor::SetRecordID(record.data(), TDataCursor::GetRecordID(old.data()));
                try {
                    copy.AppendRecord(record.data(), TAppendOptions{.Reposition = false});
                } catch (const EVdbEngineError& error) {
                    switch (error.ErrorCode) {
                        case VDB_KEYVIOL: lose(dlKeyViolation, error.ErrorIndexName); break;
                        case VDB_MINVALERR:
                        case VDB_MAXVALERR:
                        case VDB_REQDERR: lose(dlValidityCheckFail, error.ErrorFieldName); break;
                        default: lose(dlUnknown, {}); break;
                    }
                }
            }
        }
        progress.Report(slot, slots);
    }

    if (!stopped) {
        if (fresh.GetLastAutoInc() < d.LastAutoIncValue) fresh.SetLastAutoInc(d.LastAutoIncValue);
        fresh.SetLastRecordID(c.GetLastRecordID());
    }
    copy.CloseCursor(false);
    {
        // The last progress report, after the close, goes to the caller's handler.
        const TDataCursor::THandlersKept keep(c);
        c.CloseCursor(false);
    }
    if (stopped) {
        copy.DeleteTable();
        return false;
    }
    // The table's files become its backups, the new ones move in, and only
    // then do the backups go, so that no failure leaves the name without a
    // whole table.
    try {
        c.Directory.ReplaceTable(c.TableName_, *database, tempName,
                                 !(work.SuppressBackups || c.Directory.IsInMemory()));
    } catch (...) {
        // The table is whole under its name; the new one is not left lying
        // in a directory the user never sees.
        try {
            database->DeleteTable(tempName);
        } catch (...) {
        }
        throw;
    }
    progress.Finish();
    return true;
}

// --- Index rebuild -------------------------------------------------------------------------------------------------

bool TLocalCursor::RebuildIndexes(TAlteration& work) {
    TDataCursor& c = Cursor;
    TDataTable& table = *c.Table_;
    TIndexFile& index = table.GetIndexFile();
    const TTableDefinition& d = work.Definition;
    TWorkDatabase database(c);
    table.BackupIndexFile(*database);
    // Puts the index file back and drops whatever the rebuild changed.
    auto restore = [&] {
        c.DiscardTableBuffers(false, true, true);
        table.FinishIndexBackup(*database, false, true);
    };
    // The tree of an index onto the free chain; its descriptor stays.
    auto releaseTree = [&](int32_t n) {
        TDataCursor::TIndexKeeper keep(c);
        c.SelectSearchIndex(n);
        const int32_t root = index.GetRootPage(n);
        if (root != 0) c.FreeIndexPages(root);
    };

    try {
        std::array<bool, IndexSlotCount> marked{};
        const int32_t oldCount = work.OldSecondaryCount;
        const int32_t newCount = d.SecondaryIndexCount;
        for (int32_t n = oldCount; n > newCount; --n) c.DropIndex(n, true);
        for (int32_t n = newCount; n > oldCount; --n) {
            index.ReplaceIndexDescriptor(n, d.Indexes[static_cast<std::size_t>(n)]);
            marked[static_cast<std::size_t>(n)] = true;
        }
        for (int32_t n = 0; n <= std::min(oldCount, newCount); ++n) {
            const TIndexDesc& wanted = d.Indexes[static_cast<std::size_t>(n)];
            if (!c.IndexDescChanged(work.OldIndexes[static_cast<std::size_t>(n)], wanted, work.OldFields, d.Fields))
                continue;
            releaseTree(n);
            index.ReplaceIndexDescriptor(n, wanted);
            marked[static_cast<std::size_t>(n)] = true;
        }
        if (work.TextParamsChanged ||
            c.IndexDescChanged(work.OldIndexes[TextIndex], d.Indexes[TextIndex], work.OldFields, d.Fields)) {
            releaseTree(TextIndex);
            index.ReplaceIndexDescriptor(TextIndex, d.Indexes[TextIndex]);
            marked[TextIndex] = true;
        }
        index.SetSecondaryIndexCount(newCount);
        if (marked[TextIndex]) {
            c.SetTextIndexParams(&work.StopWords, work.SpaceChars, work.IncludeChars);
            c.SaveTextIndexParams();
        }

        // Records refused by a unique index are only noted here; they leave
        // the table once every index is built, so that a stop on a later
        // record finds the data file as it was.
        std::vector<int32_t> discards;
        if (std::find(marked.begin(), marked.end(), true) != marked.end()) {
            const int32_t slots = c.GetRecordSlotCount();
            TPercentProgress progress(c);
            std::vector<uint8_t> record(static_cast<std::size_t>(c.RecordSize_));
            std::array<uint8_t, MaxKeySize> key{};
            for (int32_t slot = 1; slot <= slots; ++slot) {
                if (c.ReadSlot(slot, DirectionForward, record)) {
                    try {
                        for (int32_t n = 0; n <= newCount; ++n) {
                            if (!marked[static_cast<std::size_t>(n)] || !c.IsUniqueIndex(n)) continue;
                            c.SetActiveIndex(n);
                            c.BuildKey(record.data(), key.data());
                            if (c.CheckDuplicate(key.data())) c.RaiseKeyViolation();
                        }
                        for (int32_t n = 0; n <= newCount; ++n) {
                            if (!marked[static_cast<std::size_t>(n)]) continue;
                            c.SetActiveIndex(n);
                            c.BuildKey(record.data(), key.data());
                            c.InsertKey(key.data(), slot);
                        }
                        if (marked[TextIndex]) c.ReindexRecordWords(record.data());
                    } catch (const EVdbEngineError& error) {
                        const bool violation = error.ErrorCode == VDB_KEYVIOL;
                        if (!work.Report(violation ? dlKeyViolation : dlUnknown,
                                         violation ? error.ErrorIndexName : std::string())) {
                            restore();
                            return false;
                        }
                        if (violation) discards.push_back(slot);
                    }
                }
                progress.Report(slot, slots);
            }
            progress.Finish();
            for (const int32_t slot : discards)
                if (c.ReadSlot(slot, DirectionNone, record))
                    c.DiscardRecordExcept(record.data(), marked, !marked[TextIndex]);
        }
        table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
        table.FinishIndexBackup(*database, true, work.SuppressBackups);
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The rebuild's own error is the one to report.
        }
        throw;
    }
    RewriteInPlace(work);
    return true;
}

// --- In place ------------------------------------------------------------------------------------------------------

void TLocalCursor::RewriteInPlace(const TAlteration& work) {
    TDataCursor& c = Cursor;
    TDataTable& table = *c.Table_;
    TIndexFile& index = table.GetIndexFile();
    const TTableDefinition& d = work.Definition;
    for (std::size_t i = 0; i < d.Fields.size(); ++i) table.UpdateFieldDesc(static_cast<int32_t>(i + 1), d.Fields[i]);
    for (int32_t n = 0; n <= d.SecondaryIndexCount; ++n) index.CopyIndexFields(n, d.Indexes[static_cast<std::size_t>(n)]);
    index.CopyIndexFields(TextIndex, d.Indexes[TextIndex]);
    c.SetHeaderInfo(d.LocaleID, d.UserMajorVersion, d.LastAutoIncValue, d.BlobBlockSize, d.IndexPageSize,
                    d.Description, d.Password, d.Encrypted, d.UserMinorVersion);
    table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
}

}  // namespace vesora
