// What the contact editor does to the contacts query: it puts the record
// into the state its mode asks (edit, insert with the new contact's
// defaults, a copy of the current record), writes the editor's
// non-data-aware choices and posts, then brings the attachments and the
// birthday and anniversary alarms to the saved contact; and it deletes a
// contact with everything that hangs on it.
//
// The saved contact is named by the key the engine gave the record at its
// post, never found again by its name, group or time: a namesake or a
// filter that hides the contact can then not take its alarms. A deletion
// removes the record first: when another user holds it, the record stays
// with its alarms, history and attachments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vesora {

class TDataSet;
class TFormModuloDatos;

namespace Direcciones {

// The defaults of a new contact, from the options.
struct TNewContactDefaults {
    std::string Town;      // up to 40 characters
    std::string Province;  // up to 30
    int CountryId = 0;     // 0 none
    int ContactType = 2;
    bool SimpleName = false;
    int NameOrder = 0;
};
// The options' values (their defaults when never set).
TNewContactDefaults DefaultsFromOptions();

// The editor's choices that no data-aware control writes.
struct TAcceptChoices {
    bool SimpleName = false;
    int ContactType = 3;
    int SexItem = -1;  // -1 none
    std::string Categories;  // 256 flags
    // Writes the lists back into their memo fields (the record is editing).
    std::function<void()> SaveLists;
};

class TContactRecords {
public:
    // The module and its query QryDireccion are borrowed.
    TContactRecords(TFormModuloDatos& module, TDataSet& query) : module_(module), query_(query) {}

    // Edit state for mode 1. For mode 2 a new record with the defaults and
    // the group (0: none), or, when the query copies on append, a copy of
    // the current one without its handheld id.
    void BeginEdit();
    void BeginAdd(int groupId, const TNewContactDefaults& defaults);
    bool Copying() const { return copying_; }
    std::int32_t SourceId() const { return sourceId_; }

    // Accept of modes 1 and 2: false, after the warning on its check box,
    // when an alarm switch has no date (the record stays in its state).
    // Otherwise writes the choices, posts (an engine error reaches the
    // caller, the record still in its state), duplicates a copy's
    // attachments onto the new record and creates or removes the alarms.
    // The check box of a failed validation is given in failedCheck.
    bool Accept(const TAcceptChoices& choices, int* failedCheck = nullptr);
    // The key of the record saved by the last Accept; 0 before.
    std::int32_t SavedId() const { return savedId_; }

    // Deletes the current contact after the confirmation the options ask
    // for; false when refused. Errors go to the program's handler with
    // "Erreur lors de la suppression d'un enregistrement".
    bool DeleteCurrent();

private:
    TFormModuloDatos& module_;
    TDataSet& query_;
    bool copying_ = false;
    std::int32_t sourceId_ = 0;
    std::int32_t savedId_ = 0;
};

}  // namespace Direcciones
}  // namespace vesora
