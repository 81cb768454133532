/*
 * Declares the columns of the Today query as persistent fields, driven by one constant table.
 * DeclareTodayFields walks the table in order, has Make build an object of the matching field
 * class, sets its name, size, label and kind, then attaches it to the dataset. It has to run while
 * the dataset is closed and still has no fields, otherwise it leaves the dataset as it is.
 */
#include "modules/calendar/calendar_window/today_fields.h"

#include <memory>

#include "platform/db/dataset.h"
#include "platform/db/typed_fields.h"

namespace vesora {
namespace {

enum class TKind { Integer, SmallInt, Boolean, Date, Time, TimeStamp, String, Memo };

struct TTodayField {
    const char* Name;
    TKind Kind;
    int Size;
    // True for the five rows at the end of the table, which become fkCalculated fields; the others
    // keep the default field kind.
    bool Calculated;
    const char* Label;
};

constexpr TTodayField kFields[] = {
    {"IdRegistro", TKind::Integer, 0, false, ""},
    {"Registro", TKind::Integer, 0, false, ""},
    {"Tipo", TKind::SmallInt, 0, false, ""},
    {"fActivo", TKind::Boolean, 0, false, ""},
    {"Estado", TKind::SmallInt, 0, false, ""},
    {"PorcHecho", TKind::SmallInt, 0, false, ""},
    {"fAvisarEjecProg", TKind::Boolean, 0, false, ""},
    {"Prioridad", TKind::SmallInt, 0, false, ""},
    {"pEvento", TKind::Integer, 0, false, "Evento"},
    {"Fecha", TKind::Date, 0, false, ""},
    {"Hora", TKind::Time, 0, false, ""},
    {"FechaEspFin", TKind::TimeStamp, 0, false, ""},
    {"Descripcion", TKind::String, 60, false, ""},
    {"mNotas", TKind::Memo, 0, false, ""},
    {"mRecurrencia", TKind::Memo, 0, false, ""},
    {"mRecurrenciaBk", TKind::Memo, 0, false, ""},
    {"Dias", TKind::Integer, 0, true, "Días"},
    {"sEstado", TKind::String, 25, true, "Estado/Acción"},
    {"sFechaDia", TKind::String, 50, true, "Fecha del evento"},
    {"sTipo", TKind::String, 15, true, "Tipo de evento"},
    {"sPeriodo", TKind::String, 15, true, "Periodo"},
};

std::unique_ptr<TField> Make(TComponent* owner, TKind kind) {
    switch (kind) {
        case TKind::Integer:
            return std::make_unique<TIntegerField>(owner);
        case TKind::SmallInt:
            return std::make_unique<TSmallintField>(owner);
        case TKind::Boolean:
            return std::make_unique<TBooleanField>(owner);
        case TKind::Date:
            return std::make_unique<TDateField>(owner);
        case TKind::Time:
            return std::make_unique<TTimeField>(owner);
        case TKind::TimeStamp:
            return std::make_unique<TDateTimeField>(owner);
        case TKind::String:
            return std::make_unique<TStringField>(owner);
        case TKind::Memo:
            return std::make_unique<TMemoField>(owner);
    }
    // Reached only by a value outside the cases above. A new TKind needs its own case, because the
    // caller uses the result without a null test.
    return nullptr;
}

}  // namespace

void DeclareTodayFields(TDataSet& today) {
    if (today.Active() || today.FieldCount() > 0) return;
    for (const TTodayField& declared : kFields) {
        std::unique_ptr<TField> field = Make(&today, declared.Kind);
        // The component name joins the dataset's name and the column's, so a dataset called Qry
        // gets QryDias for the column Dias.
        field->SetName(today.Name() + declared.Name);
        field->SetFieldName(declared.Name);
        // Size counts for strings alone; the 0 in the other rows is never applied. Likewise an
        // empty label leaves the display label unset.
        if (declared.Kind == TKind::String) field->SetSize(declared.Size);
        if (*declared.Label != '\0') field->SetDisplayLabel(declared.Label);
        if (declared.Calculated) field->SetFieldKind(fkCalculated);
        field->SetDataSet(&today);
        // The dataset owns the field from its construction, so the pointer lets go here; deleting
        // the field at the end of the loop body would leave the dataset holding a dead one.
        field.release();
    }
}

}  // namespace vesora
