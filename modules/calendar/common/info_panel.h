// The information panel under a calendar module window's grid: which of its
// pages is shown and its height. The last page shows nothing and collapses
// the panel; choosing another page afterwards gives the panel back the
// height it had.
#pragma once

namespace vesora {

struct TInfoPanel {
    int PageCount = 1;
    // The page that collapses the panel (the last one).
    int NonePage() const { return PageCount - 1; }
    int Page = 0;
    // The panel's height, 0 while collapsed.
    int Height = 0;
    // The height to restore when a page is chosen after the last one.
    int Remembered = 0;

    // The height the window's settings keep.
    int StoredHeight() const { return Page == NonePage() ? Remembered : Height; }
    // The panel after the user chose page; an index outside the pages
    // changes nothing.
    TInfoPanel Choose(int page) const;
    // The page after the current one, cyclically.
    int NextPage() const { return Page < 0 || Page + 1 >= PageCount ? 0 : Page + 1; }
};

}  // namespace vesora
