// The B-tree of an index against a model: 100,000 random insertions,
// deletions and replacements of keys on 1,024-byte pages, with the whole
// structure checked after every thousand (keys in order on every page and
// along the leaves, each branch entry holding its child's first key and the
// count of leaf entries below it, both links of every level, every page
// reachable or on the free chain and none twice) and the leaves compared
// with a sorted copy of the keys the model holds.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

// The order the index must have, written apart from the engine: the first
// field's null byte and bytes (reversed when descending), then the rest of
// the key in plain byte order.
struct TReferenceOrder {
    int32_t FirstFieldSize = 0;  // null byte included
    bool Descending = false;
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        const int first = std::memcmp(a.data(), b.data(), static_cast<std::size_t>(FirstFieldSize));
        if (first != 0) return Descending ? first > 0 : first < 0;
        return std::lexicographical_compare(a.begin() + FirstFieldSize, a.end(), b.begin() + FirstFieldSize, b.end());
    }
};

// What the checker saw of the tree.
struct TTreeShape {
    std::vector<std::pair<std::vector<uint8_t>, int32_t>> Leaves;  // every leaf entry in order
    std::map<int32_t, std::vector<int32_t>> Levels;                 // the pages of each depth, left to right
    std::set<int32_t> Pages;
};

class BTreeModel : public ::testing::TestWithParam<bool> {
public:
    // Walks the subtree, checking each page against what its parent says.
    int32_t CheckPage(TDataCursor& cursor, int32_t number, int32_t depth, const uint8_t* firstKey, TTreeShape& shape) {
        EXPECT_TRUE(shape.Pages.insert(number).second) << "page " << number << " met twice";
        TPage* page = nullptr;
        EXPECT_TRUE(cursor.GetIndexPage(cursor.GetIndexNumber(), number, page));
        const int32_t keySize = cursor.GetKeySize();
        const int32_t count = page->GetCount();
        EXPECT_GT(count, 0) << "page " << number;
        const uint8_t kind = page->GetKind();
        if (depth == 1)
            EXPECT_TRUE(kind == PageRootBranch || kind == PageRootLeaf) << +kind;
        else
            EXPECT_TRUE(kind == PageBranch || kind == PageLeaf) << +kind;
        if (firstKey != nullptr) {
            EXPECT_EQ(std::memcmp(page->GetEntryKey(1), firstKey, static_cast<std::size_t>(keySize)), 0)
                << "the parent does not hold page " << number << "'s first key";
        }
        for (int32_t i = 2; i <= count; ++i)
            EXPECT_LT(cursor.CompareKeys(page->GetEntryKey(i - 1), page->GetEntryKey(i), keySize), 0)
                << "page " << number << " entry " << i;
        shape.Levels[depth].push_back(number);
        struct TChild {
            std::vector<uint8_t> Key;
            int32_t Page;
            int32_t Count;
        };
        std::vector<TChild> children;
        int32_t total = 0;
        if (page->IsLeaf()) {
            for (int32_t i = 1; i <= count; ++i)
                shape.Leaves.emplace_back(std::vector<uint8_t>(page->GetEntryKey(i), page->GetEntryKey(i) + keySize),
                                          page->GetEntryLink(i));
            total = count;
        } else {
            for (int32_t i = 1; i <= count; ++i)
                children.push_back({std::vector<uint8_t>(page->GetEntryKey(i), page->GetEntryKey(i) + keySize),
                                    page->GetEntryLink(i), page->GetSubtreeCount(i)});
        }
        cursor.ReleaseIndexPage(page);
        for (const TChild& child : children) {
            const int32_t below = CheckPage(cursor, child.Page, depth + 1, child.Key.data(), shape);
            EXPECT_EQ(below, child.Count) << "subtree count of page " << child.Page;
            total += below;
        }
        return total;
    }

    // The whole structure against the model's sorted keys.
    void CheckTree(TDataCursor& cursor, const std::vector<std::pair<std::vector<uint8_t>, int32_t>>& expected) {
        TTreeShape shape;
        struct TDepth {
            int32_t& Most;
            const TTreeShape& Shape;
            ~TDepth() { Most = std::max(Most, static_cast<int32_t>(Shape.Levels.size())); }
        } depth{Deepest, shape};
        const int32_t root = cursor.GetRootPage(cursor.GetIndexNumber());
        if (root != 0) {
            const int32_t total = CheckPage(cursor, root, 1, nullptr, shape);
            EXPECT_EQ(total, static_cast<int32_t>(expected.size()));
        }
        EXPECT_EQ(shape.Leaves, expected);
        // Each level is one list in key order, linked both ways.
        for (const auto& [depth, pages] : shape.Levels) {
            for (std::size_t i = 0; i < pages.size(); ++i) {
                TPage* page = nullptr;
                ASSERT_TRUE(cursor.GetIndexPage(cursor.GetIndexNumber(), pages[i], page));
                EXPECT_EQ(page->GetPriorPage(), i == 0 ? 0 : pages[i - 1]) << "depth " << depth;
                EXPECT_EQ(page->GetNextPage(), i + 1 == pages.size() ? 0 : pages[i + 1]) << "depth " << depth;
                cursor.ReleaseIndexPage(page);
            }
        }
        // Every page of the file is in the tree, in the text index's chain of
        // parameters, or on the free chain, once.
        TIndexFile& file = cursor.Table()->GetIndexFile();
        std::set<int32_t> used = shape.Pages;
        for (int32_t number = file.GetDataRootPage(TextIndex); number != 0;) {
            ASSERT_TRUE(used.insert(number).second);
            TPage* page = nullptr;
            ASSERT_TRUE(cursor.GetIndexPage(TextIndex, number, page));
            number = page->GetNextPage();
            cursor.ReleaseIndexPage(page);
        }
        std::set<int32_t> free;
        for (int32_t number = file.GetFreePage(); number != file.GetNextPage() && number != 0;) {
            ASSERT_TRUE(free.insert(number).second) << "free page " << number << " twice";
            ASSERT_EQ(used.count(number), 0u) << "page " << number << " both used and free";
            TPage* page = nullptr;
            ASSERT_TRUE(cursor.GetIndexPage(cursor.GetIndexNumber(), number, page));
            number = page->GetNextPage();
            cursor.ReleaseIndexPage(page);
        }
        EXPECT_EQ(static_cast<int32_t>(used.size() + free.size()), file.GetNextPage() - 1);
    }

    // The table of the parameter's index, opened alone with that index active.
    static std::unique_ptr<TDataCursor> OpenIndex(TRecordRig& rig, bool text) {
        TTableDefinition definition;
        definition.Fields = {Field(1, "Clave", TYPE_STRING, 24), Field(2, "Numero", TYPE_INTEGER)};
        TIndexDesc index = text ? IndexDef("IndClave", {1}, false, false, {true}) : IndexDef("IndNumero", {2}, true);
        index.Compression = text ? icFull : icNone;
        definition.Indexes[1] = index;
        definition.SecondaryIndexCount = 1;
        definition.IndexPageSize = 1024;
        rig.Create("BdArbol", definition);
        auto cursor = rig.Open("BdArbol", true);
        cursor->SetActiveIndex(1);
        return cursor;
    }

    // The key of a record with this text (text index) or this value, and this RecordID.
    static std::vector<uint8_t> KeyOf(TDataCursor& cursor, bool text, const std::string& clave, int32_t value,
                                      int32_t id) {
        TRow row(cursor);
        if (text)
            row.Text("Clave", clave);
        else
            row.Int("Numero", value);
        TDataCursor::SetRecordID(row.Data(), id);
        std::vector<uint8_t> key(static_cast<std::size_t>(cursor.GetKeySize()));
        cursor.BuildKey(row.Data(), key.data());
        return key;
    }

    int32_t Deepest = 0;
};

// Non-unique and compressed (a text with the RecordID tie-break, the text
// descending) or unique and plain (an integer).
TEST_P(BTreeModel, RandomInsertsDeletesAndReplacesKeepTheTreeWhole) {
    const bool text = GetParam();
    TRecordRig rig;
    auto cursor = OpenIndex(rig, text);

    std::mt19937 random(text ? 7 : 11);
    std::uniform_int_distribution<int32_t> pick(0, 2'000'000);
    // Texts share long prefixes and end in runs of zeros, which the
    // compression packs.
    auto keyOf = [&](int32_t value, int32_t id) {
        return KeyOf(*cursor, text, "clef-" + std::to_string(value % 3000) + (value % 7 == 0 ? "" : "x"), value, id);
    };
    const TReferenceOrder order{text ? 1 + 25 : 1 + 4, text};
    std::map<std::vector<uint8_t>, int32_t, TReferenceOrder> model(order);
    std::vector<std::vector<uint8_t>> present;  // for picking at random
    int32_t nextId = 1;
    auto expected = [&] {
        std::vector<std::pair<std::vector<uint8_t>, int32_t>> sorted(model.begin(), model.end());
        return sorted;
    };
    for (int32_t step = 1; step <= 100'000; ++step) {
        const int32_t what = static_cast<int32_t>(random() % 10);
        if (present.empty() || what < 5) {
            const int32_t id = nextId++;
            std::vector<uint8_t> key = keyOf(pick(random), id);
            if (model.count(key) != 0) continue;  // a unique index refuses it earlier
            cursor->InsertKey(key.data(), id);
            model.emplace(key, id);
            present.push_back(key);
        } else {
            const std::size_t at = random() % present.size();
            const std::vector<uint8_t> key = present[at];
            const int32_t link = model.at(key);
            if (what < 8) {
                cursor->DeleteKey(key.data(), link);
                model.erase(key);
                present[at] = present.back();
                present.pop_back();
            } else {
                std::vector<uint8_t> replaced = keyOf(pick(random), link);
                if (model.count(replaced) != 0) continue;
                cursor->ReplaceKey(key.data(), replaced.data(), link);
                model.erase(key);
                model.emplace(replaced, link);
                present[at] = replaced;
            }
        }
        if (step % 1000 == 0) {
            SCOPED_TRACE("step " + std::to_string(step));
            CheckTree(*cursor, expected());
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The branch levels took part: splits, merges and redistribution ran.
    EXPECT_GE(Deepest, 3);
    // Everything out again, in random order: leaves empty, branches merge,
    // the root shrinks, until it goes and every page is free.
    std::shuffle(present.begin(), present.end(), random);
    for (std::size_t i = 0; i < present.size(); ++i) {
        cursor->DeleteKey(present[i].data(), model.at(present[i]));
        model.erase(present[i]);
        if (i % 1000 == 999) {
            SCOPED_TRACE("emptying, " + std::to_string(model.size()) + " keys left");
            CheckTree(*cursor, expected());
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_EQ(cursor->GetRootPage(1), 0);
    CheckTree(*cursor, {});
}

// Removing a key the index lacks (a damaged index) is reported, and the
// entry the search lands on is left alone even when its link is the one
// asked for: only an equal key is ever taken.
TEST_P(BTreeModel, AKeyTheIndexLacksIsReportedAndNoNeighbourGoesInItsPlace) {
    const bool text = GetParam();
    TRecordRig rig;
    auto cursor = OpenIndex(rig, text);
    auto keyOf = [&](int32_t value, int32_t id) {
        return KeyOf(*cursor, text, "clef-" + std::to_string(value), value, id);
    };
    // Even values only, enough for branch levels; the link is the value.
    const TReferenceOrder order{text ? 1 + 25 : 1 + 4, text};
    std::map<std::vector<uint8_t>, int32_t, TReferenceOrder> model(order);
    for (int32_t value = 1000; value < 5000; value += 2) {
        const std::vector<uint8_t> key = keyOf(value, value);
        cursor->InsertKey(key.data(), value);
        model.emplace(key, value);
    }
    const std::vector<std::pair<std::vector<uint8_t>, int32_t>> expected(model.begin(), model.end());
    CheckTree(*cursor, expected);
    // An odd value between two present ones, asked with the link of either
    // neighbour; and values past both ends of the index.
    for (const int32_t value : {1001, 2001, 2999, 4001, 4999, 999}) {
        for (const int32_t link : {value - 1, value + 1}) {
            SCOPED_TRACE(std::to_string(value) + " with link " + std::to_string(link));
            const std::vector<uint8_t> key = keyOf(value, text ? link : value);
            EXPECT_EQ(ErrorCodeOf([&] { cursor->DeleteKey(key.data(), link); }), VDB_INDEXCORRUPT);
            CheckTree(*cursor, expected);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A unique index whose checks were skipped holds one key many times, over
// several leaves: each entry goes by its link, wherever the branches say
// the key starts.
TEST(BTreeEqualKeys, EachOfManyEqualKeysOfAUniqueIndexGoesByItsLink) {
    TRecordRig rig;
    auto cursor = BTreeModel::OpenIndex(rig, false);
    // The first 600 entries share one value; the rest come after them,
    // below and above it, so the run of equal keys ends up beginning inside
    // a leaf whose first key is below it.
    auto keyOf = [&](int32_t link) {
        return BTreeModel::KeyOf(*cursor, false, "", link <= 600 ? 500 : 2 * (link - 600) - 1, link);
    };
    std::vector<int32_t> links;
    for (int32_t link = 1; link <= 1200; ++link) {
        cursor->InsertKey(keyOf(link).data(), link);
        links.push_back(link);
    }
    // The links of the leaves, left to right.
    auto leafLinks = [&] {
        std::vector<int32_t> found;
        for (int32_t number = cursor->GetRootPage(1); number != 0;) {
            TPage* page = nullptr;
            EXPECT_TRUE(cursor->GetIndexPage(1, number, page));
            const bool leaf = page->IsLeaf();
            for (int32_t i = 1; leaf && i <= page->GetCount(); ++i) found.push_back(page->GetEntryLink(i));
            number = leaf ? page->GetNextPage() : page->GetEntryLink(1);
            cursor->ReleaseIndexPage(page);
        }
        return found;
    };
    ASSERT_GT(leafLinks().size(), 0u);
    std::mt19937 random(5);
    std::shuffle(links.begin(), links.end(), random);
    for (std::size_t i = 0; i < links.size(); ++i) {
        const int32_t link = links[i];
        ASSERT_EQ(ErrorCodeOf([&] { cursor->DeleteKey(keyOf(link).data(), link); }), 0) << "link " << link;
        if (i % 100 == 99) {
            std::vector<int32_t> left = leafLinks();
            std::vector<int32_t> expected(links.begin() + static_cast<std::ptrdiff_t>(i) + 1, links.end());
            std::sort(left.begin(), left.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(left, expected) << "after " << i + 1 << " removals";
        }
    }
    EXPECT_EQ(cursor->GetRootPage(1), 0);
}

INSTANTIATE_TEST_SUITE_P(Indexes, BTreeModel, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CompressedTextNonUnique" : "PlainUniqueInteger"; });

}  // namespace
}  // namespace vesora
