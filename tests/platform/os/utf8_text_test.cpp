// Cutting text to a byte budget or a count of characters never leaves half a
// character; code points are written in their UTF-8 form.
#include "platform/os/utf8_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesora {
namespace {

// Checks cutting, decoding, counting and encoding of UTF-8 text, with ill-formed input among the
// cases. Budgets and offsets are in bytes, while counts are in characters. A byte that belongs to
// no well-formed character stands as a character of length one, and the cutting, decoding and
// counting tests all rely on that rule.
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

TEST(Utf8Characters, DecodingCountingAndOffsets) {
    struct Case {
        std::string Text;
        std::vector<char32_t> CodePoints;
        std::vector<std::size_t> Lengths;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", {U'a', U'é', U'€', 0x1D11E}, {1, 2, 3, 4}},
        // Ill-formed: stray continuation, truncated, overlong, surrogate, F5..FF.
        {"\x80", {0xFFFD}, {1}},
        {"\xC3", {0xFFFD}, {1}},
        {"\xE2\x82x", {0xFFFD, 0xFFFD, U'x'}, {1, 1, 1}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}, {1, 1}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, {1, 1, 1}},
        {"\xF5\xFF", {0xFFFD, 0xFFFD}, {1, 1}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<char32_t> codePoints;
        std::vector<std::size_t> lengths;
        // The loop has no step of its own: the decoded length moves it on. Ill-formed bytes must
        // therefore report a length of 1, since 0 would keep it on the same byte forever.
        for (std::size_t pos = 0; pos < c.Text.size();) {
            const TUtf8Char ch = DecodeUtf8(c.Text, pos);
            codePoints.push_back(ch.CodePoint);
            lengths.push_back(ch.Length);
            pos += ch.Length;
        }
        EXPECT_EQ(codePoints, c.CodePoints);
        EXPECT_EQ(lengths, c.Lengths);
        EXPECT_EQ(Utf8Length(c.Text), c.CodePoints.size());
    }
    std::string encoded;
    // Only the first case can make the round trip, because ill-formed bytes decode to U+FFFD and
    // their original values are lost.
    for (char32_t cp : cases[0].CodePoints) AppendUtf8(encoded, cp);
    EXPECT_EQ(encoded, cases[0].Text);
    // At the end of the text the length is 0, which tells it apart from an ill-formed byte.
    EXPECT_EQ(DecodeUtf8("abc", 3).Length, 0u);
    // Two characters, é and t, take 2 + 1 = 3 bytes. Asking for 9 characters stops at the text's
    // end, byte 5.
    EXPECT_EQ(Utf8Offset("\xC3\xA9t\xC3\xA9", 2), 3u);
    EXPECT_EQ(Utf8Offset("\xC3\xA9t\xC3\xA9", 9), 5u);
    std::string out;
    // A surrogate and a value above 0x10FFFF have no UTF-8 form, so each is written as U+FFFD, the
    // bytes EF BF BD.
    AppendUtf8(out, 0xD800);
    AppendUtf8(out, 0x110000);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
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
        // In "a\xE2\x82" the lone \xE2 counts as the second character, so a count of 2 leaves \x82
        // out.
        EXPECT_EQ(Utf8Left(c.Text, c.Count), c.Expected);
    }
    EXPECT_EQ(EncodeUtf8(U'a') + EncodeUtf8(U'\u00E9') + EncodeUtf8(U'\u20AC') + EncodeUtf8(U'\U0001D11E'),
              "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
}

}  // namespace
}  // namespace vesora
