// What the alarms and tasks windows share around their information panel:
// the five attachment pages of the current record (history, document,
// spreadsheet, embedded document, picture), the spreadsheet's load once the
// selection has rested, the event-type combo and pictures, and their own
// handlers chained after the data module's on the module query.
#pragma once

#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/db/dataset.h"
#include "platform/ui/clock.h"
#include "shell/form_icono_ole.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace vesora {

class TDBGrid;
class TFormModuloDatos;
class TSpreadsheetBook;

// The pages, in the order they are added.
struct TAttachmentPages {
    TDBGrid* DbGridHistorial = nullptr;
    QTextEdit* mDocRtf = nullptr;
    QWidget* HojaCalcPage = nullptr;
    QLabel* LblNumBytesOle = nullptr;
    TFormIconoOle* FormIconoOle = nullptr;
    QLabel* Imagen = nullptr;
    QLabel* LblNumBytesImg = nullptr;
};
// Adds the five pages to pages; book (may be null: the page stays empty)
// goes into the spreadsheet page. A double click in the history runs the
// common history editor.
TAttachmentPages AddAttachmentPages(QStackedWidget& pages, const TOleServices& ole, TSpreadsheetBook* book);
// The same pages as tabs ("tsHistorial" ... "tsImagen"), as
// AddRecordInfoPages adds them.
TAttachmentPages AddAttachmentPages(QTabWidget& pages, const TOleServices& ole, TSpreadsheetBook* book);
// The record's document, picture and embedded document (empty without
// records). A document that cannot be read shows no icon.
void ShowAttachments(const TAttachmentPages& pages, TDataSet& dataSet, bool records);

// The spreadsheet page's book loads the current record's sheet only once
// the selection has rested for one period: each move empties it and starts
// the wait again.
class TRestingSheet {
public:
    // ready tells whether the sheet may load now (the window shown, its
    // sheet page active, the dataset's controls enabled).
    TRestingSheet(TFormModuloDatos& module, int moduleId, TDataSet& dataSet, std::function<bool()> ready);
    ~TRestingSheet();
    // The selection moved or the page changed: with the page shown on a
    // browsing dataset the book is emptied and the wait starts; otherwise
    // it stops.
    void Moved(TSpreadsheetBook* book, bool pageShown);

private:
    void Tick();

    TFormModuloDatos& module_;
    const int moduleId_;
    TDataSet& dataSet_;
    std::function<bool()> ready_;
    TSpreadsheetBook* book_ = nullptr;
    std::unique_ptr<ui::Timer> timer_;
    std::int32_t id_ = 0;
};

// Fills combo with the program's event types as FillEventTypeCombo does,
// keeping the type chosen before; the index chosen now (-1: none).
int RefillEventTypeCombo(QComboBox& combo);
// A filter combo shows the options' information colour while it filters
// and the usual one otherwise.
void PaintFilterCombo(QComboBox& combo, bool filtering);
// The picture of an event type in the common list; none without one.
QVariant EventTypePicture(std::int32_t id);

// The window's own AfterOpen, AfterPost, AfterDelete and AfterScroll
// handlers, each run after the one the query had; the query's handlers come
// back when this is destroyed.
class TChainedQueryHandlers {
public:
    TChainedQueryHandlers(TDataSet& query, std::function<void()> afterOpen, std::function<void()> afterPost,
                          std::function<void()> afterScroll);
    ~TChainedQueryHandlers();

private:
    TDataSet& query_;
    std::array<TDataSetNotifyEvent, 4> saved_;
};

}  // namespace vesora
