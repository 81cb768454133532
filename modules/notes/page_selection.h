// What the page-selection dialog asks the printer for, read against the
// document's page count, and the thumbnail panel's rows.
#pragma once

#include <string>
#include <vector>

namespace vesora::notes {

enum TPageSides { psAll = 0, psEven = 1, psOdd = 2 };

// A page list ("1, 3, 5, 8-13") as the page numbers (1-based, ascending,
// each once) it names among pageCount pages. A range reaching past the end
// stops at the last page; numbers below 1, reversed ranges and text that is
// not a number name nothing. Work and memory follow the page count, never
// the numbers typed.
std::vector<int> PagesOfList(const std::string& list, int pageCount);

// The copies typed in the dialog: a number from 1 up, else 1.
int CopiesOf(const std::string& text);

// The pages a print covers: the pages chosen, then only the even or odd ones.
std::vector<int> PagesToPrint(const std::vector<int>& chosen, int sides);

// Rows of thumbnails shown: the panel's height divided by its width, at
// least 1; a panel without width shows one row.
int ThumbnailRows(int height, int width);

}  // namespace vesora::notes
