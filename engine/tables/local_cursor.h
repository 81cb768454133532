// The backend of a cursor of a local session: every operation works on the
// table files of this process, through the shared open table's caches and
// under its locks. This is the engine's real implementation; the server
// answers a remote cursor's requests by running it on a cursor of its own.
#pragma once

#include "engine/tables/cursor_backend.h"

namespace vesora {

class TLocalCursor final : public TCursorBackend {
public:
    explicit TLocalCursor(TDataCursor& cursor);

    void Release() noexcept override {}
    void Open(bool replyReceived) override;
    void Close(TFirstFailure& failures) override;
    void Refresh() override;
    void LoadTextIndexParams() override;
    void SaveTextIndexParams() override;
    int64_t GetTableSize() override;
    void FinishCreation(TTableDefinition& definition) override;
    void DeleteTable() override;
    void RenameTable(const std::string& newName) override;
    void ReadClosedDataHeader(uint8_t* header, std::string& password) override;

private:
    TDataCursor& Cursor;
};

}  // namespace vesora
