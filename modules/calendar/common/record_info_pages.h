// The information pages the calendar module windows share under their grid:
// the record's history, its text document, its spreadsheet, its embedded
// document and its picture. The window owns the page control; these pages
// are added to it in that order and filled from the module query's current
// record. The spreadsheet loads only once the selection has rested for one
// tick of the window's timer, so scrolling never loads every sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "shell/form_icono_ole.h"

class QComboBox;
class QIcon;
class QLabel;
class QObject;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace vesora {

class TDBGrid;
class TDataSet;
class TField;
class TSpreadsheetBook;

struct TRecordInfoPages {
    TDBGrid* DbGridHistorial = nullptr;
    QTextEdit* mDocRtf = nullptr;
    QWidget* HojaCalcPage = nullptr;
    QLabel* LblNumBytesOle = nullptr;
    TFormIconoOle* FormIconoOle = nullptr;
    QLabel* Imagen = nullptr;
    QLabel* LblNumBytesImg = nullptr;
};

// Adds the five pages to pages; book (may be null: the page stays empty) is
// placed in the spreadsheet page; context receives the history grid's
// double click, which runs the common edit-history action.
TRecordInfoPages AddRecordInfoPages(QStackedWidget& pages, QObject& context, TSpreadsheetBook* book,
                                    const TOleServices& oleServices);
// The same pages as tabs ("tsHistorial", "tsDocRtf", "tsHojaCalc",
// "tsDocumento", "tsImagen"), each page holding its control.
TRecordInfoPages AddRecordInfoPages(QTabWidget& pages, QObject& context, TSpreadsheetBook* book,
                                    const TOleServices& oleServices);

// The history grid's look: the first title bold and, with the bold-grids
// option, the description bold in the highlight colour.
void StyleHistoryGrid(TDBGrid& grid);

// Shows the current record of query (none: empty pages) in the document,
// embedded-document and picture pages.
void ShowRecordInfo(const TRecordInfoPages& pages, TDataSet& query);

// The information pages as tabs. A page holding content goes in under its
// name ("tsNotas") and caption (the hot-key mark dropped) with its tab
// hidden: the window's look shows the tabs by the show-information-tabs
// option.
void AddInfoTab(QTabWidget& pages, QWidget* content, const char* name, const char* caption);
// A tab the user chooses (a shown tab of the shown pages) other than the
// current page goes to choose, which shows it as the menu does; changes
// made while the pages are hidden or set up are not the user's.
void FollowChosenInfoTab(QTabWidget& pages, QObject& context, std::function<int()> current,
                         std::function<void(int)> choose);
// The tabs of the filled pages carry the page mark, the others none.
void MarkInfoTabs(QTabWidget& pages, const std::function<bool(int page)>& filled);

// The mark of an information page that holds something: the common page
// mark when the program has one, else a small green disc.
QIcon PageMarkIcon();

// The picture of a record's event type (its pEvento) in the common list,
// which holds one per type in the order of the program's event-type list;
// a null icon without one.
QIcon EventTypeIcon(const TField* event);
// Fills a combo with the program's event types, each with its picture and
// its IdRegistro as the item's data; nothing is chosen.
void FillEventTypeCombo(QComboBox& combo);

// The spreadsheet page's rest: what a tick of the window's timer does.
class TSheetRest {
public:
    // A record change while the sheet page is shown: the sheet empties and
    // waits for the rest; true when the timer must (re)start.
    bool Scrolled(TSpreadsheetBook& book, TDataSet& query);
    // The timer fired: true when the selection moved meanwhile and the timer
    // must wait one more interval; otherwise the sheet of the current record
    // is loaded from blobs (an empty list empties it). Errors are swallowed.
    bool Tick(TSpreadsheetBook& book, TDataSet& query, TDataSet* blobs, int module);
    void Forget() { id_ = 0; }

private:
    std::int32_t id_ = 0;
};

}  // namespace vesora
