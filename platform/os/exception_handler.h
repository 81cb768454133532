// The program-wide handling of an exception that no caller can handle: an
// event handler that failed inside a data-access callback, a notification
// raised from a destructor. The program installs its handler once at start
// (the one that shows and logs the error); until then the default writes the
// message to standard error. The silent abort is never reported.
#pragma once

#include <exception>
#include <functional>

namespace vesora {

class TObject;

using TExceptionHandler = std::function<void(TObject* Sender, std::exception_ptr Error)>;

// Installs the handler; an empty one restores the default.
void SetApplicationExceptionHandler(TExceptionHandler Handler);
// Reports the exception being handled (call it inside a catch block).
void HandleApplicationException(TObject* Sender);

}  // namespace vesora
