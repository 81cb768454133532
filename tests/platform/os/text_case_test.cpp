// Case-blind equality of texts: the one-pass comparison of ASCII names must
// say what folding both texts whole says, for ASCII and for texts whose
// folding changes their length or maps a letter beyond ASCII onto ASCII.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/text_case.h"

namespace vesora {
namespace {

TEST(TextCase, SameTextAgreesWithFoldingBothTextsWhole) {
    struct TCase {
        const char* A;
        const char* B;
        bool Same;
    };
    const TCase cases[] = {
        {"", "", true},
        {"Nombre", "NOMBRE", true},
        {"Nombre", "Nombres", false},
        {"sNombre", "Nombre", false},
        {"IdRegistro", "IdRegistrO", true},
        {"Id_1", "ID_1", true},
        {"Id[1", "Id{1", false},  // '[' and '{' are not a case pair
        {"a", "", false},
        {"École", "ÉCOLE", true},
        {"Ecole", "École", false},
        {"Straße", "STRASSE", true},         // folding makes one letter two
        {"k", "\xE2\x84\xAA", true},           // the Kelvin sign folds to an ASCII letter
        {"Kelvin", "\xE2\x84\xAA" "ELVIN", true},
        {"ab", "ab\xCC\x81", false},         // a combining accent after an equal prefix
        {"ab", "AB\xC3\xA9", false},
        {"NOMBRE\xC3\xA9", "nombre\xC3\x89", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(SameText(c.A, c.B), c.Same);
        EXPECT_EQ(SameText(c.B, c.A), c.Same);
        EXPECT_EQ(SameText(c.A, c.B), FoldCase(c.A) == FoldCase(c.B));
    }
}

}  // namespace
}  // namespace vesora
