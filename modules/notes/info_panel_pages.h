// The read-only pages that the information panels of the cards window and
// the history windows show alike, and the menu that chooses among them. A
// panel is a stack of pages with a tab bar over it; the menu's items and the
// tabs follow the pages' order, and the last page ("none") has no tab.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/notes/history_rules.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QMenu;
class QStackedWidget;
class QTabBar;
class QTextEdit;
class QWidget;

namespace vesora {

namespace ui {
class Timer;
}
namespace grid {
class TRecordView;
}
class TDataSet;
class TSpreadsheetBook;

namespace InfoPages {

// The panel under a window's grid: the tabs over the stack of pages, put
// into the window's splitter.
struct TPanel {
    QWidget* PanelInfo = nullptr;
    QTabBar* TabsInfo = nullptr;
    QStackedWidget* pcInfo = nullptr;
};
TPanel AddPanel(QSplitter& splitter);

// The parts of a panel that the cards window and the history windows hold
// alike, under the names their menus and tests find them by: the tabs and
// the stack, the whole record, the notes with and without their caption,
// the document, the spreadsheet and the picture with its size. The window
// makes them with the routines here; the panel itself (PanelInfo) is the
// window's.
struct TPanelParts {
    QTabBar* TabsInfo = nullptr;
    QStackedWidget* pcInfo = nullptr;
    grid::TRecordView* cxVerticalGrid = nullptr;
    QPlainTextEdit* mNotas = nullptr;
    QLabel* LblNotasSolo = nullptr;
    QPlainTextEdit* mNotasSolo = nullptr;
    QTextEdit* mDocRtf = nullptr;
    QWidget* HojaCalcPage = nullptr;
    QLabel* Imagen = nullptr;
    QLabel* LblNumBytesImg = nullptr;
};

// The record's link with the button that opens it, an optional line of
// details, and the notes.
struct TLinkNotesPage {
    QLabel* Link = nullptr;
    QLabel* Details = nullptr;  // none unless asked for
    QPlainTextEdit* Notes = nullptr;
};
TLinkNotesPage AddLinkNotesPage(QStackedWidget& pages, const char* linkName, QAction* open, bool details);

// The notes alone, under their caption; the caption only shows while the
// pages' names do not (see ShowTabLook).
struct TNotesPage {
    QLabel* LblNotasSolo = nullptr;
    QPlainTextEdit* mNotasSolo = nullptr;
};
TNotesPage AddNotesPage(QStackedWidget& pages);
// The pages' names show by the show-page-names option, on the tab bar or on
// the rows standing in its place; the notes page's caption shows the other
// way, so that the page still says what it holds.
void ShowTabLook(QTabBar& tabs, QLabel& notesCaption);
// The record's document, read-only.
QTextEdit* AddDocumentPage(QStackedWidget& pages);
// The record's spreadsheet book, shown read-only.
QWidget* AddSheetPage(QStackedWidget& pages, TSpreadsheetBook& book);

// Shows a page of the panel: the panel's state follows (see TInfoPanel),
// the stack, the tab and the menu's tick show it, and the panel collapses on
// the last page or takes its height in the splitter it sits in. An index
// outside the pages changes nothing; false then.
bool ShowPage(Historial::TInfoPanel& state, const TPanel& panel, QMenu& menu, int page);
// Gives the panel its height under the grid, once the splitter has a size.
void PlacePanel(const TPanel& panel, int height);

// Makes the timer of a delayed sheet load (period in milliseconds) and ties
// the load to the book: module and the rested-on record's id name its sheet
// among the attachments (blobs); id 0 empties the book. state tells the load
// where the window stands when the timer fires.
std::unique_ptr<ui::Timer> WireSheetLoad(Historial::TDelayedSheetLoad& load, int period, TSpreadsheetBook& book,
                                         TDataSet* blobs, int module,
                                         std::function<Historial::TDelayedSheetLoad::TState()> state);

// A picture, aligned left in a scroll box, under its size label.
struct TPicturePane {
    QLabel* Imagen = nullptr;
    QLabel* LblNumBytesImg = nullptr;
};
// Fills page (which gets a layout) with the pane; a page's own buttons go in above it.
TPicturePane AddPicturePane(QWidget& page, QWidget* buttons = nullptr);
TPicturePane AddPicturePage(QStackedWidget& pages);

// The menu "MenuInfo" of owner with one checkable item "OpcInfoN" a page,
// and a tab a page but the last; both choose the page.
QMenu* BuildInfoMenu(QWidget& owner, const std::vector<const char*>& items, QTabBar& tabs,
                     const std::function<void(int page)>& choose);
// The page to show in place of the active one when the options ask for a
// filled page: the active content page holds nothing and another one does
// (names are the pages' names, marks whether each holds data); -1 to stay.
int FilledPageToShow(const std::vector<const char*>& names, const std::vector<bool>& marks, int active);
// The tabs of pages that hold data in navy, the others plain.
void MarkTabs(QTabBar& tabs, const std::vector<bool>& marks);

}  // namespace InfoPages
}  // namespace vesora
