// The flat lookup lists of the contacts module (categories, countries,
// user-field names, salutations, suffixes) and the group tables that the same
// editor can serve (contact, card and history groups): what field holds an
// entry's text, how a new entry gets its id, the window's texts, and the
// counting and deleting rules that keep old links from coming back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesora {
class TDataSet;
class TFormModuloDatos;
}  // namespace vesora

namespace vesora::contacts {

// How a new entry of a list gets its id.
enum class TLookupIdRule : std::uint8_t {
    Engine,         // the engine numbers the row
    FreeCategory,   // the lowest id from 1 that no row uses (at most 256)
    FreeUserField,  // the lowest id from 1 to 10 that no row uses
    Counter,        // the editor's counter, written to the key and its "Ant" copy
};

struct TLookupList {
    std::string_view Table;       // file name of the table
    std::string_view ValueField;  // the entry's text
    int Size = 0;                 // bytes of the value field
    TLookupIdRule IdRule = TLookupIdRule::Engine;
    std::string_view Title;  // "%s" stands for the module name
    std::string_view ModuleName;
    std::string_view Label;
    int Limit = 0;  // largest number of entries, 0 for none
    // The table whose rows point to this one, and the pointer field; empty when none.
    std::string_view PointingTable;
    std::string_view PointerField;
};

// The list of a table by its file name (without case, with or without the
// extension); nullptr for a table the editor does not know.
const TLookupList* FindLookupList(std::string_view tableName);

// The list's title, lower-cased and given a capital first letter
// ("Groupes d'adresses"); "Error" for an unknown list.
std::string LookupTitle(const TLookupList* list);
// The value label; "Error" for an unknown list.
std::string LookupLabel(const TLookupList* list);
// The value field; "Error" for an unknown list.
std::string LookupValueField(const TLookupList* list);

// The box refusing one more entry when the list is full: its title and
// text, both empty while there is room.
struct TLimitBox {
    std::string Title;
    std::string Text;
};
TLimitBox LimitReached(const TLookupList* list, int rows);

// The change code of an editor run: 0 nothing, 1 added, renamed or moved,
// 2 something deleted. A 2 is never lowered again.
class TChangeCode {
public:
    void Changed() {
        if (value_ == 0) value_ = 1;
    }
    void Deleted() { value_ = 2; }
    int Value() const { return value_; }

private:
    int value_ = 0;
};

// The table's file name of a dataset (engine table or not); empty when unknown.
std::string TableNameOf(TDataSet& table);

// Where the id counter of a group table starts: above the largest key of the
// table, of any parent pointer in it and of any row of another table that
// points to it, so that a group deleted earlier never lends its id (and its
// members and sub-groups) to a new one.
int FirstCounterValue(TFormModuloDatos& data, TDataSet& table, const TLookupList* list);

// Gives the row being inserted its id: the free id for categories and user
// fields; otherwise the incremented counter in the first key pair the table
// has (IdGrupo/IdGrupoAnt, IdElemento/IdElementoAnt, IdRegistro/IdRegistroAnt);
// a table with none of them is left to the engine.
void AssignNewId(TDataSet& table, const TLookupList* list, int freeId, int& counter);

// Deletes the current row. A category is taken out of every contact's
// ATRIBUTOS in the same transaction, so that the next category given this id
// does not find it ticked.
void DeleteLookupRow(TFormModuloDatos& data, TDataSet& table, const TLookupList* list);

}  // namespace vesora::contacts
