// The texts the record rules derive from stored values, apart from any
// dataset: multi-value memos shown one row per line (confidential cells
// masked), a contact's name composed from its parts, a message's one-line
// summary, a news item's expiry. Texts are UTF-8; lengths count characters.
#pragma once

#include <string>
#include <vector>

namespace vesora::RecordTexts {

// One line per complete row of columns cells: "cell0: cell1 - cell2 ...",
// without a trailing "- " (an empty last cell) or a leading ": " (an empty
// label); rows joined by "\r"; a last incomplete row is left out.
std::string FormatMemoGrid(const std::string& text, int columns);
// The same rows as "cell0 - cell1 - ***** - ***", every cell after the
// first two replaced by one "*" per character.
std::string FormatConfidential(const std::string& text, int columns);

// A contact's full name from its parts in the name order (0 and any order
// outside 1..4: first, middle, surname, suffix; 1 middle, surname, suffix,
// first; 2 surname, suffix, first and middle; 3 surname, suffix, first;
// 4 first, surname, suffix), the parts after the first group behind ", ".
std::string ComposeName(int order, const std::string& firstName, const std::string& middleName,
                        const std::string& surname, const std::string& suffix);

// A message on one line (each CR LF a blank) that fits maxBytes: a longer
// one, or one of more than maxBytes characters, is cut on a whole character
// and ends with "...".
std::string MessageSummary(const std::string& message, std::size_t maxBytes);

// The expiry of a news item by its days from today: "Aujourd'hui",
// "Demain", "Hier", "Dans %d jours", "Il y a %d jours".
std::string ExpiryText(int days);

}  // namespace vesora::RecordTexts
