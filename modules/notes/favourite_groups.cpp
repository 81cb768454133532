/*
 * Numbers new favourite groups and detaches favourites from a group, reading the tables row by row
 * and opening them if closed. Group ids count separately within each kind, so both functions match
 * on kind as well as id. Neither restores the table's current row.
 */
#include "modules/notes/favourite_groups.h"

#include <algorithm>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::Favoritos {

std::int32_t NextGroupId(TDataSet& groupTable, int kind) {
    if (!groupTable.Active()) groupTable.Open();
    std::int32_t largest = 0;
    for (groupTable.First(); !groupTable.Eof(); groupTable.Next()) {
        const TField& type = *groupTable.FieldByName("Tipo");
        const TField& id = *groupTable.FieldByName("IdGrupo");
        if (!type.IsNull() && type.AsInteger() == kind && !id.IsNull()) largest = std::max(largest, id.AsInteger());
    }
    // Ids 3 and 7 give 8, gaps are not refilled, and a kind without groups starts at 1.
    return largest + 1;
}

int ReleaseGroupFavourites(TDataSet& favourites, int kind, std::int32_t group) {
    if (!favourites.Active()) favourites.Open();
    // Ids are collected first because Locate and Post would disturb the walk.
    std::vector<std::int32_t> ids;
    for (favourites.First(); !favourites.Eof(); favourites.Next()) {
        const TField& type = *favourites.FieldByName("Tipo");
        const TField& pointer = *favourites.FieldByName("pGrupo");
        if (!type.IsNull() && type.AsInteger() == kind && !pointer.IsNull() && pointer.AsInteger() == group)
            ids.push_back(favourites.FieldByName("IdRegistro")->AsInteger());
    }
    for (std::int32_t id : ids) {
        if (!favourites.Locate("IdRegistro", Variant(id), {})) continue;
        favourites.Edit();
        favourites.FieldByName("pGrupo")->Clear();
        favourites.Post();
    }
    return static_cast<int>(ids.size());
}

}  // namespace vesora::Favoritos
