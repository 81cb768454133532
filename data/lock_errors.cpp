// Lock conflicts between processes that share the data directory. When a
// dataset of the module cannot be put into edit mode or a record cannot be
// deleted, the engine's error reaches these rules, which turn the three
// lock-related codes into French notices and answer the dataset: retry at
// once (the engine's own lock retries then run again), or abort silently
// (the dataset stays browsing, on the re-read record where there was one).
//
// LockErrorMode decides how a conflict is reported: 0 asks (interactive
// use), 1 informs (the due-alarm dialog), 2 stays silent (the alarm scan).
//
// A record is known again after a refresh by its table's key (every key
// field), or by its bookmark when the table has none, so that the rules
// work on every dataset they are bound to.
#include <cmath>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/module_datasets.h"
#include "data/scope_exit.h"
#include "data/schema.h"
#include "engine/core/engine_error.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "foundation/message_boxes.h"

namespace vesora {

namespace {

constexpr const char* kRecordLockedQuestion =
    "L'enregistrement que vous essayez d'éditer est bloqué par un autre utilisateur.\r\rDésirez-vous l'éditer à "
    "nouveau ?";
constexpr const char* kRecordLocked = "L'enregistrement que vous essayez d'éditer est bloqué par un autre utilisateur.";
constexpr const char* kTableLockedQuestion =
    "La base de données que vous essayez d'éditer est bloqué par un autre utilisateur.\r\rDésirez-vous l'éditer à "
    "nouveau ?";
constexpr const char* kTableLocked = "La base de données que vous essayez d'éditer est bloqué par un autre utilisateur.";
// A delete refused by a lock says so: its question is about deleting.
constexpr const char* kRecordLockedDeleteQuestion =
    "L'enregistrement que vous essayez de supprimer est bloqué par un autre utilisateur.\r\rDésirez-vous le "
    "supprimer à nouveau ?";
constexpr const char* kRecordLockedDelete =
    "L'enregistrement que vous essayez de supprimer est bloqué par un autre utilisateur.";
constexpr const char* kTableLockedDeleteQuestion =
    "La base de données dont vous essayez de supprimer un enregistrement est bloquée par un autre "
    "utilisateur.\r\rDésirez-vous le supprimer à nouveau ?";
constexpr const char* kTableLockedDelete =
    "La base de données dont vous essayez de supprimer un enregistrement est bloquée par un autre utilisateur.";
constexpr const char* kChangedQuestion =
    "L'enregistrement que vous essayez d'éditer a été modifié ou effacé par un autre utilisateur.\r\rDésirez-vous "
    "l'éditer à nouveau ?";
constexpr const char* kChangedOrDeleted =
    "L'enregistrement que vous essayez d'éditer a été modifié ou effacé par un autre utilisateur.";
constexpr const char* kChanged = "L'enregistrement a été modifié par un autre utilisateur.";
constexpr const char* kDeleted = "L'enregistrement que vous essayez de trouver a été effacé.";
constexpr const char* kEditFailed = "Erreur lors de l'édition d'un enregistrement.";
constexpr const char* kDeleteFailed = "Erreur lors de la suppression d'un enregistrement.";

// A notice counts as recent below this many whole seconds.
constexpr double kRecentSeconds = 6;

enum TLockMode : std::uint8_t { lmAsk = 0, lmInform = 1, lmSilent = 2 };

// What tells the current record from any other after a refresh.
class TRecordIdentity {
public:
    explicit TRecordIdentity(TDataSet& dataSet) : dataSet_(dataSet) {
        const TModuleDataSet* declaration = FindModuleDataSet(dataSet.Name());
        const Schema::TTable* table = declaration != nullptr ? Schema::FindTable(declaration->SchemaTable) : nullptr;
        std::string keys = table != nullptr ? std::string(table->PrimaryKey) : std::string();
        if (table == nullptr && dataSet.FindField("IdRegistro") != nullptr) keys = "IdRegistro";
        std::size_t start = 0;
        while (!keys.empty() && start <= keys.size()) {
            const std::size_t end = std::min(keys.find(';', start), keys.size());
            keyFields_.push_back(keys.substr(start, end - start));
            start = end + 1;
        }
    }

    // The current record's identity.
    std::vector<std::string> Current() const {
        std::vector<std::string> identity;
        if (dataSet_.IsEmpty()) return identity;
        if (keyFields_.empty()) {
            const TBookmark bookmark = dataSet_.GetBookmark();
            identity.emplace_back(bookmark.begin(), bookmark.end());
        }
        for (const std::string& name : keyFields_) identity.push_back(dataSet_.FieldByName(name)->AsString());
        return identity;
    }

private:
    TDataSet& dataSet_;
    std::vector<std::string> keyFields_;
};

enum class TRefreshOutcome { Same, Gone, Failed };

// Re-reads the dataset and tells whether the record it stood on is still there.
TRefreshOutcome RefreshAndCompare(TDataSet& dataSet) {
    try {
        const TRecordIdentity identity(dataSet);
        const std::vector<std::string> before = identity.Current();
        dataSet.Refresh();
        return identity.Current() == before ? TRefreshOutcome::Same : TRefreshOutcome::Gone;
    } catch (const std::exception&) {
        return TRefreshOutcome::Failed;
    }
}

bool IsAlarmQuery(const TDataSet* dataSet) {
    if (dataSet == nullptr) return false;
    for (const char* name : {"QryAlarmas", "QryAvisos", "QryAvisosCal"})
        if (dataSet->Name() == name) return true;
    return false;
}

// True when time lies less than kRecentSeconds from now, in whole seconds.
bool IsRecent(TDateTime time) { return std::round(std::fabs(Now() - time) * 86400.0) < kRecentSeconds; }

// When the server lets go of a lost user's locks, in words: "dans environ
// 45 secondes".
std::string FreedIn(int32_t seconds) {
    if (seconds < 120) return "dans environ " + std::to_string(seconds) + (seconds > 1 ? " secondes" : " seconde");
    return "dans environ " + std::to_string((seconds + 59) / 60) + " minutes";
}

// The notice with what the server said of the holder: a user whose
// connection was lost, and when the server will let the lock go. It follows
// the notice's first sentence.
std::string WithHolder(const char* text, const TLockHolder& holder, bool record) {
    std::string notice = text;
    if (!holder.ConnectionLost) return notice;
    std::string said = "La connexion de cet utilisateur avec le serveur a été perdue : ";
    const std::string what = record ? "l'enregistrement" : "la base de données";
    if (holder.FreeInSeconds > 0)
        said += (record ? "l'enregistrement sera libéré " : "la base de données sera libérée ") +
                FreedIn(holder.FreeInSeconds) + ".";
    else
        said += "le serveur libérera " + what + " à la fermeture de sa session.";
    const std::size_t end = notice.find("\r\r");
    if (end == std::string::npos) return notice + "\r\r" + said;
    return notice.insert(end, "\r\r" + said);
}

// The notice of a record or table locked by another user, for an edit or a
// delete; Oui retries.
void NoticeLocked(Avisos::TMessageBoxes& boxes, const EVdbEngineError& error, bool deleting, TDataAction& action) {
    const bool record = error.ErrorCode == VDB_RECLOCKFAILED;
    const std::string question =
        WithHolder(deleting ? (record ? kRecordLockedDeleteQuestion : kTableLockedDeleteQuestion)
                            : (record ? kRecordLockedQuestion : kTableLockedQuestion),
                   error.LockHolder, record);
    const std::string warning = WithHolder(deleting ? (record ? kRecordLockedDelete : kTableLockedDelete)
                                                    : (record ? kRecordLocked : kTableLocked),
                                           error.LockHolder, record);
    switch (LockErrorMode) {
        case lmAsk:
            if (boxes.AskQuestion("", question, false, Avisos::mkConfirmation, Avisos::bsYesNo)) action = daRetry;
            break;
        case lmInform: boxes.ShowMessageBox("", warning, Avisos::mkWarning); break;
        default: break;
    }
}

// Re-reads the dataset and tells the user what became of its record.
void NoticeChangedRecord(Avisos::TMessageBoxes& boxes, TDataSet& dataSet) {
    switch (RefreshAndCompare(dataSet)) {
        case TRefreshOutcome::Same: boxes.ShowMessageBox("", kChanged, Avisos::mkWarning); break;
        case TRefreshOutcome::Gone: boxes.ShowMessageBox("", kDeleted, Avisos::mkWarning); break;
        case TRefreshOutcome::Failed: boxes.ShowMessageBox("", kChangedOrDeleted, Avisos::mkWarning); break;
    }
}

}  // namespace

bool TFormModuloDatos::Ultimo_OnEditError_Reciente() const { return IsRecent(LastEditErrorTime); }

bool TFormModuloDatos::Ultimo_OnDeleteError_Reciente() const { return IsRecent(LastDeleteErrorTime); }

void TFormModuloDatos::BindLockErrorRules() {
    for (const TModuleDataSet& declaration : ModuleDataSets()) {
        if (!declaration.EditErrors) continue;
        TDataSet& dataSet = Dataset(declaration.Name);
        dataSet.OnEditError = [this](TDataSet* failed, EDatabaseError& error, TDataAction& action) {
            Rutina_EditError(failed, error, action);
        };
        dataSet.OnDeleteError = [this](TDataSet* failed, EDatabaseError& error, TDataAction& action) {
            Rutina_DeleteError(failed, error, action);
        };
    }
}

void TFormModuloDatos::Rutina_EditError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action) {
    action = daAbort;
    TAtExit finish([&] {
        LastEditErrorTime = Now();
        if (action != daRetry && IsAlarmQuery(dataSet)) RefreshAlarms();
    });
    const auto* engineError = dynamic_cast<const EVdbEngineError*>(&error);
    const TErrorCode code = engineError != nullptr ? engineError->ErrorCode : 0;
    if (code == VDB_RECLOCKFAILED || code == VDB_LOCKED) {
        NoticeLocked(boxes_, *engineError, false, action);
    } else if (code == VDB_KEYORRECDELETED && dataSet != nullptr) {
        if (LockErrorMode == lmAsk) {
            // The first conflict is resolved by reading the record again;
            // only a second one within a few seconds asks the user.
            if (Ultimo_OnEditError_Reciente() &&
                !boxes_.AskQuestion("", kChangedQuestion, false, Avisos::mkConfirmation, Avisos::bsYesNo))
                return;
            if (RefreshAndCompare(*dataSet) == TRefreshOutcome::Gone)
                boxes_.ShowMessageBox("", kDeleted, Avisos::mkWarning);
            else
                action = daRetry;
        } else if (LockErrorMode == lmInform) {
            NoticeChangedRecord(boxes_, *dataSet);
        }
    } else {
        host_.HandleException(error, kEditFailed);
    }
}

void TFormModuloDatos::Rutina_DeleteError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action) {
    action = daAbort;
    TAtExit finish([&] { LastDeleteErrorTime = Now(); });
    const auto* engineError = dynamic_cast<const EVdbEngineError*>(&error);
    const TErrorCode code = engineError != nullptr ? engineError->ErrorCode : 0;
    if (code == VDB_RECLOCKFAILED || code == VDB_LOCKED) {
        NoticeLocked(boxes_, *engineError, true, action);
    } else if (code == VDB_KEYORRECDELETED && dataSet != nullptr) {
        // A conflict on deleting never retries by itself: the user deletes
        // again if that is still wanted.
        if (LockErrorMode == lmSilent) return;
        NoticeChangedRecord(boxes_, *dataSet);
        if (IsAlarmQuery(dataSet)) RefreshAlarms();
    } else {
        host_.HandleException(error, kDeleteFailed);
    }
}

}  // namespace vesora
