// What the grid utilities ask of a spreadsheet book: its name and widget,
// its sheets and their read-only state, loading a stored book from a stream
// and emptying it. The spreadsheet editor's book implements it.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vesora {

class TStream;
namespace sheet {
class TSheet;
}

class TSpreadsheetBook {
public:
    virtual ~TSpreadsheetBook() = default;

    // The book's component name and the widget that shows it.
    virtual std::string Name() const = 0;
    virtual QWidget* Widget() = 0;

    virtual bool ReadOnly() const = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual int SheetCount() const = 0;
    virtual bool SheetReadOnly(int sheet) const = 0;
    virtual void SetSheetReadOnly(int sheet, bool readOnly) = 0;

    // Replaces the book with the one the stream holds; raises on data it cannot read.
    virtual void LoadFromStream(TStream& stream) = 0;
    // Empties the book to the given number of pages.
    virtual void Clear(int pages) = 0;
    virtual void Repaint() = 0;
    virtual void SetRowAutoHeight(bool on) = 0;

    // The sheet a print takes (the one shown); none: nothing to print.
    virtual const sheet::TSheet* PrintedSheet() const { return nullptr; }

    // Asked before a cell of a sheet is edited; false refuses the edit.
    std::function<bool(int sheet)> OnEditing;
};

}  // namespace vesora
