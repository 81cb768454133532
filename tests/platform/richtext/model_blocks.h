// Blocks of the document model for the tests: built in a line, and shown in
// short so that a whole layout compares as one string.
#pragma once

#include <string>
#include <vector>

#include "platform/richtext/rtf_content.h"

namespace vesora::richtext {

inline TBlock ParagraphBlock(const std::string& text, int listStyle = lsNone, int level = 0, int list = 0) {
    TParagraph p;
    TRun run;
    run.Text = text;
    p.Runs = {run};
    p.ListStyle = listStyle;
    p.ListLevel = level;
    p.ListId = list;
    return TBlock{p};
}

inline TCell CellOf(std::vector<TBlock> blocks, int column, int span = 1) {
    TCell c;
    c.Blocks = std::move(blocks);
    c.Column = column;
    c.ColSpan = span;
    return c;
}

// Paragraphs by their text, a table as "[a|b/c|d]" (rows split by "/",
// cells by "|"), tables inside cells alike; a cell over several columns
// says where it starts and how many it covers ("e@0+2").
inline std::string Shape(const std::vector<TBlock>& blocks) {
    std::string out;
    for (const TBlock& b : blocks) {
        if (!out.empty()) out += ' ';
        if (auto* p = std::get_if<TParagraph>(&b.Value)) {
            for (const TRun& r : p->Runs)
                if (r.kind == TRun::rkText) out += r.Text;
            continue;
        }
        out += '[';
        const TTable& t = std::get<TTable>(b.Value);
        for (std::size_t r = 0; r < t.Rows.size(); ++r) {
            if (r) out += '/';
            for (std::size_t c = 0; c < t.Rows[r].size(); ++c) {
                const TCell& cell = t.Rows[r][c];
                out += (c ? "|" : "") + Shape(cell.Blocks);
                if (cell.ColSpan > 1) out += "@" + std::to_string(cell.Column) + "+" + std::to_string(cell.ColSpan);
            }
        }
        out += ']';
    }
    return out;
}

}  // namespace vesora::richtext
