// The derived texts of the record rules.
#include "data/record_texts.h"

#include "foundation/text_lines.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora::RecordTexts {

namespace {

// Every CR LF pair replaced by one blank.
std::string JoinedLines(const std::string& text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a full pair is replaced; a lone CR or LF stays. The length check matters when the
        // text ends in CR.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined += ' ';
            ++i;
        } else {
            joined += text[i];
        }
    }
    return joined;
}

// The text trimmed, followed by a blank when it is not empty.
std::string Part(const std::string& text) {
    // The blank belongs to the part, so an empty middle name adds nothing and leaves no double
    // blank.
    std::string part = Trim(text);
    if (!part.empty()) part += ' ';
    return part;
}

// first, then ", " and second when both are there; whichever is there alone.
std::string Joined(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + ", " + second;
}

}  // namespace

namespace {

// One line per complete row of the memo's cells, made by addCell and finished
// by finish; lines joined by "\r".
template <typename AddCell, typename Finish>
std::string JoinRows(const std::string& text, int columns, const AddCell& addCell, const Finish& finish) {
    const std::vector<std::string> lines = UtilSistema::SplitTextLines(text);
    // Must be above zero, which both callers check first: with a width of 0 the loop below would
    // never end.
    const auto width = static_cast<std::size_t>(columns);
    std::string result;
    // With 7 lines and 3 columns, rows 0 and 1 pass (3 and 6 lines needed) and row 2 would need 9,
    // so the seventh line is left out.
    for (std::size_t row = 0; (row + 1) * width <= lines.size(); ++row) {
        std::string line;
        for (std::size_t column = 0; column < width; ++column)
            addCell(column, lines[row * width + column], line);
        finish(line);
        if (!result.empty()) result += '\r';
        result += line;
    }
    return result;
}

}  // namespace

std::string FormatMemoGrid(const std::string& text, int columns) {
    if (columns <= 0) return text;
    return JoinRows(
        text, columns,
        [](std::size_t column, const std::string& cell, std::string& line) {
            if (column == 1)
                line += ": ";
            else if (column > 1)
                line += " - ";
            line += cell;
        },
        [](std::string& line) {
            // Cells "Casa", "12" and an empty third give "Casa: 12 - ", and the closing "- " is
            // taken off.
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "- ") == 0) line.resize(line.size() - 2);
            if (line.rfind(": ", 0) == 0) line.erase(0, 2);
        });
}

std::string FormatConfidential(const std::string& text, int columns) {
    // Gives nothing where FormatMemoGrid gives the text back, so that no unmasked cell gets out.
    if (columns <= 0) return {};
    return JoinRows(
        text, columns,
        [](std::size_t column, const std::string& cell, std::string& line) {
            if (column > 0) line += " - ";
            // Counted in characters: "clé" is four bytes and becomes three stars.
            line += column < 2 ? cell : std::string(Utf8Length(cell), '*');
        },
        [](std::string&) {});
}

std::string ComposeName(int order, const std::string& firstName, const std::string& middleName,
                        const std::string& surname, const std::string& suffix) {
    const std::string n = Part(firstName), m = Part(middleName), s = Part(surname), x = Trim(suffix);
    std::string name;
    switch (order) {
        case 1:
            name = Joined(Trim(m + s + x), n);
            break;
        // Parts A, B, C, D give "C D, A B".
        case 2:
            name = Joined(Trim(s + x), Trim(n + m));
            break;
        // Here and in order 4 the middle name is left out.
        case 3:
            name = Joined(Trim(s + x), n);
            break;
        case 4:
            name = n + s + x;
            break;
        default:
            name = n + m + s + x;
            break;
    }
    return Trim(name);
}

std::string MessageSummary(const std::string& message, std::size_t maxBytes) {
    constexpr const char* kEllipsis = "...";
    const std::size_t bodyBytes = maxBytes > 3 ? maxBytes - 3 : 0;
    std::string body;
    bool cut = false;
    // More characters than maxBytes is also more bytes. With maxBytes 100, a message of 150 plain
    // letters is cut to 101, then to 97, and ends at 100 with the dots.
    if (Utf8Length(message) > maxBytes) {
        body = Utf8Left(JoinedLines(Utf8Left(message, maxBytes + 1)), bodyBytes);
        cut = true;
    } else {
        body = JoinedLines(message);
    }
    // Catches texts short in characters but long in bytes: 60 letters of two bytes are 120 bytes,
    // so with maxBytes 100 they are cut to 97 bytes at most.
    if (body.size() + (cut ? 3 : 0) > maxBytes) {
        body = CutUtf8(body, bodyBytes);
        cut = true;
    }
    return cut ? body + kEllipsis : body;
}

std::string ExpiryText(int days) {
    switch (days) {
        case 0:
            return "Aujourd'hui";
        case 1:
            return "Demain";
        case -1:
            return "Hier";
        default:
            break;
    }
    // The sign is dropped for the past: -3 gives "Il y a 3 jours", 2 gives "Dans 2 jours".
    return days < -1 ? "Il y a " + std::to_string(-days) + " jours"
                     : "Dans " + std::to_string(days) + " jours";
}

}  // namespace vesora::RecordTexts
