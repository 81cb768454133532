// Column titles shown whole. A grid's columns take the widths its window's
// design or the saved layout gives them, and a list of Qt's own dialogs
// (the file chooser) takes its own; a French title longer than the design's
// Spanish one is then cut. While the program runs, every column header of
// every window keeps each column at least as wide as its title whenever the
// program sizes it (when the header shows, its columns change or a window
// sets a width). A user who drags a column narrower keeps that width.
#pragma once

class QHeaderView;

namespace vesora {

// From now on, the header's columns are never set narrower than their titles.
void KeepHeaderTitlesWhole(QHeaderView& header);
// Every header of every window, from its first show, until the end.
void KeepEveryHeaderTitleWhole();
void EndKeepingHeaderTitlesWhole();

}  // namespace vesora
