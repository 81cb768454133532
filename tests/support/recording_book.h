// A spreadsheet book that keeps, in order, every stored book it was given to
// show ("" for each time it was emptied), for tests of the windows that show
// a record's sheet.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "controls/spreadsheet_book.h"
#include "platform/os/streams.h"

namespace vesora::testing {

class TRecordingBook : public TSpreadsheetBook {
public:
    explicit TRecordingBook(std::vector<std::string>& loads) : loads_(loads) {}

    std::string Name() const override { return "cxSSBook"; }
    QWidget* Widget() override { return &widget_; }
    bool ReadOnly() const override { return readOnly_; }
    void SetReadOnly(bool value) override { readOnly_ = value; }
    int SheetCount() const override { return 1; }
    bool SheetReadOnly(int) const override { return readOnly_; }
    void SetSheetReadOnly(int, bool value) override { readOnly_ = value; }
    void LoadFromStream(TStream& stream) override {
        std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
        stream.ReadBuffer(bytes.data(), stream.Size());
        loads_.push_back(bytes);
    }
    void Clear(int) override { loads_.push_back(""); }
    void Repaint() override {}
    void SetRowAutoHeight(bool) override {}

private:
    std::vector<std::string>& loads_;
    QWidget widget_;
    bool readOnly_ = false;
};

}  // namespace vesora::testing
