// Where a cursor's operations run. A cursor of a local session works on the
// table files of this process; a cursor of a remote session sends each
// operation to the database server as one request and reads the cursor's
// new state from the reply. The cursor picks its backend once, when it is
// made, by its session, and every operation that differs between the two
// goes through it; what both share (names, flags, field definitions, change
// counters, handlers) stays in the cursor.
//
// A backend belongs to one cursor and reaches the cursor's private state
// (the cursor befriends both kinds); it holds no state of its own beyond what
// its kind needs (the remote handle lives in the cursor, which the SQL layer
// sets from a statement's reply).
#pragma once

#include <cstdint>
#include <string>

namespace vesora {

class TDataCursor;
class TFirstFailure;
struct TTableDefinition;

class TCursorBackend {
public:
    virtual ~TCursorBackend() = default;

    // At the cursor's destruction, after it closed: the remote kind frees the
    // server's cursor; a lost connection does not stop it.
    virtual void Release() noexcept = 0;
    // The open step after the shared table was had: field definitions,
    // record buffers, the first position. A failure closes the cursor.
    virtual void Open(bool replyReceived) = 0;
    // The close step before the shared table is let go; failures are kept
    // in the list and raised by the caller once everything was released.
    virtual void Close(TFirstFailure& failures) = 0;
    // The current state: asked of the server, or reread under the read lock.
    virtual void Refresh() = 0;
    // Stop words and the two character sets of the full-text index into the cursor.
    virtual void LoadTextIndexParams() = 0;
    // Writes the cursor's full-text parameters (local tables only).
    virtual void SaveTextIndexParams() = 0;
    virtual int64_t GetTableSize() = 0;

    // --- Table definitions ----------------------------------------------------------------
    // After the files of a new table were made: the remote request, or the
    // text-index parameters.
    virtual void FinishCreation(TTableDefinition& definition) = 0;
    virtual void DeleteTable() = 0;
    virtual void RenameTable(const std::string& newName) = 0;
    // The data header of the closed table and the password that opens it.
    virtual void ReadClosedDataHeader(uint8_t* header, std::string& password) = 0;
};

}  // namespace vesora
