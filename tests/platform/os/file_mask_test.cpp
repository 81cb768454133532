// File masks: wildcards over whole characters, case folded as file names are.
#include "platform/os/file_mask.h"

#include <gtest/gtest.h>

namespace vesora {
namespace {

TEST(FileMasks, MatchWithoutCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"BdDirecc.DAT", "*.dat", true},   {"bddirecc.dat", "BDDIRECC.*", true}, {"readme", "*.*", true},
        {"a.b.c", "*.c", true},            {"abc", "a?c", true},                 {"ac", "a?c", false},
        {"Système.txt", "SYSTÈME.TXT", true}, {"été", "?t?", true},             {"x.dat", "*.bbk", false},
        {"x.datx", "*.dat", false},        {"", "*", true},                      {"abc", "", false},
        {"aXbXc", "a*b*c", true},          {"ab", "a*b*c", false},
        // "name.*" also names the file without an extension.
        {"BDDIRECC", "bddirecc.*", true},  {"bddirecc2", "bddirecc.*", false},
        // A byte that is not UTF-8 is one character of its own.
        {"a\xFF" "c", "a?c", true},         {"a\xFF" "c", "A\xFF" "C", true},  {"a\xFF\xFE" "c", "a?c", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

}  // namespace
}  // namespace vesora
