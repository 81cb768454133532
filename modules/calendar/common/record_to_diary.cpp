// The move of an alarm or a task to the diary.
#include "modules/calendar/common/record_to_diary.h"

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/module_transaction.h"
#include "engine/components/vdb_dataset.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"

namespace vesora {
namespace {

using namespace CalendarFields;

// Module number that marks links to diary entries. Move writes it into BdBlobs.pFuncion and hands
// it to MoveRecordHistory, opposite the source's own Module.
constexpr int kDiaryModule = 6;

// Fields copied from the record to the entry: values as stored, so that an
// empty memo or picture stays empty and binary contents stay whole.
constexpr const char* kCopied[] = {"Descripcion", "Notas",    "mDocRtf", "fBlobOle", "BlobOle",
                                   "Imagen",      "pEvento",  "pContacto"};

// A field the dataset lacks counts as blank too, so CanAccept and Accept refuse the entry. Text
// made only of spaces is not blank.
bool Blank(TDataSet& dataSet, const char* name) {
    TField* field = dataSet.FindField(name);
    return field == nullptr || field->IsNull() || field->AsString().empty();
}

}  // namespace

const TDiarySource AlarmDiarySource{3, "BdAvisos", "Fecha",
                                    "Désirez-vous supprimer cette alarme et le mettre dans le journal ?",
                                    "Erreur après avoir déplacé une alarme dans le journal"};
const TDiarySource TaskDiarySource{4, "BdTareas", "FechaClave",
                                   "Désirez-vous supprimer cette tâche et le mettre dans le journal ?",
                                   "Erreur après avoir déplacé une tâche vers le journal"};

// All four arguments are kept as references, the source included, so each must outlive this
// object. A temporary TDiarySource would be left dangling.
TRecordToDiary::TRecordToDiary(TFormModuloDatos& module, TDataSet& records, TDataSet& diary,
                               const TDiarySource& source)
    : module_(module), records_(records), diary_(diary), source_(source) {}

// Close works on the datasets and may throw. An exception leaving a destructor would end the
// program, so it is swallowed here.
TRecordToDiary::~TRecordToDiary() {
    try {
        Close();
    } catch (...) {
    }
}

void TRecordToDiary::Show() {
    // The state is read before anything is touched, because Close restores the query from these
    // two flags. The filter flag counts only for a query that was already open.
    diaryWasOpen_ = diary_.Active();
    diaryWasFiltered_ = diaryWasOpen_ && diary_.Filtered();
    if (diaryWasOpen_)
        diary_.SetFiltered(false);
    else
        diary_.Open();
    // Set once the query is open but before Append, so that a failure while appending or copying
    // still lets Close cancel the entry and restore the query.
    shown_ = true;
    diary_.Append();
    // The date is not in kCopied because its field name depends on the source: a task's FechaClave
    // becomes the entry's Fecha.
    Field(diary_, "Fecha").SetValue(Field(records_, source_.DateField).Value());
    for (const char* name : kCopied) {
        TField* from = records_.FindField(name);
        TField* to = diary_.FindField(name);
        // A field missing on either side is skipped, so the two tables need not have the same
        // columns.
        if (from == nullptr || to == nullptr) continue;
        if (from->IsNull())
            to->Clear();
        else
            to->SetValue(from->Value());
    }
}

std::string TRecordToDiary::RecordDateText() const {
    TField& date = Field(records_, source_.DateField);
    // A null date leaves just the single space.
    return " " + (date.IsNull() ? std::string() : DateToStr(date.AsDateTime()));
}

bool TRecordToDiary::CanAccept() const { return !Blank(diary_, "Fecha") && !Blank(diary_, "Descripcion"); }

bool TRecordToDiary::Modified() const {
    return diary_.Active() && (diary_.State() == dsInsert || diary_.State() == dsEdit) && diary_.Modified();
}

TRecordToDiary::TResult TRecordToDiary::Accept(Avisos::TMessageBoxes& boxes, const THandleError& handleError,
                                             std::string* emptyControl) {
    // The date is tested first, so when both fields are blank the caller gets "edFecha".
    const char* empty = Blank(diary_, "Fecha") ? "edFecha" : Blank(diary_, "Descripcion") ? "edDescripcion" : nullptr;
    if (empty != nullptr) {
        boxes.ShowMessageBox("Attention", "On ne peut pas laisser ce champ vide", Avisos::mkWarning);
        if (emptyControl != nullptr) *emptyControl = empty;
        return TResult::Incomplete;
    }
    // Declining leaves the proposed entry pending, so the user can go on adjusting it and accept
    // again.
    if (!boxes.AskQuestion("", source_.Question, true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return TResult::Declined;
    try {
        Move();
        return TResult::Moved;
    } catch (...) {
        // Kept so that handleError receives the error from Move, not one raised during the
        // recovery below.
        const std::exception_ptr error = std::current_exception();
        // The transaction is gone; the two queries show the tables again.
        for (TDataSet* dataSet : {&diary_, &records_}) {
            // Each dataset has its own try, so a failure on the diary does not keep the records
            // from being refreshed. A pending insert or edit is cancelled before the refresh.
            try {
                if (dataSet->State() == dsInsert || dataSet->State() == dsEdit) dataSet->Cancel();
                if (dataSet->Active()) dataSet->Refresh();
            } catch (...) {
            }
        }
        if (handleError) handleError(error, source_.ErrorText);
        return TResult::Failed;
    }
}

// The order matters. The entry is posted first because the links need its IdRegistro, and the
// record's id is read before Delete takes the record away. Alarm 12 posted as entry 40 has its
// links moved from module 3, record 12 to module 6, record 40. An exception at any step skips
// Commit.
void TRecordToDiary::Move() {
    // Only a diary query of the engine's own class gets the module's database for the transaction
    // and the direct update of BdBlobs. Otherwise the transaction is given null and the update is
    // skipped.
    const bool engine = dynamic_cast<TVdbDataSet*>(&diary_) != nullptr;
    TModuleTransaction transaction(engine ? module_.DbVesoraBds : nullptr,
                                   {"BdDiario", source_.Table, "BdHistorial", "BdBlobs"});
    // Only a positive count is carried over; otherwise the field stays as Append left it.
    const int notes = IntegerOf(records_, "NumHistoriales");
    if (notes > 0) Field(diary_, "NumHistoriales").SetAsInteger(notes);
    diary_.Post();
    diaryId_ = IntegerOf(diary_, "IdRegistro");
    recordId_ = IntegerOf(records_, "IdRegistro");
    records_.Delete();
    module_.MoveRecordHistory(source_.Module, recordId_, kDiaryModule, diaryId_);
    int moved = 0;
    if (engine)
        moved = module_.DbVesoraBds->Execute("update BdBlobs set pFuncion = " + std::to_string(kDiaryModule) +
                                     ", pRegistro = " + std::to_string(diaryId_) + " where (pFuncion = " +
                                     std::to_string(source_.Module) + ") and (pRegistro = " +
                                     std::to_string(recordId_) + ")");
    // The entry had no attachment when it was posted: posted again, its
    // spreadsheet flag follows the sheet.
    if (moved > 0) {
        diary_.Edit();
        diary_.Post();
    }
    transaction.Commit();
}

void TRecordToDiary::Close() {
    // The destructor calls Close again, so a second call must do nothing. The flag is set before
    // the work, which also prevents a retry after a failure. It is not reset, so an object serves
    // for one Show.
    if (!shown_ || closed_) return;
    closed_ = true;
    if (diary_.Active() && (diary_.State() == dsInsert || diary_.State() == dsEdit)) diary_.Cancel();
    if (!diaryWasOpen_)
        diary_.Close();
    else
        diary_.SetFiltered(diaryWasFiltered_);
}

}  // namespace vesora
