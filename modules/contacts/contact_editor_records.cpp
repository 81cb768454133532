/*
 * Takes a contact on the borrowed query from editing to a stored row with its dependants.
 * BeginEdit or BeginAdd has to run first, because Accept reads the dataset state and the copying_
 * and sourceId_ they leave behind. Accept validates before it writes, posts, settles on the saved
 * key, and only then touches attachments and alarms, which are filed under that key. DeleteCurrent
 * stands apart: it notes the id and alarm switches from the row, deletes the row, then cleans up
 * by that id.
 */
#include "modules/contacts/contact_editor_records.h"

#include "data/data_module.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/contacts/contact_editor_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/window_routines.h"

namespace vesora::Direcciones {
namespace {

// Goes to the data module beside a record key, so that history and attachments are found for
// contacts and not for another module's record with the same key.
constexpr int kContactsModule = 2;

// A dataset of another type counts as not copying, so BeginAdd then fills in the defaults.
bool CopiesOnAppend(const TDataSet& dataSet) {
    const auto* engine = dynamic_cast<const TVdbDataSet*>(&dataSet);
    return engine != nullptr && engine->CopyOnAppend();
}

TField& F(TDataSet& query, const char* name) { return *query.FieldByName(name); }

// Null counts as off.
bool Flag(TDataSet& query, const char* name) {
    const TField& field = F(query, name);
    return !field.IsNull() && field.AsBoolean();
}

}  // namespace

// Only option code 1 means a simple name. BeginAdd writes just the town, province and country to
// the row; the contact type and the name form are written by Accept from its choices.
TNewContactDefaults DefaultsFromOptions() {
    const TOptionRecord& options = Comun::Options();
    TNewContactDefaults defaults;
    defaults.Town = options.edPoblacionDef.Get();
    defaults.Province = options.edProvinciaDef.Get();
    defaults.CountryId = options.luPais;
    defaults.ContactType = options.cbTipoContacto;
    defaults.SimpleName = options.cbNombreContacto == 1;
    defaults.NameOrder = options.cbOrdenNombreContacto;
    return defaults;
}

// Dropping copying_ matters after an earlier copy: Accept would otherwise duplicate that old
// source's attachments onto the edited contact.
void TContactRecords::BeginEdit() {
    copying_ = false;
    query_.Edit();
}

void TContactRecords::BeginAdd(int groupId, const TNewContactDefaults& defaults) {
    copying_ = CopiesOnAppend(query_);
    // The source key must be read before Append leaves the current row.
    sourceId_ = copying_ ? F(query_, "IdRegistro").AsInteger() : 0;
    query_.Append();
    if (copying_) {
        // A copy keeps the source's own values, so the group and the defaults below are skipped
        // for it; only the handheld id must not be shared by two contacts.
        F(query_, "IdPDA").Clear();
        return;
    }
    F(query_, "fNombreCompuesto").SetAsBoolean(true);
    for (const char* flag : {"FAVISONACIM", "fAniversario", "FEMERGENCIA"}) F(query_, flag).SetAsBoolean(false);
    // Group 0 leaves the field null here; Accept turns that null into 0 before it posts.
    if (groupId != 0) F(query_, "PGRUPO").SetAsInteger(groupId);
    if (!defaults.Town.empty()) {
        F(query_, "POBLACION").SetAsString(defaults.Town);
        F(query_, "sPoblacionPers").SetAsString(defaults.Town);
    }
    if (!defaults.Province.empty()) {
        F(query_, "PROVINCIA").SetAsString(defaults.Province);
        F(query_, "sProvinciaPers").SetAsString(defaults.Province);
    }
    if (defaults.CountryId != 0) {
        F(query_, "PPAIS").SetAsInteger(defaults.CountryId);
        F(query_, "pPaisPers").SetAsInteger(defaults.CountryId);
    }
}

bool TContactRecords::Accept(const TAcceptChoices& choices, int* failedCheck) {
    // Switches, dates and name are read before the post, since the query may stand on another row
    // afterwards.
    const bool birthdayWanted = Flag(query_, "FAVISONACIM");
    const bool anniversaryWanted = Flag(query_, "fAniversario");
    if (const auto problem = FindAlarmDateProblem(birthdayWanted, !F(query_, "FECHANACIM").IsNull(),
                                                  anniversaryWanted, !F(query_, "FechaAniversario").IsNull())) {
        Avisos::ShowMessageBox("Attention", problem->Message, Avisos::mkWarning);
        if (failedCheck != nullptr) *failedCheck = problem->Check;
        return false;
    }
    if (F(query_, "PGRUPO").IsNull()) F(query_, "PGRUPO").SetAsInteger(0);
    const std::optional<TDateTime> birthday = F(query_, "FECHANACIM").AsDateTime();
    const std::optional<TDateTime> anniversary = F(query_, "FechaAniversario").AsDateTime();

    // The lists write into memo fields, so this has to come while the record is still in edit or
    // insert state.
    if (choices.SaveLists) choices.SaveLists();
    F(query_, "ATRIBUTOS").SetAsString(choices.Categories);
    // A simple name has no order of parts; for a compound one the stored order stays as it is.
    if (choices.SimpleName) F(query_, "pOrdenNombre").Clear();
    if (choices.SexItem < 0)
        F(query_, "pSexo").Clear();
    else
        F(query_, "pSexo").SetAsInteger(choices.SexItem);
    F(query_, "pTipoContacto").SetAsInteger(choices.ContactType);
    F(query_, "fNombreCompuesto").SetAsBoolean(!choices.SimpleName);
    const std::string name = F(query_, "NOMBRE").AsString();

    // Post ends the insert state, so the state is taken first. An edited record already has its
    // key, a new one does not.
    const bool inserting = query_.State() == dsInsert;
    const std::int32_t editedId = inserting ? 0 : F(query_, "IdRegistro").AsInteger();
    query_.Post();
    // The key the engine gave the new record at its post: the query may have
    // moved on to another row since (a filter that hides the new contact).
    const auto* engine = dynamic_cast<const TVdbDataSet*>(&query_);
    // Editing contact 57 gives 57 wherever the query stands now. The last branch serves a dataset
    // of another type and trusts the current row, with null read as 0.
    if (!inserting)
        savedId_ = editedId;
    else if (engine != nullptr)
        savedId_ = engine->LastAppendedKey();
    else
        savedId_ = F(query_, "IdRegistro").IsNull() ? 0 : F(query_, "IdRegistro").AsInteger();
    if (copying_ && savedId_ > 0) module_.CopyRecordBlobs(kContactsModule, sourceId_, savedId_);

    // The contact is posted by now, so the result is still true; without a key no alarm can be
    // tied to it, and the user is told only when one was wanted.
    if (savedId_ < 1) {
        if (birthdayWanted || anniversaryWanted) Avisos::ShowMessageBox("Attention", kAlarmNotCreated, Avisos::mkWarning);
        return true;
    }
    // The last argument is the kind of alarm, 0 birthday and 1 anniversary. A switch that is off
    // removes the alarm an earlier save may have left.
    if (birthdayWanted)
        module_.Crear_Aviso_Direcciones(savedId_, name, birthday, 0);
    else
        module_.DeleteContactAnniversaryAlarm(savedId_, 0);
    if (anniversaryWanted)
        module_.Crear_Aviso_Direcciones(savedId_, name, anniversary, 1);
    else
        module_.DeleteContactAnniversaryAlarm(savedId_, 1);
    return true;
}

bool TContactRecords::DeleteCurrent() {
    if (!Comun::ConfirmDeleteByOption(F(query_, "NOMBRE").AsString(), false)) return false;
    const bool birthday = Flag(query_, "FAVISONACIM");
    const bool anniversary = Flag(query_, "fAniversario");
    const std::int32_t id = F(query_, "IdRegistro").AsInteger();
    try {
        // If this throws, the lines below are skipped and the dependants stay with the record.
        query_.Delete();
        if (birthday) module_.DeleteContactAnniversaryAlarm(id, 0);
        if (anniversary) module_.DeleteContactAnniversaryAlarm(id, 1);
        module_.DeleteRecordHistory(kContactsModule, id);
        module_.DeleteRecordBlobs(kContactsModule, id);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                          "Erreur lors de la suppression d'un enregistrement");
    }
    // Also reached after a handled error: true tells that the deletion was confirmed, not that the
    // row is gone.
    return true;
}

}  // namespace vesora::Direcciones
