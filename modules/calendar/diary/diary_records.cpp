// The diary editor's work on the diary query.
#include "modules/calendar/diary/diary_records.h"

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "modules/calendar/common/calendar_records.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::DiaryRecords {

using namespace CalendarFields;

namespace {
constexpr const char* kAttention = "Attention";
constexpr const char* kEmptyField = "On ne peut pas laisser ce champ vide";
}  // namespace

std::string Caption(int mode, bool copying) {
    switch (mode) {
        case emView: return "Afficher journal";
        case emEdit: return "Éditer journal";
        case emAdd: return copying ? "Copier journal" : "Ajouter journal";
        case emDelete: return "Supprimer journal";
        default: return {};
    }
}

std::int32_t BeginAdd(TDataSet& diary, TDateTime initialDate, TDateTime today) {
    // The source id is read before Insert, because from then on the current record is the new one
    // and its IdRegistro no longer names the entry copied.
    const std::int32_t sourceId = CalendarRecords::CopiesOnAppend(diary) ? IntegerOf(diary, "IdRegistro") : 0;
    diary.Insert();
    // Any date from 0 up is taken as given; -1 gives today.
    Field(diary, "Fecha").SetAsDateTime(DateOnly(initialDate >= 0 ? initialDate : today));
    return sourceId;
}

std::optional<TValidationFailure> Validate(TDataSet& diary, TDateTime today) {
    if (IsEmpty(diary, "Fecha")) return TValidationFailure{"edFecha", kAttention, kEmptyField};
    // Whole days are compared, so an entry for later today passes and one for tomorrow fails.
    if (DayOf(DateTimeOf(diary, "Fecha")) > DayOf(today))
        return TValidationFailure{"edFecha", "", "On ne peut pas mettre une date postérieure à celle d'aujourd'hui"};
    if (IsBlank(diary, "Descripcion")) return TValidationFailure{"edDescripcion", kAttention, kEmptyField};
    return std::nullopt;
}

TAcceptResult Accept(TFormModuloDatos& module, TDataSet& diary, int mode, std::int32_t sourceId, TDateTime today) {
    TAcceptResult result;
    if (!diary.Modified()) return result;
    result.Failure = Validate(diary, today);
    if (result.Failure) return result;
    diary.Post();
    result.Posted = true;
    // Read only after the post: the attachments below need the id of the stored entry as their
    // target.
    result.Id = IntegerOf(diary, "IdRegistro");
    // A plain new entry has sourceId 0 and brings nothing over, while a copy of entry 42
    // duplicates the attachments of 42. Edit mode skips this whatever id it is given.
    if (mode == emAdd && sourceId > 0) module.CopyRecordBlobs(DiaryModule, sourceId, result.Id);
    return result;
}

bool DeleteEntry(TFormModuloDatos& module, TDataSet& diary) {
    return CalendarRecords::DeleteWithLinks(module, diary, DiaryModule, "BdDiario");
}

}  // namespace vesora::DiaryRecords
