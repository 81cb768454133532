// The news report over the news table as the window filters it: A4 portrait,
// one line per item (event icon, date, age, description, expiry, deletion
// flag), and in the detailed layout the item's body under it. Expired items
// print in red, the others in navy. Each object serves one preview or print.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
}

namespace vesora::Noticias {

// The lines of a stored body: its paragraphs' text (a table's cells of a row
// separated by blanks); the text as it stands when it is not rich text.
std::vector<std::string> BodyLines(const std::string& stored);

class TFormQRepNoticias {
public:
    // news: the table with its calculated fields; eventIcon gives a type's
    // icon as PNG bytes (empty for none).
    TFormQRepNoticias(TDataSet& news, std::function<std::string(std::int32_t eventType)> eventIcon);

    report::TQuickRep QRepNoticias;
    // Set before the run.
    bool Detailed = false;
    bool BodyFullWidth = false;

private:
    TDataSet& news_;
    std::function<std::string(std::int32_t)> eventIcon_;
    report::TQRImage* icon_ = nullptr;
    report::TQRLabel* date_ = nullptr;
    report::TQRLabel* age_ = nullptr;
    report::TQRLabel* text_ = nullptr;
    report::TQRLabel* expiry_ = nullptr;
    report::TQRLabel* remove_ = nullptr;
    report::TQRMemo* body_ = nullptr;
};

}  // namespace vesora::Noticias
