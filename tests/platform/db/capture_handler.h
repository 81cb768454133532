// Takes the errors that reach the program-wide exception handler, as their
// texts, from its construction until Stop or its end.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/os/exception_handler.h"

namespace vesora::testing {

struct TCaptureHandler {
    std::vector<std::string> Messages;
    TCaptureHandler() {
        SetApplicationExceptionHandler([this](TObject*, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Messages.push_back(e.what());
            }
        });
    }
    ~TCaptureHandler() { Stop(); }
    TCaptureHandler(const TCaptureHandler&) = delete;
    TCaptureHandler& operator=(const TCaptureHandler&) = delete;
    void Stop() { SetApplicationExceptionHandler(nullptr); }
};

}  // namespace vesora::testing
