// What the alarm editor does to the alarm dataset it is handed, apart from
// its controls: the new record of each add variant, the post with its
// attachments, the delete with the record's notes and attachments, the
// captions and the checks made at accept. The editor form calls these; the
// occurrence commands and the tests call them without a display.
//
// A copy and the replacement of one occurrence start series of their own:
// their MinTime (the start of the series' first occurrence) is cleared, so
// the record rules count the new series from its own start. The new record's
// id is the key its post gave it, read back from the record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/message_boxes.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;

namespace AlarmRecords {

constexpr int AlarmsModule = 3;

// Editor modes.
enum TEditorMode : std::uint8_t { emView = 0, emEdit = 1, emAdd = 2, emDelete = 3 };

// "Afficher alarmes", "Éditer alarme", "Ajouter alarme (exception de
// récurrence)", "Copier alarme", "Ajouter alarme", "Supprimer alarme".
std::string Caption(TEditorMode mode, bool copying, bool recurrenceException);

// The new-alarm settings of the option record.
struct TNewAlarmSettings {
    int Priority = 1;
    bool Sound = true;
    std::string SoundFile;
    // Minutes from now for a new alarm's start (0 none).
    int DelayMinutes = 0;
    // A fixed time of day for new alarms (0 none).
    TDateTime FixedTime = 0;
};
TNewAlarmSettings SettingsFromOptions();

// The start proposed for a new alarm: FechaIni and HoraIni. initial < 0 is
// none; timeApplies: initial's time is meant as well.
struct TProposedStart {
    TDateTime Date = 0;
    std::optional<TDateTime> Time;
};
TProposedStart ProposeStart(TDateTime now, TDateTime initial, bool timeApplies, const TNewAlarmSettings& settings);

// Puts the dataset into insert state for the add mode: a copy of the
// current record when the dataset copies on append (fPDA cleared), else a
// new record with the record defaults and the new-alarm settings; the
// proposed start; with recurrenceException no rule. Copies and replacements
// lose MinTime. Returns the id of the record copied (0 for a new one).
std::int32_t BeginAdd(TFormModuloDatos& module, TDataSet& alarms, TDateTime now, TDateTime initial,
                      bool timeApplies, bool recurrenceException, const TNewAlarmSettings& settings);
// Whether the dataset copies the current record on append.
bool CopiesOnAppend(TDataSet& dataSet);

// Posts the record with its next activation computed afresh; for a copy
// (sourceId > 0) the source's attachments are copied onto the new record.
// Returns the posted record's id.
std::int32_t PostAlarm(TFormModuloDatos& module, TDataSet& alarms, std::int32_t sourceId);

// Deletes the current alarm after the confirmation the option asks for
// (through the installed boxes), with its notes and attachments, in one
// transaction; true when deleted. Engine errors reach the caller with
// nothing deleted.
bool DeleteAlarm(TFormModuloDatos& module, TDataSet& alarms);

// The values validation looks at.
struct TAlarmEntry {
    std::optional<TDateTime> FechaIni;
    std::optional<TDateTime> HoraIni;
    std::string Descripcion;
    int Tipo = 0;
    bool Activo = true;
    int Accion = 0;
    std::string Programa, TfnoNumero, eMail;
    bool Sound = false;
    bool SoundFile = false;
    std::string FicheroWav;
    // Edit mode: the stored next activation (Fecha + Hora), when there is one.
    std::optional<TDateTime> StoredActivation;
    bool EditMode = false;
};

// The first rule an entry breaks, as the editor shows it.
struct TValidationFailure {
    // The control to focus ("edFechaIni", "edHoraIni", "edDescripcion",
    // "edProgEjec", "cbTelefono", "cbMail", "edFichWav").
    std::string Control;
    // The page to show ("Descripción", "Acción", "Sonido").
    std::string Page;
    // The message shown; empty for none (the activation question's Non).
    std::string Message;
};
// Runs the checks in order; the activation-date question is asked through
// boxes. No value: the entry may be posted. A single alarm's start and now
// are compared as the real instants they stand for (nowSecondReading: now
// is the second reading of a wall time that comes twice).
std::optional<TValidationFailure> Validate(const TAlarmEntry& entry, TDateTime now, Avisos::TMessageBoxes& boxes,
                                           bool (*fileExists)(const std::string&) = nullptr,
                                           bool nowSecondReading = false);

// Whether accepting an alarm inactive before and after (entry.Activo) asks
// to activate it: single, or not the replacement of an occurrence, and its
// start ahead in real time.
bool AskToActivate(bool wasActive, const TAlarmEntry& entry, bool recurrenceException, TDateTime now,
                   bool nowSecondReading = false);

}  // namespace AlarmRecords
}  // namespace vesora

namespace vesora::AlarmRecords {

// The folder that the program search writes into an empty Directorio for a
// chosen file: its folder when the file is executable or its name ends in
// ".exe" (any case); empty otherwise.
std::string ProgramFolderFor(const std::string& file);

}  // namespace vesora::AlarmRecords
