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
    // changes nothing. "None" keeps the height it took away (a collapsed
    // panel keeps the one before); a page chosen on a collapsed panel gets
    // it back.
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
    const TInfoPanelState state{PageCount, panel.Page, panel.Height, panel.Remembered};
    const TInfoPanelState next = state.Choose(page == -1 ? state.NextPage() : page);
    return {next.Page, next.Height, next.Remembered};
}

}  // namespace vesora
