// The remote cursor: life, state and table requests of a cursor whose
// session talks to a database server, and the answers to the server's
// callbacks while a request runs.
#include "engine/tables/remote_cursor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/first_failure.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_wire.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Servers from this version on add one more byte to the error callback. An older server's reply
// does not hold it, so the read in callback 8 depends on this number.
constexpr int32_t ServerVersionSecondErrorByte = 41900;
// Servers before 4.11 read a filter text (unused) beside the options; servers
// from 4.06 report the activation time.
constexpr int32_t ServerVersionFilterText = 41100;
constexpr int32_t ServerVersionFilterTime = 40600;

// Requests whose frame header the cursor does not keep as its last request.
constexpr TRequestCode HeaderKeptRequests[] = {310, 320, 400, 410, 420, 430, 440, 640, 650,
                                               660, 670, 680, 690, 700, 710, 720, 730, 780};

}  // namespace

// --- The server's callbacks during a cursor request -----------------------------------------------

class TRemoteCursor::TCallbacks : public TRemoteCallbackHandler {
public:
    // The flag is taken by reference because this handler lives for a single Execute, while a
    // refusal has to be known after the request has ended.
    TCallbacks(TDataCursor& cursor, bool& dataLossRefused) : Cursor(cursor), DataLossRefused(dataLossRefused) {}

    // Keeps the header of the request just sent as the cursor's last one, unless its code is in
    // the list above. Answer calls this too, so callback answers pass the same test.
    void RequestSent(TDataSession& session) override {
        const TRequestCode code = session.GetRequestCode();
        if (std::find(std::begin(HeaderKeptRequests), std::end(HeaderKeptRequests), code) ==
            std::end(HeaderKeptRequests))
            Cursor.LastRequestHeader = session.RequestHeader();
    }

    // Serves one callback and returns true when its kind is known, false otherwise. Values are
    // read strictly in the order the server wrote them. Kinds 1, 6 and 8 must send an answer,
    // since the server waits for one; kinds 2, 4 and 5 only read and report.
    bool AnswerCallback(TDataSession& session, int32_t kind) override {
        const int32_t recordSize = Cursor.RecordSize_;
        switch (kind) {
            case 1: {
                // The server asks the first callback filter of the list about a record.
                std::vector<uint8_t> record(static_cast<std::size_t>(recordSize));
                int32_t physical = 0;
                ReadReplyExactly(session, record.data(), recordSize);
                ReadReplyExactly(session, &physical, 4);
                bool passes = false;
                // The first callback filter in the list decides alone, and the loop ends with it.
                // If the list has none, or its function is null, the answer is 0 and the record
                // does not pass.
                for (const auto& filter : Cursor.GetFilters()) {
                    if (!filter->IsCallback) continue;
                    passes = filter->Callback != nullptr &&
                             filter->Callback(filter->CallbackContext, recordSize, record.data(), physical);
                    break;
                }
                Answer(session, {static_cast<uint8_t>(passes ? 1 : 0)});
                return true;
            }
            case 2: {
                uint16_t percent = 0;
                ReadReplyExactly(session, &percent, 2);
                Cursor.ReportProgress(percent);
                return true;
            }
            case 4: {
                const std::string text = ReadReplyMessage(session);
                uint16_t percent = 0;
                ReadReplyExactly(session, &percent, 2);
                Cursor.ReportStepProgress(text, percent);
                return true;
            }
            case 5:
                Cursor.Log(ReadReplyMessage(session));
                return true;
            case 6: {
                uint8_t cause = 0;
                uint8_t continueOn = 0;
                uint8_t stopAsking = 0;
                ReadReplyExactly(session, &cause, 1);
                const std::string context = ReadReplyMessage(session);
                ReadReplyExactly(session, &continueOn, 1);
                ReadReplyExactly(session, &stopAsking, 1);
                // The server's two proposed answers are the defaults: without an installed handler
                // they go back unchanged, as 0 or 1.
                bool go = continueOn != 0;
                bool stop = stopAsking != 0;
                if (Cursor.DataLostHandler.Installed())
                    Cursor.DataLostHandler.Proc(Cursor.DataLostHandler.Context,
                                                static_cast<TDataLossCause>(cause), context, go, stop);
                // The flag is only ever raised here, never lowered, so one refusal stands even if
                // a later callback of the same request is accepted.
                if (!go) DataLossRefused = true;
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
                if (Cursor.GetServerVersion() >= ServerVersionSecondErrorByte)
                    ReadReplyExactly(session, &secondByte, 1);
                // The error arrives as part of the reply. It is raised and caught at once to get
                // an exception_ptr, which the handler can keep or rethrow; the exception itself
                // does not leave this block.
                std::exception_ptr error;
                try {
                    session.RaiseReplyError();
                } catch (...) {
                    error = std::current_exception();
                }
                // Action 0 is what the server gets when no error handler is installed.
                uint8_t action = 0;
                if (Cursor.ErrorHandler.Installed())
                    Cursor.ErrorHandler.Proc(Cursor.ErrorHandler.Context, static_cast<uint8_t>(operation),
                                             recordSize, record.data(), action, secondByte, firstByte, error,
                                             second.data());
                Answer(session, {action});
                return true;
            }
            default:
                return false;
        }
    }

private:
    // Sends each byte as a value of its own. This send goes through the session directly and not
    // through a TRemoteCall, so RequestSent is called by hand at the end, when the session already
    // carries the callback's request code.
    void Answer(TDataSession& session, std::initializer_list<uint8_t> values) {
        session.SetRequestCode(REQUEST_CALLBACKRESPONSE);
        session.BeginRequestBody();
        for (uint8_t value : values)
            session.AppendRequestValue(&value, 1);
        session.PackRequest();
        session.SendRequest();
        RequestSent(session);
    }

    TDataCursor& Cursor;
    // Refers to the remote cursor's own member, which Execute hands in.
    bool& DataLossRefused;
};

// --- Life ----------------------------------------------------------------------------------------------

TRemoteCursor::TRemoteCursor(TDataCursor& cursor, bool internal) : StatementOwned(internal), Cursor(cursor) {
    // A cursor owned by a statement gets handle 0 and sends no request here. StatementOwned then
    // keeps Release, Renew and Close from creating, freeing or closing anything on the server in
    // its name.
    if (internal) {
        Cursor.RemoteHandle = 0;
        return;
    }
    // The one kind of request that starts with the directory's handle instead of the cursor's,
    // which does not exist until the reply brings it.
    TRemoteCall call(Cursor.GetSession(), REQUEST_CREATECURSOR);
    call.AddInt32(Cursor.Directory.RemoteHandle);
    Execute(call);
    Cursor.RemoteHandle = call.ReadInt32();
}

// Runs on the way out and may not throw, so a failed request is dropped. The call is executed
// without a callback handler, and result sets and statement-owned cursors leave the server alone.
void TRemoteCursor::Release() noexcept {
    if (Cursor.ResultSet || StatementOwned) return;
    try {
        TRemoteCall call(Cursor.GetSession(), REQUEST_FREECURSOR);
        Start(call);
        call.Execute();
    } catch (...) {
        // The server frees its cursor with the connection.
    }
}

// Gives the cursor a new counterpart on the server: a new handle first, then, if the cursor is
// open, the open request, and last RenewState to repeat index, range, filters, edit and BLOBs. The
// handle must be replaced before Start is used, or the open request would name the former server
// cursor.
void TRemoteCursor::Renew() {
    if (Cursor.ResultSet || StatementOwned) return;
    TDataSession& session = Cursor.GetSession();
    {
        TRemoteCall call(session, REQUEST_CREATECURSOR);
        call.AddInt32(Cursor.Directory.RemoteHandle);
        Execute(call);
        Cursor.RemoteHandle = call.ReadInt32();
    }
    if (!Cursor.Open_) return;
    // The replies' cursor states are not taken: the cursor stands where it
    // stood, and its next request carries its key.
    TRemoteCall call(session, REQUEST_OPENCURSOR);
    Start(call);
    call.AddText(Cursor.TableName_).AddBool(Cursor.Exclusive).AddBool(Cursor.RequestedReadOnly);
    Execute(call);
    // The index is taken from the reply frame before RenewState begins, because the frame belongs
    // to the session and the next request's reply would replace it.
    RenewState(ServerIndexOfReply(session));
}

// The open reply's last value: the index the server's cursor took, in 2
// bytes (or 1 from servers that send a byte).
int32_t TRemoteCursor::ServerIndexOfReply(TDataSession& session) {
    // Each value in the frame stands behind its length in 4 bytes, so the last one can be found
    // from the end without reading those before it. A reply ending in 02 00 00 00 03 00 has length
    // 2 and gives index 3.
    const std::vector<uint8_t>& frame = session.ReplyFrame();
    const int32_t end = std::min<int32_t>(session.ReplyLength(), static_cast<int32_t>(frame.size()));
    // Width 2 can safely be tried first: if the reply ends in a one-byte value, as in 01 00 00 00
    // 03, the 4 bytes taken for the length begin one byte early and make at least 256, which never
    // equals 2.
    for (const int32_t width : {2, 1}) {
        // Too short for a length and a value of this width; without the test the copy would start
        // before the frame.
        if (end < 4 + width) continue;
        int32_t length = 0;
        std::memcpy(&length, frame.data() + end - width - 4, 4);
        if (length != width) continue;
        const uint8_t* value = frame.data() + end - width;
        return width == 1 ? value[0] : value[0] | value[1] << 8;
    }
    session.Engine().RaiseError(VDB_UNCOMPRESS);
}

// Repeats the client's state on the new server cursor. The order matters: StartAt sends a key of
// the client's active index, so the server must first stand on that index; range, filters and
// record follow. No reply's cursor state is read, so the client's position stays untouched.
void TRemoteCursor::RenewState(int32_t serverIndex) {
    TDataSession& session = Cursor.GetSession();
    // The server's cursor takes the client's index; its key for the request
    // is of the index it stands on, at its start.
    const std::string index = Cursor.ActiveIndex.GetName();
    // Nothing is sent if the server named no index, already stands on the client's, or the
    // client's active index has no name to ask for.
    if (serverIndex != IndexUnknown && serverIndex != Cursor.IndexNumber && !index.empty()) {
        // The key must have the size of the index the server stands on now, not of the client's,
        // which is why StartAt cannot be used here. Without an index the key is a 4-byte number.
        const int32_t keySize =
            serverIndex == NoIndex ? 4 : int32_t{Cursor.Table_->GetIndexFile().GetIndexDescriptor(serverIndex).KeySize};
        std::vector<uint8_t> key(static_cast<std::size_t>(std::max(keySize, 0)), 0);
        TRemoteCall call(session, REQUEST_SETINDEXNAME);
        Start(call);
        // An all-zero key with Bof true and Eof false: the server's cursor is at its start.
        call.Add(key.data(), static_cast<int32_t>(key.size())).AddBool(true).AddBool(false);
        call.AddText(index);
        Execute(call);
    }
    // The bounds exist only once SetRange has run. They are kept at full MaxKeySize, but only the
    // active index's key size is sent, as SetRange does.
    if (Cursor.RangeActive && !RangeLower.empty()) {
        TRemoteCall call(session, REQUEST_SETRANGE);
        StartAt(call);
        call.Add(RangeLower.data(), Cursor.GetKeySize()).AddInt32(RangeLowerFields);
        call.Add(RangeUpper.data(), Cursor.GetKeySize()).AddInt32(RangeUpperFields);
        Execute(call);
    }
    for (const auto& filter : Cursor.Filters) {
        // Adding comes before activating because it stores the new server handle in the filter,
        // and the activation below sends that handle.
        AddFilter(*filter, {});
        if (!filter->Active) continue;
        TRemoteCall call(session, REQUEST_ACTIVATEFILTER);
        StartAt(call);
        call.AddInt32(filter->RemoteHandle);
        Execute(call);
    }
    // An edit's record: read again with its lock, as the edit began.
    if (Cursor.PhysicalRecordNumber >= 1 && Cursor.Table_->IsRecordLocked(Cursor.PhysicalRecordNumber)) {
        // The request needs a record in it, so a blank one is sent. The record in the reply is
        // left unread, which keeps the edit's own buffer as it is; only the lock, asked for by the
        // last flag, matters.
        std::vector<uint8_t> record(static_cast<std::size_t>(Cursor.RecordSize_), 0);
        TRemoteCall call(session, REQUEST_GETCURRECORD);
        StartAt(call);
        call.Add(record.data(), Cursor.RecordSize_).AddBool(true);
        Execute(call);
    }
    // Each open BLOB is opened again on the server; its contents here stay.
    for (const auto& open : Cursor.OpenBlobs) {
        // The server finds the BLOB through a record, so an otherwise blank one is built that
        // holds just this field's first block and revision.
        TBlobBuffer& buffer = *open->Buffer;
        std::vector<uint8_t> record(static_cast<std::size_t>(Cursor.RecordSize_), 0);
        TDataCursor::PutBlobReference(open->Field, record.data(), buffer.FirstBlock);
        TDataCursor::SetBlobRevision(record.data(), open->Field, buffer.Revision);
        TRemoteCall call(session, REQUEST_OPENBLOB);
        Start(call);
        call.AddInt16(static_cast<int16_t>(open->Field.FieldNo)).Add(record.data(), Cursor.RecordSize_);
        call.AddByte(buffer.OpenMode).AddBool(false).AddBool(buffer.Internal);
        Execute(call);
        call.ReadExactly(record.data(), Cursor.RecordSize_);
        // The returned record holds the server's handle as a negative reference. A field with -7
        // gives RemoteHandle 7, and RecordForServer later turns it back into -7.
        buffer.RemoteHandle = -TDataCursor::BlobReference(open->Field, record.data());
    }
}

// The cursor's handle comes before all other values of a request, so this must be called before
// anything else is added to the call.
void TRemoteCursor::Start(TRemoteCall& call) {
    call.AddInt32(Cursor.RemoteHandle);
}

// Runs a call with the callbacks answered for this cursor. The handler is a local that ends with
// the call; a refused data loss survives in DataLossRefused.
void TRemoteCursor::Execute(TRemoteCall& call) {
    TCallbacks answers(Cursor, DataLossRefused);
    call.Execute(&answers);
}

// Reads the open reply in the server's order: the table's information, the cursor state, then the
// index number. Filtered and RangeActive are cleared because a newly opened cursor has neither.
void TRemoteCursor::ReadOpenReply() {
    TDataSession& session = Cursor.GetSession();
    // The table's part of the reply is passed over only if the two flags are equal and other users
    // share the table.
    if (Cursor.ResultSet != Cursor.SourceTable || Cursor.Table_->UserCount() == 1)
        Cursor.Table_->LoadRemoteOpenInfo(session);
    Cursor.TakeTableState();
    Cursor.ReadCursorState();
    // The index the server chose: 2 bytes, or 1 from servers that send a
    // byte; any other width is a damaged reply.
    std::array<uint8_t, 2> number{};
    const int32_t width = session.ReadReplyValue(number.data(), 2);
    if (width != 1 && width != 2) session.Engine().RaiseError(VDB_UNCOMPRESS);
    // Low byte first, as in ServerIndexOfReply: the bytes 05 00 give index 5.
    const int32_t index = width == 1 ? number[0] : number[0] | number[1] << 8;
    Cursor.LoadFieldDefinitions();
    Cursor.Filtered = false;
    Cursor.RangeActive = false;
    Cursor.SetActiveIndex(index);
}

// With replyReceived the session already holds the reply to an open, so it is read without sending
// a request.
void TRemoteCursor::Open(bool replyReceived) {
    if (replyReceived) {
        ReadOpenReply();
        return;
    }
    // The reply is read while the call holds it: the call's end gives the
    // session's buffers back, a long reply's end with them.
    TRemoteCall call(Cursor.GetSession(), REQUEST_OPENCURSOR);
    Start(call);
    call.AddText(Cursor.TableName_).AddBool(Cursor.Exclusive).AddBool(Cursor.ReadOnly);
    Execute(call);
    ReadOpenReply();
}

// A failed close request is ignored, but a failure in freeing the BLOBs is handed to the caller's
// collector, so that the flags below are still cleared.
void TRemoteCursor::Close(TFirstFailure& failures) {
    if (!Cursor.ResultSet && !StatementOwned) {
        try {
            TRemoteCall call(Cursor.GetSession(), REQUEST_CLOSECURSOR);
            Start(call);
            call.Execute();
        } catch (...) {
            // A lost connection closes the server's cursor with it.
        }
    }
    failures.Attempt([&] { Cursor.FreeAllBlobs(true, true); });
    Cursor.Filtered = false;
    Cursor.RangeActive = false;
}

// Sends the client's position so that the server refreshes from there, and takes back the state it
// ends in.
void TRemoteCursor::Refresh() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_REFRESH);
    Start(call);
    call.Add(Cursor.CurrentKey.data(), Cursor.GetKeySize()).AddBool(Cursor.Bof).AddBool(Cursor.Eof);
    Execute(call);
    Cursor.ReadCursorState();
}

void TRemoteCursor::LoadTextIndexParams() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_TEXTINDEXPARAMS);
    Start(call);
    Execute(call);
    // The local lists are changed only after the request has succeeded, so a failed one leaves the
    // former parameters. The reply holds the word count, that many words, then the space and the
    // include characters, and must be read in that order.
    Cursor.StopWords.SetLocale(Cursor.LocaleId);
    Cursor.StopWords.Clear();
    const int32_t count = call.ReadInt32();
    for (int32_t i = 0; i < count; ++i)
        Cursor.StopWords.Add(call.ReadText());
    Cursor.SpaceChars = TextToCharSet(call.ReadBytes());
    Cursor.IncludeChars = TextToCharSet(call.ReadBytes());
}

int64_t TRemoteCursor::GetTableSize() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_TABLESIZE);
    Start(call);
    Execute(call);
    int64_t size = 0;
    call.ReadExactly(&size, 8);
    return size;
}

// --- Positioning, search and ranges ------------------------------------------------------------------
// Each request carries the cursor's current key and flags where the server
// needs them to stand where the client stands; each reply brings the
// cursor's new state.

// The handle, the current key and the two flags.
void TRemoteCursor::StartAt(TRemoteCall& call) {
    // The key goes out in the length of the client's active index, so both sides must agree on
    // that index whenever this is used.
    Start(call);
    call.Add(Cursor.CurrentKey.data(), Cursor.GetKeySize()).AddBool(Cursor.Bof).AddBool(Cursor.Eof);
}

void TRemoteCursor::SetIndexName(const std::string& name) {
    // StartAt still sends a key of the old index, since the cursor switches only after the server
    // has. The switch then comes before ReadCursorState, so that the new state is taken under the
    // new index.
    const int32_t number = Cursor.FindIndexNumber(name);
    TRemoteCall call(Cursor.GetSession(), REQUEST_SETINDEXNAME);
    StartAt(call);
    call.AddText(name);
    Execute(call);
    Cursor.ClearRange();
    Cursor.SetActiveIndex(number);
    Cursor.ReadCursorState();
}

// Start is enough here and in SetToEnd: the target does not depend on where the cursor stands, so
// no key is sent.
void TRemoteCursor::SetToBegin() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_SETTOBEGIN);
    Start(call);
    Execute(call);
    Cursor.ReadCursorState();
}

void TRemoteCursor::SetToEnd() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_SETTOEND);
    Start(call);
    Execute(call);
    Cursor.ReadCursorState();
}

bool TRemoteCursor::SetToRecNo(int32_t recordNumber) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_SETTORECNO);
    Start(call);
    call.AddInt32(recordNumber);
    Execute(call);
    Cursor.ReadCursorState();
    // The reply brings no found flag for this request, so a normal return is reported as success.
    return true;
}

bool TRemoteCursor::SetToBookmark(const uint8_t* bookmark, bool keepBoundaries, bool noReadStep) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_SETTOBOOKMARK);
    Start(call);
    // The bookmark is a key of the active index and must hold at least GetKeySize() bytes.
    call.Add(bookmark, Cursor.GetKeySize()).AddBool(keepBoundaries).AddBool(noReadStep);
    Execute(call);
    // The found flag stands before the cursor state in the reply, so it has to be read first.
    const bool found = call.ReadBool();
    Cursor.ReadCursorState();
    return found;
}

// Sends both positions: this cursor's through StartAt, and the other's handle, key and flags, with
// the key in the length of the other's own index.
void TRemoteCursor::SetToCursor(TDataCursor& other) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_SETTOCURSOR);
    StartAt(call);
    call.AddInt32(other.RemoteHandle);
    call.Add(other.CurrentKey.data(), other.GetKeySize()).AddBool(other.Bof).AddBool(other.Eof);
    Execute(call);
    Cursor.ReadCursorState();
}

bool TRemoteCursor::FindKey(bool givenAsKey, const uint8_t* keyOrRecord, uint8_t* output, int16_t partialLength,
                            bool nearest, int32_t fieldCount) {
    // The key starts zeroed, then is either copied from the caller, who must supply GetKeySize()
    // bytes, or built from a full record.
    std::array<uint8_t, MaxKeySize> key{};
    if (givenAsKey)
        std::memcpy(key.data(), keyOrRecord, static_cast<std::size_t>(Cursor.GetKeySize()));
    else
        Cursor.BuildKey(keyOrRecord, key.data());
    TRemoteCall call(Cursor.GetSession(), REQUEST_FIND);
    StartAt(call);
    call.Add(key.data(), Cursor.GetKeySize()).AddInt32(fieldCount).AddBool(nearest).AddInt16(partialLength);
    // Tells the server whether to send the record. It has to match the test on output in
    // ReadFoundAndRecord, or the reply would be read out of step.
    call.AddBool(output != nullptr);
    Execute(call);
    return ReadFoundAndRecord(call, output);
}

bool TRemoteCursor::Locate(int16_t fieldCount, const uint16_t* fieldNumbers, uint8_t* output, int16_t partialLength,
                           bool caseInsensitive, const uint8_t* values) {
    // Without values there is nothing to look for: no request is sent, and the position and output
    // stay as they are.
    if (values == nullptr) return false;
    std::array<uint16_t, MaxKeyFields> numbers{};
    for (int32_t i = 0; i < fieldCount && i < MaxKeyFields; ++i) numbers[static_cast<std::size_t>(i)] = fieldNumbers[i];
    TRemoteCall call(Cursor.GetSession(), REQUEST_LOCATE);
    StartAt(call);
    // The array always travels whole, with unused places zero, so its size on the wire is fixed
    // whatever the field count.
    call.AddInt16(fieldCount).Add(numbers.data(), static_cast<int32_t>(sizeof numbers));
    call.Add(values, Cursor.RecordSize_).AddBool(caseInsensitive).AddInt16(partialLength).AddBool(output != nullptr);
    Execute(call);
    return ReadFoundAndRecord(call, output);
}

// Ends a search for FindKey and Locate: flag, state, record, in that order. The record is read
// whether or not the search succeeded, so output is overwritten in both cases.
bool TRemoteCursor::ReadFoundAndRecord(TRemoteCall& call, uint8_t* output) {
    const bool found = call.ReadBool();
    Cursor.ReadCursorState();
    if (output != nullptr) call.ReadExactly(output, Cursor.RecordSize_);
    return found;
}

void TRemoteCursor::SetRange(bool givenAsKeys, const uint8_t* start, int32_t startFields, const uint8_t* end,
                             int32_t endFields) {
    std::array<uint8_t, MaxKeySize> lower{};
    std::array<uint8_t, MaxKeySize> upper{};
    auto keyOf = [&](const uint8_t* source, std::array<uint8_t, MaxKeySize>& key) {
        // A missing bound leaves its key all zero; the field count sent with it comes from the
        // caller unchanged.
        if (source == nullptr) return;
        if (givenAsKeys)
            std::memcpy(key.data(), source, static_cast<std::size_t>(Cursor.GetKeySize()));
        else
            Cursor.BuildKey(source, key.data());
    };
    keyOf(start, lower);
    keyOf(end, upper);
    // The bounds are kept so that RenewState can set the same range on a new server cursor.
    RangeLower.assign(lower.begin(), lower.end());
    RangeUpper.assign(upper.begin(), upper.end());
    RangeLowerFields = startFields;
    RangeUpperFields = endFields;
    TRemoteCall call(Cursor.GetSession(), REQUEST_SETRANGE);
    StartAt(call);
    call.Add(lower.data(), Cursor.GetKeySize()).AddInt32(startFields);
    call.Add(upper.data(), Cursor.GetKeySize()).AddInt32(endFields);
    Execute(call);
    // Set only after the request has succeeded.
    Cursor.RangeActive = true;
    Cursor.ReadCursorState();
}

void TRemoteCursor::ResetRange() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_RESETRANGE);
    StartAt(call);
    Execute(call);
    // The kept bounds stay in place, but RenewState looks at this flag first and so no longer uses
    // them.
    Cursor.RangeActive = false;
    Cursor.ReadCursorState();
}

// --- Filters ----------------------------------------------------------------------------------------------------

// The filter's tree in its wire form. Peers up to 4.05 number the node
// kinds apart: the tree is renumbered for the writing only and given back
// its own kinds on every way out, since the filter keeps it.
std::vector<uint8_t> TRemoteCursor::SerializeFilterTree(TFilter& filter) {
    std::vector<uint8_t> wire;
    TDataEngine& engine = Cursor.GetSession().Engine();
    if (Cursor.GetServerVersion() >= ServerVersionNewTokenKinds) {
        // The serializer fills the vector and returns the length used; the resize afterwards cuts
        // the vector to that length.
        wire.resize(static_cast<std::size_t>(vdblb::SerializeExpressionTree(engine, filter.Tree, wire)));
        return wire;
    }
    // The destructor gives the tree its own kinds back even if the serializing throws, and does so
    // after the bytes have been written.
    struct TRenumbered {
        TExpToken* Tree;
        explicit TRenumbered(TExpToken* tree) : Tree(tree) { vdblb::ConvertTokenKindsToOld(Tree); }
        ~TRenumbered() { vdblb::ConvertTokenKindsFromOld(Tree); }
    } renumbered(filter.Tree);
    wire.resize(static_cast<std::size_t>(vdblb::SerializeExpressionTree(engine, filter.Tree, wire)));
    return wire;
}

void TRemoteCursor::AddFilter(TFilter& filter, const TAddFilterOptions& options) {
    // Older servers expect one more value between the flags. A zero byte fills that place, since a
    // missing one would shift every value behind it.
    const bool old = Cursor.GetServerVersion() < ServerVersionFilterText;
    // A callback filter has no tree to send. The server asks about records through callback kind 1
    // instead, and its reply holds only the handle.
    if (filter.IsCallback) {
        TRemoteCall call(Cursor.GetSession(), REQUEST_ADDCALLBACKFILTER);
        Start(call);
        call.AddBool(filter.ChainToEarlier);
        if (old) call.AddByte(0);
        call.AddBool(options.EstimateCosts);
        Execute(call);
        // The handle is how later requests to activate, deactivate or drop name this filter.
        filter.RemoteHandle = call.ReadInt32();
        return;
    }
    std::vector<uint8_t> tree = SerializeFilterTree(filter);
    TRemoteCall call(Cursor.GetSession(), REQUEST_ADDEXPRFILTER);
    Start(call);
    call.AddInt32(static_cast<int32_t>(tree.size())).Add(tree.data(), static_cast<int32_t>(tree.size()));
    call.AddBool(filter.OwnsTree).AddBool(filter.ChainToEarlier);
    if (old) call.AddByte(0);
    call.AddBool(options.EstimateCosts);
    Execute(call);
    filter.RemoteHandle = call.ReadInt32();
    filter.OptimizeLevel = call.ReadByte();
}

void TRemoteCursor::DropFilter(int32_t remoteHandle) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_DROPFILTER);
    StartAt(call);
    call.AddInt32(remoteHandle);
    Execute(call);
    Cursor.ReadCursorState();
}

void TRemoteCursor::ActivateFilter(TFilter* filter) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_ACTIVATEFILTER);
    StartAt(call);
    // A null filter is sent as handle 0.
    call.AddInt32(filter != nullptr ? filter->RemoteHandle : 0);
    Execute(call);
    if (Cursor.GetServerVersion() >= ServerVersionFilterTime) {
        // The time stands before the cursor state in the reply, so it must be read from servers
        // that send it, even if nobody needs it.
        double seconds = 0;
        call.ReadExactly(&seconds, 8);
        Cursor.FilterTime = seconds;
    }
    Cursor.ReadCursorState();
}

void TRemoteCursor::DeactivateFilter(TFilter* filter) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_DEACTIVATEFILTER);
    StartAt(call);
    call.AddInt32(filter != nullptr ? filter->RemoteHandle : 0);
    Execute(call);
    Cursor.ReadCursorState();
}

// --- Records --------------------------------------------------------------------------------------------------

int32_t TRemoteCursor::ReadRecordReply(TRemoteCall& call, uint8_t* buffer) {
    // Codes are unsigned but arrive in a signed 16-bit value. Code 40000 is read as -25536, and
    // the cast makes it 40000 again; plain widening would keep it negative.
    const int32_t code = static_cast<uint16_t>(call.ReadInt16());
    Cursor.ReadCursorState();
    // The record is read from the reply even if the caller wants none or the code is an error.
    // With an error the caller's buffer is zeroed, so it never shows a stale record.
    std::vector<uint8_t> record(static_cast<std::size_t>(Cursor.RecordSize_));
    call.ReadExactly(record.data(), Cursor.RecordSize_);
    if (buffer != nullptr) {
        if (code == 0)
            std::memcpy(buffer, record.data(), record.size());
        else
            std::memset(buffer, 0, record.size());
    }
    return code;
}

int32_t TRemoteCursor::GetCurRecord(uint8_t* buffer, bool lock) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_GETCURRECORD);
    StartAt(call);
    // The buffer serves both ways: its contents are sent along and then replaced by the reply. A
    // null buffer is sent as a blank record.
    std::vector<uint8_t> sent(static_cast<std::size_t>(Cursor.RecordSize_), 0);
    if (buffer != nullptr) std::memcpy(sent.data(), buffer, sent.size());
    call.Add(sent.data(), Cursor.RecordSize_).AddBool(lock);
    Execute(call);
    const int32_t code = ReadRecordReply(call, buffer);
    // The lock is entered in the local table only after the server has granted it. This must
    // follow ReadRecordReply, which takes the new state, so that the lock is noted for the record
    // the cursor now stands on.
    if (code == 0 && lock && Cursor.GetSession().LockProtocol() == TLockProtocol::lpPessimistic)
        Cursor.Table_->LockRecord(Cursor.PhysicalRecordNumber);
    return code;
}

int32_t TRemoteCursor::CloneCurRecord(uint8_t* buffer) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_CLONECURRECORD);
    StartAt(call);
    Execute(call);
    const int32_t code = ReadRecordReply(call, buffer);
    // The byte at a field's offset is nonzero when the field holds a value, so empty BLOB fields
    // are not opened.
    if (code == 0 && buffer != nullptr) {
        // The clone's BLOBs are opened here so that their contents are at hand.
        for (const TFieldDesc& field : Cursor.Fields)
            if (field.DataType == TYPE_BLOB && buffer[field.Offset] != 0)
                Cursor.OpenBlob(field.FieldNo, buffer, BlobWrite, false, false, false);
    }
    return code;
}

// The cursor state block and the record as a kept reply block holds them.
class TRemoteCursor::TBlockReader : public TReplyReader {
public:
    // Lets ReadCursorState read from the cursor's kept block in the same way as it reads a reply
    // directly from the session.
    explicit TBlockReader(TDataCursor& cursor) : Cursor(cursor) {}
    int32_t ReadReplyValue(void* dest, int32_t capacity) override { return Cursor.ReadBlockValue(dest, capacity); }

private:
    TDataCursor& Cursor;
};

// One step forward or back. A request is sent only when the kept block cannot serve the step, and
// asks for ReadAheadCount records, so that later steps can be served without the server. Each
// entry in the block is a 2-byte code, a cursor state and a record.
int32_t TRemoteCursor::ReadStep(TRequestCode code, uint8_t* buffer) {
    if (Cursor.NeedsReadRequest(code)) {
        TRemoteCall call(Cursor.GetSession(), code);
        StartAt(call);
        call.AddInt32(Cursor.ReadAheadCount);
        Execute(call);
        // The block is taken while the call still holds the reply.
        Cursor.TakeReplyBlock();
    }
    TBlockReader reader(Cursor);
    int16_t result = 0;
    if (Cursor.ReadBlockValue(&result, 2) != 2) Cursor.GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    Cursor.ReadCursorState(reader);
    if (result == 0 && buffer != nullptr) {
        if (Cursor.ReadBlockValue(buffer, Cursor.RecordSize_) != Cursor.RecordSize_)
            Cursor.GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    } else {
        // The record value must be passed over even when it is not wanted, or the next step would
        // take it for its result code.
        Cursor.SkipBlockValue();
        if (buffer != nullptr) std::memset(buffer, 0, static_cast<std::size_t>(Cursor.RecordSize_));
    }
    return static_cast<uint16_t>(result);
}

int32_t TRemoteCursor::GetNextRecord(uint8_t* buffer) { return ReadStep(REQUEST_GETNEXTRECORD, buffer); }

int32_t TRemoteCursor::GetPriorRecord(uint8_t* buffer) { return ReadStep(REQUEST_GETPRIORRECORD, buffer); }

// Finishes an append or modify: the caller has added the record, and this adds the BLOB count and
// the BLOBs, sends the request and takes the state. SaveModifiedBlobs reaches SaveBlob, which
// writes into the call named by Building.
void TRemoteCursor::PostWithBlobs(TRemoteCall& call) {
    int32_t count = 0;
    for (const auto& open : Cursor.OpenBlobs)
        if (TDataCursor::IsSavedBlob(*open->Buffer)) ++count;
    // The server reads this many BLOBs, so the count must use the same test as the saving that
    // follows.
    call.AddInt32(count);
    Building = &call;
    struct TDone {
        TRemoteCall*& Call;
        // Clears Building on every way out, since it points to a call owned by the caller, and
        // SaveBlob takes null to mean that no post is being built.
        ~TDone() { Call = nullptr; }
    } done{Building};
    Cursor.SaveModifiedBlobs();
    Execute(call);
    Cursor.ReadCursorState();
    // Reached only if the request succeeded; a failed post leaves the BLOBs open.
    Cursor.FreeAllBlobs(false, true);
}

// The record as the server knows it: a field holding one of this cursor's
// BLOB handles holds the server's handle of the same opening instead, so
// that the server stores that opening's chain, changed or not.
std::vector<uint8_t> TRemoteCursor::RecordForServer(const uint8_t* buffer) const {
    // Works on a copy, so the caller's record keeps this cursor's own handles.
    std::vector<uint8_t> record(buffer, buffer + Cursor.RecordSize_);
    for (const auto& open : Cursor.OpenBlobs) {
        const TFieldDesc& field = open->Field;
        if (TDataCursor::BlobReference(field, record.data()) != -open->Identifier) continue;
        // With Identifier 3 and RemoteHandle 12, a field holding -3 is sent as -12. Fields that do
        // not refer to this opening are left as they are.
        const int32_t handle = -open->Buffer->RemoteHandle;
        // The reference lies behind the field's first byte, which tells whether the field holds a
        // value.
        std::memcpy(record.data() + field.Offset + 1, &handle, 4);
    }
    return record;
}

void TRemoteCursor::AppendRecord(uint8_t* buffer, const TAppendOptions& options) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_APPENDRECORD);
    StartAt(call);
    // The translation needs the open BLOBs' server handles, so it comes before PostWithBlobs,
    // which frees those BLOBs at its end.
    const std::vector<uint8_t> record = RecordForServer(buffer);
    call.Add(record.data(), Cursor.RecordSize_).AddBool(options.Reposition);
    PostWithBlobs(call);
    // The reply's state holds the table's counter as this append left it.
    if (Cursor.HasAutoInc_) Cursor.GetSession().LastAutoIncValue = Cursor.Table_->GetLastAutoInc();
}

void TRemoteCursor::ModifyRecord(uint8_t* buffer, const TModifyOptions& options) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_MODIFYRECORD);
    StartAt(call);
    const std::vector<uint8_t> record = RecordForServer(buffer);
    call.Add(record.data(), Cursor.RecordSize_).AddBool(options.Unlock).AddBool(options.Reposition);
    PostWithBlobs(call);
    // The server was told to unlock by the flag in the request, so only the local lock is dropped
    // here; localOnly prevents a second request.
    if (options.Unlock && Cursor.GetSession().LockProtocol() == TLockProtocol::lpPessimistic)
        Cursor.UnlockRecord(Cursor.PhysicalRecordNumber, true);
}

void TRemoteCursor::DeleteRecord(uint8_t* buffer, bool reposition) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_DELETERECORD);
    StartAt(call);
    // Without a buffer a blank record is sent, because the request always carries one.
    std::vector<uint8_t> sent(static_cast<std::size_t>(Cursor.RecordSize_), 0);
    if (buffer != nullptr) std::memcpy(sent.data(), buffer, sent.size());
    call.Add(sent.data(), Cursor.RecordSize_).AddBool(reposition);
    Execute(call);
    Cursor.ReadCursorState();
}

void TRemoteCursor::CancelRecord() {
    // The server cancels first. Afterwards only the local lock is dropped, without an unlock
    // request of its own, so a failed cancel leaves that lock standing.
    TRemoteCall call(Cursor.GetSession(), REQUEST_CANCELRECORD);
    Start(call);
    Execute(call);
    // A new record being cancelled stands on no record yet (number 0).
    if (Cursor.GetSession().LockProtocol() == TLockProtocol::lpPessimistic && Cursor.PhysicalRecordNumber >= 1 &&
        Cursor.Table_->IsRecordLocked(Cursor.PhysicalRecordNumber))
        Cursor.UnlockRecord(Cursor.PhysicalRecordNumber, true);
}

// The server's half of TDataCursor::UnlockRecord, which releases the local lock itself after this
// returns. No cursor state is read from the reply.
void TRemoteCursor::UnlockRecord(int32_t recordNumber) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_UNLOCKRECORD);
    StartAt(call);
    call.AddInt32(recordNumber);
    Execute(call);
}

void TRemoteCursor::LockTable() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_LOCKTABLE);
    Start(call);
    Execute(call);
    Cursor.ReadCursorState();
    // The local lock follows the server's, so a refused request leaves the local table unlocked.
    Cursor.Table_->LockTable();
}

void TRemoteCursor::UnlockTable() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_UNLOCKTABLE);
    Start(call);
    Execute(call);
    // The local lock is given up only after the server has given up its own.
    Cursor.Table_->UnlockTable();
}

// The server's answer is the result, and nothing is noted on the client.
bool TRemoteCursor::LockSemaphore(int32_t number) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_LOCKSEMAPHORE);
    Start(call);
    call.AddInt32(number);
    Execute(call);
    return call.ReadBool();
}

bool TRemoteCursor::UnlockSemaphore(int32_t number) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_UNLOCKSEMAPHORE);
    Start(call);
    call.AddInt32(number);
    Execute(call);
    return call.ReadBool();
}

void TRemoteCursor::FlushBuffers(const TCursorFlushOptions& options) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_FLUSHBUFFERS);
    Start(call);
    // The order on the wire is not that of the struct: the data flag comes before the index and
    // BLOB flags. All five are booleans, so a swap would go unnoticed.
    call.AddBool(options.Force).AddBool(options.TrimCaches).AddBool(options.DataChanged);
    call.AddBool(options.IndexesChanged).AddBool(options.BlobsChanged);
    Execute(call);
}

void TRemoteCursor::FlushOSBuffers() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_FLUSHOSBUFFERS);
    Start(call);
    Execute(call);
}

// --- BLOB steps ----------------------------------------------------------------------------------------------------

void TRemoteCursor::RequestOpenBlob(int32_t fieldNo, uint8_t* record, uint8_t mode, bool tableFields, bool internal) {
    // The record is sent and then overwritten with the server's version, in which the field refers
    // to the BLOB by the server's handle.
    TRemoteCall call(Cursor.GetSession(), REQUEST_OPENBLOB);
    Start(call);
    call.AddInt16(static_cast<int16_t>(fieldNo)).Add(record, Cursor.RecordSize_);
    call.AddByte(mode).AddBool(tableFields).AddBool(internal);
    Execute(call);
    call.ReadExactly(record, Cursor.RecordSize_);
}

// Sends no request of its own but reads the size and contents from the session's current reply.
bool TRemoteCursor::LoadBlob(TBlobBuffer& buffer) {
    TDataSession& session = Cursor.GetSession();
    int32_t size = 0;
    ReadReplyExactly(session, &size, 4);
    // Must be tested before the cast below, which would turn a negative size into a huge one.
    if (size < 0) session.Engine().RaiseError(VDB_UNCOMPRESS);
    buffer.Data.assign(static_cast<std::size_t>(size), 0);
    // An empty BLOB has a size but no contents value, just as SaveBlob writes it.
    if (size > 0) ReadReplyExactly(session, buffer.Data.data(), size);
    buffer.Modified = 0;
    return false;
}

void TRemoteCursor::SaveBlob(TBlobBuffer& buffer) {
    // Outside PostWithBlobs there is no call to write to; the buffer then keeps its Modified mark.
    if (Building == nullptr) return;
    Building->AddInt32(buffer.RemoteHandle).AddBool(buffer.Internal);
    Building->AddInt32(static_cast<int32_t>(buffer.Data.size()));
    if (!buffer.Data.empty()) Building->Add(buffer.Data.data(), static_cast<int32_t>(buffer.Data.size()));
    buffer.Modified = 0;
}

void TRemoteCursor::RequestFreeBlob(int32_t fieldNo, uint8_t* record, uint8_t flag, bool tableFields) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_FREEBLOB);
    Start(call);
    // The byte comes after the flag here, the other way round than in RequestOpenBlob.
    call.AddInt16(static_cast<int16_t>(fieldNo)).Add(record, Cursor.RecordSize_).AddBool(tableFields).AddByte(flag);
    Execute(call);
}

void TRemoteCursor::RequestFreeAllBlobs(bool all) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_FREEALLBLOBS);
    Start(call);
    call.AddBool(all);
    Execute(call);
}

// --- Table definitions -----------------------------------------------------------------------------------

void TRemoteCursor::FinishCreation(TTableDefinition& definition) {
    // Sends the complete definition in one request, without lengths for its parts other than the
    // field and index counts, so the order of the values below is fixed.
    TRemoteCall call(Cursor.GetSession(), REQUEST_CREATETABLE);
    Start(call);
    call.AddText(Cursor.TableName_).AddBool(Cursor.TemporaryTable).AddInt32(definition.LocaleID);
    call.AddInt16(static_cast<int16_t>(definition.UserMajorVersion));
    call.AddInt16(static_cast<int16_t>(definition.UserMinorVersion));
    call.AddBool(definition.Encrypted).AddText(definition.Password);
    call.AddText(CutUtf8(definition.Description, MaxDescriptionLength));
    call.AddInt32(definition.IndexPageSize)
        .AddInt32(definition.BlobBlockSize)
        .AddInt32(definition.LastAutoIncValue);
    // A null pointer stands for a definition that gives no stop words.
    TDataCursor::AppendTextIndexParams(call, definition.StopWords ? &*definition.StopWords : nullptr,
                                       definition.SpaceChars, definition.IncludeChars);
    call.AddBool(definition.Overwrite).AddInt16(static_cast<int16_t>(definition.Fields.size()));
    // Fields and indexes are sent as their raw bytes, so the memory layout of both structs is part
    // of the protocol and cannot be changed on one side alone.
    for (const TFieldDesc& field : definition.Fields)
        call.Add(&field, FieldDescSize);
    call.AddByte(static_cast<uint8_t>(definition.SecondaryIndexCount));
    // The bound is inclusive because slot 0 is sent besides the secondary indexes: with a count of
    // 2, slots 0, 1 and 2 go out. The text index has a slot of its own and follows last.
    for (int32_t n = 0; n <= definition.SecondaryIndexCount; ++n)
        call.Add(&definition.Indexes[n], IndexDescSize);
    call.Add(&definition.Indexes[TextIndex], IndexDescSize);
    Execute(call);
}

void TRemoteCursor::DeleteTable() {
    // The local directory goes first; if it throws, the server is not asked.
    Cursor.Directory.DeleteTable(Cursor.TableName_);
    TRemoteCall call(Cursor.GetSession(), REQUEST_DELETETABLE);
    Start(call);
    call.AddText(Cursor.TableName_);
    Execute(call);
}

void TRemoteCursor::RenameTable(const std::string& newName) {
    Cursor.Directory.RenameTable(Cursor.TableName_, Cursor.Directory, newName, false);
    TRemoteCall call(Cursor.GetSession(), REQUEST_RENAMETABLE);
    Start(call);
    // TableName_ must still be the old name at this point, since the server needs both.
    call.AddText(Cursor.TableName_).AddText(newName);
    Execute(call);
}

void TRemoteCursor::ReadClosedDataHeader(uint8_t* header, std::string& password) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_GETDATAHEADER);
    Start(call);
    call.AddText(Cursor.TableName_);
    Execute(call);
    // The caller's header must have room for TableHeaderSize bytes. The password follows it in the
    // reply.
    call.ReadExactly(header, TableHeaderSize);
    password = call.ReadText();
}

}  // namespace vesora
