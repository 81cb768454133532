// The current contact as the window's rules read it: texts, flags, the rows
// of its multi-value memos. The window reads the contacts query through
// TDataSetContact; tests give a small map of fields.
#pragma once

#include <string>
#include <vector>

namespace vesora {
class TDataSet;
}

namespace vesora::Direcciones {

class TContactRecord {
public:
    virtual ~TContactRecord() = default;
    // The field's text as shown; empty for null or a missing field.
    virtual std::string Text(const std::string& field) const = 0;
    // Not null, and not 0 for a number or false for a flag.
    virtual bool Filled(const std::string& field) const = 0;
    // The field's display label (its name when it has none).
    virtual std::string Label(const std::string& field) const = 0;
    // The cells of row (from 1) of a multi-value memo of that many columns;
    // none past the last row. Protected cells come as stored, never deciphered.
    virtual std::vector<std::string> MemoRow(const std::string& field, int columns, int row) const = 0;
    // Whether an attached spreadsheet exists for the record.
    virtual bool HasSpreadsheet() const = 0;
};

// The current record of a dataset over BdDirecc; hasSpreadsheet answers for
// the attachment.
class TDataSetContact final : public TContactRecord {
public:
    explicit TDataSetContact(TDataSet& dataSet, bool hasSpreadsheet = false)
        : dataSet_(dataSet), hasSpreadsheet_(hasSpreadsheet) {}
    std::string Text(const std::string& field) const override;
    bool Filled(const std::string& field) const override;
    std::string Label(const std::string& field) const override;
    std::vector<std::string> MemoRow(const std::string& field, int columns, int row) const override;
    bool HasSpreadsheet() const override { return hasSpreadsheet_; }

private:
    TDataSet& dataSet_;
    bool hasSpreadsheet_;
};

}  // namespace vesora::Direcciones
