// String lists: sorting, duplicates, case rules, text, change events.
#include "platform/os/string_list.h"

#include <gtest/gtest.h>

#include "platform/os/streams.h"

namespace vesora {
namespace {

// Drives a string list through sorting, searching, text splitting, name and value pairs, change
// events, copying and custom sorting. Most tests build a small list, act on it and compare a flat
// snapshot of its strings with the expected order. Stream and assignment checks send the list
// through a second object and compare the two. Lookups ignore case unless the list is told
// otherwise.
std::vector<std::string> Items(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

TEST(StringList, SortedListsApplyTheirDuplicateAndCaseRules) {
    struct {
        TDuplicates Duplicates;
        bool CaseSensitive;
        std::vector<std::string> Expected;
        bool Raises;
    } cases[] = {
        {TDuplicates::dupIgnore, false, {"apple", "Banana", "cherry"}, false},
        // An accepted duplicate goes before the equal items already there.
        {TDuplicates::dupAccept, false, {"APPLE", "Apple", "apple", "Banana", "cherry"}, false},
        {TDuplicates::dupIgnore, true, {"APPLE", "Apple", "Banana", "apple", "cherry"}, false},
        {TDuplicates::dupError, false, {"apple", "Banana", "cherry"}, true},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetCaseSensitive(c.CaseSensitive);
        list.SetDuplicates(c.Duplicates);
        // The case and duplicate rules are set before sorting is turned on and before the first
        // item goes in, so they hold for each Add.
        list.SetSorted(true);
        bool raised = false;
        for (const char* s : {"cherry", "apple", "Banana", "Apple", "APPLE"}) {
            // The try sits inside the loop, so a refused duplicate does not stop the later
            // additions. With dupError, "Apple" and "APPLE" are both refused and the three
            // distinct items remain.
            try {
                list.Add(s);
            } catch (const EStringListError& e) {
                EXPECT_STREQ(e.what(), "La liste n'accepte pas de doublons");
                raised = true;
            }
        }
        EXPECT_EQ(raised, c.Raises);
        EXPECT_EQ(Items(list), c.Expected);
    }
}

TEST(StringList, FindGivesTheFirstMatchOrTheInsertionPlace) {
    TStringList list;
    list.SetSorted(true);
    int index = -1;
    EXPECT_FALSE(list.Find("x", index));
    EXPECT_EQ(index, 0);
    for (const char* s : {"car", "card", "care", "dog"}) list.Add(s);
    EXPECT_TRUE(list.Find("CARE", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("cat", index));
    // "cat" is absent, so the index is where it would go: after "care" at 2 and before "dog",
    // hence 3.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list.IndexOf("DOG"), 3);
    EXPECT_EQ(list.IndexOf("cow"), -1);
    // A sorted list decides places itself, so inserting or overwriting at a chosen index raises.
    EXPECT_THROW(list.Insert(0, "a"), EStringListError);
    EXPECT_THROW(list.Put(0, "a"), EStringListError);
}

TEST(StringList, TextSplitsOnEveryKindOfLineBreak) {
    struct {
        const char* Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        TStringList list;
        // A line break ends a line and does not open another, so "\n" gives one empty line and
        // "a\r\nb\r\n" gives two lines, not three.
        list.SetText(c.Text);
        EXPECT_EQ(Items(list), c.Lines) << c.Text;
    }
    TStringList list;
    list.Add("x");
    list.Add("y");
    EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(StringList, NameValuePairs) {
    TStringList list;
    list.Add("Port=12005");
    list.Add("Host=localhost");
    EXPECT_EQ(list.Values("host"), "localhost");
    EXPECT_EQ(list.Names(0), "Port");
    list.SetValues("Port", "1");
    list.SetValues("User", "ana");
    // An empty value removes the pair. The unknown name "User" was appended, while "Port" was
    // replaced in its place.
    list.SetValues("Host", "");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Port=1", "User=ana"}));
}

TEST(StringList, ChangeEventsWaitForTheOutermostUpdate) {
    TStringList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TObject*) { ++changing; };
    list.OnChange = [&](TObject*) { ++changed; };
    list.Add("a");
    EXPECT_EQ(changed, 1);
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changed, 1);
    list.EndUpdate();
    // One notice belongs to the first Add and one to the whole nested update, however many edits
    // it holds.
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
    list.SetText("x\ny");
    EXPECT_EQ(changed, 3) << "replacing the text is one change";
}

TEST(StringList, ObjectsIndexesAndCopies) {
    TStringList list;
    TObject a, b;
    list.AddObject("a", &a);
    list.AddObject("b", &b);
    EXPECT_EQ(list.GetObject(1), &b);
    EXPECT_EQ(list.IndexOfObject(&a), 0);
    list.Move(0, 1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "a"}));
    // The object travels with its string when the item moves.
    EXPECT_EQ(list.GetObject(1), &a);
    EXPECT_THROW(list.Get(2), EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);
    TStringList copy;
    copy.Assign(&list);
    EXPECT_TRUE(copy.Equals(&list));
    TMemoryStream stream;
    list.SaveToStream(&stream);
    // Saving leaves the stream at its end, so it is rewound before the load reads it.
    stream.SetPosition(0);
    TStringList loaded;
    loaded.LoadFromStream(&stream);
    EXPECT_TRUE(loaded.Equals(&list));
    TPersistent other;
    try {
        list.Assign(&other);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Impossible d'affecter un TPersistent à un TStringList");
    }
}

TEST(StringList, CustomSortSeesTheListAsItStood) {
    TStringList list;
    for (const char* s : {"10", "9", "100", "1"}) list.Add(s);
    // The callback gets indexes, not strings, and reads the items back through the list. The order
    // must therefore stay untouched until sorting ends, or an index would point at another item.
    // Comparing as numbers puts "9" before "10", which text order would not.
    list.CustomSort([](TStringList* l, int a, int b) { return std::stoi(l->Get(a)) - std::stoi(l->Get(b)); });
    EXPECT_EQ(Items(list), (std::vector<std::string>{"1", "9", "10", "100"}));
}

}  // namespace
}  // namespace vesora
