// The envelope report: one page per record, the record's address in a zone
// of the page, asked of a callback with the dataset on that record. Any
// dataset and callback will do (contacts, cards); envelopes and letters
// differ only in their settings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modules/contacts/envelope_layout.h"
#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
}

namespace vesora::contacts {

using TFillEnvelope = std::function<void(std::vector<std::string>& memo)>;

class TFormQRepSobres {
public:
    TFormQRepSobres();

    report::TQuickRep QRepSobres;

    // Sets the report up from a panel's values; returns the refusal text
    // (nothing set up) when the paper has no size, empty otherwise.
    std::string PrepareReport(const TEnvelopeSettings& settings, int kind, TDataSet& data, TFillEnvelope fill);

private:
    report::TQRMemo* memo_ = nullptr;
    report::TQRShape* frame_ = nullptr;
    TDataSet* data_ = nullptr;
    TFillEnvelope fill_;
    bool firstOnly_ = false;
    bool done_ = false;
};

}  // namespace vesora::contacts
