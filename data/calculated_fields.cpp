// The calculated fields of the data module's datasets: the display texts of
// contacts, cards, favourites and their groups, wildcards, history notes,
// news, event types, SMS gateways, network messages and today's events.
//
// A handler writes only calculated fields: a dataset that lacks one, or holds
// a stored field of that name, keeps what it has. Numbers stored as an index
// into a value list show "" outside the list. The handlers that guard
// themselves report a failure once per record until the dataset opens
// again (a grid computes its rows at every scroll), and the fields they had
// not reached keep their values.
#include <cmath>
#include <limits>

#include "data/data_module.h"
#include "data/record_texts.h"
#include "data/value_lists.h"
#include "foundation/date_texts.h"
#include "foundation/options/comun.h"
#include "foundation/text_utils.h"
#include "foundation/recurrence/recurrence_texts.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr int kNoExpiry = std::numeric_limits<std::int32_t>::max();

// The calculated field of that name; nullptr when the dataset has none.
TField* CalcField(TDataSet& dataSet, const char* name) {
    TField* field = dataSet.FindField(name);
    return field != nullptr && field->FieldKind() != fkData ? field : nullptr;
}

void SetText(TDataSet& dataSet, const char* name, const std::string& text) {
    if (TField* field = CalcField(dataSet, name)) field->SetAsString(text);
}

void SetInteger(TDataSet& dataSet, const char* name, std::int32_t value) {
    if (TField* field = CalcField(dataSet, name)) field->SetAsInteger(value);
}

std::string Value(const TDataSet& dataSet, const char* name) {
    return dataSet.FieldByName(name)->AsString();
}

// The item of a list at the index a field holds; "" for a null field.
std::string ListItem(const std::vector<std::string>& list, const TField& field) {
    return field.IsNull() ? std::string() : ValueListItem(list, field.AsInteger());
}

TDateTime Today() {
    return std::floor(Now());
}

// Whole days from one date to another.
int DaysBetween(TDateTime from, TDateTime to) {
    return UtilSistema::DayDifference(to, from);
}

// A date as the field shows it, a blank and its weekday with a capital.
std::string DateWithWeekday(const TField& date) {
    if (date.IsNull()) return {};
    return date.AsString() + " " + UtilSistema::GetDayName(true, date.AsDateTime());
}

// Town and province with the postal code where the option puts it.
void PlaceTexts(TDataSet& dataSet, const char* code, const char* town, const char* province,
                const char* townCalc, const char* provinceCalc) {
    const std::string postal = Trim(Value(dataSet, code));
    const std::string townText = Value(dataSet, town);
    const std::string provinceText = Value(dataSet, province);
    std::string townShown, provinceShown;
    if (postal.empty()) {
        townShown = townText;
        provinceShown = provinceText;
    } else {
        switch (Comun::Options().rgCodPostal.Get()) {
            case 0:
                townShown = postal + " " + Trim(townText);
                provinceShown = provinceText;
                break;
            case 1:
                townShown = Trim(townText) + " " + postal;
                provinceShown = provinceText;
                break;
            case 2:
                townShown = townText;
                provinceShown = postal + " " + Trim(provinceText);
                break;
            case 3:
                townShown = townText;
                provinceShown = Trim(provinceText) + " " + postal;
                break;
            default:
                break;
        }
    }
    SetText(dataSet, townCalc, townShown);
    SetText(dataSet, provinceCalc, provinceShown);
}

// The size in bytes of a picture field.
std::int32_t PictureBytes(const TDataSet& dataSet, const char* name) {
    const auto* blob = dynamic_cast<const TBlobField*>(dataSet.FieldByName(name));
    return blob == nullptr || blob->IsNull() ? 0 : blob->BlobSize();
}

}  // namespace

void TFormModuloDatos::GuardedCalcFields(TDataSet& dataSet, const char* titleField,
                                         const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        std::string title;
        try {
            title = dataSet.FieldByName(titleField)->AsString();
        } catch (const std::exception&) {
        }
        ReportCalcFailure(dataSet, title, error);
    }
}

void TFormModuloDatos::QryDireccionCalcFields(TDataSet& dataSet) {
    GuardedCalcFields(dataSet, "Nombre", [&] {
        const std::string salutation = Trim(Value(dataSet, "sSaludo"));
        const std::string name = Value(dataSet, "NOMBRE");
        SetText(dataSet, "sNombreCompletoCalc", salutation.empty() ? name : salutation + " " + name);
        SetText(dataSet, "sDireccion",
                UtilSistema::ReplaceLineBreaksWithSpaces(Value(dataSet, "mDireccion")));
        SetText(dataSet, "sSexo", ListItem(Comun::Sexes(), *dataSet.FieldByName("pSexo")));
        PlaceTexts(dataSet, "CODIGO", "POBLACION", "PROVINCIA", "sPoblacionCalc", "sProvinciaCalc");
        PlaceTexts(dataSet, "sCodigoPers", "sPoblacionPers", "sProvinciaPers", "sPoblacionPersCalc",
                   "sProvinciaPersCalc");
    });
}

void TFormModuloDatos::QryFichasCalcFields(TDataSet& dataSet) {
    GuardedCalcFields(dataSet, "Descripcion",
                      [&] { SetText(dataSet, "sVinculo", Value(dataSet, "mVinculo")); });
}

void TFormModuloDatos::TblFavoritosCalcFields(TDataSet& dataSet) {
    // The groups are filtered while they are renumbered: their names are not
    // to be looked up meanwhile.
    if (dataSet.State() != dsCalcFields || Dataset("TblFavGrupos").Filtered()) return;
    GuardedCalcFields(dataSet, "sDescripcion", [&] {
        const TField& kind = *dataSet.FieldByName("Tipo");
        SetText(dataSet, "sTipo", ListItem(Comun::FavouriteKinds(), kind));
        if (kind.AsInteger() > 1) {
            SetText(dataSet, "sFuncion", "");
            SetText(dataSet, "sFuncionGrupo", Value(dataSet, "sGrupo"));
        } else {
            const std::string module = ListItem(Comun::ModuleNames(), *dataSet.FieldByName("pFuncion"));
            SetText(dataSet, "sFuncion", module);
            SetText(dataSet, "sFuncionGrupo", module);
        }
    });
}

void TFormModuloDatos::TblFavGruposCalcFields(TDataSet& dataSet) {
    if (dataSet.State() != dsCalcFields) return;
    GuardedCalcFields(dataSet, "Grupo", [&] {
        SetText(dataSet, "sTipo", ListItem(Comun::FavouriteKinds(), *dataSet.FieldByName("Tipo")));
        SetInteger(dataSet, "NumBytesIcono", PictureBytes(dataSet, "Icono"));
    });
}

void TFormModuloDatos::TblEventosEditCalcFields(TDataSet& dataSet) {
    if (dataSet.State() != dsCalcFields) return;
    GuardedCalcFields(dataSet, "sEvento",
                      [&] { SetInteger(dataSet, "NumBytesIcono", PictureBytes(dataSet, "Icono")); });
}

void TFormModuloDatos::TblComodinesCalcFields(TDataSet& dataSet) {
    GuardedCalcFields(dataSet, "sComodin", [&] {
        SetText(dataSet, "sComodinFinal", "<<" + Value(dataSet, "sComodin") + ">>");
        SetText(dataSet, "sValor", Value(dataSet, "mValor"));
    });
}

void TFormModuloDatos::TblHistorialCalcFields(TDataSet& dataSet) {
    SetText(dataSet, "sFecha", DateWithWeekday(*dataSet.FieldByName("Fecha")));
    SetText(dataSet, "sFuncion", ListItem(Comun::ModuleNames(), *dataSet.FieldByName("pFuncion")));
    SetText(dataSet, "sDoc", Value(dataSet, "mDoc"));
}

void TFormModuloDatos::TblWebsSmsCalcFields(TDataSet& dataSet) {
    SetText(dataSet, "sWeb", Value(dataSet, "mWeb"));
}

void TFormModuloDatos::TblNoticiasCalcFields(TDataSet& dataSet) {
    GuardedCalcFields(dataSet, "sTexto", [&] {
        const TField& date = *dataSet.FieldByName("Fecha");
        const TField& expiry = *dataSet.FieldByName("Caducidad");
        if (!date.IsNull()) SetText(dataSet, "sFecha", DateWithWeekday(date));
        const int days = expiry.IsNull() ? kNoExpiry : DaysBetween(Today(), expiry.AsDateTime());
        SetInteger(dataSet, "Dias", days);
        if (!date.IsNull()) SetInteger(dataSet, "Edad", DaysBetween(date.AsDateTime(), Today()));
        SetText(
            dataSet, "sCaducidad",
            expiry.IsNull() ? std::string("N'a pas de date d'expiration") : RecordTexts::ExpiryText(days));
    });
}

void TFormModuloDatos::TblMsgMsgCalcFields(TDataSet& dataSet) {
    GuardedCalcFields(dataSet, "sMensaje", [&] {
        const std::string message = Value(dataSet, "mMensaje");
        SetInteger(dataSet, "NumCarMsg", static_cast<std::int32_t>(Utf8Length(message)));
        TField* summary = CalcField(dataSet, "sMensaje");
        if (summary != nullptr)
            summary->SetAsString(
                RecordTexts::MessageSummary(message, static_cast<std::size_t>(summary->Size())));
    });
}

void TFormModuloDatos::QryCalendarioHoyCalcFields(TDataSet& dataSet) {
    const TField& date = *dataSet.FieldByName("Fecha");
    SetText(dataSet, "sFechaDia", DateWithWeekday(date));
    const TField& record = *dataSet.FieldByName("Registro");
    if (record.IsNull() || (record.AsInteger() != 0 && record.AsInteger() != 1)) return;
    const bool task = record.AsInteger() == 1;
    const TField& kind = *dataSet.FieldByName("Tipo");
    const TField& state = *dataSet.FieldByName("Estado");
    const ::vesora::TValueLists& lists = ValueLists();
    SetText(dataSet, "sTipo", ListItem(task ? lists.TaskKinds : lists.AlarmKinds, kind));
    const TField& plannedEnd = *dataSet.FieldByName("FechaEspFin");
    const int stateValue = state.IsNull() ? -1 : state.AsInteger();
    if ((!task || stateValue == 0) && !date.IsNull())
        SetInteger(dataSet, "Dias", DaysBetween(date.AsDateTime(), Today()));
    else if (task && stateValue == 1 && !plannedEnd.IsNull())
        SetInteger(dataSet, "Dias", DaysBetween(plannedEnd.AsDateTime(), Today()));
    SetText(dataSet, "sPeriodo", !kind.IsNull() && kind.AsInteger() != 0 ? GetRecurrencePeriodText(dataSet) : "");
    std::string stateText;
    if (task) {
        stateText = ListItem(lists.TaskStates, state);
        if (!state.IsNull() && state.AsInteger() == 1)
            stateText += " " + dataSet.FieldByName("PorcHecho")->AsString() + "%";
    } else if (!state.IsNull()) {
        stateText = AlarmActionText(state.AsInteger(), dataSet.FieldByName("fAvisarEjecProg")->AsBoolean());
    }
    SetText(dataSet, "sEstado", stateText);
}

}  // namespace vesora
