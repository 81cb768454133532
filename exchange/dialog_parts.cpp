#include "exchange/dialog_parts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <algorithm>

#include "foundation/forms/radio_group.h"

namespace vesora::Exchange {

std::string FillText(const std::string& text, const std::vector<std::string>& values) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next < values.size()) {
            result += values[next++];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void TBarProgress::SetRange(int minimum, int maximum) { bar_.setRange(minimum, std::max(minimum, maximum)); }

std::string ChosenSeparator(const TRadioGroup& group, const QLineEdit& edit) {
    switch (group.ItemIndex()) {
        case 1:
            return "\t";
        case 2:
            return edit.text().isEmpty() ? ";" : edit.text().left(1).toStdString();
        default:
            return ";";
    }
}

std::string ChosenDelimiter(const QCheckBox& check, const QLineEdit& edit) {
    if (!check.isChecked()) return "";
    return edit.text().isEmpty() ? "\"" : edit.text().left(1).toStdString();
}

}  // namespace vesora::Exchange
