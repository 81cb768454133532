// Cutting text to a byte budget or a count of characters never leaves half a
// character; code points are written in their UTF-8 form.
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

TEST(Utf8Characters, LeftCountsWholeCharacters) {
    struct Case {
        std::string Text;
        std::size_t Count;
        std::string Expected;
    } cases[] = {
        {"\xC3\xA9lan", 3, "\xC3\xA9la"},
        {"ab", 5, "ab"},
        {"abc", 0, ""},
        {"\x80\x80x", 2, "\x80\x80"},      // stray bytes count singly
        {"a\xE2\x82", 2, "a\xE2"},          // a character cut short by the end
        {"\xF0\x9D\x84\x9Ez", 1, "\xF0\x9D\x84\x9E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Utf8Left(c.Text, c.Count), c.Expected);
    }
    EXPECT_EQ(EncodeUtf8(U'a') + EncodeUtf8(U'\u00E9') + EncodeUtf8(U'\u20AC') + EncodeUtf8(U'\U0001D11E'),
              "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
}

}  // namespace
}  // namespace vesora
