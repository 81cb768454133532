// What the tests of the module windows' attachment pages share: a sheet
// book that keeps what it was given to show, a picture's bytes, and the
// texts a dataset holds in a field.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "controls/spreadsheet_book.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/streams.h"

namespace vesora::testing {

// A 16 x 16 picture of one colour in a file format ("PNG", "JPEG").
inline std::string PictureBytes(QColor colour, const char* format = "PNG", int width = 16, int height = 16) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes.toStdString();
}

// The texts of a field over every row of a dataset, sorted.
inline std::vector<std::string> SortedTexts(TDataSet& dataSet, const char* field) {
    std::vector<std::string> texts;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) texts.push_back(dataSet.FieldByName(field)->AsString());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A sheet book that keeps, in order, every stored book it was given to show
// ("" for each time it was emptied).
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
