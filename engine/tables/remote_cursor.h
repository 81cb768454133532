// The backend of a cursor of a remote session: each operation is one
// request to the database server (the cursor's remote handle first), with one
// reconnect and retry after a lost connection and the server's callbacks
// answered on the way; the cursor's state comes back in the reply. Nothing
// is done on local files.
#pragma once

#include "engine/tables/cursor_backend.h"

namespace vesora {

class TRemoteCall;

class TRemoteCursor final : public TCursorBackend {
public:
    // Unless internal, asks the server for a cursor of the directory and
    // keeps its handle (an SQL statement's reply brings an internal one's).
    TRemoteCursor(TDataCursor& cursor, bool internal);

    void Release() noexcept override;
    void Open(bool replyReceived) override;
    void Close(TFirstFailure& failures) override;
    void Refresh() override;
    void LoadTextIndexParams() override;
    void SaveTextIndexParams() override {}
    int64_t GetTableSize() override;
    void FinishCreation(TTableDefinition& definition) override;
    void DeleteTable() override;
    void RenameTable(const std::string& newName) override;
    void ReadClosedDataHeader(uint8_t* header, std::string& password) override;

private:
    class TCallbacks;

    // A request of this cursor, its handle first.
    void Start(TRemoteCall& call);
    // Packs and exchanges the request, answering the server's callbacks.
    void Execute(TRemoteCall& call);
    void ReadOpenReply();

    TDataCursor& Cursor;
};

}  // namespace vesora
