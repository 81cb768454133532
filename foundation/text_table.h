// A read-only table of text columns held in memory, seen through the dataset
// interface: rows in their stored order, NULL kept apart from an empty text.
// Its filter text takes the one form "Column = 'literal'" (the literal quoted
// with single quotes, an inner quote doubled), compared whole and
// case-sensitively; any other filter text is refused with EDatabaseError
// when filtering is switched on or the filter set while it is on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/db/dataset.h"

namespace vesora {

class TTextTable : public TDataSet {
public:
    using TRow = std::vector<std::optional<std::string>>;

    explicit TTextTable(TComponent* AOwner = nullptr);
    ~TTextTable() override;

    // The columns and rows; set while the table is closed. A text longer
    // than 8,192 bytes makes the opening fail.
    std::vector<std::string> Columns;
    std::vector<TRow> Rows;

    void SetFilter(const std::string& Value) override;
    void SetFiltered(bool Value) override;
    bool GetFieldData(TField* Field, void* Buffer) override;
    bool GetFieldData(int FieldNo, void* Buffer) override;
    int RecordCount() override;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return isOpen_; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override { pos_ = -1; }
    void InternalLast() override { pos_ = int(Rows.size()); }
    void InternalGotoBookmark(const void* Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void InternalInitRecord(TRecordBuffer) override {}
    void InternalDelete() override;
    bool GetCanModify() override { return false; }

private:
    struct TCondition {
        int column = -1;
        std::string value;
    };
    static std::optional<TCondition> ParseFilter(const std::vector<std::string>& columns, const std::string& text);
    bool Visible(int row) const;
    int RowOf(TRecordBuffer Buffer) const;

    bool isOpen_ = false;
    int pos_ = -1;
    std::optional<TCondition> condition_;
};

}  // namespace vesora
