// The alarm editor's work on its dataset.
#include "modules/calendar/alarms/alarm_records.h"

#include <cmath>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/module_transaction.h"
#include "data/wall_time.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/calendar/common/calendar_records.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"

namespace vesora::AlarmRecords {
namespace {

using namespace CalendarFields;

constexpr const char* kEmptyField = "On ne peut pas laisser ce champ vide";
constexpr const char* kAttention = "Attention";

// Fills only the first %s, so a pattern with several is filled by calling this once for each
// value, in order; a pattern without one comes back unchanged.
std::string WithText(const char* pattern, const std::string& value) {
    std::string text = pattern;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The real instant an entry's start stands for, as its post reads it: a
// single alarm's start as stored (a postponement may have marked its second
// reading) or, once changed, as entered at now; a series' start at its first
// reading, as its occurrences fire.
std::int64_t StartInstant(const TAlarmEntry& entry, std::int64_t nowInstant, bool nowSecondReading) {
    // Both FechaIni and HoraIni must be present; callers check this before coming here.
    const std::int64_t at = MsOf(Join(*entry.FechaIni, *entry.HoraIni));
    if (entry.Tipo != 0) return WallTime::InstantOf(at);
    // An untouched start in edit mode is passed on as stored, because running it through
    // EnteredWall would resolve it anew against now and could lose the reading it was stored with.
    const bool kept = entry.EditMode && entry.StoredActivation && MsOf(*entry.StoredActivation) == at;
    return WallTime::InstantOfStored(kept ? at : WallTime::EnteredWall(at, nowInstant, nowSecondReading));
}

}  // namespace

std::string Caption(TEditorMode mode, bool copying, bool recurrenceException) {
    switch (mode) {
    case emView: return "Afficher alarmes";
    case emEdit: return "Éditer alarme";
    case emAdd:
        // The replacement of an occurrence takes precedence over copying, so its caption shows
        // even when the dataset copies on append.
        if (recurrenceException) return "Ajouter alarme (exception de récurrence)";
        return copying ? "Copier alarme" : "Ajouter alarme";
    case emDelete: return "Supprimer alarme";
    }
    return {};
}

TNewAlarmSettings SettingsFromOptions() {
    const TOptionRecord& options = Comun::Options();
    TNewAlarmSettings settings;
    const int priority = options.cbPrioridadAvisoDef;
    // Codes above 2 have no priority of their own and become 1, normal.
    settings.Priority = priority <= 2 ? priority : 1;
    settings.Sound = options.chbSonidoAvisoDef;
    settings.SoundFile = options.edSonidoAvisoDef.Get();
    settings.DelayMinutes = options.edMinutosAvisoDef;
    settings.FixedTime = options.edHoraAviso;
    return settings;
}

// The delay counts from now's time of day on the proposed date, and it wins over the fixed time.
// With no initial, now at 23:50 and a delay of 15, the proposal is 00:05 and the date moves to the
// next day. With neither a delay nor a fixed time nor a given time, Time stays empty.
TProposedStart ProposeStart(TDateTime now, TDateTime initial, bool timeApplies, const TNewAlarmSettings& settings) {
    TProposedStart start;
    const bool given = initial >= 0;
    const bool timeGiven = given && timeApplies;
    start.Date = given ? DateOnly(initial) : DateOnly(now);
    if (timeGiven) start.Time = TimeOnly(initial);
    if (settings.DelayMinutes > 0) {
        // A time the caller gave explicitly is kept as it is; neither the delay nor the fixed time
        // changes it.
        if (timeGiven) return start;
        const TDateTime proposal = AddMinutes(Join(start.Date, TimeOnly(now)), settings.DelayMinutes);
        if (DayOf(proposal) != DayOf(start.Date)) start.Date = DateOnly(proposal);
        start.Time = TimeOnly(proposal);
    } else if (!timeGiven && settings.FixedTime > 0) {
        start.Time = TimeOnly(settings.FixedTime);
    }
    return start;
}

bool CopiesOnAppend(TDataSet& dataSet) { return CalendarRecords::CopiesOnAppend(dataSet); }

std::int32_t BeginAdd(TFormModuloDatos& module, TDataSet& alarms, TDateTime now, TDateTime initial,
                      bool timeApplies, bool recurrenceException, const TNewAlarmSettings& settings) {
    const bool copy = CopiesOnAppend(alarms);
    // Read before Insert, because afterwards the current record is the new one and the source's id
    // can no longer be had from it.
    const std::int32_t sourceId = copy ? IntegerOf(alarms, "IdRegistro") : 0;
    alarms.Insert();
    if (copy) {
        Field(alarms, "fPDA").SetAsBoolean(false);
    } else {
        module.SetNewAlarmDefaults(alarms);
        Field(alarms, "Prioridad").SetAsInteger(settings.Priority);
        Field(alarms, "FSonido").SetAsBoolean(settings.Sound);
        // The sound type is switched to a file only when the settings name one; otherwise the
        // record default stands.
        if (!settings.SoundFile.empty()) {
            Field(alarms, "TipoSonido").SetAsInteger(1);
            Field(alarms, "FicheroWav").SetAsString(settings.SoundFile);
        }
    }
    // For a copy this is the only change to the start: without an initial moment it keeps the
    // source's date and time. For a new record the proposal below writes the start again, with the
    // delay or fixed time taken into account.
    if (initial >= 0) {
        Field(alarms, "FechaIni").SetAsDateTime(DateOnly(initial));
        if (timeApplies) Field(alarms, "HoraIni").SetAsDateTime(TimeOnly(initial));
    }
    if (!copy) {
        const TProposedStart start = ProposeStart(now, initial, timeApplies, settings);
        Field(alarms, "FechaIni").SetAsDateTime(start.Date);
        if (start.Time) Field(alarms, "HoraIni").SetAsDateTime(*start.Time);
    }
    // Runs last so that it also removes a rule brought in by the copy: both the active memo and
    // the set-aside one are emptied, and Tipo 0 makes the alarm a single one.
    if (recurrenceException) {
        Field(alarms, "mRecurrencia").Clear();
        Field(alarms, "mRecurrenciaBk").Clear();
        Field(alarms, "Tipo").SetAsInteger(0);
    }
    // A copy or a replacement is a series of its own.
    if (copy || recurrenceException) Field(alarms, "MinTime").Clear();
    return sourceId;
}

std::int32_t PostAlarm(TFormModuloDatos& module, TDataSet& alarms, std::int32_t sourceId) {
    // An emptied Fecha makes the post compute the next activation instead of keeping the one
    // copied or stored earlier.
    Field(alarms, "Fecha").Clear();
    alarms.Post();
    const std::int32_t id = IntegerOf(alarms, "IdRegistro");
    // Must follow Post, since the attachments are copied onto the id read back from the posted
    // record. A sourceId of 0 means a new alarm with nothing to copy.
    if (sourceId > 0) module.CopyRecordBlobs(AlarmsModule, sourceId, id);
    return id;
}

bool DeleteAlarm(TFormModuloDatos& module, TDataSet& alarms) {
    return CalendarRecords::DeleteWithLinks(module, alarms, AlarmsModule, "BdAvisos");
}

// Stops at the first broken rule, so at most one message is shown. The checks for a missing date
// and time come early because the later steps dereference both.
std::optional<TValidationFailure> Validate(const TAlarmEntry& entry, TDateTime now, Avisos::TMessageBoxes& boxes,
                                           bool (*fileExists)(const std::string&), bool nowSecondReading) {
    auto flag = [&](const char* control, const char* page) {
        boxes.ShowMessageBox(kAttention, kEmptyField, Avisos::mkWarning);
        return TValidationFailure{control, page, kEmptyField};
    };
    if (!entry.FechaIni) return flag("edFechaIni", "Descripción");
    if (entry.Descripcion.empty()) return flag("edDescripcion", "Descripción");
    if (!entry.HoraIni) return flag("edHoraIni", "Descripción");
    if (entry.Tipo == 0 && entry.Activo) {
        // Real instants, not wall times: in the hour repeated when summer
        // time ends the wall clock alone cannot tell what has passed.
        const std::int64_t nowInstant = WallTime::InstantOf(MsOf(now), nowSecondReading);
        // Strictly less: a start at exactly the present instant is accepted. Periodic and inactive
        // alarms skip this check and may start in the past.
        if (StartInstant(entry, nowInstant, nowSecondReading) < nowInstant) {
            // Sends the focus to the field at fault: with now on the 10th at 09:00, a start on the
            // 9th points to the date, and one on the 10th at 08:00 points to the time.
            const bool pastDay = DayOf(*entry.FechaIni) < DayOf(now);
            const char* message = "Une alarme unique ne peut pas être activée dans le passé";
            boxes.ShowMessageBox(kAttention, message, Avisos::mkWarning);
            return TValidationFailure{pastDay ? "edFechaIni" : "edHoraIni", "Descripción", message};
        }
    }
    if (entry.Accion == 1 && entry.Programa.empty()) return flag("edProgEjec", "Acción");
    if (entry.Accion == 2 && entry.TfnoNumero.empty()) return flag("cbTelefono", "Acción");
    if (entry.Accion == 3 && entry.eMail.empty()) return flag("cbMail", "Acción");
    if (entry.Sound && entry.SoundFile) {
        if (entry.FicheroWav.empty()) return flag("edFichWav", "Sonido");
        // Without a fileExists function the name is only required to be non-empty, and the disk is
        // not consulted.
        if (fileExists != nullptr && !fileExists(entry.FicheroWav)) {
            const std::string message = WithText("Le fichier suivant n'existe pas :\r\r%s", entry.FicheroWav);
            boxes.ShowMessageBox(kAttention, message, Avisos::mkWarning);
            return TValidationFailure{"edFichWav", "Sonido", message};
        }
    }
    if (entry.EditMode && entry.StoredActivation) {
        const TDateTime entered = Join(*entry.FechaIni, *entry.HoraIni);
        // Compared in whole seconds, so rounding in the fractional part of a date-time does not
        // raise the question for an unchanged start.
        if (SecondsOf(*entry.StoredActivation) != SecondsOf(entered)) {
            std::string message =
                "La date d'activation de l'alarme a changé :\r\r%s : date d'activation précédente\r%s : nouvelle date "
                "d'activation\r\rVoulez-vous terminer l'édition de l'alarme avec la nouvelle date d'activation ?";
            // The first call fills the previous date and the second the new one, so the order of
            // these two lines must follow the order of the placeholders.
            message = WithText(message.c_str(), DateTimeToStr(*entry.StoredActivation));
            message = WithText(message.c_str(), DateTimeToStr(entered));
            if (!boxes.AskQuestion("", message, true, Avisos::mkConfirmation, Avisos::bsYesNo))
                return TValidationFailure{"edFechaIni", "Descripción", ""};
        }
    }
    return std::nullopt;
}

bool AskToActivate(bool wasActive, const TAlarmEntry& entry, bool recurrenceException, TDateTime now,
                   bool nowSecondReading) {
    // There is nothing to ask if the alarm was or is now active. The tests on the date and time
    // also guard StartInstant, which dereferences both.
    if (wasActive || entry.Activo || !entry.FechaIni || !entry.HoraIni) return false;
    if (entry.Tipo != 0 && recurrenceException) return false;
    const std::int64_t nowInstant = WallTime::InstantOf(MsOf(now), nowSecondReading);
    // Strictly later than now, so a start at this very instant is not offered for activation.
    return StartInstant(entry, nowInstant, nowSecondReading) > nowInstant;
}

}  // namespace vesora::AlarmRecords

namespace vesora::AlarmRecords {

std::string ProgramFolderFor(const std::string& file) {
    const std::filesystem::path path(file);
    std::string extension = path.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of accented names can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code error;
    // The error_code form reports a missing or unreadable path as not regular instead of throwing.
    // Requiring a regular file keeps a directory's execute bits from making it count as a program.
    const bool regular = std::filesystem::is_regular_file(path, error);
    const bool executable =
        regular && (std::filesystem::status(path, error).permissions() & (std::filesystem::perms::owner_exec |
                                                                           std::filesystem::perms::group_exec |
                                                                           std::filesystem::perms::others_exec)) !=
                       std::filesystem::perms::none;
    // Either condition is enough: "setup.EXE" passes by its name even without execute permission.
    // A bare file name still gives an empty result, because it has no parent folder.
    if (!executable && extension != ".exe") return {};
    return path.parent_path().string();
}

}  // namespace vesora::AlarmRecords
