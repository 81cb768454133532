// The values of the reply a remote call received, read in order: what the
// table files of a remote table take from the open reply and from the
// counters a reply carries. The engine session reads its reply frames this
// way; each value travels as an int32 length followed by its bytes.
#pragma once

#include <cstdint>

namespace vesora {

class TReplyReader {
public:
    virtual ~TReplyReader() = default;
    // Copies the next value into dest, at most capacity bytes of it, and
    // returns the value's whole length; a reply with no further value
    // raises 15002.
    virtual int32_t ReadReplyValue(void* dest, int32_t capacity) = 0;
};

}  // namespace vesora
