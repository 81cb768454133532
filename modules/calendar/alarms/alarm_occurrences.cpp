// Editing and deleting one occurrence of a periodic alarm.
#include "modules/calendar/alarms/alarm_occurrences.h"

namespace vesora::AlarmOccurrences {

void EditarOcurrencia(int kind, TDataSet& query, TDateTime start, TDateTime end, const TReplacementEditor& editor,
                      Avisos::TMessageBoxes& boxes) {
    static const SeriesOccurrences::TOccurrenceQuestions questions{
        "Une occurrence de cette alarme périodique va être éditée :\r\r%s\rDate initiale : %s\rDate finale : "
        "%s\r\rVoulez-vous effacer cette occurrence de l'alarme périodique et éditer une nouvelle alarme ?",
        "Une occurrence de cette alarme périodique va être effacée :\r\r%s\rDate initiale : %s\rDate finale : "
        "%s\r\rVoulez-vous effacer cette occurrence de l'alarme périodique ?"};
    SeriesOccurrences::TReplacementEditor replacement;
    // The alarm editor takes no end time, so the wrapper drops it. An empty editor is left as an
    // empty replacement, since a wrapper around it would look callable and throw when called. The
    // wrapper holds editor by reference and must not outlive this call.
    if (editor) replacement = [&editor](TDataSet& records, TDateTime from, TDateTime) { return editor(records, from); };
    SeriesOccurrences::EditarOcurrencia(kind, query, start, end, replacement, boxes, questions);
}

}  // namespace vesora::AlarmOccurrences
