// Small tables for the data-access tests: a people table (Id, Name, City,
// Amount) filled through the dataset's own edit cycle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/platform/db/memory_dataset.h"

namespace vesora::testing {

struct TPerson {
    int Id;
    std::string Name;
    std::string City;
    double Amount;
};

// Ids ascend from 1 in load order, so they double as record numbers while nothing is deleted or
// filtered. Cities repeat, so a filter on Lyon should give 1, 3 and 6.
inline const std::vector<TPerson>& People() {
    static const std::vector<TPerson> people = {
        {1, "Ana", "Lyon", 10.5}, {2, "Bruno", "Paris", 20}, {3, "Chloé", "Lyon", 30},
        {4, "David", "Nice", 40},  {5, "Émile", "Paris", 50}, {6, "Fanny", "Lyon", 60},
    };
    return people;
}

// A negative Count loads everyone, 0 gives an open but empty table, and a positive one takes that
// many from the start. It must not exceed the six people, since the list is indexed without a
// check.
inline std::unique_ptr<TMemoryDataSet> MakePeople(TComponent* Owner = nullptr, int Count = -1) {
    auto ds = std::make_unique<TMemoryDataSet>(Owner);
    ds->SetName("People");
    ds->Structure = {{"Id", ftInteger}, {"Name", ftString, 20}, {"City", ftString, 20}, {"Amount", ftFloat}};
    ds->Open();
    const auto& people = People();
    int n = Count < 0 ? static_cast<int>(people.size()) : Count;
    for (int i = 0; i < n; ++i) {
        ds->Append();
        ds->FieldByName("Id")->SetAsInteger(people[static_cast<size_t>(i)].Id);
        ds->FieldByName("Name")->SetAsString(people[static_cast<size_t>(i)].Name);
        ds->FieldByName("City")->SetAsString(people[static_cast<size_t>(i)].City);
        ds->FieldByName("Amount")->SetAsFloat(people[static_cast<size_t>(i)].Amount);
        ds->Post();
    }
    // Appending leaves the cursor on the last record, and tests expect to start on the first.
    ds->First();
    return ds;
}

// The Id values from the current record to the end.
inline std::vector<int> IdsFromHere(TDataSet* ds) {
    // Reading moves the cursor, which ends up at Eof.
    std::vector<int> ids;
    while (!ds->Eof()) {
        ids.push_back(ds->FieldByName("Id")->AsInteger());
        ds->Next();
    }
    return ids;
}

inline std::vector<int> AllIds(TDataSet* ds) {
    ds->First();
    return IdsFromHere(ds);
}

}  // namespace vesora::testing
