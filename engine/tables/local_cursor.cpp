// The local cursor: opening and closing on the table files, refreshing under
// the read lock, the full-text parameters in the text index's page chain,
// and the table operations that need no server.
#include "engine/tables/local_cursor.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/first_failure.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Carries out a cursor's operations directly on the table's own files. Position, range and buffers
// live in the TDataCursor it refers to, and the methods here set the order in which that state
// changes. Moves run inside a TReadStep: the cursor is placed, the record read, hidden records
// skipped, and Finish is called last on the normal path. The full-text parameters are kept as a
// chain of data pages, and the saving and loading code must agree on item order and on how an item
// moves to the next page.
constexpr int32_t CharSetSize = 32;

void AppendBytes(std::vector<uint8_t>& item, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    item.insert(item.end(), from, from + count);
}

}  // namespace

// A reference is kept, so the cursor must outlive this object.
TLocalCursor::TLocalCursor(TDataCursor& cursor) : Cursor(cursor) {}

// --- Life ----------------------------------------------------------------------------------------------

void TLocalCursor::Open(bool /*replyReceived*/) {
    TDataCursor& c = Cursor;
    c.TakeTableState();
    c.SaveChangeCounters();
    c.LoadFieldDefinitions();
    // The buffers are sized from RecordSize_, which must hold the table's value by this point.
    c.AllocateRecordBuffers(c.RecordSize_);
    c.PageCopy_ = std::make_unique<TPage>(c.Table_->GetIndexFile());
    c.ScratchPage_ = std::make_unique<TPage>(c.Table_->GetIndexFile());
    c.SequenceNumber = 1;
    c.EntryNumber = 1;
    // The default range spans the whole table by position. With no records it runs from 1 to 0,
    // which is empty.
    c.RangeFirst = 1;
    c.RangeLast = c.Table_->GetRecordCount();
    c.RangeActive = false;
    c.RangeStartKey.fill(0);
    c.RangeEndKey.fill(0);
    c.Filtered = false;
    c.VisibleCount = 0;
    c.FilterKeyPosition = 0;
    c.Bof = c.Eof = false;
    // The cursor's index definitions are reset to go with the new index file, and the flag is
    // cleared so that this is done once. The range limits are then set again from the table.
    if (c.Table_->IndexFileRecreated()) {
        c.ResetIndexDefinitions();
        c.Table_->ClearIndexFileRecreated();
        c.RangeFirst = 1;
        c.RangeLast = c.Table_->GetRecordCount();
    }
    // In repair mode opening ends here: no index is made active, no bitmaps are built and no
    // record is read.
    if (c.RepairMode) return;
    // A cursor with SourceTable set starts in natural order, others on the primary index. The
    // bitmaps and the first position come after this choice.
    c.SetActiveIndex(c.SourceTable ? NoIndex : PrimaryIndex);
    // If one of the steps below raises, Finish is not reached and the step is ended by its
    // destructor.
    TDataCursor::TReadStep read(c);
    c.RebuildViewBitmaps();
    c.GoToBegin();
    read.Finish();
}

void TLocalCursor::Close(TFirstFailure& failures) {
    TDataCursor& c = Cursor;
    failures.Attempt([&] { c.FreeAllBlobs(true, true); });
    c.Filtered = false;
    c.FilterKeys.clear();
    c.RangeActive = false;
    c.RangeStartKey.fill(0);
    c.RangeEndKey.fill(0);
    c.AllocateRecordBuffers(0);
    c.PageCopy_.reset();
    c.ScratchPage_.reset();
    c.SequenceNumber = c.EntryNumber = c.RangeFirst = c.RangeLast = c.VisibleCount = 0;
    c.Bof = c.Eof = false;
    // This comes last and needs a table that is still attached, because the parameters are written
    // to its index file. The position and range reset above play no part in it.
    if (c.TextParamsModified_) failures.Attempt([&] { c.SaveTextIndexParams(); });
}

void TLocalCursor::Refresh() {
    // The synchronising is done as part of taking the lock. Nothing is read under it here, so it
    // is released at once.
    Cursor.ReadLockAndSync();
    Cursor.ReadUnlock();
}

int64_t TLocalCursor::GetTableSize() {
    // A cursor without a table reports 0; otherwise the data, index and BLOB files are added up.
    if (Cursor.Table_ == nullptr) return 0;
    const TDataTable& table = *Cursor.Table_;
    return table.GetDataFileSize() + table.GetIndexFileSize() + table.GetBlobFileSize();
}

// --- Positioning, search and ranges -----------------------------------------------------------------

void TLocalCursor::SetIndexName(const std::string& name) {
    TDataCursor& c = Cursor;
    // Choosing the index that is already active returns early and so keeps the range and the
    // position, which the steps below would change.
    if (c.IndexNumber != NoIndex && c.IndexNumber != IndexNotChosen && SameText(name, c.ActiveIndex.GetName()))
        return;
    // The name is looked up before anything changes: if that raises, the old range and index
    // remain.
    const int32_t number = c.FindIndexNumber(name);
    // The range bounds are keys of the index being left and have no meaning in the layout of
    // another one.
    c.ClearRange();
    c.SetActiveIndex(number);
    TDataCursor::TReadStep read(c);
    c.RebuildViewBitmaps();
    c.Reposition(true);
    read.Finish();
}

void TLocalCursor::SetToBegin() {
    TDataCursor::TReadStep read(Cursor);
    Cursor.GoToBegin();
    read.Finish();
}

void TLocalCursor::SetToEnd() {
    TDataCursor::TReadStep read(Cursor);
    Cursor.GoToEnd();
    read.Finish();
}

bool TLocalCursor::SetToRecNo(int32_t recordNumber) {
    TDataCursor::TReadStep read(Cursor);
    Cursor.SetRecNo(recordNumber);
    Cursor.ReadCurrentRecord(DirectionForward);
    Cursor.SkipToVisible(DirectionForward);
    // The skip may have moved on from a hidden record. If record 5 was asked for and is filtered
    // out, the cursor stands on another one and the result is false.
    const bool exact = Cursor.GetRecNo() == recordNumber;
    read.Finish();
    return exact;
}

bool TLocalCursor::SetToBookmark(const uint8_t* bookmark, bool keepBoundaries, bool noReadStep) {
    TDataCursor& c = Cursor;
    // A caller that passes noReadStep gets no step of its own here and has to provide the
    // protection itself.
    std::optional<TDataCursor::TReadStep> read;
    if (!noReadStep) read.emplace(c);
    // In natural order the first 4 bytes of a bookmark are the physical record number; under an
    // index the bookmark is a key to search for.
    if (c.IndexNumber == NoIndex) {
        int32_t record = 0;
        std::memcpy(&record, bookmark, 4);
        c.SetPhysicalRecNo(record);
    } else {
        c.SearchKey(bookmark, true, keepBoundaries);
    }
    c.ReadCurrentRecord(DirectionForward);
    c.SkipToVisible(DirectionForward);
    bool exact = true;
    // With keepBoundaries set, the landing place is not compared and the result is true wherever
    // the cursor ended up.
    if (!keepBoundaries) {
        std::array<uint8_t, MaxKeySize> now{};
        c.GetBookmark(now.data());
        // Bof and Eof together mean there is no current record, so there is nothing the bookmark
        // could match.
        exact = !(c.Bof && c.Eof) && c.CompareBookmarks(now.data(), bookmark) == 0;
    }
    if (read) read->Finish();
    return exact;
}

void TLocalCursor::SetToCursor(TDataCursor& other) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    bool found = false;
    if (c.IndexNumber == NoIndex) {
        c.SetPhysicalRecNo(other.GetPhysicalRecNo());
        c.ReadCurrentRecord(DirectionNone);
        c.SkipToVisible(DirectionNone);
        // The same physical number is not enough, since that place may hold a different record by
        // now; the RecordIDs have to agree as well.
        found = !(c.Bof && c.Eof) && c.GetPhysicalRecNo() == other.GetPhysicalRecNo() &&
                TDataCursor::GetRecordID(c.CurrentRecord.data()) == TDataCursor::GetRecordID(other.CurrentRecord.data());
    } else {
        std::array<uint8_t, MaxKeySize> key{};
        // The key is built from the other cursor's record with this cursor's index layout, so both
        // cursors must share one record structure.
        c.BuildKey(other.CurrentRecord.data(), key.data());
        found = c.SearchKey(key.data(), false, false);
        c.ReadCurrentRecord(DirectionNone);
        c.SkipToVisible(DirectionNone);
        // A hit in the search does not settle it: reading and skipping may have left the cursor
        // elsewhere, so the current record is checked against the key again.
        found = found && !(c.Bof && c.Eof) && c.KeyMatchesCurrent(key.data(), c.GetKeySize());
    }
    // The cursor has already been moved when this is raised; the former position is not restored.
    if (!found) c.RaiseCursorError(VDB_RECNOTFOUND);
    read.Finish();
}

bool TLocalCursor::FindKey(bool givenAsKey, const uint8_t* keyOrRecord, uint8_t* output, int16_t partialLength,
                           bool nearest, int32_t fieldCount) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    std::array<uint8_t, MaxKeySize> key{};
    // The search works on a local copy in either case. A key passed in must supply the full key
    // size, even for a partial search, because that many bytes are copied.
    if (givenAsKey)
        std::memcpy(key.data(), keyOrRecord, static_cast<std::size_t>(c.GetKeySize()));
    else
        c.BuildKey(keyOrRecord, key.data());
    const bool found = c.SearchFindKey(key.data(), output, partialLength, nearest, fieldCount);
    read.Finish();
    return found;
}

bool TLocalCursor::Locate(int16_t fieldCount, const uint16_t* fieldNumbers, uint8_t* output, int16_t partialLength,
                          bool caseInsensitive, const uint8_t* values) {
    // Without values or fields the answer is false and the cursor stays where it is.
    if (values == nullptr || fieldCount <= 0) return false;
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    const TDataCursor::TLocateRequest request{fieldCount, fieldNumbers, partialLength, caseInsensitive, values};
    // A negative number means that no index serves the request, which is then answered by a scan.
    const int32_t index = c.ChooseLocateIndex(request);
    const bool found = index >= 0 ? c.LocateByIndex(request, index) : c.LocateByScan(request);
    // The output is written on a hit alone and must have room for a whole record.
    if (found && output != nullptr) std::memcpy(output, c.CurrentRecord.data(), c.CurrentRecord.size());
    read.Finish();
    return found;
}

void TLocalCursor::SetRange(bool givenAsKeys, const uint8_t* start, int32_t startFields, const uint8_t* end,
                            int32_t endFields) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    c.MakeRangeBound(givenAsKeys, start, startFields, false, c.RangeStartKey);
    c.MakeRangeBound(givenAsKeys, end, endFields, true, c.RangeEndKey);
    // Both bounds and the flag are in place before the bitmaps are rebuilt and the cursor moves,
    // so that both steps work with the new range.
    c.RangeActive = true;
    c.RebuildViewBitmaps();
    c.GoToBegin();
    read.Finish();
}

void TLocalCursor::ResetRange() {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    c.ClearRange();
    c.RebuildViewBitmaps();
    c.GoToBegin();
    read.Finish();
}

// --- Full-text index parameters -----------------------------------------------------------------------

void TLocalCursor::LoadTextIndexParams() {
    Cursor.StopWords.SetLocale(Cursor.LocaleId);
    Cursor.StopWords.Clear();
    Cursor.SpaceChars.fill(0);
    Cursor.IncludeChars.fill(0);
    TIndexFile& index = Cursor.Table_->GetIndexFile();
    const int32_t usable = index.GetUsableSize();
    Cursor.ReadLock();
    try {
        // A root page of 0 means that no parameters were stored, and the defaults apply.
        // FinishCreation relies on this for temporary tables.
        const int32_t head = index.GetDataRootPage(TextIndex);
        if (head == 0) {
            GetDefaultTextIndexParams(Cursor.StopWords, Cursor.SpaceChars, Cursor.IncludeChars);
        } else {
            auto corrupt = [&] { Cursor.Table_->RaiseTableError(VDB_INDEXCORRUPT); };
            std::vector<uint8_t> data;
            int32_t next = head;
            int32_t pages = 0;
            int32_t position = 0;
            // Each page's data area is copied out; the chain is bounded by
            // the file's page count, so a looping chain is corrupt.
            auto nextPage = [&] {
                // A next page of 0 while an item is still expected means the chain is too short.
                // The page count covers loops: in a file of 10 blocks, the 11th page is refused.
                if (next == 0 || ++pages > index.GetBlockCount()) corrupt();
                TPage* page = nullptr;
                while (!Cursor.GetIndexPage(TextIndex, next, page)) {
                }
                // The page is released before the error is raised, because the outer handler gives
                // back just the lock.
                if (page->GetKind() != PageData) {
                    Cursor.ReleaseIndexPage(page);
                    corrupt();
                }
                data.assign(page->Data(), page->Data() + usable);
                // The link is read while the page is still held. From here on items are read from
                // the copy in data.
                next = page->GetNextPage();
                Cursor.ReleaseIndexPage(page);
                position = 0;
            };
            // The length is copied out because an item may start at an unaligned position. At
            // least 4 bytes must remain on the page, which readItem checks first.
            auto peekLength = [&] {
                int32_t length = 0;
                std::memcpy(&length, data.data() + position, 4);
                return length;
            };
            // A length-prefixed item that does not fit the rest of the page
            // starts on the next page.
            auto readItem = [&] {
                if (position + 4 > usable) nextPage();
                int32_t length = peekLength();
                // The filler written behind the last item on a page reads as length -1, and that
                // sends the reader to the next page.
                if (length < 0 || length > usable - position - 4) {
                    nextPage();
                    length = peekLength();
                    // At the start of a fresh page an item has to fit, so a bad length here is
                    // corruption and not filler.
                    if (length < 0 || length > usable - 4) corrupt();
                }
                std::string item(reinterpret_cast<const char*>(data.data() + position + 4),
                                 static_cast<std::size_t>(length));
                position += 4 + length;
                return item;
            };
            nextPage();
            // The word count is the first item and has no length prefix, unlike the words and the
            // two character sets after it.
            const int32_t count = peekLength();
            if (count < 0) corrupt();
            position = 4;
            for (int32_t i = 0; i < count; ++i)
                Cursor.StopWords.Add(readItem());
            const std::string space = readItem();
            const std::string include = readItem();
            // Both sets are copied as fixed blocks of 32 bytes, so another length would overrun or
            // underfill the copy.
            if (space.size() != CharSetSize || include.size() != CharSetSize) corrupt();
            std::memcpy(Cursor.SpaceChars.data(), space.data(), CharSetSize);
            std::memcpy(Cursor.IncludeChars.data(), include.data(), CharSetSize);
        }
    } catch (...) {
        Cursor.ReadUnlock();
        throw;
    }
    Cursor.ReadUnlock();
}

void TLocalCursor::SaveTextIndexParams() {
    TIndexFile& index = Cursor.Table_->GetIndexFile();
    const int32_t usable = index.GetUsableSize();
    // The items in their stored order; a stop word that could fill no page is cut.
    std::vector<std::vector<uint8_t>> items;
    const int32_t count = Cursor.StopWords.Count();
    // The count goes in without a length prefix, as the loading code expects it.
    items.emplace_back();
    AppendBytes(items.back(), &count, 4);
    for (int32_t i = 0; i < count; ++i) {
        // The 4 bytes taken off are for the length prefix: an item must fit on one page, since the
        // reader does not join parts from two.
        std::string word = CutUtf8(Cursor.StopWords[i], static_cast<std::size_t>(usable - 4));
        const auto length = static_cast<int32_t>(word.size());
        items.emplace_back();
        AppendBytes(items.back(), &length, 4);
        AppendBytes(items.back(), word.data(), word.size());
    }
    // The order matters: the reader takes the space characters first and the include characters
    // second, and nothing in the data tells them apart.
    for (const TCharSet* set : {&Cursor.SpaceChars, &Cursor.IncludeChars}) {
        items.emplace_back();
        AppendBytes(items.back(), &CharSetSize, 4);
        AppendBytes(items.back(), set->data(), CharSetSize);
    }
    auto fetch = [&](int32_t number) {
        TPage* page = nullptr;
        while (!Cursor.GetIndexPage(TextIndex, number, page)) {
        }
        if (page->GetKind() != PageData) {
            Cursor.ReleaseIndexPage(page);
            Cursor.Table_->RaiseTableError(VDB_INDEXCORRUPT);
        }
        page->SetDataPageSize();
        return page;
    };
    auto allocate = [&] {
        TPage* page = nullptr;
        while (!Cursor.AllocateIndexPage(TextIndex, page)) {
        }
        page->SetKind(PageData);
        page->SetDataPageSize();
        // A new page ends the chain until another one is linked behind it.
        page->SetNextPage(0);
        page->Dirty = true;
        return page;
    };
    Cursor.WriteLock();
    try {
        TPage* page = nullptr;
        const int32_t head = index.GetDataRootPage(TextIndex);
        // The first save creates the chain and records its root; later saves write over the pages
        // that are already linked.
        if (head == 0) {
            page = allocate();
            index.SetDataRootPage(TextIndex, page->BlockNumber());
        } else {
            page = fetch(head);
        }
        int32_t position = 0;
        try {
            for (const std::vector<uint8_t>& item : items) {
                const auto size = static_cast<int32_t>(item.size());
                // With 1000 usable bytes and position 990, a 12-byte word takes 16 with its length
                // and ends at 1006. The last 10 bytes become 0xFF and the word starts the next
                // page.
                if (position + size > usable) {
                    // The rest of the page reads as a length that fits nowhere.
                    std::memset(page->Data() + position, 0xFF, static_cast<std::size_t>(usable - position));
                    // The next page is obtained before the current one is released. If that
                    // raises, page still refers to the held one and the handler below releases it.
                    TPage* nextPage = page->GetNextPage() != 0 ? fetch(page->GetNextPage()) : allocate();
                    page->SetNextPage(nextPage->BlockNumber());
                    page->Dirty = true;
                    Cursor.ReleaseIndexPage(page);
                    page = nextPage;
                    position = 0;
                }
                std::memcpy(page->Data() + position, item.data(), item.size());
                position += size;
                page->Dirty = true;
            }
        } catch (...) {
            Cursor.ReleaseIndexPage(page);
            throw;
        }
        // Pages left over from a longer earlier chain stay linked behind this one. The reader
        // stops after the second character set and does not reach them.
        Cursor.ReleaseIndexPage(page);
        // The flush is done while the write lock is still held, and a failure in it releases the
        // lock through the handler below.
        Cursor.Table_->FlushBuffers({.ForceIndexHeader = true});
    } catch (...) {
        Cursor.WriteUnlock();
        throw;
    }
    Cursor.WriteUnlock();
}

// --- Table definitions -----------------------------------------------------------------------------------

void TLocalCursor::FinishCreation(TTableDefinition& definition) {
    // The text-index parameters: the engine's defaults, each replaced by
    // what the definition gives.
    const TCharSet none{};
    if (Cursor.TemporaryTable && !definition.StopWords && definition.SpaceChars == none &&
        definition.IncludeChars == none) {
        // A temporary table leaves with its last user; an index file that
        // holds no parameters reads as the defaults, so none are written.
        return;
    }
    TLocaleStringList defaults;
    defaults.SetLocale(Cursor.LocaleId);
    TCharSet space{};
    TCharSet include{};
    GetDefaultTextIndexParams(defaults, space, include);
    if (definition.SpaceChars != none) space = definition.SpaceChars;
    if (definition.IncludeChars != none) include = definition.IncludeChars;
    std::vector<std::string> words;
    // An empty list that was given counts as a choice and leaves the index without stop words; the
    // defaults are used when no list was given at all.
    if (definition.StopWords) {
        words = *definition.StopWords;
    } else {
        for (int32_t i = 0; i < defaults.Count(); ++i)
            words.push_back(defaults[i]);
    }
    Cursor.SetTextIndexParams(&words, space, include);
}

void TLocalCursor::DeleteTable() {
    Cursor.Directory.DeleteTable(Cursor.TableName_);
}

void TLocalCursor::RenameTable(const std::string& newName) {
    // The same directory is passed as source and target, so the table gets a new name but stays in
    // its database.
    Cursor.Directory.RenameTable(Cursor.TableName_, Cursor.Directory, newName, false);
}

void TLocalCursor::ReadClosedDataHeader(uint8_t* header, std::string& password) {
    TDataEngine& engine = Cursor.GetSession().Engine();
    const TEngineSettings& s = engine.Settings();
    TEngineFile file(engine);
    // A temporary table's data file has its own extension, so the flag decides which file is
    // opened.
    file.Name = Cursor.Directory.TableFileName(
        Cursor.TableName_, Cursor.TemporaryTable ? s.TableDataTempExtension : s.TableDataExtension);
    file.InMemory = Cursor.Directory.IsInMemory();
    file.ReadOnly = true;
    TDataHeader image{};
    auto raise = [&](uint16_t code) {
        engine.RaiseError(
            code, {.DatabaseName = Cursor.GetDatabaseName(), .TableName = Cursor.GetMessageTableName()});
    };
    try {
        file.Open();
        {
            // The guard's block ends before Close, so access to the file is given up while it is
            // still open.
            TFileAccessGuard access(file);
            if (file.Seek(SeekOriginStart, 0) < 0) raise(VDB_READERR);
            file.Read(&image, TableHeaderSize, false);
        }
        file.Close();
    } catch (const EVdbEngineError& error) {
        // The file is closed before the error is passed on, whether it is raised again under the
        // table's name or rethrown as it is.
        file.Close();
        // The file's own name is not the table's: the error names the table.
        if (error.ErrorCode == VDB_OSENOENT || error.ErrorCode == VDB_READERR ||
            error.ErrorCode == VDB_OSEACCES)
            raise(error.ErrorCode);
        throw;
    }
    // A format newer than this engine's is reported as a bad signature. Both version checks come
    // before the password check, so an older table does not lead to a password request.
    if (image.Version > TableFormatVersion) raise(VDB_BADSIGNATURE);
    // Tables of the older formats are read by their upgrade.
    if (image.Version < TableFormatVersion) raise(VDB_OLDVERSION);
    if (!IsKnownSignature(engine, image.Signature)) raise(VDB_BADSIGNATURE);
    if (image.Encrypted != 0) {
        TDigest check{};
        std::memcpy(check.data(), image.PasswordCheck, check.size());
        TDataSession& session = Cursor.GetSession();
        // The passwords the session holds are tried first. After each successful request they are
        // tried again, so the loop ends with a match or when a request is declined.
        for (;;) {
            if (const TDataPassword* found = session.FindMatchingPassword(check)) {
                password = found->Text();
                break;
            }
            if (!session.RequestPassword()) raise(VDB_NOTSUFFTABLERIGHTS);
        }
    }
    // The caller's buffer is filled after the checks have passed, so an error leaves it untouched.
    // It must hold TableHeaderSize bytes.
    std::memcpy(header, &image, TableHeaderSize);
}

}  // namespace vesora
