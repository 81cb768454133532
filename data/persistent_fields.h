// The persistent fields of the data module's datasets, made from the schema:
// the stored fields of the dataset's table in declared order (the obsolete
// ones left out), then the calculated and lookup fields when the dataset
// carries them. Each field belongs to the module and is named after its
// dataset and itself ("QryDireccionNOMBRE"), so that the translation table
// finds it; its display label is the design label until translated.
#pragma once

#include <functional>
#include <string_view>

namespace vesora {

class TComponent;
class TDataSet;
struct TModuleDataSet;

// The dataset of the module with that name; nullptr when there is none.
using TDataSetFinder = std::function<TDataSet*(std::string_view name)>;

// Makes the fields of a closed dataset that has none; a dataset without a
// schema table keeps the fields its result gives.
void MakePersistentFields(TComponent& owner, TDataSet& dataSet, const TModuleDataSet& declaration,
                          const TDataSetFinder& findDataSet);

}  // namespace vesora
