// The yearly birthday and wedding-anniversary alarms of contacts. They are
// ordinary periodic alarms marked with their origin (Origen 2, the contact's
// IdRegistro, the kind), kept in the active alarms' query, so that a contact
// has at most one active alarm of each kind; one the user switched off is
// seen by neither operation. Their series counts from the contact's date
// itself, so a birthday on 29 February falls on 28 February in common years
// and on 29 February again in leap years.
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/module_transaction.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/date_texts.h"
#include "foundation/options/comun.h"
#include "platform/os/formatting.h"

namespace vesora {

using namespace CalendarFields;

namespace {

constexpr int kFromContact = 2;
constexpr const char* kYearly = "RRULE:FREQ=YEARLY";

struct TKindTexts {
    const char* Description;
    const char* NoteBefore;
    const char* NoteAfter;
    const char* Removal;
    const char* SwitchedOff;
};
const TKindTexts kKinds[] = {
    {"Anniversaire de naissance de %s", "Le prochain ", " est son anniversaire de naissance.",
     "Voulez-vous éliminer l'alarme d'anniversaire de naissance de cet enregistrement ?",
     "L'alarme d'anniversaire de naissance de cet enregistrement a été désactivée"},
    {"Anniversaire de %s", "Le prochain ", " est son anniversaire de mariage.",
     "Voulez-vous éliminer l'alarme d'anniversaire de mariage de cet enregistrement ?",
     "L'alarme d'anniversaire de mariage de cet enregistrement a été désactivée"},
};

constexpr int kAlarmsModule = 3;

std::string Note(const TKindTexts& texts, TDateTime date) {
    return texts.NoteBefore + UtilSistema::FormatDayAndMonth(false, date) + texts.NoteAfter;
}

// Whether a note is the one written for some day: the sentence around a day
// and month as the program writes them.
bool IsWrittenNote(const TKindTexts& texts, const std::string& note) {
    const std::string before = texts.NoteBefore, after = texts.NoteAfter;
    if (note.size() <= before.size() + after.size() || note.compare(0, before.size(), before) != 0 ||
        note.compare(note.size() - after.size(), after.size(), after) != 0)
        return false;
    const std::string day = note.substr(before.size(), note.size() - before.size() - after.size());
    for (int month = 1; month <= 12; ++month)
        for (int d = 1; d <= DaysInAMonth(2000, month); ++d)
            if (UtilSistema::FormatDayAndMonth(false, EncodeDate(2000, month, d)) == day) return true;
    return false;
}

Variant AnniversaryKey(std::int32_t contactId, int kind) {
    return VarArrayOf({Variant(kFromContact), Variant(contactId), Variant(kind)});
}

}  // namespace

void TFormModuloDatos::Crear_Aviso_Direcciones(std::int32_t contactId, const std::string& name,
                                               std::optional<TDateTime> date, int kind) {
    struct TProcessMessages {
        TDataModuleHost& Host;
        ~TProcessMessages() { Host.ProcessMessages(); }
    } processMessages{host_};
    if (!date || kind < 0 || kind > 1) return;
    const TDateTime day = DateOnly(*date);
    const TKindTexts& texts = kKinds[kind];
    TDataSet& alarms = Dataset("QryAlarmas");

    if (alarms.Locate("Origen;IdRegOrigen;TipoAviso", AnniversaryKey(contactId, kind), {})) {
        alarms.Edit();
        Field(alarms, "FActivo").SetAsBoolean(true);
        Field(alarms, "FechaIni").SetAsDateTime(day);
        Field(alarms, "Fecha").Clear();
        TField& notes = Field(alarms, "Notas");
        if (IsWrittenNote(texts, notes.AsString())) notes.SetAsString(Note(texts, day));
        alarms.Post();
        return;
    }

    try {
        const TOptionRecord& options = Comun::Options();
        alarms.Insert();
        SetNewAlarmDefaults(alarms);
        Field(alarms, "Origen").SetAsInteger(kFromContact);
        Field(alarms, "IdRegOrigen").SetAsInteger(contactId);
        Field(alarms, "TipoAviso").SetAsInteger(kind);
        Field(alarms, "Tipo").SetAsInteger(1);
        Field(alarms, "mRecurrencia").SetAsString(kYearly);
        Field(alarms, "FechaIni").SetAsDateTime(day);
        Field(alarms, "HoraIni").SetAsDateTime(TimeOnly(options.edHoraAvisoCumple.Get()));
        Field(alarms, "Descripcion").SetAsString(Format(texts.Description, name.c_str()));
        Field(alarms, "Notas").SetAsString(Note(texts, day));
        Field(alarms, "Prioridad").SetAsInteger(options.cbPrioridadAvisoCumple);
        Field(alarms, "FSonido").SetAsBoolean(options.chbSonidoAvisoCumple);
        if (const std::string sound = options.edSonidoAvisoCumple.Get(); !sound.empty()) {
            Field(alarms, "TipoSonido").SetAsInteger(1);
            Field(alarms, "FicheroWav").SetAsString(sound);
        }
        if (const std::int32_t event = options.cbEventoCumple; event > 0) Field(alarms, "pEvento").SetAsInteger(event);
        alarms.Post();
    } catch (const std::exception& error) {
        if (alarms.State() == dsInsert) alarms.Cancel();
        host_.HandleException(error, "Crear_Aviso_Direcciones");
    }
}

void TFormModuloDatos::DeleteContactAnniversaryAlarm(std::int32_t contactId, int kind) {
    if (kind < 0 || kind > 1) return;
    TDataSet& alarms = Dataset("QryAlarmas");
    if (!alarms.Locate("Origen;IdRegOrigen;TipoAviso", AnniversaryKey(contactId, kind), {})) return;
    struct TProcessMessages {
        TDataModuleHost& Host;
        ~TProcessMessages() { Host.ProcessMessages(); }
    } processMessages{host_};
    const TKindTexts& texts = kKinds[kind];
    if (boxes_.AskQuestion("Attention", texts.Removal, true, Avisos::mkConfirmation, Avisos::bsYesNo)) {
        const std::int32_t id = Field(alarms, "IdRegistro").AsInteger();
        // The alarm goes with its notes and attachments, or stays with them.
        TVdbDatabase* database = dynamic_cast<TVdbDataSet*>(&alarms) != nullptr ? DbVesoraBds : nullptr;
        TModuleTransaction transaction(database, {"BdAvisos", "BdHistorial", "BdBlobs"});
        alarms.Delete();
        DeleteRecordHistory(kAlarmsModule, id);
        DeleteRecordBlobs(kAlarmsModule, id);
        transaction.Commit();
    } else if (FlagOf(alarms, "FActivo")) {
        alarms.Edit();
        Field(alarms, "FActivo").SetAsBoolean(false);
        alarms.Post();
        boxes_.ShowMessageBox("Attention", texts.SwitchedOff, Avisos::mkWarning);
    }
}

}  // namespace vesora
