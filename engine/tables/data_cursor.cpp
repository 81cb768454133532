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
#include "engine/expression/exp_token.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/expression_wire.h"
#include "engine/tables/local_cursor.h"
#include "engine/tables/remote_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// Runs one table cursor from construction to close and holds what its reads share. The constructor
// picks Backend_ once, remote or local, and the steps that differ between the two go through it,
// while the others work on Table_, which OpenCursor sets and CloseCursor clears. A read step locks
// through BeginRead, compares the saved change counters with the table's and, if they differ,
// rebuilds the view and finds the record again before EndReadStep unlocks. A server's answers are
// either read straight from the session or kept in ReplyBlock and taken value by value.
std::string CharSetToText(const TCharSet& set) {
    std::string text;
    // Starts at 1, so character 0 never reaches the text and a set sent this way and read back
    // loses it. Character c is bit c % 8 of byte c / 8: 'A' (65) is bit 1 of byte 8.
    for (int c = 1; c < 256; ++c)
        if ((set[static_cast<std::size_t>(c / 8)] >> (c % 8)) & 1) text += static_cast<char>(c);
    return text;
}

// The inverse of CharSetToText. The characters are taken as unsigned, since a negative char from
// 128 up would index before the array; a repeated character sets the same bit again.
TCharSet TextToCharSet(std::string_view text) {
    TCharSet set{};
    for (const unsigned char c : text) set[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    return set;
}

// Replaces whatever the three arguments held. A character may end up in neither set: '!' and 0,
// for example, are neither space nor include characters.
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
    // Takes in the bytes that make up multi-byte UTF-8 characters; 255 stays out.
    for (int c = 128; c <= 254; ++c) set(includeChars, c);
}

// --- Life ---------------------------------------------------------------------------------------------

TDataCursor::TDataCursor(TDataDirectory& directory, bool internal) : Directory(directory) {
    InstallTableExpressionServices();
    // Registered before the try block, so that the catch can take the entry out again. The
    // destructor doesn't run for a cursor whose constructor threw, and the directory would keep a
    // pointer to a dead object.
    Directory.AddCursor(this);
    try {
        TDataEngine& engine = GetSession().Engine();
        Parser = std::make_unique<TExpressionParser>(engine);
        Verifier = std::make_unique<TExpressionVerifier>(engine, this);
        // Read once: the kind of backend stays the same for the cursor's whole life.
        Remote_ = GetSession().Remote();
        if (Remote_)
            Backend_ = std::make_unique<TRemoteCursor>(*this, internal);
        else
            Backend_ = std::make_unique<TLocalCursor>(*this);
    } catch (...) {
        Directory.RemoveCursor(this);
        throw;
    }
}

TDataCursor::~TDataCursor() {
    // The trigger record reads through this cursor: it goes while the cursor is whole.
    TriggerRecord.reset();
    try {
        // Closing still uses the directory and the backend, so both are let go only after it.
        CloseCursor(true);
    } catch (...) {
        // Destruction goes on.
    }
    Directory.RemoveCursor(this);
    Backend_->Release();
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
    // Compares with the name already normalised; another spelling of the same name is simply
    // normalised again.
    if (name == TableName_) return;
    TableName_ = NormalTableName(GetSession().Engine(), name);
}

void TDataCursor::SetDisplayName(const std::string& name) {
    if (name == DisplayName_) return;
    DisplayName_ = NormalTableName(GetSession().Engine(), name);
}

// Does nothing on an open cursor. A failure after the table was opened closes the cursor again, so
// the caller finds it either fully open or closed.
void TDataCursor::OpenCursor(bool replyReceived) {
    if (Open_) return;
    Fields.clear();
    Origins.clear();
    // Until an index is chosen, RebuildAndReposition only saves the counters and leaves the view
    // alone.
    IndexNumber = IndexNotChosen;
    // TakeTableState overwrites both flags with what the table allows. The caller's wishes are
    // kept here and put back by CloseCursor, so that a later open doesn't inherit the limits of
    // the last one.
    RequestedReadOnly = ReadOnly;
    RequestedNoLocking = NoLocking;
    Table_ = Directory.OpenTable(TableName_, DisplayName_,
                                 {.Exclusive = Exclusive,
                                  .Temporary = TemporaryTable,
                                  .ResultCursor = ResultSet,
                                  .StatementCursor = SourceTable,
                                  .Internal = Uncounted,
                                  .CheckHeaders = !(RepairMode || NumberedFields),
                                  .CheckRecordCount = !(RepairMode || NumberedFields)});
    // Set before the backend opens: CloseCursor returns at once on a cursor that isn't open, and
    // the catch below would then leave the table open.
    Open_ = true;
    try {
        Backend_->Open(replyReceived);
    } catch (...) {
        // A failure while closing is swallowed here, so that the rethrow reports why the open
        // failed.
        try {
            CloseCursor(true);
        } catch (...) {
        }
        throw;
    }
}

// The table can make the cursor read-only but can't lift a read-only request. NoLocking, by
// contrast, is simply taken from the table, whatever was asked for.
void TDataCursor::TakeTableState() {
    ReadOnly = ReadOnly || Table_->ReadOnly;
    NoLocking = Table_->ReadOnlyAttribute();
    LocaleId = static_cast<uint32_t>(Table_->GetLocaleID());
    CharOrder = &GetSession().Engine().GetLocaleCharOrder(LocaleId);
}

void TDataCursor::LoadFieldDefinitions() {
    const int32_t count = Table_->GetFieldCount();
    const bool server = GetSession().IsServerSession();
    // Every position gets an empty descriptor first, so a position without a stored one keeps its
    // place and the fields after it keep their numbers. Positions count from 1, the vector from 0.
    Fields.assign(static_cast<std::size_t>(count), EmptyFieldDesc());
    FieldsChanged();
    Origins.assign(static_cast<std::size_t>(count), TFieldOrigin{});
    HasConstraints_ = HasDefaults_ = HasAutoInc_ = false;
    for (int32_t position = 1; position <= count; ++position) {
        const TFieldDesc* stored = Table_->GetFieldDesc(position);
        if (stored == nullptr) continue;
        TFieldDesc& field = Fields[static_cast<std::size_t>(position - 1)];
        field = *stored;
        TFieldOrigin& origin = Origins[static_cast<std::size_t>(position - 1)];
        // A plain table's fields get name, number and database as origin; a result set that isn't
        // a source table gets the field number alone; one that is both keeps an empty origin.
        if (!ResultSet) {
            origin.Name = CutUtf8(TableName_ + "." + field.GetName(), MaxOriginText);
            origin.FieldNo = field.FieldNo;
            origin.Database = CutUtf8(server ? Directory.DatabaseName : Directory.Path, MaxOriginText);
        } else if (!SourceTable) {
            origin.FieldNo = field.FieldNo;
        }
        // The three flags sum up the whole table: one field is enough to set a flag, and they are
        // cleared only before the loop.
        if (field.Required != 0 || !field.GetMinimum().empty() || !field.GetMaximum().empty()) HasConstraints_ = true;
        if (!field.GetDefault().empty()) HasDefaults_ = true;
        if (field.DataType == TYPE_INTEGER && field.SubType == SUBTYPE_AUTOINC) HasAutoInc_ = true;
    }
    RecordSize_ = StoredRecordSize = Table_->GetRecordSize();
}

// Gives all four buffers the same size and zeroes them, so earlier contents are lost. A negative
// size counts as 0.
void TDataCursor::AllocateRecordBuffers(int32_t size) {
    const auto bytes = static_cast<std::size_t>(std::max(size, 0));
    for (auto* buffer : {&CurrentRecord, &OldRecord, &WorkRecord, &HashRecord}) buffer->assign(bytes, 0);
}

void TDataCursor::ReleaseAuxiliaryCopy() {
    // The cursor goes first because a cursor's destructor still uses its directory and session;
    // then the directory is closed, and the session is freed last. With the pointers cleared, a
    // second call does nothing.
    AuxCursor.reset();
    if (AuxSession != nullptr) {
        if (AuxDirectory != nullptr) AuxSession->CloseDataDirectory(AuxDirectory);
        AuxSession->Engine().FreeSession(AuxSession);
    }
    AuxSession = nullptr;
    AuxDirectory = nullptr;
}

// Each step that may fail is attempted on its own, so one failure doesn't keep the later ones from
// running. The failure is raised at the very end, when the cursor is already closed.
void TDataCursor::CloseCursor(bool force) {
    if (!Open_) return;
    // A held run owns a read lock on Table_, so it has to end while the table is still there.
    EndReadRuns();
    TFirstFailure failures;
    failures.Attempt([&] { ReleaseAuxiliaryCopy(); });
    Backend_->Close(failures);
    // The cursor's filters go with it; a server drops its own with its cursor.
    Filters.clear();
    FilterTime = 0;
    failures.Attempt([&] {
        Directory.CloseTable(*Table_, {.Force = force,
                                       .ResultCursor = ResultSet,
                                       .StatementCursor = SourceTable,
                                       .Internal = Uncounted});
    });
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
    // Text index parameters that were changed but not saved are dropped here; SaveTextIndexParams
    // must run before the close.
    TextParamsLoaded = false;
    TextParamsModified_ = false;
    ReadOnly = RequestedReadOnly;
    NoLocking = RequestedNoLocking;
    // Comes before the raise, so even a close that failed leaves a cursor that can be opened
    // again.
    Open_ = false;
    failures.Raise();
}

// The order of the reads is the order on the wire: a 4-byte handle, the table name, then four
// one-byte flags, where any value but 0 means true.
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

void TDataCursor::ReadFieldDefinitions() {
    TDataSession& session = GetSession();
    TDataEngine& engine = session.Engine();
    int16_t count = 0;
    ReadReplyExactly(session, &count, 2);
    if (count < 0) engine.RaiseError(VDB_UNCOMPRESS);
    // Read as they arrive: a count the reply does not hold ends in
    // VDB_UNCOMPRESS before anything was allocated for it.
    std::vector<TFieldDesc> fields;
    // Expressions wait here with their positions, because they can be attached only once the
    // fields are installed.
    std::vector<std::pair<int32_t, TExpTree>> trees;
    for (int32_t position = 1; position <= count; ++position) {
        TFieldDesc field = EmptyFieldDesc();
        ReadReplyExactly(session, &field, FieldDescSize);
        if (field.Computed != 0) {
            int32_t length = 0;
            ReadReplyExactly(session, &length, 4);
            const std::string block = ReadReplyBytes(session);
            // The length comes twice, as a number of its own and as the size of the block. Both
            // must agree, and a negative one is refused before the cast to an unsigned type.
            if (length < 0 || static_cast<std::size_t>(length) != block.size()) engine.RaiseError(VDB_UNCOMPRESS);
            TExpTree tree;
            vdblb::DeserializeExpressionTree(
                engine, std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()), tree);
            // A computed field has no value without its expression.
            if (tree == nullptr) engine.RaiseError(VDB_INVALIDFILTER);
            // Servers below ServerVersionNewTokenKinds number the token kinds in the old way, so
            // the tree is converted before it is used.
            if (GetServerVersion() < ServerVersionNewTokenKinds) vdblb::ConvertTokenKindsFromOld(tree.get());
            trees.emplace_back(position, std::move(tree));
        }
        fields.push_back(field);
    }
    // Nothing of the cursor is touched before this line: a reply that breaks off midway leaves the
    // old fields and expressions in place.
    InstallFieldDescs(count, fields.data());
    ComputedTrees.clear();
    for (auto& [position, tree] : trees) SetComputedExpression(position, std::move(tree));
}

void TDataCursor::ReadExecutedState() {
    // The server's cursor let its BLOBs and filters go with the execution.
    FreeAllBlobs(true, true);
    Filtered = false;
    // The kept block belongs to the state before the execution. Emptied, it can't supply values to
    // the next read.
    ReplyBlock.clear();
    ReplyBlockPosition = ReplyBlockLength = 0;
    ReadCursorState();
}

// --- The read step --------------------------------------------------------------------------------------

TDataCursor::TReadStep::TReadStep(TDataCursor& cursor) : Cursor(cursor) {
    // The destructor doesn't run when this constructor throws, so the lock that BeginRead may have
    // taken is given back here.
    try {
        Cursor.BeginRead();
    } catch (...) {
        try {
            // Unlocks directly instead of through EndReadStep, so the failed step doesn't count
            // towards the run.
            Cursor.ReadUnlock();
        } catch (...) {
        }
        throw;
    }
}

TDataCursor::TReadStep::~TReadStep() {
    // Reached without Finish when an exception leaves the scope or the caller returned early; the
    // step is then ended with its own errors swallowed.
    if (Done) return;
    try {
        Cursor.EndReadStep();
    } catch (...) {
        // The error on its way out is the one to report.
    }
}

void TDataCursor::TReadStep::Finish() {
    // Set first: if EndReadStep throws, the destructor must not end the step a second time. Unlike
    // there, the error reaches the caller here.
    Done = true;
    Cursor.EndReadStep();
}

// --- Change detection -----------------------------------------------------------------------------

void TDataCursor::SaveChangeCounters() {
    if (Table_ == nullptr) return;
    SavedCounters = ChangeCounters();
}

// The order is data, index, BLOB, the same as in HasTableChanged; without a table all three are 0.
std::array<int32_t, 3> TDataCursor::ChangeCounters() const {
    if (Table_ == nullptr) return {};
    return {Table_->GetDataChangeCount(), Table_->GetIndexChangeCount(), Table_->GetBlobChangeCount()};
}

// Any difference counts, not just a higher number: {5, 2, 0} saved against {5, 3, 0} now is a
// change in the index. A table that isn't shared is reported as unchanged.
bool TDataCursor::HasTableChanged() {
    if (!Shared() || Table_ == nullptr) return false;
    return SavedCounters != std::array<int32_t, 3>{Table_->GetDataChangeCount(), Table_->GetIndexChangeCount(),
                                                   Table_->GetBlobChangeCount()};
}

void TDataCursor::RebuildAndReposition() {
    // Saved before the rebuild, so a change counted while it runs still differs at the next check.
    // Saved afterwards, it would pass unnoticed.
    SaveChangeCounters();
    if (IndexNumber == IndexNotChosen) return;
    // The bitmaps come first, since the record has to be found again in the new view, not in the
    // old one.
    RebuildViewBitmaps();
    Reposition(true);
}

void TDataCursor::SyncIfTableChanged() {
    if (!IgnoreOtherChanges && HasTableChanged()) RebuildAndReposition();
}

void TDataCursor::BeginRead() {
    // Without strict change detection no read lock is taken here; the counters are compared as
    // they stand.
    if (!GetSession().StrictChangeDetection()) {
        SyncIfTableChanged();
        return;
    }
    // A run's first step takes the lock and looks for changes; the next
    // ones find it taken and compare this process's counters alone.
    ReadLockAndSync();
    // The extra hold outlives this step's ReadUnlock and keeps the lock for the steps to come. A
    // RunLength_ of 0 means no runs, and each step then locks for itself.
    if (RunLength_ > 0 && !RunHeld_) {
        Table_->HoldReadLock();
        RunHeld_ = true;
        RunSteps_ = 0;
    }
}

// With a RunLength_ of 3 the first BeginRead takes the hold and the third EndReadStep lets it go.
// RunLength_ stays 3, so the fourth step starts a new run, which gives writers a turn in between.
void TDataCursor::EndReadStep() {
    ReadUnlock();
    if (RunHeld_ && ++RunSteps_ >= RunLength_) {
        // Cleared before the call, so a failing release isn't tried again by LetGoReadRun.
        RunHeld_ = false;
        Table_->LetGoReadLock();
    }
}

// Runs are for a local, open, shared and writable table under strict change detection; otherwise
// the call changes nothing. A length below 1 becomes 1, which lets the lock go after each step.
void TDataCursor::BeginReadRuns(int32_t length) {
    if (Remote_ || Table_ == nullptr || !Shared() || ReadOnly || !GetSession().StrictChangeDetection()) return;
    RunLength_ = std::max(length, 1);
    RunSteps_ = 0;
}

void TDataCursor::EndReadRuns() noexcept {
    // Zeroed before the lock goes, so that a later BeginRead doesn't begin another run.
    RunLength_ = 0;
    LetGoReadRun();
}

void TDataCursor::LetGoReadRun() noexcept {
    if (!RunHeld_) return;
    RunHeld_ = false;
    try {
        Table_->LetGoReadLock();
    } catch (...) {
        // The walk's own outcome is the one to report.
    }
}

// With ReadHeld_ set the lock is already there, so nothing is taken and false says that no buffers
// were dropped. ReadUnlock tests the same flag; it must not change between the two calls, or they
// no longer pair up.
bool TDataCursor::ReadLock() { return ReadHeld_ ? false : Table_->ReadLock(); }

void TDataCursor::ReadUnlock() {
    if (!ReadHeld_) Table_->ReadUnlock();
}

// The lock is taken even when other users' changes are ignored; only the rebuild is skipped.
void TDataCursor::ReadLockAndSync() {
    const bool dropped = ReadLock();
    if (IgnoreOtherChanges) return;
    // A callback filter may depend on things the table's counters don't show, so an active one
    // forces a rebuild at every lock.
    if (dropped || HasTableChanged() || HasActiveCallbackFilter()) RebuildAndReposition();
}

// The check comes after the lock, when no one else can change the table any more. Unlike
// ReadLockAndSync, it doesn't rebuild for a callback filter alone, and it doesn't look at
// ReadHeld_.
void TDataCursor::WriteLock() {
    const bool dropped = Table_->WriteLock();
    if (!IgnoreOtherChanges && (dropped || HasTableChanged())) RebuildAndReposition();
}

void TDataCursor::WriteUnlock() { Table_->WriteUnlock(); }

void TDataCursor::Refresh() { Backend_->Refresh(); }

// Rebuilds without asking whether anything changed, and also when IgnoreOtherChanges is set.
void TDataCursor::Resynchronize() { RebuildAndReposition(); }

// --- Full-text index parameters -----------------------------------------------------------------------

void TDataCursor::GetTextIndexParams() {
    // Loads at first use and once per open. The flag is set after the load, so a load that failed
    // is tried again at the next call.
    if (TextParamsLoaded) return;
    Backend_->LoadTextIndexParams();
    TextParamsLoaded = true;
    TextParamsModified_ = false;
}

// The reference, like those of the next two getters, points into the cursor: a later
// SetTextIndexParams or a reload after reopening changes what it shows.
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
    // Null means keep the stop words, so they must be loaded now: once TextParamsLoaded is set
    // below, they wouldn't be loaded any more. An empty list is different and leaves no stop words
    // at all.
    if (stopWords == nullptr) {
        GetTextIndexParams();
    } else {
        // The locale is set before the words, so that they are added under the table's own locale.
        StopWords.SetLocale(LocaleId);
        StopWords.Clear();
        for (const std::string& word : *stopWords) StopWords.Add(word);
    }
    SpaceChars = spaceChars;
    IncludeChars = includeChars;
    // Marks the new values as the current ones; otherwise the next getter would load the stored
    // values over them.
    TextParamsLoaded = true;
    TextParamsModified_ = true;
}

void TDataCursor::SaveTextIndexParams() {
    if (!TextParamsModified_ || Table_ == nullptr) return;
    Backend_->SaveTextIndexParams();
    // Reached only if the backend succeeded, so parameters that failed to save stay marked and can
    // be saved again.
    TextParamsModified_ = false;
}

void TDataCursor::AppendTextIndexParams(TRemoteCall& call, const std::vector<std::string>* stopWords,
                                        const TCharSet& spaceChars, const TCharSet& includeChars) {
    // -1 stands for no list given, 0 for an empty one, which keeps the two cases of
    // SetTextIndexParams apart on the wire. Words follow only when there is a list.
    call.AddInt32(stopWords != nullptr ? static_cast<int32_t>(stopWords->size()) : -1);
    if (stopWords != nullptr)
        for (const std::string& word : *stopWords) call.AddText(word);
    call.AddText(CharSetToText(spaceChars));
    call.AddText(CharSetToText(includeChars));
}

int64_t TDataCursor::GetTableSize() { return Backend_->GetTableSize(); }

// --- Handlers ---------------------------------------------------------------------------------------------

void TDataCursor::SetHandlerContext(void* context) {
    // Only the context is exchanged, the procedures stay. Handlers not installed are passed over,
    // so one installed later needs its own context.
    if (StepProgressHandler.Installed()) StepProgressHandler.Context = context;
    if (LogHandler.Installed()) LogHandler.Context = context;
    if (ProgressHandler.Installed()) ProgressHandler.Context = context;
    if (DataLostHandler.Installed()) DataLostHandler.Context = context;
    if (ErrorHandler.Installed()) ErrorHandler.Context = context;
    if (StreamErrorHandler.Installed()) StreamErrorHandler.Context = context;
    for (const auto& filter : Filters)
        if (filter->IsCallback) filter->CallbackContext = context;
}

void TDataCursor::RenewRemote() {
    // On a local backend the cast gives null and nothing happens.
    if (auto* remote = dynamic_cast<TRemoteCursor*>(Backend_.get())) remote->Renew();
}

void TDataCursor::RenewRemoteResult(int32_t handle) {
    auto* remote = dynamic_cast<TRemoteCursor*>(Backend_.get());
    if (remote == nullptr) return;
    // The new handle is stored before the state is renewed, so the renewal works with the new
    // result and not the old one.
    RemoteHandle = handle;
    remote->RenewState(TRemoteCursor::IndexUnknown);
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
    // Two bytes at offset 21 of the last request's header. The offset is odd, so they are copied
    // instead of read through a uint16_t pointer.
    uint16_t code = 0;
    std::memcpy(&code, LastRequestHeader.data() + 21, 2);
    return code;
}

int32_t TDataCursor::GetProgressStepPercent() const { return GetSession().GetProgressStepPercent(); }

int32_t TDataCursor::GetServerVersion() const { return GetSession().RemoteEngineVersion; }

// Serves the accessors below while the cursor is closed. Nothing is kept, so each such call reads
// the header again; the password that comes with it is dropped.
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

// An open cursor answers from the value TakeTableState stored.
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

// The record begins with fixed fields that the accessors here address by offset: the link in bytes
// 1 to 4, the ID in bytes 5 to 8, the hash from byte 9. They are copied because the offsets aren't
// aligned, and a getter and its setter must use the same one.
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

// The revision lies 5 bytes past the field's offset: for a field at offset 40 it is bytes 45 to
// 48. SetBlobRevision writes the same place.
int32_t TDataCursor::GetBlobRevision(const uint8_t* record, const TFieldDesc& field) {
    int32_t revision = 0;
    std::memcpy(&revision, record + field.Offset + 1 + 4, 4);
    return revision;
}

void TDataCursor::SetBlobRevision(uint8_t* record, const TFieldDesc& field, int32_t revision) {
    std::memcpy(record + field.Offset + 1 + 4, &revision, 4);
}

// Divides by a block's capacity without its header and rounds up: at a capacity of 500, 500 bytes
// need 999 / 500 = 1 block and 501 need 1000 / 500 = 2. The test for capacity also rules out a
// division by zero.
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
    // Cleared first, so the caller has null and not an old page when the result is false.
    page = nullptr;
    if (!Table_->GetIndexPage(this, indexNumber, pageNumber, buffer)) return false;
    page = static_cast<TPage*>(buffer);
    return true;
}

bool TDataCursor::GetBlobBlock(int32_t blockNumber, int32_t direction, TBlock*& block) {
    return Table_->GetBlobBlock(this, blockNumber, direction, direction != DirectionNone, block);
}

bool TDataCursor::AllocateIndexPage(int32_t indexNumber, TPage*& page) {
    return Table_->GetIndexFile().AllocatePage(this, indexNumber, page);
}

void TDataCursor::FreeIndexPage(TPage& page) { Table_->GetIndexFile().FreePage(page); }

bool TDataCursor::AllocateBlobBlock(TBlock*& block) { return Table_->GetBlobFile().TakeBlock(this, block); }

void TDataCursor::FreeBlobBlock(TBlock& block) { Table_->GetBlobFile().GiveBackBlock(block); }

int32_t TDataCursor::GetRootPage(int32_t indexNumber) const {
    return Table_->GetIndexFile().GetRootPage(indexNumber);
}

void TDataCursor::SetRootPage(int32_t indexNumber, int32_t page) {
    Table_->GetIndexFile().SetRootPage(indexNumber, page);
}

int32_t TDataCursor::GetDataRootPage(int32_t indexNumber) const {
    return Table_->GetIndexFile().GetDataRootPage(indexNumber);
}

void TDataCursor::SetDataRootPage(int32_t indexNumber, int32_t page) {
    Table_->GetIndexFile().SetDataRootPage(indexNumber, page);
}

bool TDataCursor::ReadActiveRootPage(TPage*& page) {
    page = nullptr;
    // A number outside the index slots, such as natural order, gets root 0 and ends in the same
    // error as an index without a root page.
    const int32_t root = IndexNumber >= 0 && IndexNumber < IndexSlotCount ? GetRootPage(IndexNumber) : 0;
    if (root == 0) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    if (!GetIndexPage(IndexNumber, root, page)) return false;
    const uint8_t kind = page->GetKind();
    // A root must be one of the two root kinds and hold at least one entry; callers can rely on
    // both once this returns true.
    if ((kind != PageRootBranch && kind != PageRootLeaf) || page->GetCount() == 0) {
        // Given back before the error is raised, because the caller never gets the page and
        // couldn't release it.
        ReleaseIndexPage(page);
        page = nullptr;
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    }
    return true;
}

void TDataCursor::IncDepth() {
    // Tested before counting up, so Depth stays within MaxTreeDepth and pages that point in a
    // circle end in an error instead of an endless descent.
    if (Depth >= MaxTreeDepth) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    ++Depth;
}

void TDataCursor::DiscardTableBuffers(bool trimCaches, bool rereadHeaders, bool rereadIndexDescriptors) {
    Table_->DiscardBuffers(trimCaches, rereadHeaders, rereadIndexDescriptors);
}


// --- The kept reply block ------------------------------------------------------------------------------------

void TDataCursor::TakeReplyBlock() {
    const TDataSession& session = GetSession();
    ReplyBlockLength = session.ReplyLength();
    // Copied out of the session, so that later replies don't disturb values still to be read.
    ReplyBlock.assign(session.ReplyFrame().begin(), session.ReplyFrame().begin() + ReplyBlockLength);
    // Reading starts behind the frame header; for a reply shorter than that it starts at the end,
    // so nothing is left to read.
    ReplyBlockPosition = std::min(FrameHeaderSize, ReplyBlockLength);
}

// Each value is a 4-byte length followed by its bytes. The result is the full length, not the
// number copied: with 10 bytes stored and a capacity of 4, 4 are copied, the position moves by 14
// and 10 comes back, which tells the caller that the value was cut.
int32_t TDataCursor::ReadBlockValue(void* dest, int32_t capacity) {
    int32_t length = 0;
    if (BlockBytesLeft() < 4) GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    std::memcpy(&length, ReplyBlock.data() + ReplyBlockPosition, 4);
    // The 4 is subtracted from what is left, not added to the length, so a huge length can't
    // overflow.
    if (length < 0 || BlockBytesLeft() - 4 < length) GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    const int32_t copied = std::min(length, std::max(capacity, 0));
    if (copied > 0 && dest != nullptr)
        std::memcpy(dest, ReplyBlock.data() + ReplyBlockPosition + 4, static_cast<std::size_t>(copied));
    ReplyBlockPosition += 4 + length;
    return length;
}

// Copies nothing, but the length is checked and the position moved just as in a real read.
void TDataCursor::SkipBlockValue() { ReadBlockValue(nullptr, 0); }

// A kept block serves only the kind of request that fetched it; after another request code its
// values would be read as something else.
bool TDataCursor::NeedsReadRequest(uint16_t requestCode) const {
    return BlockBytesLeft() <= 0 || GetLastRequestCode() != requestCode;
}

void TDataCursor::ReadCursorState() { ReadCursorState(GetSession()); }

// The fields must be read in exactly this order, as the reply has no markers between them; the
// table takes its counters from the middle of it.
void TDataCursor::ReadCursorState(TReplyReader& reply) {
    auto exactly = [&](void* dest, int32_t size) {
        if (reply.ReadReplyValue(dest, size) != size) GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    };
    exactly(&SequenceNumber, 4);
    exactly(&PhysicalRecordNumber, 4);
    exactly(&VisibleCount, 4);
    Table_->LoadRemoteCounters(reply);
    // The key may be shorter than MaxKeySize, so its length isn't checked as the others are;
    // zeroing first keeps the tail of an earlier, longer key out.
    CurrentKey.fill(0);
    reply.ReadReplyValue(CurrentKey.data(), MaxKeySize);
    uint8_t flag = 0;
    exactly(&flag, 1);
    Bof = flag != 0;
    exactly(&flag, 1);
    Eof = flag != 0;
}

}  // namespace vesora
