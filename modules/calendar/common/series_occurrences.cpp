// Editing and deleting one occurrence of a periodic alarm or task.
#include "modules/calendar/common/series_occurrences.h"

#include "data/calendar_fields.h"
#include "data/scope_exit.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/util_vdb.h"
#include "foundation/recurrence/recurrency_handler.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"

namespace vesora::SeriesOccurrences {
namespace {

using namespace CalendarFields;

// Fills the "%s" marks from left to right with the description, the start and the end. A pattern
// with fewer marks leaves the remaining values out.
std::string Question(const char* pattern, const std::string& description, TDateTime start, TDateTime end) {
    std::string text = pattern;
    std::size_t from = 0;
    // Each value goes in after the previous one, so a "%s" in a description stays text.
    for (const std::string& value : {description, DateTimeToStr(start), DateTimeToStr(end)}) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        // The search goes on behind the inserted value. With the description "Pay 5%s", the start
        // date goes to the pattern's next mark, not into the description.
        from = at + value.size();
    }
    return text;
}

}  // namespace

// The rule is parsed and composed again, so the result is in the handler's written form, not the
// old text with a piece appended.
std::string WithException(const std::string& rule, TDateTime start, TDateTime end) {
    TRecurrencyHandler handler;
    handler.Recurrency = rule;
    handler.Parse();
    handler.Exceptions().push_back({start, end});
    return handler.Compose();
}

void AddException(TDataSet& query, int seriesId, TDateTime start, TDateTime end) {
    // Saved before Locate moves the query, and restored on every way out, including the early
    // return and an exception.
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(query, state);
    TAtExit restore([&] { UtilVdb::RestoreDataSetState(query, state); });
    if (!query.Locate("IdRegistro", Variant(seriesId), {})) return;
    // The same field is read and written back, so a set-aside rule stays set aside.
    const char* field = !IsEmpty(query, "mRecurrencia") ? "mRecurrencia" : "mRecurrenciaBk";
    // Worked out before Edit, so a failure in the rule handling does not leave the query in edit
    // state.
    const std::string rule = WithException(Field(query, field).AsString(), start, end);
    query.Edit();
    try {
        Field(query, field).SetAsString(rule);
        query.Post();
    } catch (...) {
        // The edit is dropped here because the restore runs after this handler and should not meet
        // a half-edited record.
        query.Cancel();
        throw;
    }
}

void EditarOcurrencia(int kind, TDataSet& query, TDateTime start, TDateTime end, const TReplacementEditor& editor,
                      Avisos::TMessageBoxes& boxes, const TOccurrenceQuestions& questions) {
    if (kind != okEdit && kind != okDelete) return;
    // Read now because the editor may leave the query on another record.
    const int seriesId = IntegerOf(query, "IdRegistro");
    const std::string description = Field(query, "Descripcion").AsString();
    const TOptionRecord& options = Comun::Options();
    const bool ask = options.chbVerRegBorrar || options.chbConfirmarBorrar;

    const TDataSetNotifyEvent afterScroll = query.AfterScroll;
    // Adding a record and locating the series both move the query, and the handler should not
    // react to those moves.
    query.AfterScroll = nullptr;
    TAtExit putBack([&] { query.AfterScroll = afterScroll; });

    if (kind == okEdit) {
        if (ask && !boxes.AskQuestion(
                       "",
                       Question(questions.Edit, description, start, end),
                       true, Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
        auto* engine = dynamic_cast<TVdbDataSet*>(&query);
        bool posted = false;
        {
            // Copying is on only while the editor runs. The block ends before AddException, so the
            // flag is off again when the series is posted.
            if (engine != nullptr) engine->SetCopyOnAppend(true);
            TAtExit clearCopy([&] {
                if (engine != nullptr) engine->SetCopyOnAppend(false);
            });
            posted = editor && editor(query, start, end);
        }
        // The range is excluded only once the replacement is posted. If the editor is cancelled or
        // empty, the occurrence stays in the series.
        if (posted) AddException(query, seriesId, start, end);
        return;
    }
    if (ask && !boxes.AskQuestion("",
                                  Question(questions.Delete, description, start, end),
                                  true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    // Deleting an occurrence removes no record; it only adds the range to the series' exceptions.
    AddException(query, seriesId, start, end);
}

}  // namespace vesora::SeriesOccurrences
