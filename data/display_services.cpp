// What the data module tells the windows about a record beyond its fields:
// the field that titles a memo's viewer, and the hint of an alarm or task
// item in the planners, read again from its table by its key so that it
// shows the record as stored, not as the planner last loaded it.
#include <cstdlib>
#include <memory>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/value_lists.h"
#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "foundation/recurrence/recurrence_texts.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

using namespace CalendarFields;

// The named datasets are matched by address, so another dataset opened on the same table does not
// count as TblFavoritos or the others.
std::string TFormModuloDatos::GetMemoTitleFieldName(const TDataSet& dataSet) const {
    if (&dataSet == DataSet("TblFavoritos") || &dataSet == DataSet("TblHistorial")) return "sDescripcion";
    if (&dataSet == DataSet("TblComodines")) return "sComodin";
    if (&dataSet == DataSet("TblWebsSms")) return "sNombre";
    const auto* table = dynamic_cast<const TModuleTable*>(&dataSet);
    const auto* messages = dynamic_cast<const TModuleTable*>(DataSet("TblMsgMsg"));
    // Messages are matched by table name instead, so any TModuleTable on that table gets "Fecha".
    // A dataset of another class gives a null cast and goes on to the title field of its module.
    if (table != nullptr && messages != nullptr && SameText(table->TableName(), messages->TableName())) return "Fecha";
    return GetTitleFieldName(GetModuleIdOfDataSet(&dataSet));
}

namespace {

// "\rPériodique: 1 jour, illimité" for a periodic record.
std::string PeriodicPart(TDataSet& record) {
    // Records whose Tipo is not 1 add nothing. The text carries its own leading line break, so the
    // caller can append it unconditionally.
    if (IntegerOf(record, "Tipo") != 1) return {};
    return "\rPériodique: " + GetRecurrencePeriodText(record) + ", " +
           UtilSistema::LowerCaseAccented(GetRecurrenceEndText(record));
}

// "05/03/2012 08:00 - 09:00", or both dates when the item spans days.
std::string Range(const TPlannerItem& item) {
    std::string range = DateToStr(item.ItemStart) + " " + TimeToStr(item.ItemStart) + " - ";
    if (DayOf(item.ItemStart) != DayOf(item.ItemEnd)) range += DateToStr(item.ItemEnd) + " ";
    return range + TimeToStr(item.ItemEnd);
}

}  // namespace

// Reads the record through a query of its own, so the cursors of the module's other datasets do
// not move. A null item or a key of 0 has no record and gives an empty hint.
std::string TFormModuloDatos::GetPlannerItemHint(const TPlannerItem* item) {
    if (item == nullptr || item->DatabaseKey == 0) return {};
    try {
        const bool task = item->Shape == TPlannerItemShape::Rectangle;
        const char* table = task ? "BdTareas" : "BdAvisos";
        // The sign is not part of the record number: keys 12 and -12 both read IdRegistro 12.
        const std::int32_t key = std::abs(item->DatabaseKey);
        const TModuleDataSet declaration{
            .Kind = TModuleDataSetKind::Query, .SchemaTable = table, .RequestLive = true};
        std::unique_ptr<TDataSet> record(factory_.Make(nullptr, declaration, "SesionBds", "DbVesoraBds"));
        // The cast to a reference throws if the factory made anything but a TModuleQuery, and the
        // handler below then gives an empty hint.
        dynamic_cast<TModuleQuery&>(*record).SetSqlLines(
            {std::string("select * from ") + table, "where IdRegistro = " + std::to_string(key), "order by IdRegistro"});
        record->Open();
        const bool found = record->Locate("IdRegistro", Variant(key), {});

        std::string hint;
        if (!task) {
            // A record no longer found is not called inactive; the hint is then built from the
            // planner item alone.
            const std::string state = found && !FlagOf(*record, "FActivo") ? " (inactif)" : "";
            hint = "Alarme" + state + " " + DateToStr(item->ItemStart) + "\r" + item->Caption;
        } else {
            std::string state, duration;
            if (found) {
                const int estado = IntegerOf(*record, "Estado");
                // For a periodic task, an item that does not start at FechaIniActual is another
                // occurrence than the current one. It is shown as waiting, and this test precedes
                // Estado because that field describes the current occurrence.
                if (IntegerOf(*record, "Tipo") == 1 &&
                    SecondsOf(item->ItemStart) != SecondsOf(DateTimeOf(*record, "FechaIniActual")))
                    state = "En attente";
                else if (estado == 1)
                    state = "Avancée " + std::to_string(IntegerOf(*record, "PorcHecho")) + "%";
                else
                    state = ValueListItem(ValueLists().TaskStates, estado);
                // With Estado 2 the duration comes from FechaIni and FechaFin; any other state
                // uses FechaEspIni and FechaEspFin.
                const bool finished = estado == 2;
                duration = UtilSistema::FormatDurationBetween(DateTimeOf(*record, finished ? "FechaIni" : "FechaEspIni"),
                                                              DateTimeOf(*record, finished ? "FechaFin" : "FechaEspFin"));
            } else {
                duration = UtilSistema::FormatDurationBetween(item->ItemStart, item->ItemEnd);
            }
            hint = "Tâche : " + item->Caption + "\r" + state + " " + Range(*item) + " (" + duration + ")";
        }
        if (found) {
            hint += PeriodicPart(*record);
            if (const std::int32_t contact = IntegerOf(*record, "pContacto"); contact > 0) {
                TDataSet& contacts = Dataset("TblLuDirecciones");
                // The lookup is made only while the contacts table is open; a closed one yields
                // Null here, and the label is still added.
                const Variant name =
                    contacts.Active() ? contacts.Lookup("IdRegistro", Variant(contact), "Nombre") : Variant::Null();
                hint += "\rContact associé: " + VarToStr(name);
            }
        }
        if (!item->Text.empty()) hint += "\r" + std::string(50, '_') + "\r\r" + item->Text;
        return hint;
    } catch (const std::exception&) {
        // A hint is optional, so an error while reading gives an empty one instead of disturbing
        // the planner.
        return {};
    }
}

}  // namespace vesora
