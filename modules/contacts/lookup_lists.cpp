/*
 * Describes the editable lookup tables in one constant array and applies their rules for texts,
 * limits, ids and deletes. FindLookupList turns a table name into an entry of that array, and the
 * other functions take this pointer, where null means an unknown table with fallback texts and no
 * limit. For counter-numbered tables, FirstCounterValue gives the starting value that the caller
 * keeps and hands to AssignNewId for each new row. DeleteLookupRow also clears a category's mark
 * in the contacts, so that its id can be given out again.
 */
#include "modules/contacts/lookup_lists.h"

#include <algorithm>
#include <array>
#include <memory>

#include "data/data_module.h"
#include "data/module_transaction.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "foundation/text_utils.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/text_case.h"

namespace vesora::contacts {

namespace {

using R = TLookupIdRule;

// Pointers into this array are handed out by FindLookupList and stay valid for the whole run. Only
// the Counter lists name a pointing table, and the limit of 256 categories matches the range of
// positions DeleteLookupRow clears in ATRIBUTOS.
constexpr std::array kLists = {
    TLookupList{"BdGrupos", "Grupo", 25, R::Counter, "Groupes de %s", "Adresses", "Groupe", 0, "BdDirecc", "PGRUPO"},
    TLookupList{"BdCategorias", "Categoria", 40, R::FreeCategory, "Catégories de %s", "Adresses", "Catégories", 256,
                "", ""},
    TLookupList{"BdPaises", "Pais", 25, R::Engine, "Pays", "", "Pays", 0, "", ""},
    TLookupList{"BdDireccCampos", "NombreCampo", 40, R::FreeUserField, "Champs d'adresses", "", "Nom du champ", 10,
                "", ""},
    TLookupList{"BdDireccSaludos", "sNombre", 25, R::Engine, "Salutations d'adresses", "", "Salutation", 0, "", ""},
    TLookupList{"BdDireccSufijos", "sNombre", 15, R::Engine, "Suffixes d'adresses", "", "Suffixe", 0, "", ""},
    TLookupList{"BdFichasGrupos", "Grupo", 25, R::Counter, "Groupes de %s", "Fiches", "Groupe", 0, "BdFichas",
                "PGrupo"},
    TLookupList{"BdHistorialGrupos", "Grupo", 25, R::Counter, "Groupes de %s", "historique", "Groupe", 0,
                "BdHistorial", "pGrupo"},
};

constexpr const char* kUnknown = "Error";

// Cuts at the first dot after the last slash of either kind, so "data\BdPaises.DB" gives
// "BdPaises". The result is a view into the argument and must not outlive it.
std::string_view WithoutExtension(std::string_view name) {
    const auto slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.find('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool HasField(TDataSet& table, const char* name) { return table.FindField(name) != nullptr; }

// The largest value of an integer field over a table of the table's database; 0 when none.
int MaxOf(TVdbTable& near, std::string_view table, std::string_view field) {
    TVdbQuery query(nullptr);
    query.SetSessionName(near.SessionName());
    query.SetDatabaseName(near.DatabaseName());
    query.SetSQL("SELECT MAX(" + std::string(field) + ") FROM " + std::string(table));
    query.Open();
    TField* result = query.Fields()->Fields(0);
    // MAX gives NULL for a table without rows or with only null values, which counts as 0 here.
    const int value = result->IsNull() ? 0 : result->AsInteger();
    query.Close();
    return value;
}

}  // namespace

const TLookupList* FindLookupList(std::string_view tableName) {
    const std::string_view name = WithoutExtension(tableName);
    for (const TLookupList& list : kLists)
        if (SameText(list.Table, name)) return &list;
    return nullptr;
}

std::string LookupTitle(const TLookupList* list) {
    if (list == nullptr) return kUnknown;
    std::string title(list->Title);
    if (const auto at = title.find("%s"); at != std::string::npos) {
        // French elides "de" before a vowel or a mute h: "Groupes d'adresses".
        const std::string_view name = list->ModuleName;
        // With "Groupes de %s" the marker is at 11 and "de " starts at 8. "Adresses" starts with a
        // vowel, so the five characters "de %s" become "d'Adresses"; "Fiches" replaces only the
        // marker. The test on at keeps the subtraction from going below zero.
        const bool elided = at >= 3 && title.compare(at - 3, 3, "de ") == 0 && !name.empty() &&
                            std::string_view("AEIOUHaeiouh").find(name.front()) != std::string_view::npos;
        if (elided)
            title.replace(at - 3, 5, "d'" + std::string(name));
        else
            title.replace(at, 2, name);
    }
    return UtilSistema::CapitalizeFirst(UtilSistema::LowerCaseAccented(title));
}

std::string LookupLabel(const TLookupList* list) { return list == nullptr ? kUnknown : std::string(list->Label); }

std::string LookupValueField(const TLookupList* list) {
    return list == nullptr ? kUnknown : std::string(list->ValueField);
}

TLimitBox LimitReached(const TLookupList* list, int rows) {
    // The limit itself is already full: 255 categories leave room for one more, 256 do not.
    if (list == nullptr || list->Limit == 0 || rows < list->Limit) return {};
    if (list->IdRule == R::FreeCategory)
        return {"Ajouter des catégories", "Vous avez atteint le nombre maximum de catégories autorisé"};
    return {"Ajouter les champs d'adresses", "Vous avez atteint le nombre maximum de champs d'adresses autorisé"};
}

std::string TableNameOf(TDataSet& table) {
    if (auto* engine = dynamic_cast<TVdbTable*>(&table)) return engine->TableName();
    return {};
}

// Returns the highest id in use, not the next free one, because AssignNewId increments before
// writing. If GetMaxKeyId gives 7, the parent pointers reach 9 and the pointing table 8, the
// result is 9 and the next entry gets 10.
int FirstCounterValue(TFormModuloDatos& data, TDataSet& table, const TLookupList* list) {
    int counter = data.GetMaxKeyId(table);
    auto* engine = dynamic_cast<TVdbTable*>(&table);
    if (engine == nullptr) return counter;
    const std::string name(WithoutExtension(engine->TableName()));
    if (HasField(table, "pPadre")) counter = std::max(counter, MaxOf(*engine, name, "pPadre"));
    if (list != nullptr && !list->PointingTable.empty())
        counter = std::max(counter, MaxOf(*engine, list->PointingTable, list->PointerField));
    return counter;
}

void AssignNewId(TDataSet& table, const TLookupList* list, int freeId, int& counter) {
    if (list != nullptr && (list->IdRule == R::FreeCategory || list->IdRule == R::FreeUserField)) {
        table.FieldByName("IdRegistro")->SetAsInteger(freeId);
        return;
    }
    for (const auto& [key, previous] : {std::pair{"IdGrupo", "IdGrupoAnt"}, std::pair{"IdElemento", "IdElementoAnt"},
                                        std::pair{"IdRegistro", "IdRegistroAnt"}}) {
        // The "Ant" field decides which pair is used. A table without one leaves the counter
        // unchanged.
        if (!HasField(table, previous)) continue;
        ++counter;
        table.FieldByName(key)->SetAsInteger(counter);
        table.FieldByName(previous)->SetAsInteger(counter);
        return;
    }
}

void DeleteLookupRow(TFormModuloDatos& data, TDataSet& table, const TLookupList* list) {
    if (list == nullptr || list->IdRule != R::FreeCategory) {
        table.Delete();
        return;
    }
    // The id is read before the delete, which takes the row away from the cursor.
    const int id = table.FieldByName("IdRegistro")->AsInteger();
    auto* engine = dynamic_cast<TVdbTable*>(&table);
    if (engine == nullptr || id < 1 || id > 256) {
        table.Delete();
        return;
    }
    // Position id of ATRIBUTOS becomes "0" wherever it is "1".
    const std::string n = std::to_string(id);
    // Rebuilds the string around one position. For id 3 it joins characters 1 to 2, '0' and
    // everything from 4 on; id 1 has no left part and id 256 no right part. The WHERE clause
    // leaves contacts without this category untouched.
    std::string value;
    if (id > 1) value += "SUBSTRING(ATRIBUTOS FROM 1 FOR " + std::to_string(id - 1) + ") || ";
    value += "'0'";
    if (id < 256) value += " || SUBSTRING(ATRIBUTOS FROM " + std::to_string(id + 1) + " FOR 256)";
    // Commit is reached only when both the update and the delete have succeeded; an exception from
    // either skips it.
    TModuleTransaction transaction(data.DbVesoraBds, {"BdCategorias", "BdDirecc"});
    TVdbQuery update(nullptr);
    update.SetSessionName(engine->SessionName());
    update.SetDatabaseName(engine->DatabaseName());
    update.SetSQL("UPDATE BdDirecc SET ATRIBUTOS = " + value + " WHERE SUBSTRING(ATRIBUTOS FROM " + n +
                  " FOR 1) = '1'");
    update.ExecSQL();
    table.Delete();
    transaction.Commit();
}

}  // namespace vesora::contacts
