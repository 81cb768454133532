// Text helpers: the accented case mapping, lists, hotkeys and characters.
#include <gtest/gtest.h>

#include "foundation/text_utils.h"

namespace vesora::UtilSistema {
namespace {

// Checks the text helpers through tables of inputs and expected results. The case mappings change
// plain letters and a fixed set of accented ones: é, ñ, í, ó, ú and á are mapped, while à, ç and è
// stay as they are. Replacing and counting work on whole characters, not bytes, so U+00A9 does not
// match the second byte of é.
TEST(TextHelpers, AccentedCaseMappingKnowsOnlyItsLetters) {
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {UpperCaseAccented("éàñíóúáçè z"), "ÉàÑÍÓÚÁçè Z"},
        {LowerCaseAccented("ÉÀÑÍÓÚÁÇÈ Z"), "éÀñíóúáÇÈ z"},
        {CapitalizeFirst("élan vital"), "Élan vital"},
        {CapitalizeFirst("àla"), "àla"},
        {CapitalizeFirst(""), ""},
        {LowercaseFirst("ÑANDU"), "ñANDU"},
        {LowercaseFirst("X"), "x"},
        {ReplaceLineBreaksWithSpaces("a\r\nb\rc\nd\r\r\n"), "a b c\nd  "},
        {ReplaceChar("a-b-c", U'-', U'+'), "a+b+c"},
        {ReplaceChar("a-b-c", U'-', 0), "abc"},
        {ReplaceChar("été", U'é', U'e'), "ete"},
        {ReplaceChar("\xc3\xa9", U'\xa9', U'x'), "\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(CountChar("a;b;;c", U';'), 3);
    EXPECT_EQ(CountChar("été", U'é'), 2);
    EXPECT_EQ(CountChar("", U'x'), 0);
}

TEST(TextHelpers, SemicolonListsAndHotkeys) {
    struct Split {
        const char* text;
        std::vector<std::string> parts;
    } splits[] = {
        {"a;b;c", {"a", "b", "c"}}, {"a;;b", {"a", "", "b"}}, {"a;", {"a"}},
        {";", {""}},                {"", {}},                 {";a;;", {"", "a", ""}},
    };
    // Starts filled and is reused for each case, which shows that a split replaces the old
    // contents.
    std::vector<std::string> list = {"old"};
    for (const Split& s : splits) {
        // A semicolon closes a part instead of separating two: "a;" gives one part, ";" one empty
        // part and ";a;;" three. An empty text gives none.
        SplitSemicolonList(s.text, list);
        EXPECT_EQ(list, s.parts) << s.text;
    }
    struct Hotkey {
        const char* caption;
        char32_t key;
    } hotkeys[] = {{"&Valider", U'V'}, {"Va&lider", U'L'}, {"Valider", 0}, {"Valider&", 0}, {"&élan", U'é'}, {"a&&b", U'&'}};
    // The key is the character after the ampersand, with plain letters raised to capitals, so
    // "Va&lider" gives L but é stays small. No ampersand, or one at the very end, gives 0.
    for (const Hotkey& h : hotkeys) EXPECT_EQ(GetHotkeyChar(h.caption), h.key) << h.caption;
}

}  // namespace
}  // namespace vesora::UtilSistema
