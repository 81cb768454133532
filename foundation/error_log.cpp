// The exception handler and the error log.
#include "foundation/error_log.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <system_error>

#include "engine/core/engine_error.h"
#include "engine/core/french_errors.h"
#include "foundation/date_formats.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "platform/os/exception_handler.h"
#include "platform/os/exceptions.h"
#include "platform/os/formatting.h"

namespace vesora::Excepciones {
namespace {

constexpr const char* kDefaultHead = "L'erreur suivante s'est produite :\r\r";
constexpr const char* kUnknownCodeBody = "%s\r\r avec le code d'erreur num\u00E9ro %d";
constexpr const char* kErrorBoxTitle = "Erreur";
constexpr const char* kRetryTitle = "Enregistrer message d'erreur";
constexpr const char* kRetryQuestion =
    "Nous ne pouvons pas enregistrer le message d'erreur.\r\rVoulez-vous essayer \u00E0 nouveau ?";
// LogFilePath lowers the whole name before capitalizing its first letter, so the capital E here
// never reaches the file name.
constexpr const char* kLogEnding = "_Errores.txt";
// Three failed writes bring at most two questions: one after the first failure, one after the
// second, none after the last.
constexpr int kLogAttempts = 3;

// Texts named here are the ones that serve more than one code or both tables below, so a change of
// wording shows up everywhere they are used.
const char* const kRecordLocked = "Cet enregistrement est en train d'\u00EAtre modifi\u00E9 par un autre utilisateur";
const char* const kRecordDeleted = "L'enregistrement auquel vous essayez d'acc\u00E9der a \u00E9t\u00E9 effac\u00E9";
const char* const kNotFound = "Enregistrement non trouv\u00E9";
const char* const kReadError = "Il s'est produit une erreur de lecture";
const char* const kWriteError = "Il s'est produit une erreur d'\u00E9criture";
const char* const kKeyExists = "La clef de cet enregistrement existe d\u00E9j\u00E0";

// Keyed by the engine's error code and built once, on the first lookup. A code absent from the map
// is not an error: ErrorText then falls back to the message followed by the number.
const std::map<std::int32_t, const char*>& EngineBodies() {
    static const std::map<std::int32_t, const char*> bodies{
        {8708, kRecordDeleted},
        {8710, kNotFound},
        {9217, kReadError},
        {9218, kWriteError},
        {9729, kKeyExists},
        {10241, kRecordLocked},
        {10258, kRecordLocked},
        {11013, "On n'a pas pu ouvrir la base de donn\u00E9es, d\u00E9j\u00E0 ouverte par un autre utilisateur."},
        {11276, "On a perdu la connexion avec le serveur."},
        {11280,
         "On n'a pas pu \u00E9tablir la connexion avec le serveur pour l'une de ces raisons :\r\r"
         "* Le serveur ne fonctionne pas.\r* Le serveur est inactif.\r"
         "* L'adresse IP ou le port de connexion sont incorrects.\r\r"
         "Pour obtenir plus d'information, consultez l'aide du programme sur la connexion avec le serveur"},
        {11281,
         "Le serveur n'accepte pas actuellement de nouvelle connexion.\r\rConsultez l'administrateur du "
         "syst\u00E8me."},
        {11282,
         "On ne peut pas se connecter avec le serveur car on a atteint le nombre maximum de connexions "
         "simultan\u00E9es autoris\u00E9es."},
        {11283, "La connexion avec le serveur n'est pas autoris\u00E9e depuis cet ordinateur."},
        {11287,
         "On n'a pas pu achever la connexion avec le serveur car le nom d'utilisateur ou le mot de passe "
         "est incorrect."},
        {11288,
         "Vous n'\u00EAtes pas autoris\u00E9 \u00E0 r\u00E9aliser l'action que vous avez essay\u00E9 de r\u00E9aliser.\r\r"
         "Contactez l'administrateur du syst\u00E8me si vous d\u00E9sirez pouvoir r\u00E9aliser cette action "
         "\u00E0 l'avenir."},
        {11289,
         "L'utilisateur s\u00E9lectionn\u00E9 n'est pas autoris\u00E9 \u00E0 se connecter avec le serveur "
         "par le port d'administration."},
        {11308, "On a r\u00E9alis\u00E9 une requ\u00EAte invalide au serveur."},
    };
    return bodies;
}

const std::map<std::int32_t, const char*>& DatabaseBodies() {
    static const std::map<std::int32_t, const char*> bodies{
        {8708, kRecordDeleted},
        {8709, kNotFound},
        {8710, kNotFound},
        {9217, kReadError},
        {9218, kWriteError},
        {9219, "Nous n'avons pas acc\u00E8s \u00E0 un r\u00E9pertoire"},
        {9220, "On n'a pas pu effacer l'enregistrement"},
        {9729, kKeyExists},
        {10241, kRecordLocked},
        {10501, "Vous n'\u00EAtes pas autoris\u00E9 \u00E0 modifier la base de donn\u00E9es"},
    };
    return bodies;
}

// Writes text to standard error; a failure there is ignored.
void ToStandardError(const std::string& text) {
    // Box texts break lines with a lone CR, which on a terminal would return to the start of the
    // line and overwrite it, so a copy gets LF instead.
    std::string line = text;
    for (char& c : line)
        if (c == '\r') c = '\n';
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::string KnownErrorBody(TErrorKind kind, std::int32_t code) {
    const auto& table = kind == ekEngine ? EngineBodies() : DatabaseBodies();
    // Codes of the other kinds are system error numbers from a different range of meanings; they
    // must not be looked up in either table, even if a number happened to match.
    if (kind != ekEngine && kind != ekDatabase) return "";
    const auto found = table.find(code);
    return found == table.end() ? "" : found->second;
}

// Works from the exception alone and leaves the recorded error untouched, so it can be called
// while another error waits to be shown.
std::string UserText(const std::exception& error) {
    if (const auto* engine = dynamic_cast<const EVdbEngineError*>(&error)) return FrenchUserMessage(*engine);
    return error.what();
}

// An empty PreFilter claims nothing; testing it first matters because calling an empty
// std::function throws.
bool tExcepcion::Claimed(std::exception_ptr error) const { return PreFilter && PreFilter(error); }

void tExcepcion::HandleException(std::exception_ptr error, const std::string& callerText) {
    // Without this test a claimed exception would still reach ShowError and Clear, which would
    // show and drop an error recorded earlier. RecordException asks the pre-filter again, so a
    // filter is called twice for an exception it does not claim and has to give the same answer
    // both times.
    if (Claimed(error)) return;
    RecordException(error, callerText);
    ShowError();
    Clear();
}

// Being noexcept, it would end the program if anything escaped, hence the catch-all around the
// report and another around the fallback.
void tExcepcion::ApplicationException(std::exception_ptr error) noexcept {
    try {
        HandleException(error);
    } catch (...) {
        // The report itself failed (a box that could not be shown): the
        // original error and the failure still reach the log and stderr.
        std::string failure = "Exception inconnue";
        // The bare throw raises the failure being handled once more, only to reach its text; a
        // failure that is not a std::exception keeps the default wording.
        try {
            throw;
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
        }
        // Standard error comes first because it needs neither a box nor the log folder, so the
        // texts are out before the log write can fail in turn.
        try {
            ToStandardError(exceptionText_);
            ToStandardError(failure);
            // WriteErrorLog adds the exception text and code only while a kind is set, so the kind
            // has to be set before that call.
            kind_ = ekOther;
            WriteErrorLog(failure);
            Clear();
        } catch (...) {
        }
    }
}

void tExcepcion::RecordException(std::exception_ptr error, const std::string& callerText) {
    if (Claimed(error)) return;
    // Read before the rethrow and the string copies below, which may change errno. It becomes the
    // code only for exceptions that carry none of their own.
    const int lastSystemError = errno;
    // Handlers are tried from top to bottom, so the specific types must stay above std::exception.
    // std::system_error derives from it and, placed lower, would lose its own code to the saved
    // errno. The pointer must hold an exception: rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const EVdbEngineError& e) {
        kind_ = ekEngine;
        code_ = e.ErrorCode;
        exceptionText_ = e.what();
        userText_ = FrenchErrorMessage(e);
    } catch (const EDatabaseError& e) {
        kind_ = ekDatabase;
        // With code 0, WriteErrorLog leaves out its code line.
        code_ = 0;
        exceptionText_ = e.what();
        userText_ = exceptionText_;
    } catch (const std::system_error& e) {
        kind_ = ekOther;
        code_ = e.code().value();
        exceptionText_ = e.what();
        userText_ = exceptionText_;
    } catch (const std::exception& e) {
        kind_ = ekOther;
        code_ = lastSystemError;
        exceptionText_ = e.what();
        userText_ = exceptionText_;
    } catch (...) {
        kind_ = ekOther;
        code_ = lastSystemError;
        exceptionText_ = "Exception inconnue";
        userText_ = exceptionText_;
    }
    // Only one error is held: a new record replaces an earlier one, shown or not. Clear resets
    // just the kind, so the texts and the code stay readable until the next record.
    callerText_ = callerText;
}

// Three shapes are possible. An ekOther error "disk full" without caller text gives the default
// head and "disk full". Engine code 9729 gives the head and the table's sentence, and the recorded
// message is not used. An engine code missing from the table, say 5, gives the head, the message
// and "avec le code d'erreur numéro 5".
std::string tExcepcion::ErrorText() const {
    const std::string head = callerText_.empty() ? kDefaultHead : callerText_ + "\r\r";
    if (kind_ == ekOther) return head + userText_;
    std::string body = KnownErrorBody(kind_, code_);
    if (body.empty()) body = Format(kUnknownCodeBody, userText_.c_str(), code_);
    return head + body;
}

void tExcepcion::ShowError() {
    if (!HasError()) return;
    (Boxes ? *Boxes : Avisos::CurrentBoxes()).ShowMessageBox(kErrorBoxTitle, ErrorText(), Avisos::mkError);
    // LogFlag governs only this automatic entry; a direct WriteErrorLog call writes whatever its
    // value. Without caller text the argument is empty and the entry has no "Message" line.
    if (LogFlag) WriteErrorLog(callerText_.empty() ? std::string() : callerText_ + "\r");
}

// A program name "MYAPP" becomes "MYAPP_Errores.txt", then "myapp_errores.txt", then
// "Myapp_errores.txt". The result must stay the same from call to call, since file names may be
// case-sensitive and each write computes the path again.
std::string tExcepcion::LogFilePath() {
    const std::string name = UtilSistema::GetProgramFileName(false) + kLogEnding;
    return UtilSistema::JoinPath(UtilSistema::GetDataFolder(),
                                 UtilSistema::CapitalizeFirst(UtilSistema::LowerCaseAccented(name)));
}

bool tExcepcion::TryWrite(const std::string& entry) const {
    // Append mode keeps the earlier entries and creates the file if needed; binary mode leaves the
    // CR LF endings as they are.
    std::FILE* file = std::fopen(LogFilePath().c_str(), "ab");
    if (!file) return false;
    const bool written = std::fwrite(entry.data(), 1, entry.size(), file) == entry.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered data may fail to reach the disk only at that point.
    return std::fclose(file) == 0 && written;
}

void tExcepcion::WriteErrorLog(const std::string& text) {
    const TFormatSettings& settings = UtilSistema::DateTimeSettings();
    const TDateTime now = Now();
    // The entry is built once, before the attempts, so a retry after a long wait at the question
    // still carries the time of the failure.
    std::string entry = "***** " + FormatDateTime(settings.ShortDateFormat, now, settings) + " " +
                        FormatDateTime(settings.LongTimeFormat, now, settings) +
                        "   Ordinateur : " + UtilSistema::QueryComputerName() + ", Utilisateur : " + UtilSistema::QueryUserName() +
                        "\r\n";
    if (!text.empty()) entry += "Message : " + text + "\r\n";
    // A direct entry while no error is recorded carries no stale text.
    if (HasError()) {
        entry += exceptionText_ + "\r\n";
        if (code_ != 0) entry += "Code d'erreur : " + std::to_string(code_) + "\r\n";
    }
    for (int attempt = 1; attempt <= kLogAttempts; ++attempt) {
        if (TryWrite(entry)) return;
        // The last failure ends silently: a question would promise a further attempt that the loop
        // does not make.
        if (attempt == kLogAttempts) return;
        if (!(Boxes ? *Boxes : Avisos::CurrentBoxes()).AskQuestion(kRetryTitle, kRetryQuestion, false, Avisos::mkConfirmation, Avisos::bsYesNo)) return;
    }
}

tExcepcion& ExcepcionGlobal() {
    // Constructed on the first call and kept until the program ends, so the reference handed out
    // stays valid for later callers.
    static tExcepcion instance;
    return instance;
}

void InstallHandler(std::uint8_t logFlag, TPreFilter preFilter) {
    tExcepcion& handler = ExcepcionGlobal();
    // The flag and the filter are set before the handler is installed, so the first exception it
    // receives already meets them. Calling again replaces both.
    handler.LogFlag = logFlag;
    handler.PreFilter = std::move(preFilter);
    SetApplicationExceptionHandler(
        [](TObject*, std::exception_ptr error) { ExcepcionGlobal().ApplicationException(error); });
}

}  // namespace vesora::Excepciones
