// Reading and checking the starting rows.
#include "data/initial_rows.h"

#include "data/schema.h"
#include "engine/core/value_conversion.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"
#include "platform/os/utf8_well_formed.h"

namespace vesora::InitialRows {

namespace {

// Never returns, which lets the default case of Unescape go without a break. The line given is the
// one counted by Parse from 1 in the text.
[[noreturn]] void Fail(std::string_view table, std::size_t line, const std::string& what) {
    throw Exception("Lignes initiales de " + std::string(table) + ", ligne " + std::to_string(line) + " : " + what);
}

// A line with n tabs gives n + 1 columns, so "a\t\tb" gives "a", "" and "b", and a tab at the end
// adds an empty last column. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> SplitColumns(std::string_view line) {
    std::vector<std::string_view> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        columns.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return columns;
        start = tab + 1;
    }
}

// Null is written as \N and only when it is the whole column; an empty column is an empty string,
// not null. Tabs and line breaks inside a value have to be escaped, since the raw ones have
// already split the text.
std::optional<std::string> Unescape(std::string_view value, std::string_view table, std::size_t line) {
    if (value == "\\N") return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        // A backslash that ends the value yields '\0' here, which matches no case and is refused
        // like an unknown sequence.
        const char next = i + 1 < value.size() ? value[++i] : '\0';
        switch (next) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case '\\': text += '\\'; break;
            default: Fail(table, line, "séquence \\" + std::string(1, next) + " inconnue");
        }
    }
    return text;
}

// Whether a text is a value of the field kind.
bool IsValueOf(Schema::TFieldKind kind, const std::string& text) {
    using K = Schema::TFieldKind;
    // Booleans must match in exact case. The kinds that return false accept no text at all, so a
    // row can only give them null.
    switch (kind) {
        case K::String:
        case K::Memo: return IsWellFormedUtf8(text);
        case K::Boolean: return text == "True" || text == "False";
        case K::AutoInc:
        case K::Blob:
        case K::Graphic: return false;
        default: return vdben::IsValidValueText(text, Schema::EngineTypeOf(kind).DataType);
    }
}

}  // namespace

TInitialRows Parse(std::string_view table, std::string_view text) {
    TInitialRows rows;
    rows.Table = std::string(table);
    std::size_t number = 0;
    std::size_t start = 0;
    bool header = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so that an error names the real line
        // of the text.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> columns = SplitColumns(line);
        // The first line kept names the columns; these names are taken as written, without
        // unescaping.
        if (header) {
            for (std::string_view column : columns) rows.Columns.emplace_back(column);
            header = false;
            continue;
        }
        // Every stored row has as many values as there are columns; Check relies on this when it
        // indexes a row by column.
        if (columns.size() != rows.Columns.size())
            Fail(table, number, std::to_string(columns.size()) + " colonnes au lieu de " +
                                    std::to_string(rows.Columns.size()));
        auto& row = rows.Rows.emplace_back();
        for (std::string_view column : columns) row.push_back(Unescape(column, table, number));
    }
    return rows;
}

void Check(const TInitialRows& rows) {
    const Schema::TTable* table = Schema::FindTable(rows.Table);
    if (table == nullptr) throw Exception("Lignes initiales d'une table inconnue : " + rows.Table);
    // Kept in the order of rows.Columns, so that one index serves both a field and its value.
    std::vector<const Schema::TField*> fields;
    for (const std::string& column : rows.Columns) {
        const Schema::TField* field = table->FindField(column);
        if (field == nullptr) throw Exception("Lignes initiales de " + rows.Table + " : pas de champ " + column);
        fields.push_back(field);
    }
    for (std::size_t r = 0; r < rows.Rows.size(); ++r) {
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const std::optional<std::string>& value = rows.Rows[r][c];
            const Schema::TField& field = *fields[c];
            auto fault = [&](const std::string& what) {
                // Numbers the data rows from 1, without the header, blank or comment lines.
                throw Exception("Lignes initiales de " + rows.Table + ", ligne " + std::to_string(r + 1) + ", " +
                                std::string(field.Name) + " : " + what);
            };
            if (!value) {
                if (field.Required) fault("valeur obligatoire");
                continue;
            }
            if (!IsValueOf(field.Kind, *value)) fault("« " + *value + " » n'est pas une valeur du champ");
            // The size is compared in bytes, not characters: "é" takes two in UTF-8 and does not
            // fit a field of size 1.
            if (field.Kind == Schema::TFieldKind::String && value->size() > field.Size)
                fault("« " + *value + " » dépasse " + std::to_string(field.Size) + " octets");
        }
    }
}

// The first fault in any text throws and no rows are returned.
std::vector<TInitialRows> All() {
    std::vector<TInitialRows> all;
    for (const TEmbeddedText& file : Files()) {
        all.push_back(Parse(file.Name, file.Text));
        Check(all.back());
    }
    return all;
}

}  // namespace vesora::InitialRows
