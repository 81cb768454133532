// The label report: rows of up to nine labels across a sheet, each label's
// text asked of a callback with the dataset on that label's record. Any
// dataset and callback will do (contacts, cards).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modules/contacts/label_layout.h"
#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
}

namespace vesora::contacts {

// Adds a label's lines to memo: blankLines empty lines first, then each line
// starting with indent spaces.
using TFillLabel = std::function<void(std::vector<std::string>& memo, int indent, int blankLines)>;

class TFormQRepEtiquetas {
public:
    TFormQRepEtiquetas();

    report::TQuickRep QRepEtiquetas;

    // Lays the sheet out from the panel's values for the dataset and the
    // callback. Returns the refusal text (nothing is set up) when the paper
    // or the margins leave no room for one label; empty otherwise.
    std::string PrepararInformeEtiquetas(const TLabelSettings& settings, TDataSet& data, TFillLabel fill);

    const TLabelGeometry& Geometry() const { return geometry_; }

private:
    TLabelGeometry geometry_;
    TLabelSettings settings_;
    TDataSet* data_ = nullptr;
    TFillLabel fill_;
    std::vector<report::TQRMemo*> memos_;
    std::vector<report::TQRShape*> frames_;
    int skip_ = 0;
    int row_ = 0;
};

}  // namespace vesora::contacts
