// What the diary editor does to the diary query, apart from its widgets:
// the caption of each mode, the new or copied entry, the checks and post of
// the accept (an entry not modified posts nothing), the attachments of a
// copy, and the delete with the entry's notes and attachments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;

namespace DiaryRecords {

constexpr int DiaryModule = 6;

enum TEditorMode : std::uint8_t { emView = 0, emEdit = 1, emAdd = 2, emDelete = 3 };

// "Afficher journal", "Éditer journal", "Copier journal", "Ajouter journal",
// "Supprimer journal".
std::string Caption(int mode, bool copying);

// Inserts a new entry (a copy of the current one when the query copies on
// append) dated initialDate, or today when initialDate is negative. The id
// of the entry copied, 0 for a new one.
std::int32_t BeginAdd(TDataSet& diary, TDateTime initialDate, TDateTime today);

// The first failing check: the control to focus, the box's title (empty:
// the default warning title) and its message.
struct TValidationFailure {
    std::string Control;
    std::string Title;
    std::string Message;
};
std::optional<TValidationFailure> Validate(TDataSet& diary, TDateTime today);

// The accept of edit and add mode. An entry not modified is left as it is
// (Posted false, no failure); otherwise the checks, the post, and for a copy
// the attachments of sourceId duplicated onto the new entry. Engine errors
// reach the caller.
struct TAcceptResult {
    std::optional<TValidationFailure> Failure;
    bool Posted = false;
    std::int32_t Id = 0;
};
TAcceptResult Accept(TFormModuloDatos& module, TDataSet& diary, int mode, std::int32_t sourceId, TDateTime today);

// Deletes the current entry with its notes and attachments, in one
// transaction, after the confirmation the option asks for.
bool DeleteEntry(TFormModuloDatos& module, TDataSet& diary);

}  // namespace DiaryRecords
}  // namespace vesora
