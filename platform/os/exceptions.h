// The exception classes every layer raises and catches. Exception carries the
// message a user may see; EAbort is the silent abort that ends an operation
// without any message box (loops and handlers rely on telling it apart);
// EDatabaseError is the base of every data-access failure, the engine's own
// error included.
#pragma once

#include <exception>
#include <string>

namespace vesora {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// Raises EAbort: the caller's operation ends silently.
[[noreturn]] void Abort();

}  // namespace vesora
