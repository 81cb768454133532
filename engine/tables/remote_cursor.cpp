// The remote cursor: life, state and table requests of a cursor whose
// session talks to a database server, and the answers to the server's
// callbacks while a request runs.
#include "engine/tables/remote_cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/first_failure.h"
#include "engine/tables/cursor_view.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr int32_t ServerVersionSecondErrorByte = 41900;

// Requests whose frame header the cursor does not keep as its last request.
constexpr TRequestCode HeaderKeptRequests[] = {310, 320, 400, 410, 420, 430, 440, 640, 650,
                                               660, 670, 680, 690, 700, 710, 720, 730, 780};

TCharSet TextToCharSet(const std::string& text) {
    TCharSet set{};
    for (unsigned char c : text)
        set[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    return set;
}

}  // namespace

// --- The server's callbacks during a cursor request -----------------------------------------------

class TRemoteCursor::TCallbacks : public TRemoteCallbackHandler {
public:
    explicit TCallbacks(TDataCursor& cursor) : Cursor(cursor) {}

    void RequestSent(TDataSession& session) override {
        const TRequestCode code = session.GetRequestCode();
        if (std::find(std::begin(HeaderKeptRequests), std::end(HeaderKeptRequests), code) ==
            std::end(HeaderKeptRequests))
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
                bool go = continueOn != 0;
                bool stop = stopAsking != 0;
                if (Cursor.DataLostHandler.Installed())
                    Cursor.DataLostHandler.Proc(Cursor.DataLostHandler.Context,
                                                static_cast<TDataLossCause>(cause), context, go, stop);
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
                std::exception_ptr error;
                try {
                    session.RaiseReplyError();
                } catch (...) {
                    error = std::current_exception();
                }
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
};

// --- Life ----------------------------------------------------------------------------------------------

TRemoteCursor::TRemoteCursor(TDataCursor& cursor, bool internal) : Cursor(cursor) {
    if (internal) {
        Cursor.RemoteHandle = 0;
        return;
    }
    TRemoteCall call(Cursor.GetSession(), REQUEST_CREATECURSOR);
    call.AddInt32(Cursor.Directory.RemoteHandle);
    Execute(call);
    Cursor.RemoteHandle = call.ReadInt32();
}

void TRemoteCursor::Release() noexcept {
    if (Cursor.ResultSet) return;
    try {
        TRemoteCall call(Cursor.GetSession(), REQUEST_FREECURSOR);
        Start(call);
        call.Execute();
    } catch (...) {
        // The server frees its cursor with the connection.
    }
}

void TRemoteCursor::Start(TRemoteCall& call) {
    call.AddInt32(Cursor.RemoteHandle);
}

void TRemoteCursor::Execute(TRemoteCall& call) {
    TCallbacks answers(Cursor);
    call.Execute(&answers);
}

void TRemoteCursor::ReadOpenReply() {
    TDataSession& session = Cursor.GetSession();
    if (Cursor.ResultSet != Cursor.SourceTable || Cursor.Table_->UserCount() == 1)
        Cursor.Table_->LoadRemoteOpenInfo(session);
    Cursor.TakeTableState();
    Cursor.ReadCursorState();
    int32_t index = 0;
    session.ReadReplyValue(&index, 4);
    Cursor.LoadFieldDefinitions();
    Cursor.Filtered = false;
    Cursor.RangeActive = false;
    Cursor.ChooseIndex(index);
}

void TRemoteCursor::Open(bool replyReceived) {
    if (!replyReceived) {
        TRemoteCall call(Cursor.GetSession(), REQUEST_OPENCURSOR);
        Start(call);
        call.AddText(Cursor.TableName_).AddBool(Cursor.Exclusive).AddBool(Cursor.ReadOnly);
        Execute(call);
    }
    ReadOpenReply();
}

void TRemoteCursor::Close(TFirstFailure& failures) {
    if (!Cursor.ResultSet) {
        try {
            TRemoteCall call(Cursor.GetSession(), REQUEST_CLOSECURSOR);
            Start(call);
            call.Execute();
        } catch (...) {
            // A lost connection closes the server's cursor with it.
        }
    }
    if (Cursor.View != nullptr) failures.Attempt([&] { Cursor.View->ReleaseViewState(Cursor); });
    Cursor.Filtered = false;
    Cursor.RangeActive = false;
}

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

// --- Table definitions -----------------------------------------------------------------------------------

void TRemoteCursor::FinishCreation(TTableDefinition& definition) {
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
    TDataCursor::AppendTextIndexParams(call, definition.StopWords ? &*definition.StopWords : nullptr,
                                       definition.SpaceChars, definition.IncludeChars);
    call.AddBool(definition.Overwrite).AddInt16(static_cast<int16_t>(definition.Fields.size()));
    for (const TFieldDesc& field : definition.Fields)
        call.Add(&field, FieldDescSize);
    call.AddByte(static_cast<uint8_t>(definition.SecondaryIndexCount));
    for (int32_t n = 0; n <= definition.SecondaryIndexCount; ++n)
        call.Add(&definition.Indexes[n], IndexDescSize);
    call.Add(&definition.Indexes[TextIndex], IndexDescSize);
    Execute(call);
}

void TRemoteCursor::DeleteTable() {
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
    call.AddText(Cursor.TableName_).AddText(newName);
    Execute(call);
}

void TRemoteCursor::ReadClosedDataHeader(uint8_t* header, std::string& password) {
    TRemoteCall call(Cursor.GetSession(), REQUEST_GETDATAHEADER);
    Start(call);
    call.AddText(Cursor.TableName_);
    Execute(call);
    call.ReadExactly(header, TableHeaderSize);
    password = call.ReadText();
}

}  // namespace vesora
