// One statement text from arbitrary bytes, for the statement parser's fuzzer
// and the test that replays what it found: the text must either parse into a
// model (which is then walked whole by the dump) or be refused with engine
// error 11949 at a line and column that lie inside the text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/engine/sql/model_dump.h"

namespace vesora::testing {

// Whether (line, column) names a place of the text: a line that exists and a
// column up to one past its last character. Lines break at CR LF, CR or LF;
// columns count characters.
inline bool InsideText(std::string_view text, int line, int column) {
    std::vector<int> lengths{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lengths.push_back(0);
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++lengths.back();
        }
    }
    return line >= 1 && line <= static_cast<int>(lengths.size()) && column >= 1 &&
           column <= lengths[static_cast<std::size_t>(line - 1)] + 1;
}

inline void RunStatementInput(const uint8_t* data, std::size_t size) {
    static TStatementRig rig;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));  // the parser reads up to a zero character
    // REPEAT is the one way a short text asks for a value of any size (up to
    // 2 GB, as the expression language allows); it is left to its own tests.
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper.find("REPEAT") != std::string::npos) return;
    TQueryStatement statement(*rig.Directory);
    try {
        statement.ParseStmt(text, 1, 1);
    } catch (const EVdbEngineError& error) {
        if (error.ErrorCode != VDB_SQLPARSE || !InsideText(text, error.ErrorLine, error.ErrorColumn)) {
            std::fprintf(stderr, "error %u \"%s\" at %d:%d\n", static_cast<unsigned>(error.ErrorCode),
                         error.ErrorMessage.c_str(), error.ErrorLine, error.ErrorColumn);
            __builtin_trap();
        }
        return;
    }
    (void)DumpQuery(statement.GetQuery());
}

}  // namespace vesora::testing
