// What the engine core asks of a table cursor. The cursors live in the table
// layer above the core; the core only meets them as the reader a block is
// fetched for (read-ahead advice), the receiver of verification and repair
// lines, and the members of a directory's cursor list, which the directory
// frees when it goes and whose handler contexts it moves to another serving
// thread. Each call is the cursor's own business; none may reach back into
// the block cache it is asked from.
#pragma once

#include <cstdint>
#include <string>

namespace vesora {

class TCursorServices {
public:
    virtual ~TCursorServices() = default;

    // How many record slots, at most limit, the cursor walking in the
    // direction (1 forward, any other value backward) wants read at once;
    // at least 1.
    virtual int32_t GetCursorReadAhead(int32_t limit, int32_t direction) = 0;
    // One line of a verification or repair for the cursor's log handler.
    virtual void Log(const std::string& text) = 0;
    // Points the context of every handler the cursor has installed at
    // another object (a server session moving to another serving thread).
    virtual void SetHandlerContext(void* context) = 0;
    // A remote session logged in afresh: the cursor opens again on the
    // server as it stood. Nothing for a local cursor.
    virtual void RenewRemote() {}
};

}  // namespace vesora
