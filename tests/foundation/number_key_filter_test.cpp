// The key filter of number edits, key by key.
#include <gtest/gtest.h>

#include "foundation/number_key_filter.h"

namespace vesora::UtilSistema {
namespace {

TEST(NumberKeyFilter, KeysByTagTextAndCaret) {
    const int all = NumberEntryTag(true, true);  // 11
    const int integers = NumberEntryTag(false, false);
    const struct {
        char32_t key;
        const char* text;
        std::size_t caret;
        int tag;
        char32_t result;
    } cases[] = {
        {U'-', "", 0, all, U'-'},        {U'-', "-", 1, all, 0},      // a second sign
        {U'+', "12", 0, all, U'+'},      {U'-', "12", 1, all, 0},     // not at the start
        {U'-', "", 0, integers, 0},      {U'.', "12", 2, all, U','},  // becomes the separator
        {U',', "12", 2, all, U','},      {U'.', "1,2", 3, all, 0},    // a second separator
        {U'.', "-12", 0, all, 0},                                     // before the sign
        {U'.', "12", 2, integers, 0},    {U'7', "-12", 0, all, 0},    // a digit before the sign
        {U'7', "-12", 1, all, U'7'},     {U'7', "", 0, integers, U'7'},  {U'a', "", 0, all, 0},
        {U'€', "", 0, all, 0},           {U'\b', "-1,5", 0, all, U'\b'},  // control characters pass
        {U'\r', "", 0, integers, U'\r'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Filtrar_Tecla_Numero(c.key, c.text, c.caret, c.tag, U','), c.result)
            << static_cast<int>(c.key) << " in \"" << c.text << "\" at " << c.caret;
    }
    // With "." as the separator a "," is no separator.
    EXPECT_EQ(Filtrar_Tecla_Numero(U',', "12", 2, all, U'.'), 0u);
    EXPECT_EQ(Filtrar_Tecla_Numero(U'.', "12", 2, all, U'.'), U'.');
}

}  // namespace
}  // namespace vesora::UtilSistema
