// The program-wide report of failures nobody handled. One tExcepcion object
// classifies an exception (an engine error, another data-access error, any
// other failure), shows a French explanation in an error box and appends an
// entry to the error log, "<Program>_errores.txt" in the data folder.
//
// A log entry, each line ended by CR LF:
//   "***** <short date> <time>   Ordinateur : <computer>, Utilisateur : <user>"
//   "Message : <text>"               only when a text is given
//   "<exception text>"               only while an error is recorded
//   "Code d'erreur : <code>"         only while an error is recorded, code not 0
//
// Forms that cannot show a box at the moment of a failure record it and
// show it later (RecordException, then HasError / ShowError / Clear). Only
// the main thread reports errors; the object takes no lock.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "foundation/message_boxes.h"
#include "platform/os/date_time.h"

namespace vesora::Excepciones {

// The kind of the recorded error.
enum TErrorKind : std::uint8_t {
    ekNone = 0,
    ekOther = 1,     // any other exception; its code is the system's error number
    ekDatabase = 2,  // a data-access error that is not the engine's
    ekEngine = 3,    // an engine error; its code is the engine's error code
};

// The text a user reads for an exception: an engine error's French message
// with its code, any other exception's own text.
std::string UserText(const std::exception& error);

// Claims an exception: true when the caller dealt with it itself, and
// nothing is recorded, shown or logged.
using TPreFilter = std::function<bool(std::exception_ptr error)>;

class tExcepcion {
public:
    // Classifies, shows and clears, unless the pre-filter claims the exception.
    void HandleException(std::exception_ptr error, const std::string& callerText = "");
    // The handler installed for the whole program: HandleException without a
    // caller text. A failure of the handler itself goes to standard error
    // and to the log, and never further.
    void ApplicationException(std::exception_ptr error) noexcept;
    // Records the exception for a later ShowError, unless the pre-filter claims it.
    void RecordException(std::exception_ptr error, const std::string& callerText = "");
    bool HasError() const { return kind_ != ekNone; }
    // Shows the recorded error in an error box and, with the log flag, writes
    // it to the log; nothing when no error is recorded. Does not clear.
    void ShowError();
    void Clear() { kind_ = ekNone; }
    // Appends one entry with the given text.
    void WriteErrorLog(const std::string& text);

    // The box text ShowError shows for the recorded error.
    std::string ErrorText() const;
    // The full path of the log file.
    static std::string LogFilePath();

    TErrorKind Kind() const { return kind_; }
    std::int32_t Code() const { return code_; }
    const std::string& CallerText() const { return callerText_; }
    const std::string& ExceptionText() const { return exceptionText_; }
    // The French text of the recorded error (an engine error's catalogue
    // message in French; otherwise the exception's text).
    const std::string& UserErrorText() const { return userText_; }

    std::uint8_t LogFlag = 1;
    TPreFilter PreFilter;
    // Where boxes go (the error box and the question asked when the log
    // cannot be written); nullptr: the installed boxes.
    Avisos::TMessageBoxes* Boxes = nullptr;
    // The time written in each entry's header.
    std::function<TDateTime()> Now = [] { return vesora::Now(); };

private:
    bool Claimed(std::exception_ptr error) const;
    bool TryWrite(const std::string& entry) const;

    TErrorKind kind_ = ekNone;
    std::int32_t code_ = 0;
    std::string callerText_;
    std::string exceptionText_;
    std::string userText_;
};

// The program's instance, created on first use.
tExcepcion& ExcepcionGlobal();

// Makes ExcepcionGlobal the program's handler of unhandled exceptions, with
// the log flag and the pre-filter given.
void InstallHandler(std::uint8_t logFlag, TPreFilter preFilter);

// The French body shown for an error of that kind and code, or "" when the
// kind's table has none (the box then shows the message and the code).
std::string KnownErrorBody(TErrorKind kind, std::int32_t code);

}  // namespace vesora::Excepciones
