// The data module's accessors by module number and dataset, its field lists
// and the display settings of its fields.
#include "data/data_module.h"

#include <algorithm>
#include <array>

#include "foundation/text_utils.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/typed_fields.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Bit 7 of a module number marks something else; the module is the rest.
int ModuleOf(int module) { return module & 0x7F; }

// Modules 2 and 5 are the ones with a group tree. The number is compared as given, without
// ModuleOf, so 130 (2 with bit 7 set) is no group module here.
bool IsGroupModule(int module) { return module == 2 || module == 5; }

// What a field list leaves out of one dataset besides the rules every
// dataset follows. Names are upper-cased field names.
struct TExclusions {
    // Compared without regard to case, unlike the field names below.
    std::vector<std::string_view> DataSets;
    // Indexed by the use passed to IsFieldExcluded, so the order of the four lists must match the
    // fu constants.
    std::array<std::vector<std::string_view>, 4> ByUse;  // text search, filter, export, import
    // Left out whatever the use.
    std::vector<std::string_view> Always;
    bool DataOnly = false;       // text search: stored fields only
    bool NoCalculated = false;   // import: no calculated field
};

// One entry per group of datasets that share their rules. IsFieldExcluded stops at the first entry
// naming the dataset, so a second entry for the same one would have no effect. Field names must be
// written in upper case here, or they never match. A dataset without an entry gets no fields at
// all.
const std::vector<TExclusions>& ExclusionRules() {
    static const std::vector<TExclusions> rules = {
        {{"TblHistorial"}, {{{}, {"FECHA"}, {"SFECHA"}, {}}}, {"IDREGISTRO", "PGRUPO", "PFUNCION", "PREGISTRO", "SDOC"},
         true, true},
        {{"QryDireccion"},
         {{{}, {}, {"MBANCOS", "MPASSWORDS"}, {}}},
         {"IDREGISTRO", "PGRUPO", "ATRIBUTOS", "PPAIS", "LETRA", "PSALUDO", "PSUFIJO", "PORDENNOMBRE", "PSEXO",
          "PPAISPERS", "PTIPOCONTACTO", "SDIRECCION", "SNOMBRECOMPLETOCALC", "SPROVINCIACALC", "SPOBLACIONCALC",
          "SPROVINCIAPERSCALC", "SPOBLACIONPERSCALC", "IDPDA"},
         true, true},
        {{"QryAvisos", "QryAvisosCal"},
         {{{}, {"FECHA"}, {"SFECHAAVISO"}, {}}},
         {"IDREGISTRO", "TIPO", "ORIGEN", "ACCION", "IDREGORIGEN", "RETRASO", "SACCIONAUX", "PRIORIDAD", "TIPOAVISO",
          "FECHAINIACTUAL", "FECHAFINACTUAL", "MAXTIME", "MINTIME", "MRECURRENCIA", "MRECURRENCIABK", "IDPDA"},
         true, true},
        {{"QryTareas", "QryTareasCal"},
         {{{"TIPO", "PRIORIDAD", "ESTADO"}, {"TIPO", "PRIORIDAD", "ESTADO"}, {"TIPO", "PRIORIDAD", "ESTADO"}, {}}},
         {"IDREGISTRO", "SFECHAESPINI", "FCOPIADA", "MINTIME", "MAXTIME", "MRECURRENCIA", "MRECURRENCIABK", "IDPDA"},
         true, true},
        {{"QryFichas"}, {{{}, {}, {"MCONFIDENCIAL"}, {}}}, {"IDREGISTRO", "PGRUPO", "SVINCULO"}, true, true},
        {{"QryDiario"}, {{{}, {"FECHA"}, {"SFECHA", "STIEMPOTRANSCURRIDO"}, {}}}, {"IDREGISTRO", "FECHABORRADO"}, true,
         true},
        {{"TblNoticias"}, {}, {"IDREGISTRO", "DIAS", "FECHA"}, true, false},
        {{"QryCalendarioHoy"},
         {},
         {"IDREGISTRO", "PEVENTO", "REGISTRO", "TIPO", "MRECURRENCIA", "MRECURRENCIABK", "FECHAESPFIN", "PORCHECHO",
          "FAVISAREJECPROG"},
         true, true},
    };
    return rules;
}

// An exact comparison: the caller passes the name already in upper case.
bool Holds(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The text with its first character in upper case, accented capitals included.
std::string FirstUpper(const std::string& text) {
    if (text.empty()) return text;
    // Counts the bytes of the first UTF-8 character: continuation bytes have 10 as their top bits.
    // In "état" the first letter is C3 A9, and A9 & C0 is 80, so length becomes 2 and both bytes
    // go to UpperCaseAccented together. Cutting after one byte would break the letter.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    return UtilSistema::UpperCaseAccented(text.substr(0, length)) + text.substr(length);
}

}  // namespace

// --- Module accessors -------------------------------------------------------------------------------------

TDataSet* TFormModuloDatos::GetModuleQuery(int module) const {
    // Bit 7 is dropped first, so 130 gives QryDireccion just as 2 does. Numbers outside 2 to 6
    // give null, and callers must test for it.
    switch (ModuleOf(module)) {
        case 2: return DataSet("QryDireccion");
        case 3: return DataSet("QryAvisos");
        case 4: return DataSet("QryTareas");
        case 5: return DataSet("QryFichas");
        case 6: return DataSet("QryDiario");
        default: return nullptr;
    }
}

// Keeps the same numbering as GetModuleQuery; a new module needs a case in both.
TDataSource* TFormModuloDatos::GetModuleDataSource(int module) const {
    switch (ModuleOf(module)) {
        case 2: return DataSource("DsDireccion");
        case 3: return DataSource("DsAvisos");
        case 4: return DataSource("DsTareas");
        case 5: return DataSource("DsFichas");
        case 6: return DataSource("DsDiario");
        default: return nullptr;
    }
}

TDataSource* TFormModuloDatos::GetGroupDataSource(int module) const {
    if (module == 2) return DataSource("DsGrupos");
    if (module == 5) return DataSource("DsFichasGrupos");
    return nullptr;
}

// Not the exact inverse of GetModuleQuery: the calendar variants map to 3 and 4 as well, and
// QryCalendarioHoy gives 1, for which GetModuleQuery returns null. 0 means no module.
int TFormModuloDatos::GetModuleIdOfDataSet(const TDataSet* dataSet) const {
    if (dataSet == nullptr) return 0;
    const std::string& name = dataSet->Name();
    // The name alone is not enough: a dataset that belongs elsewhere but has the same name is not
    // the module's object, and gives 0.
    if (dataSet != DataSet(name)) return 0;
    if (SameText(name, "QryDireccion")) return 2;
    if (SameText(name, "QryAvisos") || SameText(name, "QryAvisosCal")) return 3;
    if (SameText(name, "QryTareas") || SameText(name, "QryTareasCal")) return 4;
    if (SameText(name, "QryFichas")) return 5;
    if (SameText(name, "QryDiario")) return 6;
    if (SameText(name, "QryCalendarioHoy")) return 1;
    return 0;
}

// Compares the names of the underlying tables, not the objects, so another component set to the
// same group table is recognised too.
int TFormModuloDatos::GetModuleIdOfGroupTable(const TDataSet& table) const {
    // The cast gives null for a null pointer and for a dataset that is no TModuleTable; both yield
    // an empty name.
    auto tableName = [](const TDataSet* dataSet) {
        const auto* named = dynamic_cast<const TModuleTable*>(dataSet);
        return named != nullptr ? named->TableName() : std::string();
    };
    const std::string name = tableName(&table);
    // Without this test an unnamed dataset would equal a group table whose own name came back
    // empty, and would pass for module 2.
    if (name.empty()) return 0;
    if (SameText(name, tableName(DataSet("TblGrupos")))) return 2;
    if (SameText(name, tableName(DataSet("TblFichasGrupos")))) return 5;
    return 0;
}

std::string TFormModuloDatos::GetGroupLookupFieldName(int module) { return IsGroupModule(module) ? "sGrupo" : ""; }
std::string TFormModuloDatos::GetGroupNameFieldName(int module) { return IsGroupModule(module) ? "Grupo" : ""; }
// A module without groups gets "Erreur" here and from GetGroupIdIndexName, but an empty string
// from the other three group accessors, so testing for emptiness does not work for all five.
std::string TFormModuloDatos::GetGroupIdFieldName(int module) { return IsGroupModule(module) ? "IdGrupo" : "Erreur"; }
std::string TFormModuloDatos::GetGroupIdIndexName(int module) {
    return IsGroupModule(module) ? "IndIdGrupo" : "Erreur";
}
std::string TFormModuloDatos::GetGroupPointerFieldName(int module) { return IsGroupModule(module) ? "pGrupo" : ""; }

std::string TFormModuloDatos::GetTitleFieldName(int module) {
    if (module == 2) return "Nombre";
    if (module == 0) return "sDescripcion";
    return "Descripcion";
}

// Decided by the object, not its name; null gives the general field.
std::string TFormModuloDatos::GetTableTitleFieldName(const TDataSet* dataSet) const {
    return dataSet != nullptr && dataSet == DataSet("TblNoticias") ? "sTexto" : "sDescripcion";
}

// Field names separated by semicolons. Module 1 gives "Fecha;Hora;Descripcion", module 2 "Nombre"
// and module 0 "SDescripcion", so the first letter can differ in case from GetTitleFieldName.
std::string TFormModuloDatos::GetRecordCaptionFields(int module) {
    const std::string title = FirstUpper(GetTitleFieldName(module));
    return module == 1 ? "Fecha;Hora;" + title : title;
}

std::string TFormModuloDatos::GetNotesFieldName(int module) { return module != 0 ? "Notas" : "mNotas"; }

std::string TFormModuloDatos::GetTableCaption(const TDataSet* dataSet) const {
    // Returning here keeps a null argument from matching a lookup that itself gave null.
    if (dataSet == nullptr) return "";
    if (dataSet == DataSet("TblNoticias")) return "Informations";
    if (dataSet == DataSet("TblHistorial")) return FirstUpper("historique");
    return "";
}

// --- Field lists ----------------------------------------------------------------------------------------------

bool TFormModuloDatos::IsFieldExcluded(const TDataSet& dataSet, int use, const std::string& fieldName) const {
    // The tests go from general to particular: fields barred everywhere, fields barred from
    // imports, datasets that are not the module's, then the dataset's own entry. For example,
    // Estado of QryTareas is in the search, filter and export lists but not in the import one, so
    // it stays an import target unless it is calculated.
    const std::string name = UtilSistema::AsciiUpper(fieldName);
    if (name == "BLOBOLE" || name == "IMAGEN" || name == "PEVENTO" || name == "PCONTACTO") return true;
    // What the program keeps itself (the last change, the count of history
    // notes, whether a document or a spreadsheet is attached) is never an
    // import target.
    if (use == fuImport &&
        (name == "FECHAMODIF" || name == "NUMHISTORIALES" || name == "FBLOBOLE" || name == "FHOJACALC"))
        return true;
    // Only the module's own datasets have lists.
    if (&dataSet != DataSet(dataSet.Name())) return true;
    // The first matching entry decides, since its body ends in a return on every path.
    for (const TExclusions& rules : ExclusionRules()) {
        if (std::none_of(rules.DataSets.begin(), rules.DataSets.end(),
                         [&](std::string_view listed) { return SameText(listed, dataSet.Name()); }))
            continue;
        // The range test guards the array index; a use outside 0 to 3 is judged by the Always list
        // and the general tests alone.
        if (use >= 0 && use < 4 && Holds(rules.ByUse[static_cast<std::size_t>(use)], name)) return true;
        if (Holds(rules.Always, name)) return true;
        const TField* field = dataSet.FindField(fieldName);
        // A field the dataset does not have counts as stored, so the two tests on the kind let it
        // through.
        const TFieldKind kind = field != nullptr ? field->FieldKind() : fkData;
        // Stricter than the import test below: it bars every kind but stored fields, while an
        // import bars calculated ones only.
        if (rules.DataOnly && use == fuTextSearch && kind != fkData) return true;
        // The sex, shown by its name, is the one calculated field an import
        // fills (its place in the list), so that it comes back as it left.
        if (rules.NoCalculated && use == fuImport && kind == fkCalculated && name != "SSEXO") return true;
        return false;
    }
    // No entry names this dataset, so all its fields are left out. A new dataset shows nothing in
    // the lists until ExclusionRules has an entry for it.
    return true;
}

// Follows the dataset's field order. Each item pairs the display name with a pointer to the field
// itself, so the list must not be used after the dataset drops its fields.
void TFormModuloDatos::ListExportFields(const TDataSet& dataSet, TStrings& list) const {
    list.Clear();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField* field = (*dataSet.Fields())[i];
        if (!IsFieldExcluded(dataSet, fuExport, field->FieldName())) list.AddObject(field->DisplayName(), field);
    }
}

void TFormModuloDatos::FillExportFieldChecklist(const TDataSet& query, TStrings& items,
                                                const std::function<void(int item)>& check) const {
    // The list is complete before the first call, so check may use the item's index at once. It is
    // called for each item, so no exportable field is passed over.
    ListExportFields(query, items);
    for (int i = 0; i < items.Count(); ++i) check(i);
}

// Built like the export list and replaces what the list held; only the use differs, which adds the
// bars on imports.
void TFormModuloDatos::ListImportFields(const TDataSet& query, TStrings& list) const {
    list.Clear();
    for (int i = 0; i < query.FieldCount(); ++i) {
        TField* field = (*query.Fields())[i];
        if (!IsFieldExcluded(query, fuImport, field->FieldName())) list.AddObject(field->DisplayName(), field);
    }
}

// --- Display settings -----------------------------------------------------------------------------------------

void TFormModuloDatos::SetBooleanDisplayTexts() {
    struct TFlags {
        const char* DataSet;
        std::vector<const char*> Fields;
    };
    static const TFlags flags[] = {
        {"QryDireccion", {"FAVISONACIM", "fAniversario", "FEMERGENCIA", "fBlobOle"}},
        {"QryAvisos", {"FActivo", "FAvisarEjecProg", "FNoAvisarCaducado", "FSonido", "fBlobOle"}},
        {"QryTareas", {"fBlobOle"}},
        {"QryDiario", {"fBlobOle"}},
        {"QryFichas", {"fBlobOle"}},
        {"TblComodines", {"fPredefinido"}},
        {"TblNoticias", {"fBorrar"}},
    };
    // A field that is absent or not Boolean makes the cast null and is passed over without an
    // error, so a misspelt name in the table above goes unnoticed.
    for (const TFlags& entry : flags)
        for (const char* name : entry.Fields)
            if (auto* field = dynamic_cast<TBooleanField*>(Dataset(entry.DataSet).FindField(name)))
                field->SetDisplayValues("Oui;Non");
}

void TFormModuloDatos::SetCommonDisplayLabels() {
    static const std::pair<const char*, const char*> labels[] = {
        {"FechaModif", "Modifié"}, {"FechaCreacion", "Créé"},           {"mNotas", "Notes"},
        {"mDocRtf", "Document"},   {"fHojaCalc", "Feuille de Calcul"}, {"Imagen", "Image"},
        {"sContacto", "Contact associé"},
    };
    // Goes through the module's components instead of its datasets, so one pass reaches the fields
    // of all datasets that the module owns as components.
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* field = dynamic_cast<TField*>(Components(i));
        if (field == nullptr) continue;
        // The comparison respects case, unlike SameText above: a field spelt "FECHAMODIF" would
        // keep its own label. The names in the table are distinct, so at most one label is set per
        // field.
        for (const auto& [name, label] : labels)
            if (field->FieldName() == name) field->SetDisplayLabel(label);
    }
}

}  // namespace vesora
