// The table cursor: life, the remote-call pattern with its callbacks, change
// detection, the full-text index parameters and the accessors. Table
// definitions and creation are in table_definition.cpp.
#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/field_types.h"
#include "engine/core/first_failure.h"
#include "engine/sql/expression/expression_parser.h"
#include "engine/sql/expression/expression_verifier.h"
#include "engine/tables/cursor_view.h"
#include "engine/tables/index_file_adapter.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr int32_t ServerVersionSecondErrorByte = 41900;
constexpr int32_t CharSetSize = 32;

// Requests whose frame header the cursor does not keep as its last request.
constexpr TRequestCode HeaderKeptRequests[] = {310, 320, 400, 410, 420, 430, 440, 640, 650,
                                               660, 670, 680, 690, 700, 710, 720, 730, 780};

TCharSet TextToCharSet(const std::string& text) {
    TCharSet set{};
    for (unsigned char c : text) set[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    return set;
}

std::string CharSetToText(const TCharSet& set) {
    std::string text;
    for (int c = 1; c < 256; ++c)
        if ((set[static_cast<std::size_t>(c / 8)] >> (c % 8)) & 1) text += static_cast<char>(c);
    return text;
}

void AppendBytes(std::vector<uint8_t>& item, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    item.insert(item.end(), from, from + count);
}

}  // namespace

void GetDefaultTextIndexParams(TLocaleStringList& stopWords, TCharSet& spaceChars, TCharSet& includeChars) {
    static const char* const words[] = {"A",  "AN",   "AND",  "BE",   "FOR",  "HOW",  "IN",    "IS",
                                        "IT", "OF",   "ON",   "OR",   "THAT", "THE",  "THIS",  "TO",
                                        "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
    stopWords.Clear();
    for (const char* word : words) stopWords.Add(word);
    spaceChars.fill(0);
    includeChars.fill(0);
    auto set = [](TCharSet& chars, int c) { chars[static_cast<std::size_t>(c / 8)] |= static_cast<uint8_t>(1u << (c % 8)); };
    for (int c = 1; c <= 32; ++c) set(spaceChars, c);
    for (unsigned char c : std::string("*+,-./:;<=>\\`")) set(spaceChars, c);
    for (int c = 'A'; c <= 'Z'; ++c) set(includeChars, c);
    for (int c = 'a'; c <= 'z'; ++c) set(includeChars, c);
    for (int c = '0'; c <= '9'; ++c) set(includeChars, c);
    set(includeChars, '_');
    for (int c = 128; c <= 254; ++c) set(includeChars, c);
}

// --- The server's callbacks during a cursor request ----------------------------------------------

class TDataCursor::TCallbacks : public TRemoteCallbackHandler {
public:
    explicit TCallbacks(TDataCursor& cursor) : Cursor(cursor) {}

    void RequestSent(TDataSession& session) override {
        const TRequestCode code = session.GetRequestCode();
        if (std::find(std::begin(HeaderKeptRequests), std::end(HeaderKeptRequests), code) == std::end(HeaderKeptRequests))
            Cursor.LastRequestHeader = session.RequestHeader();
    }

    bool AnswerCallback(TDataSession& session, int32_t kind) override {
        const int32_t recordSize = Cursor.RecordSize_;
        switch (kind) {
        case 1: {
            // A callback filter judges a record; the cursor has none of its own.
            std::vector<uint8_t> record(static_cast<std::size_t>(recordSize));
            int32_t physical = 0;
            ReadReplyExactly(session, record.data(), recordSize);
            ReadReplyExactly(session, &physical, 4);
            Answer(session, {0});
            return true;
        }
        case 2: {
            uint16_t percent = 0;
            ReadReplyExactly(session, &percent, 2);
            Cursor.ReportProgress(percent);
            return true;
        }
        case 4: {
            const std::string text = ReadReplyText(session);
            uint16_t percent = 0;
            ReadReplyExactly(session, &percent, 2);
            Cursor.ReportStepProgress(text, percent);
            return true;
        }
        case 5:
            Cursor.Log(ReadReplyText(session));
            return true;
        case 6: {
            uint8_t cause = 0;
            uint8_t continueOn = 0;
            uint8_t stopAsking = 0;
            ReadReplyExactly(session, &cause, 1);
            const std::string context = ReadReplyText(session);
            ReadReplyExactly(session, &continueOn, 1);
            ReadReplyExactly(session, &stopAsking, 1);
            bool go = continueOn != 0;
            bool stop = stopAsking != 0;
            if (Cursor.DataLostHandler.Installed())
                Cursor.DataLostHandler.Proc(Cursor.DataLostHandler.Context, static_cast<TDataLossCause>(cause), context,
                                            go, stop);
            Answer(session, {static_cast<uint8_t>(go ? 1 : 0), static_cast<uint8_t>(stop ? 1 : 0)});
            return true;
        }
        case 8: {
            std::vector<uint8_t> record(static_cast<std::size_t>(recordSize));
            std::vector<uint8_t> second(static_cast<std::size_t>(recordSize));
            int32_t operation = 0;
            uint8_t firstByte = 0;
            uint8_t secondByte = 0;
            ReadReplyExactly(session, record.data(), recordSize);
            ReadReplyExactly(session, second.data(), recordSize);
            ReadReplyExactly(session, &operation, 4);
            ReadReplyExactly(session, &firstByte, 1);
            if (Cursor.GetServerVersion() >= ServerVersionSecondErrorByte) ReadReplyExactly(session, &secondByte, 1);
            std::exception_ptr error;
            try {
                session.RaiseReplyError();
            } catch (...) {
                error = std::current_exception();
            }
            uint8_t action = 0;
            if (Cursor.ErrorHandler.Installed())
                Cursor.ErrorHandler.Proc(Cursor.ErrorHandler.Context, static_cast<uint8_t>(operation), recordSize,
                                         record.data(), action, secondByte, firstByte, error, second.data());
            Answer(session, {action});
            return true;
        }
        default:
            return false;
        }
    }

private:
    void Answer(TDataSession& session, std::initializer_list<uint8_t> values) {
        session.SetRequestCode(REQUEST_CALLBACKRESPONSE);
        session.BeginRequestBody();
        for (uint8_t value : values) session.AppendRequestValue(&value, 1);
        session.PackRequest();
        session.SendRequest();
        RequestSent(session);
    }

    TDataCursor& Cursor;
};

// --- Life ---------------------------------------------------------------------------------------------

TDataCursor::TDataCursor(TDataDirectory& directory, bool internal) : Directory(directory) {
    TDataEngine& engine = GetSession().Engine();
    if (engine.TableLayer().MakeIndexFile == nullptr) InstallTableLayer(engine);
    Directory.AddCursor(this);
    try {
        Parser = std::make_unique<TExpressionParser>(engine);
        Verifier = std::make_unique<TExpressionVerifier>(engine, this);
        ReadAheadCount = 1;
        if (!GetSession().Remote()) {
            TextParamsLoaded = false;
            TextParamsModified_ = false;
            SavedCounters.fill(0);
        } else if (internal) {
            RemoteHandle = 0;
        } else {
            TRemoteCall call(GetSession(), REQUEST_CREATECURSOR);
            call.AddInt32(Directory.RemoteHandle);
            ExecuteRemote(call);
            RemoteHandle = call.ReadInt32();
        }
        InSync = true;
    } catch (...) {
        Directory.RemoveCursor(this);
        throw;
    }
}

TDataCursor::~TDataCursor() {
    try {
        CloseCursor(true);
    } catch (...) {
        // Destruction goes on.
    }
    Directory.RemoveCursor(this);
    if (GetSession().Remote() && !ResultSet) {
        try {
            TRemoteCall call(GetSession(), REQUEST_FREECURSOR);
            RemoteRequest(call);
            call.Execute();
        } catch (...) {
            // The server frees its cursor with the connection.
        }
    }
}

void TDataCursor::RemoteRequest(TRemoteCall& call) { call.AddInt32(RemoteHandle); }

void TDataCursor::ExecuteRemote(TRemoteCall& call) {
    TCallbacks answers(*this);
    call.Execute(&answers);
}

TDataSession& TDataCursor::GetSession() const { return Directory.Session; }

std::string TDataCursor::GetDatabaseName() const { return Directory.GetDatabaseName(); }

void TDataCursor::RaiseCursorError(uint16_t code, const std::string& fieldName, const std::string& indexName) const {
    GetSession().Engine().RaiseError(code, {.DatabaseName = GetDatabaseName(),
                                            .TableName = GetMessageTableName(),
                                            .FieldName = fieldName,
                                            .IndexName = indexName});
}

void TDataCursor::SetTableName(const std::string& name) {
    if (Open_) RaiseCursorError(VDB_TABLEOPEN);
    if (name == TableName_) return;
    TableName_ = NormalTableName(GetSession().Engine(), name);
}

void TDataCursor::SetDisplayName(const std::string& name) {
    if (name == DisplayName_) return;
    DisplayName_ = NormalTableName(GetSession().Engine(), name);
}

void TDataCursor::OpenCursor(bool replyReceived) {
    if (Open_) return;
    Fields.clear();
    Origins.clear();
    IndexNumber = IndexNotChosen;
    RequestedReadOnly = ReadOnly;
    RequestedNoLocking = NoLocking;
    Table_ = Directory.OpenTable(TableName_, DisplayName_, Exclusive, TemporaryTable, ResultSet, SourceTable, Uncounted,
                                 !(RepairMode || NumberedFields));
    Open_ = true;
    try {
        if (GetSession().Remote())
            OpenRemote(replyReceived);
        else
            OpenLocal();
    } catch (...) {
        try {
            CloseCursor(true);
        } catch (...) {
        }
        throw;
    }
}

void TDataCursor::TakeTableState() {
    ReadOnly = ReadOnly || Table_->ReadOnly;
    NoLocking = Table_->ReadOnlyAttribute();
    LocaleId = static_cast<uint32_t>(Table_->GetLocaleID());
    CharOrder = &GetSession().Engine().GetLocaleCharOrder(LocaleId);
}

void TDataCursor::ChooseIndex(int32_t indexNumber) {
    IndexNumber = indexNumber;
    if (View != nullptr) {
        View->SetActiveIndex(*this, indexNumber);
        return;
    }
    ActiveIndex = indexNumber == NoIndex ? EmptyIndexDesc() : IndexFileOf(*Table_).GetIndexDescriptor(indexNumber);
}

void TDataCursor::OpenLocal() {
    TakeTableState();
    SaveChangeCounters();
    LoadFieldDefinitions();
    AllocateRecordBuffers(RecordSize_);
    PageCopy_ = std::make_unique<TPage>(IndexFileOf(*Table_));
    SequenceNumber = 1;
    EntryNumber = 1;
    RangeFirst = 1;
    RangeLast = Table_->GetRecordCount();
    RangeActive = false;
    RangeStartKey.fill(0);
    RangeEndKey.fill(0);
    Filtered = false;
    VisibleCount = 0;
    FilterKeyPosition = 0;
    Bof = Eof = false;
    if (Table_->IndexFileRecreated() && View != nullptr) {
        View->ResetIndexDefinitions(*this);
        Table_->ClearIndexFileRecreated();
        RangeFirst = 1;
        RangeLast = Table_->GetRecordCount();
    }
    if (RepairMode) return;
    ChooseIndex(SourceTable ? NoIndex : PrimaryIndex);
    if (View == nullptr) {
        ClearPosition();
        return;
    }
    View->RebuildViewBitmaps(*this);
    View->SetToBegin(*this);
}

void TDataCursor::OpenRemote(bool replyReceived) {
    TDataSession& session = GetSession();
    auto readReply = [&] {
        if (ResultSet != SourceTable || Table_->UserCount() == 1) Table_->LoadRemoteOpenInfo(session);
        TakeTableState();
        ReadCursorState();
        int32_t index = 0;
        session.ReadReplyValue(&index, 4);
        LoadFieldDefinitions();
        Filtered = false;
        RangeActive = false;
        ChooseIndex(index);
    };
    if (replyReceived) {
        readReply();
        return;
    }
    TRemoteCall call(session, REQUEST_OPENCURSOR);
    RemoteRequest(call);
    call.AddText(TableName_).AddBool(Exclusive).AddBool(ReadOnly);
    ExecuteRemote(call);
    readReply();
}

void TDataCursor::LoadFieldDefinitions() {
    const int32_t count = Table_->GetFieldCount();
    const bool server = GetSession().IsServerSession();
    Fields.assign(static_cast<std::size_t>(count), EmptyFieldDesc());
    Origins.assign(static_cast<std::size_t>(count), TFieldOrigin{});
    HasConstraints_ = HasDefaults_ = HasAutoInc_ = false;
    for (int32_t position = 1; position <= count; ++position) {
        const TFieldDesc* stored = Table_->GetFieldDesc(position);
        if (stored == nullptr) continue;
        TFieldDesc& field = Fields[static_cast<std::size_t>(position - 1)];
        field = *stored;
        TFieldOrigin& origin = Origins[static_cast<std::size_t>(position - 1)];
        if (!ResultSet) {
            origin.Name = CutUtf8(TableName_ + "." + field.GetName(), MaxOriginText);
            origin.FieldNo = field.FieldNo;
            origin.Database = CutUtf8(server ? Directory.DatabaseName : Directory.Path, MaxOriginText);
        } else if (!SourceTable) {
            origin.FieldNo = field.FieldNo;
        }
        if (field.Required != 0 || !field.GetMinimum().empty() || !field.GetMaximum().empty()) HasConstraints_ = true;
        if (!field.GetDefault().empty()) HasDefaults_ = true;
        if (field.DataType == TYPE_INTEGER && field.SubType == SUBTYPE_AUTOINC) HasAutoInc_ = true;
    }
    RecordSize_ = StoredRecordSize = Table_->GetRecordSize();
}

void TDataCursor::AllocateRecordBuffers(int32_t size) {
    const auto bytes = static_cast<std::size_t>(std::max(size, 0));
    for (auto* buffer : {&CurrentRecord, &OldRecord, &WorkRecord, &HashRecord}) buffer->assign(bytes, 0);
}

void TDataCursor::ReleaseAuxiliaryCopy() {
    AuxCursor.reset();
    if (AuxSession != nullptr) {
        if (AuxDirectory != nullptr) AuxSession->CloseDataDirectory(AuxDirectory);
        AuxSession->Engine().FreeSession(AuxSession);
    }
    AuxSession = nullptr;
    AuxDirectory = nullptr;
}

void TDataCursor::CloseCursor(bool force) {
    if (!Open_) return;
    TFirstFailure failures;
    failures.Attempt([&] { ReleaseAuxiliaryCopy(); });
    if (GetSession().Remote()) {
        if (!ResultSet) {
            try {
                TRemoteCall call(GetSession(), REQUEST_CLOSECURSOR);
                RemoteRequest(call);
                call.Execute();
            } catch (...) {
                // A lost connection closes the server's cursor with it.
            }
        }
        if (View != nullptr) failures.Attempt([&] { View->ReleaseViewState(*this); });
        Filtered = false;
        RangeActive = false;
    } else {
        if (View != nullptr) failures.Attempt([&] { View->ReleaseViewState(*this); });
        Filtered = false;
        FilterKeys.clear();
        RangeActive = false;
        RangeStartKey.fill(0);
        RangeEndKey.fill(0);
        AllocateRecordBuffers(0);
        PageCopy_.reset();
        SequenceNumber = EntryNumber = RangeFirst = RangeLast = VisibleCount = 0;
        Bof = Eof = false;
        if (TextParamsModified_) failures.Attempt([&] { SaveTextIndexParams(); });
    }
    failures.Attempt([&] { Directory.CloseTable(*Table_, force, ResultSet, SourceTable, Uncounted); });
    Table_ = nullptr;
    CharOrder = nullptr;
    LocaleId = 0;
    Fields.clear();
    Origins.clear();
    RecordSize_ = StoredRecordSize = 0;
    StepProgressHandler = {};
    LogHandler = {};
    ProgressHandler = {};
    DataLostHandler = {};
    TextParamsLoaded = false;
    TextParamsModified_ = false;
    ReadOnly = RequestedReadOnly;
    NoLocking = RequestedNoLocking;
    Open_ = false;
    failures.Raise();
}

void TDataCursor::ReadStatementCursor() {
    TDataSession& session = GetSession();
    auto readByte = [&] {
        uint8_t value = 0;
        ReadReplyExactly(session, &value, 1);
        return value != 0;
    };
    ReadReplyExactly(session, &RemoteHandle, 4);
    TableName_ = NormalTableName(session.Engine(), ReadReplyText(session));
    Exclusive = readByte();
    TemporaryTable = readByte();
    ResultSet = readByte();
    SourceTable = readByte();
}

// --- Change detection -----------------------------------------------------------------------------

void TDataCursor::SaveChangeCounters() {
    if (Table_ == nullptr) return;
    SavedCounters = {Table_->GetDataChangeCount(), Table_->GetIndexChangeCount(), Table_->GetBlobChangeCount()};
}

bool TDataCursor::HasTableChanged() {
    if (!Shared() || Table_ == nullptr) return false;
    return SavedCounters != std::array<int32_t, 3>{Table_->GetDataChangeCount(), Table_->GetIndexChangeCount(),
                                                   Table_->GetBlobChangeCount()};
}

void TDataCursor::RebuildAndReposition() {
    SaveChangeCounters();
    if (View == nullptr) return;
    View->RebuildViewBitmaps(*this);
    View->Reposition(*this);
}

void TDataCursor::SyncIfTableChanged() {
    if (!IgnoreOtherChanges && HasTableChanged()) RebuildAndReposition();
}

void TDataCursor::BeginRead() {
    if (GetSession().StrictChangeDetection())
        ReadLockAndSync();
    else
        SyncIfTableChanged();
}

bool TDataCursor::ReadLock() { return Table_->ReadLock(); }

void TDataCursor::ReadUnlock() { Table_->ReadUnlock(); }

void TDataCursor::ReadLockAndSync() {
    const bool dropped = ReadLock();
    if (IgnoreOtherChanges) return;
    const bool callbackFilter = View != nullptr && View->HasActiveCallbackFilter(*this);
    if (dropped || HasTableChanged() || callbackFilter) RebuildAndReposition();
}

void TDataCursor::WriteLock() {
    const bool dropped = Table_->WriteLock();
    if (!IgnoreOtherChanges && (dropped || HasTableChanged())) RebuildAndReposition();
}

void TDataCursor::WriteUnlock() { Table_->WriteUnlock(); }

void TDataCursor::Refresh() {
    if (GetSession().Remote()) {
        TRemoteCall call(GetSession(), REQUEST_REFRESH);
        RemoteRequest(call);
        call.Add(CurrentKey.data(), GetKeySize()).AddBool(Bof).AddBool(Eof);
        ExecuteRemote(call);
        ReadCursorState();
        return;
    }
    ReadLockAndSync();
    ReadUnlock();
}

void TDataCursor::Resynchronize() { RebuildAndReposition(); }

// --- Full-text index parameters -----------------------------------------------------------------------

void TDataCursor::GetTextIndexParams() {
    if (TextParamsLoaded) return;
    if (GetSession().Remote()) {
        TRemoteCall call(GetSession(), REQUEST_TEXTINDEXPARAMS);
        RemoteRequest(call);
        ExecuteRemote(call);
        StopWords.SetLocale(LocaleId);
        StopWords.Clear();
        const int32_t count = call.ReadInt32();
        for (int32_t i = 0; i < count; ++i) StopWords.Add(call.ReadText());
        SpaceChars = TextToCharSet(call.ReadText());
        IncludeChars = TextToCharSet(call.ReadText());
    } else {
        LoadTextIndexParams();
    }
    TextParamsLoaded = true;
}

void TDataCursor::LoadTextIndexParams() {
    StopWords.SetLocale(LocaleId);
    StopWords.Clear();
    SpaceChars.fill(0);
    IncludeChars.fill(0);
    TIndexFile& index = IndexFileOf(*Table_);
    const int32_t usable = index.GetUsableSize();
    ReadLock();
    try {
        const int32_t head = index.GetDataRootPage(TextIndex);
        if (head == 0) {
            GetDefaultTextIndexParams(StopWords, SpaceChars, IncludeChars);
        } else {
            auto corrupt = [&] { Table_->RaiseTableError(VDB_INDEXCORRUPT); };
            std::vector<uint8_t> data;
            int32_t next = head;
            int32_t pages = 0;
            int32_t position = 0;
            // Each page's data area is copied out; the chain is bounded by
            // the file's page count, so a looping chain is corrupt.
            auto nextPage = [&] {
                if (next == 0 || ++pages > index.GetBlockCount()) corrupt();
                TPage* page = nullptr;
                while (!GetIndexPage(TextIndex, next, page)) {
                }
                if (page->GetKind() != PageData) {
                    ReleaseIndexPage(page);
                    corrupt();
                }
                data.assign(page->Data(), page->Data() + usable);
                next = page->GetNextPage();
                ReleaseIndexPage(page);
                position = 0;
            };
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
                if (length < 0 || length > usable - position - 4) {
                    nextPage();
                    length = peekLength();
                    if (length < 0 || length > usable - 4) corrupt();
                }
                std::string item(reinterpret_cast<const char*>(data.data() + position + 4), static_cast<std::size_t>(length));
                position += 4 + length;
                return item;
            };
            nextPage();
            const int32_t count = peekLength();
            if (count < 0) corrupt();
            position = 4;
            for (int32_t i = 0; i < count; ++i) StopWords.Add(readItem());
            const std::string space = readItem();
            const std::string include = readItem();
            if (space.size() != CharSetSize || include.size() != CharSetSize) corrupt();
            std::memcpy(SpaceChars.data(), space.data(), CharSetSize);
            std::memcpy(IncludeChars.data(), include.data(), CharSetSize);
        }
    } catch (...) {
        ReadUnlock();
        throw;
    }
    ReadUnlock();
    TextParamsModified_ = false;
}

const TLocaleStringList& TDataCursor::GetStopWords() {
    GetTextIndexParams();
    return StopWords;
}

const TCharSet& TDataCursor::GetSpaceChars() {
    GetTextIndexParams();
    return SpaceChars;
}

const TCharSet& TDataCursor::GetIncludeChars() {
    GetTextIndexParams();
    return IncludeChars;
}

void TDataCursor::SetTextIndexParams(const std::vector<std::string>* stopWords, const TCharSet& spaceChars,
                                     const TCharSet& includeChars) {
    if (stopWords == nullptr) {
        GetTextIndexParams();
    } else {
        StopWords.SetLocale(LocaleId);
        StopWords.Clear();
        for (const std::string& word : *stopWords) StopWords.Add(word);
    }
    SpaceChars = spaceChars;
    IncludeChars = includeChars;
    TextParamsLoaded = true;
    TextParamsModified_ = true;
}

void TDataCursor::SaveTextIndexParams() {
    if (!TextParamsModified_ || GetSession().Remote() || Table_ == nullptr) return;
    TIndexFile& index = IndexFileOf(*Table_);
    const int32_t usable = index.GetUsableSize();
    // The items in their stored order; a stop word that could fill no page is cut.
    std::vector<std::vector<uint8_t>> items;
    const int32_t count = StopWords.Count();
    items.emplace_back();
    AppendBytes(items.back(), &count, 4);
    for (int32_t i = 0; i < count; ++i) {
        std::string word = CutUtf8(StopWords[i], static_cast<std::size_t>(usable - 4));
        const auto length = static_cast<int32_t>(word.size());
        items.emplace_back();
        AppendBytes(items.back(), &length, 4);
        AppendBytes(items.back(), word.data(), word.size());
    }
    for (const TCharSet* set : {&SpaceChars, &IncludeChars}) {
        items.emplace_back();
        AppendBytes(items.back(), &CharSetSize, 4);
        AppendBytes(items.back(), set->data(), CharSetSize);
    }
    auto fetch = [&](int32_t number) {
        TPage* page = nullptr;
        while (!GetIndexPage(TextIndex, number, page)) {
        }
        if (page->GetKind() != PageData) {
            ReleaseIndexPage(page);
            Table_->RaiseTableError(VDB_INDEXCORRUPT);
        }
        page->SetDataPageSize();
        return page;
    };
    auto allocate = [&] {
        TPage* page = nullptr;
        while (!AllocateIndexPage(TextIndex, page)) {
        }
        page->SetKind(PageData);
        page->SetDataPageSize();
        page->SetNextPage(0);
        page->Dirty = true;
        return page;
    };
    WriteLock();
    try {
        TPage* page = nullptr;
        const int32_t head = index.GetDataRootPage(TextIndex);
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
                if (position + size > usable) {
                    // The rest of the page reads as a length that fits nowhere.
                    std::memset(page->Data() + position, 0xFF, static_cast<std::size_t>(usable - position));
                    TPage* nextPage = page->GetNextPage() != 0 ? fetch(page->GetNextPage()) : allocate();
                    page->SetNextPage(nextPage->BlockNumber());
                    page->Dirty = true;
                    ReleaseIndexPage(page);
                    page = nextPage;
                    position = 0;
                }
                std::memcpy(page->Data() + position, item.data(), item.size());
                position += size;
                page->Dirty = true;
            }
        } catch (...) {
            ReleaseIndexPage(page);
            throw;
        }
        ReleaseIndexPage(page);
        Table_->FlushBuffers(false, false, true, false, false);
    } catch (...) {
        WriteUnlock();
        throw;
    }
    WriteUnlock();
    TextParamsModified_ = false;
}

void TDataCursor::AppendTextIndexParams(TRemoteCall& call, const std::vector<std::string>* stopWords,
                                        const TCharSet& spaceChars, const TCharSet& includeChars) {
    call.AddInt32(stopWords != nullptr ? static_cast<int32_t>(stopWords->size()) : -1);
    if (stopWords != nullptr)
        for (const std::string& word : *stopWords) call.AddText(word);
    call.AddText(CharSetToText(spaceChars));
    call.AddText(CharSetToText(includeChars));
}

int64_t TDataCursor::GetTableSize() {
    if (GetSession().Remote()) {
        TRemoteCall call(GetSession(), REQUEST_TABLESIZE);
        RemoteRequest(call);
        ExecuteRemote(call);
        int64_t size = 0;
        call.ReadExactly(&size, 8);
        return size;
    }
    return Table_->GetDataFileSize() + Table_->GetIndexFileSize() + Table_->GetBlobFileSize();
}

// --- Handlers ---------------------------------------------------------------------------------------------

void TDataCursor::SetHandlerContext(void* context) {
    if (StepProgressHandler.Installed()) StepProgressHandler.Context = context;
    if (LogHandler.Installed()) LogHandler.Context = context;
    if (ProgressHandler.Installed()) ProgressHandler.Context = context;
    if (DataLostHandler.Installed()) DataLostHandler.Context = context;
    if (ErrorHandler.Installed()) ErrorHandler.Context = context;
}

void TDataCursor::ReportStepProgress(const std::string& text, int32_t percent) {
    if (StepProgressHandler.Installed()) StepProgressHandler.Proc(StepProgressHandler.Context, text, percent);
}

void TDataCursor::Log(const std::string& text) {
    if (LogHandler.Installed()) LogHandler.Proc(LogHandler.Context, text);
}

void TDataCursor::ReportProgress(int32_t percent) {
    if (ProgressHandler.Installed()) ProgressHandler.Proc(ProgressHandler.Context, percent);
}

// --- Accessors ----------------------------------------------------------------------------------------------

uint16_t TDataCursor::GetLastRequestCode() const {
    uint16_t code = 0;
    std::memcpy(&code, LastRequestHeader.data() + 21, 2);
    return code;
}

int32_t TDataCursor::GetProgressStepPercent() const { return GetSession().GetProgressStepPercent(); }

int32_t TDataCursor::GetServerVersion() const { return GetSession().RemoteEngineVersion; }

TDataHeader TDataCursor::ReadClosedHeader() {
    TDataHeader header{};
    std::string password;
    GetDataHeader(reinterpret_cast<uint8_t*>(&header), password);
    return header;
}

int32_t TDataCursor::GetLastAutoIncValue() {
    return Open_ ? Table_->GetLastAutoInc() : ReadClosedHeader().LastAutoInc;
}

int32_t TDataCursor::GetBlobBlockSize() { return Open_ ? Table_->GetBlobBlockSize() : ReadClosedHeader().BlobBlockSize; }

int32_t TDataCursor::GetIndexPageSize() { return Open_ ? Table_->GetIndexPageSize() : ReadClosedHeader().IndexPageSize; }

int32_t TDataCursor::GetLocaleID() { return Open_ ? static_cast<int32_t>(LocaleId) : ReadClosedHeader().LocaleID; }

uint16_t TDataCursor::GetUserMajorVersion() {
    return Open_ ? Table_->GetUserMajorVersion() : ReadClosedHeader().UserMajorVersion;
}

uint16_t TDataCursor::GetUserMinorVersion() {
    return Open_ ? Table_->GetUserMinorVersion() : ReadClosedHeader().UserMinorVersion;
}

std::string TDataCursor::GetVersionName() {
    return TDataEngine::GetTableVersionName(Open_ ? Table_->GetVersion() : ReadClosedHeader().Version);
}

int32_t TDataCursor::GetRecordLink(const uint8_t* record) {
    int32_t value = 0;
    std::memcpy(&value, record + 1, 4);
    return value;
}

void TDataCursor::SetRecordLink(uint8_t* record, int32_t link) { std::memcpy(record + 1, &link, 4); }

int32_t TDataCursor::GetRecordID(const uint8_t* record) {
    int32_t value = 0;
    std::memcpy(&value, record + 5, 4);
    return value;
}

void TDataCursor::SetRecordID(uint8_t* record, int32_t id) { std::memcpy(record + 5, &id, 4); }

TDigest TDataCursor::GetRecordHash(const uint8_t* record) {
    TDigest hash{};
    std::memcpy(hash.data(), record + 9, hash.size());
    return hash;
}

void TDataCursor::SetRecordHash(uint8_t* record, const TDigest& hash) { std::memcpy(record + 9, hash.data(), hash.size()); }

int32_t TDataCursor::GetBlobRevision(const uint8_t* record, const TFieldDesc& field) {
    int32_t revision = 0;
    std::memcpy(&revision, record + field.Offset + 1 + 4, 4);
    return revision;
}

void TDataCursor::SetBlobRevision(uint8_t* record, const TFieldDesc& field, int32_t revision) {
    std::memcpy(record + field.Offset + 1 + 4, &revision, 4);
}

int32_t TDataCursor::GetBlobBlocksNeeded(int64_t bytes) {
    const int64_t capacity = GetBlobBlockSize() - BlockHeaderSize;
    if (bytes <= 0 || capacity <= 0) return 0;
    return static_cast<int32_t>((bytes + capacity - 1) / capacity);
}

int32_t TDataCursor::GetBlobReadAhead(int32_t available) const { return std::min(BlobReadAhead, available); }

bool TDataCursor::GetRecordBlock(int32_t recordNumber, int32_t direction, TRecord*& record) {
    return Table_->GetRecordBlock(this, recordNumber, direction, direction != DirectionNone, record);
}

bool TDataCursor::GetIndexPage(int32_t indexNumber, int32_t pageNumber, TPage*& page) {
    TBuffer* buffer = nullptr;
    page = nullptr;
    if (!Table_->GetIndexPage(this, indexNumber, pageNumber, buffer)) return false;
    page = static_cast<TPage*>(buffer);
    return true;
}

bool TDataCursor::GetBlobBlock(int32_t blockNumber, int32_t direction, TBlock*& block) {
    return Table_->GetBlobBlock(this, blockNumber, direction, direction != DirectionNone, block);
}

bool TDataCursor::AllocateIndexPage(int32_t indexNumber, TPage*& page) {
    return IndexFileOf(*Table_).AllocatePage(this, indexNumber, page);
}

void TDataCursor::FreeIndexPage(TPage& page) { IndexFileOf(*Table_).FreePage(page); }

bool TDataCursor::AllocateBlobBlock(TBlock*& block) { return Table_->GetBlobFile().TakeBlock(this, block); }

void TDataCursor::FreeBlobBlock(TBlock& block) { Table_->GetBlobFile().GiveBackBlock(block); }

int32_t TDataCursor::GetRootPage(int32_t indexNumber) const { return IndexFileOf(*Table_).GetRootPage(indexNumber); }

void TDataCursor::SetRootPage(int32_t indexNumber, int32_t page) { IndexFileOf(*Table_).SetRootPage(indexNumber, page); }

int32_t TDataCursor::GetDataRootPage(int32_t indexNumber) const {
    return IndexFileOf(*Table_).GetDataRootPage(indexNumber);
}

void TDataCursor::SetDataRootPage(int32_t indexNumber, int32_t page) {
    IndexFileOf(*Table_).SetDataRootPage(indexNumber, page);
}

bool TDataCursor::ReadActiveRootPage(TPage*& page) {
    page = nullptr;
    const int32_t root = IndexNumber >= 0 && IndexNumber < IndexSlotCount ? GetRootPage(IndexNumber) : 0;
    if (root == 0) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    if (!GetIndexPage(IndexNumber, root, page)) return false;
    const uint8_t kind = page->GetKind();
    if ((kind != PageRootBranch && kind != PageRootLeaf) || page->GetCount() == 0) {
        ReleaseIndexPage(page);
        page = nullptr;
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    }
    return true;
}

void TDataCursor::IncDepth() {
    if (Depth >= MaxTreeDepth) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    ++Depth;
}

void TDataCursor::DiscardTableBuffers(bool trimCaches, bool rereadHeaders, bool rereadIndexDescriptors) {
    Table_->DiscardBuffers(trimCaches, rereadHeaders, rereadIndexDescriptors);
}

void TDataCursor::ClearPosition() {
    SequenceNumber = RangeFirst = RangeLast = VisibleCount = 0;
    Bof = Eof = true;
    if (PageCopy_ != nullptr) PageCopy_->Clear(IndexNumber);
    PhysicalRecordNumber = 0;
    FilterKeyPosition = 0;
}

int32_t TDataCursor::GetKeySize() const { return IndexNumber == NoIndex ? 4 : ActiveIndex.KeySize; }

// --- The kept reply block ------------------------------------------------------------------------------------

void TDataCursor::TakeReplyBlock() {
    const TDataSession& session = GetSession();
    ReplyBlockLength = session.ReplyLength();
    ReplyBlock.assign(session.ReplyFrame().begin(), session.ReplyFrame().begin() + ReplyBlockLength);
    ReplyBlockPosition = std::min(FrameHeaderSize, ReplyBlockLength);
}

int32_t TDataCursor::ReadBlockValue(void* dest, int32_t capacity) {
    int32_t length = 0;
    if (BlockBytesLeft() < 4) GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    std::memcpy(&length, ReplyBlock.data() + ReplyBlockPosition, 4);
    if (length < 0 || BlockBytesLeft() - 4 < length) GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    const int32_t copied = std::min(length, std::max(capacity, 0));
    if (copied > 0 && dest != nullptr)
        std::memcpy(dest, ReplyBlock.data() + ReplyBlockPosition + 4, static_cast<std::size_t>(copied));
    ReplyBlockPosition += 4 + length;
    return length;
}

void TDataCursor::SkipBlockValue() { ReadBlockValue(nullptr, 0); }

bool TDataCursor::NeedsReadRequest(uint16_t requestCode) const {
    return BlockBytesLeft() <= 0 || GetLastRequestCode() != requestCode;
}

void TDataCursor::ReadCursorState() {
    TDataSession& session = GetSession();
    ReadReplyExactly(session, &SequenceNumber, 4);
    ReadReplyExactly(session, &PhysicalRecordNumber, 4);
    ReadReplyExactly(session, &VisibleCount, 4);
    Table_->LoadRemoteCounters(session);
    CurrentKey.fill(0);
    session.ReadReplyValue(CurrentKey.data(), MaxKeySize);
    uint8_t flag = 0;
    ReadReplyExactly(session, &flag, 1);
    Bof = flag != 0;
    ReadReplyExactly(session, &flag, 1);
    Eof = flag != 0;
}

}  // namespace vesora
