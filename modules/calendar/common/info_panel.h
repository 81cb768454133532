// The information panel under a module window's grid: which page it shows
// and how high it is. The last page is "none": choosing it collapses the
// panel and remembers its height, which the next page chosen gets back.
#pragma once

namespace vesora {

struct TInfoPanelState {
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
    TInfoPanelState Choose(int page) const;
    // The page after the current one, cyclically.
    int NextPage() const { return Page < 0 || Page + 1 >= PageCount ? 0 : Page + 1; }
};


// The same panel with its page count fixed at compile time.

template <int PageCount>
struct TInfoPanelOf {
    static constexpr int NonePage = PageCount - 1;
    int Page = 0;
    // The panel's height, 0 while collapsed.
    int Height = 0;
    // The height "none" took away.
    int Remembered = 0;
    // The height the window's settings keep.
    int StoredHeight() const { return Page == NonePage ? Remembered : Height; }
};

// The panel after a page was chosen: -1 is the page after the current one,
// wrapping; another index outside the pages changes nothing.
template <int PageCount>
TInfoPanelOf<PageCount> ChooseInfoPage(TInfoPanelOf<PageCount> panel, int page) {
    constexpr int none = TInfoPanelOf<PageCount>::NonePage;
    if (page == -1) page = panel.Page + 1 >= PageCount ? 0 : panel.Page + 1;
    if (page < 0 || page >= PageCount) return panel;
    if (page == none && panel.Page != none) {
        if (panel.Height > 0) panel.Remembered = panel.Height;
        panel.Height = 0;
    } else if (page != none && panel.Height == 0) {
        panel.Height = panel.Remembered;
    }
    panel.Page = page;
    return panel;
}

}  // namespace vesora
