// Ids of favourite groups and what a group's favourites keep when the group
// goes. A group's id counts within its kind; favourites point to it by
// (Tipo, pGrupo).
#pragma once

#include <cstdint>

namespace vesora {
class TDataSet;
}

namespace vesora::Favoritos {

// The largest IdGrupo among the groups of a kind plus one (1 for the first),
// read from a table of its own on the group table (open, unfiltered).
std::int32_t NextGroupId(TDataSet& groupTable, int kind);

// Empties pGrupo of the favourites of kind that point to group, so that a
// group added later with the freed id does not gather them. The rows are
// listed first, then changed; the number changed.
int ReleaseGroupFavourites(TDataSet& favourites, int kind, std::int32_t group);

}  // namespace vesora::Favoritos
