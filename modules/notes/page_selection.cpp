/*
 * Turns the text typed for a print job into page numbers and a copy count, and works out thumbnail
 * rows. PagesOfList and CopiesOf both parse through ReadNumber, which moves the caller's index
 * past the digits it reads. The pages PagesOfList returns are in the form PagesToPrint narrows by
 * parity. No state is kept between calls.
 */
#include "modules/notes/page_selection.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace vesora::notes {

namespace {

// A number at i, clamped to INT_MAX; none when no digit stands there.
bool ReadNumber(const std::string& s, std::size_t& i, long long& value) {
    std::size_t start = i;
    value = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        // Clamping at every digit keeps the product far from overflow, however long the number
        // typed.
        value = std::min<long long>(value * 10 + (s[i] - '0'), INT_MAX);
        ++i;
    }
    return i > start;
}

void SkipBlanks(const std::string& s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

}  // namespace

std::vector<int> PagesOfList(const std::string& list, int pageCount) {
    if (pageCount <= 0) return {};
    // One flag per page removes duplicates and sorts: "5, 2-3, 3" gives 2, 3, 5.
    std::vector<bool> chosen(std::size_t(pageCount), false);
    std::size_t i = 0;
    while (i < list.size()) {
        SkipBlanks(list, i);
        long long first = 0, last = 0;
        bool ok = ReadNumber(list, i, first);
        last = first;
        SkipBlanks(list, i);
        if (ok && i < list.size() && list[i] == '-') {
            ++i;
            SkipBlanks(list, i);
            ok = ReadNumber(list, i, last);
            SkipBlanks(list, i);
        }
        // Trailing text spoils the whole item, so "3x" and "1-2-3" name nothing.
        bool wellEnded = i >= list.size() || list[i] == ',' || list[i] == ';';
        if (ok && wellEnded && first >= 1 && first <= last) {
            // With 10 pages, "8-13" marks 8 to 10, while "12" gets a limit below its start and
            // marks nothing.
            long long to = std::min<long long>(last, pageCount);
            for (long long p = first; p <= to; ++p) chosen[std::size_t(p - 1)] = true;
        }
        // Skip to the next item.
        while (i < list.size() && list[i] != ',' && list[i] != ';') ++i;
        if (i < list.size()) ++i;
    }
    std::vector<int> pages;
    for (int p = 0; p < pageCount; ++p)
        if (chosen[std::size_t(p)]) pages.push_back(p + 1);
    return pages;
}

int CopiesOf(const std::string& text) {
    std::size_t i = 0;
    long long value = 0;
    // Blanks are not skipped here, so " 2" gives 1, as does empty text.
    if (!ReadNumber(text, i, value) || i != text.size()) return 1;
    return int(std::max<long long>(value, 1));
}

std::vector<int> PagesToPrint(const std::vector<int>& chosen, int sides) {
    std::vector<int> pages;
    for (int p : chosen)
        if (sides == psAll || (sides == psEven && p % 2 == 0) || (sides == psOdd && p % 2 == 1)) pages.push_back(p);
    return pages;
}

int ThumbnailRows(int height, int width) {
    if (width <= 0) return 1;
    return std::max(1, height / width);
}

}  // namespace vesora::notes
