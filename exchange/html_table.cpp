// The HTML table writer and the stored layout of its settings.
#include "exchange/html_table.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/utf8_text.h"
#include "platform/report/export_filters.h"

namespace vesora::Exchange {

namespace {

// Offsets inside the block.
constexpr std::size_t kStored = 0, kTableAlign = 1, kTableColour = 2, kBorder = 13, kPadding = 15, kSpacing = 17,
                      kWidth = 19, kRowAlign = 21, kRowVAlign = 22, kRowColour = 23, kFieldChoices = 34,
                      kFieldChoiceSize = 201;

// The low byte comes first. Both bytes go through unsigned char so that one of 0x80 or more is not
// sign-extended into the other half: the bytes 2C 01 give 300, and FF FF gives -1.
std::int16_t ReadInt16(const std::string& block, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(block[at]) |
                                     (static_cast<unsigned char>(block[at + 1]) << 8));
}
// The mirror of ReadInt16, low byte first: 300 (0x012C) is stored as 2C 01.
void WriteInt16(std::string& block, std::size_t at, std::int16_t value) {
    block[at] = static_cast<char>(value & 0xFF);
    block[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
// A length byte and at most 10 bytes, never cutting a character.
std::string ReadColour(const std::string& block, std::size_t at) {
    // The length byte is capped at 10, so a damaged block cannot make a colour run on into the
    // setting stored behind its slot.
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(block[at]), kHtmlColourLength);
    return block.substr(at + 1, length);
}
// Copies whole UTF-8 characters until the next one would pass 10 bytes. Nine ASCII letters
// followed by a two-byte character keep only the nine letters, since 9 + 2 is 11.
void WriteColour(std::string& block, std::size_t at, const std::string& colour) {
    std::string fitted;
    for (std::size_t i = 0; i < colour.size();) {
        const std::size_t length = Utf8CharLength(colour, i);
        if (fitted.size() + length > kHtmlColourLength) break;
        fitted += colour.substr(i, length);
        i += length;
    }
    block[at] = static_cast<char>(fitted.size());
    // Replaces as many bytes as it writes, so the block keeps its size and the later offsets stay
    // right. The rest of the slot is left alone; it is zero because EncodeHtmlSettings starts from
    // a zeroed block.
    block.replace(at + 1, fitted.size(), fitted);
}

// Both lists are indexed by the stored alignment number. Entry 0 is empty, which makes Attribute
// leave the attribute out and the browser use its default.
const char* const kAlign[] = {"", "left", "right", "center"};
const char* const kVAlign[] = {"", "top", "middle", "bottom", "baseline"};

// An empty value yields no attribute at all; otherwise the result carries its own leading space,
// so calls can be joined directly behind a tag name.
std::string Attribute(const char* name, const std::string& value) {
    return value.empty() ? std::string() : std::string(" ") + name + "=\"" + report::EscapeHtml(value) + "\"";
}

// A colour given as six hexadecimal digits takes its "#".
std::string ColourValue(const std::string& colour) {
    // "FF8000" becomes "#FF8000", while "Red" and the seven-character "#FF8000" pass through
    // unchanged.
    if (colour.size() == 6 && colour.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
        return "#" + colour;
    return colour;
}

}  // namespace

const std::vector<std::string>& HtmlColourNames() {
    static const std::vector<std::string> names = {"Black", "Maroon", "Green",  "Olive", "Navy", "Purple",
                                                   "Teal",  "Gray",   "Silver", "Red",   "Lime", "Yellow",
                                                   "Blue",  "Fuchsia", "Aqua",  "White"};
    return names;
}

// Works on a copy brought to the full size, so every fixed offset below can be read whatever the
// length of the input. An empty input therefore decodes to zeros, with a border of 0 and a width
// of 0, not to the defaults of THtmlSettings; Stored is then false, which lets a caller tell the
// two apart.
THtmlSettings DecodeHtmlSettings(const std::string& stored) {
    std::string block = stored;
    block.resize(kHtmlBlockSize, '\0');
    THtmlSettings settings;
    settings.Stored = block[kStored] != 0;
    // Clamped to the last alignment, so a stored 7 reads as 3. The row alignments below are held
    // to their lists in the same way.
    settings.TableAlign = std::min<std::uint8_t>(static_cast<std::uint8_t>(block[kTableAlign]), 3);
    settings.TableColour = ReadColour(block, kTableColour);
    settings.Border = ReadInt16(block, kBorder);
    settings.CellPadding = ReadInt16(block, kPadding);
    settings.CellSpacing = ReadInt16(block, kSpacing);
    settings.WidthPercent = ReadInt16(block, kWidth);
    settings.RowAlign = std::min<std::uint8_t>(static_cast<std::uint8_t>(block[kRowAlign]), 3);
    settings.RowVAlign = std::min<std::uint8_t>(static_cast<std::uint8_t>(block[kRowVAlign]), 4);
    settings.RowColour = ReadColour(block, kRowColour);
    for (int m = 0; m < kHtmlModules; ++m) {
        // Each module takes 201 bytes: its flag, 100 check bytes and 100 field numbers. Module 51
        // (m = 50) starts at 34 + 201 * 50 = 10084 and ends at 10284, the last byte of the block.
        const std::size_t at = kFieldChoices + kFieldChoiceSize * m;
        auto& choice = settings.Modules[m];
        choice.Stored = block[at] != 0;
        for (int p = 0; p < kHtmlFieldPositions; ++p) {
            choice.Checked[p] = block[at + 1 + p] != 0;
            choice.Field[p] = static_cast<std::uint8_t>(block[at + 1 + kHtmlFieldPositions + p]);
        }
    }
    return settings;
}

// Starts from a zeroed block of the full size, so unused colour bytes and modules absent from the
// vector come out as zeros.
std::string EncodeHtmlSettings(const THtmlSettings& settings) {
    std::string block(kHtmlBlockSize, '\0');
    block[kStored] = settings.Stored ? 1 : 0;
    block[kTableAlign] = static_cast<char>(settings.TableAlign);
    WriteColour(block, kTableColour, settings.TableColour);
    WriteInt16(block, kBorder, settings.Border);
    WriteInt16(block, kPadding, settings.CellPadding);
    WriteInt16(block, kSpacing, settings.CellSpacing);
    WriteInt16(block, kWidth, settings.WidthPercent);
    block[kRowAlign] = static_cast<char>(settings.RowAlign);
    block[kRowVAlign] = static_cast<char>(settings.RowVAlign);
    WriteColour(block, kRowColour, settings.RowColour);
    // The second bound covers a Modules vector shorter than 51. Checked and Field have no such
    // test and must hold 100 entries each.
    for (int m = 0; m < kHtmlModules && m < static_cast<int>(settings.Modules.size()); ++m) {
        const std::size_t at = kFieldChoices + kFieldChoiceSize * m;
        const auto& choice = settings.Modules[m];
        block[at] = choice.Stored ? 1 : 0;
        for (int p = 0; p < kHtmlFieldPositions; ++p) {
            block[at + 1 + p] = choice.Checked[p] ? 1 : 0;
            block[at + 1 + kHtmlFieldPositions + p] = static_cast<char>(choice.Field[p]);
        }
    }
    return block;
}

// Places the stored fields first, then fills up with the others. With four fields and the stored
// numbers 2, 0, 2, 9, the second 2 and the 9 are dropped and the order becomes 2, 0, 1, 3, where 1
// and 3 are unchecked.
std::vector<THtmlColumnChoice> ArrangeHtmlFields(const THtmlSettings& settings, int module, int fieldCount) {
    std::vector<THtmlColumnChoice> order;
    std::vector<bool> placed(static_cast<std::size_t>(std::max(fieldCount, 0)));
    // Modules are numbered from 1 but stored from 0. A number outside 1 to 51 falls through to the
    // natural order.
    if (module >= 1 && module <= kHtmlModules && settings.Modules[module - 1].Stored) {
        const auto& choice = settings.Modules[module - 1];
        for (int p = 0; p < kHtmlFieldPositions && p < fieldCount; ++p) {
            const int field = choice.Field[p];
            if (field >= fieldCount || placed[field]) continue;
            placed[field] = true;
            order.push_back({field, choice.Checked[p]});
        }
    }
    for (int field = 0; field < fieldCount; ++field)
        if (!placed[field]) order.push_back({field, false});
    return order;
}

// Moves the dataset's cursor and does not put it back, so a caller that needs its place must keep
// a bookmark.
std::string BuildHtmlDocument(TDataSet& dataSet, const std::vector<THtmlColumn>& columns,
                              const THtmlSettings& settings, const std::vector<std::string>& header,
                              const std::vector<std::string>& footer, int maxRows) {
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n";
    for (const std::string& line : header) html += line + "\n";
    // The remainders keep the alignment indexes inside their lists even for settings that did not
    // pass through DecodeHtmlSettings.
    html += "<table" + Attribute("width", std::to_string(settings.WidthPercent) + "%") +
            Attribute("cellspacing", std::to_string(settings.CellSpacing)) +
            Attribute("cellpadding", std::to_string(settings.CellPadding)) +
            Attribute("border", std::to_string(settings.Border)) +
            Attribute("bgcolor", ColourValue(settings.TableColour)) + Attribute("align", kAlign[settings.TableAlign % 4]) +
            ">\n<tr>";
    for (const THtmlColumn& column : columns) html += "<th>" + report::EscapeHtml(column.Title) + "</th>";
    html += "</tr>\n";
    const std::string row = "<tr" + Attribute("bgcolor", ColourValue(settings.RowColour)) +
                            Attribute("align", kAlign[settings.RowAlign % 4]) +
                            Attribute("valign", kVAlign[settings.RowVAlign % 5]) + ">";
    int written = 0;
    // When the row limit ends the loop, Next has already run, so the dataset stands on the first
    // record not written.
    for (; !dataSet.Eof() && (maxRows <= 0 || written < maxRows); dataSet.Next(), ++written) {
        html += row;
        for (const THtmlColumn& column : columns) {
            // Escaping comes before the line breaks are turned into tags; the other way round the
            // <br> itself would be escaped and shown as text.
            std::string cell = report::EscapeHtml(column.Field->AsString());
            // Line breaks of a memo (CR LF, CR or LF) show as such.
            std::string shown;
            for (std::size_t i = 0; i < cell.size(); ++i) {
                if (cell[i] == '\r' || cell[i] == '\n') {
                    shown += "<br>";
                    // Skips the LF of a CR LF pair, so that "a\r\nb" gives one break and not two.
                    if (cell[i] == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
                } else {
                    shown += cell[i];
                }
            }
            html += "<td>" + shown + "</td>";
        }
        html += "</tr>\n";
    }
    html += "</table>\n";
    for (const std::string& line : footer) html += line + "\n";
    return html + "</body>\n</html>\n";
}

// An existing file at path keeps its content until the rename, so a failed write does not leave it
// half replaced. The temporary name lies in the same folder, which keeps the rename within one
// file system.
void WriteFileWhole(const std::string& path, const std::string& text) {
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the test because closing flushes the last buffered bytes; a full disk may
        // only show up here.
        out.close();
        if (!out) {
            // A failure to remove the partial file is ignored, so that the caller gets the write
            // error.
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw std::runtime_error("Impossible d'écrire le fichier \"" + path + "\"");
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        throw std::runtime_error("Impossible d'écrire le fichier \"" + path + "\"");
    }
}

}  // namespace vesora::Exchange
