// Cutting text to a byte budget never leaves half a character.
#include "platform/os/utf8_text.h"

#include <gtest/gtest.h>

namespace vesora {
namespace {

TEST(CutUtf8, KeepsWholeCharactersOnly) {
    const std::string e = "\xC3\xA9";          // é, two bytes
    const std::string euro = "\xE2\x82\xAC";   // €, three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes
    struct Case {
        std::string Text;
        std::size_t Budget;
        std::string Expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"a" + e + "b", 2, "a"},               // would split é
        {"a" + e + "b", 3, "a" + e},
        {euro + euro, 5, euro},
        {euro + euro, 4, euro},
        {"x" + clef, 4, "x"},
        {"x" + clef, 5, "x" + clef},
        {"ab\x80\x80\x80\x80" "cd", 4, "ab\x80\x80"},  // stray bytes count singly
        {"\xC3", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(CutUtf8(c.Text, c.Budget), c.Expected);
    }
}

}  // namespace
}  // namespace vesora
