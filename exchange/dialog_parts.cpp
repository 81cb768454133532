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

namespace vesora::Exchange {

namespace {
int Bounded(int index, std::size_t size) { return size == 0 ? -1 : std::min(index, int(size) - 1); }
}  // namespace

TColumnMapping::TColumnMapping(const std::vector<std::string>& fields) {
    source_.push_back(kPlaceholder);
    source_.insert(source_.end(), fields.begin(), fields.end());
}

int TColumnMapping::Include(std::vector<int> selected) {
    std::sort(selected.begin(), selected.end());
    if (selected.empty()) return Bounded(0, source_.size());
    const int first = selected.front();
    for (const int index : selected)
        if (index >= 0 && std::size_t(index) < source_.size()) destination_.push_back(source_[index]);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && std::size_t(*it) < source_.size() && source_[*it] != kPlaceholder)
            source_.erase(source_.begin() + *it);
    return Bounded(first, source_.size());
}

int TColumnMapping::Exclude(std::vector<int> selected) {
    std::sort(selected.begin(), selected.end());
    if (selected.empty()) return Bounded(0, destination_.size());
    const int first = selected.front();
    for (const int index : selected)
        if (index >= 0 && std::size_t(index) < destination_.size() && destination_[index] != kPlaceholder)
            source_.push_back(destination_[index]);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && std::size_t(*it) < destination_.size()) destination_.erase(destination_.begin() + *it);
    return Bounded(first, destination_.size());
}

void TColumnMapping::IncludeAll() {
    for (const std::string& entry : source_)
        if (entry != kPlaceholder) destination_.push_back(entry);
    source_ = {kPlaceholder};
}

void TColumnMapping::ExcludeAll() {
    for (const std::string& entry : destination_)
        if (entry != kPlaceholder) source_.push_back(entry);
    destination_.clear();
}

int TColumnMapping::Move(int index, int delta) {
    const int target = index + delta;
    if (index < 0 || std::size_t(index) >= destination_.size() || target < 0 ||
        std::size_t(target) >= destination_.size())
        return index;
    std::swap(destination_[index], destination_[target]);
    return target;
}

bool TColumnMapping::MapsAnyField() const {
    return std::any_of(destination_.begin(), destination_.end(),
                       [](const std::string& entry) { return entry != kPlaceholder; });
}

bool TColumnMapping::Maps(const std::string& name) const {
    return std::find(destination_.begin(), destination_.end(), name) != destination_.end();
}

}  // namespace vesora::Exchange
