// The protected web pages tool's rules.
#include "shell/web_pages_rules.h"

#include <chrono>

#include "foundation/grid_memo.h"
#include "platform/os/text_case.h"

namespace vesora::PaginasProtegidas {

namespace {

constexpr const char* kField = "mPasswords";
constexpr std::int64_t kMinuteMs = 60'000;

// The memo of one record as the memo reader sees it.
class TMemoText final : public GridMemoNoDevExp::TMemoDataset {
public:
    explicit TMemoText(const std::string& text) : text_(text) {}
    bool Active() const override { return true; }
    int RecNo() const override { return 1; }
    bool Editing() const override { return false; }
    // The field name is ignored: whatever name is asked for, the one text comes back.
    std::string GetMemo(const std::string&) const override { return text_; }
    void SetMemo(const std::string&, const std::string&) override {}
    std::string DisplayLabel(const std::string& fieldName) const override { return fieldName; }

private:
    // A reference, not a copy: the string must outlive this object. The callers here use it only
    // while their own memo argument lives.
    const std::string& text_;
};

std::vector<std::string> ReadRow(const TMemoText& memo, int row) {
    std::vector<std::string> cells;
    // The cells are kept in plain text: no column is deciphered.
    GridMemoNoDevExp::ReadMemoRow(memo, kField, kCellsPerRow, {}, cells, row, nullptr);
    return cells;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    // The length is tested first, so a text shorter than the prefix fails instead of being
    // compared in part.
    return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

std::string PageItemText(const std::string& description, const std::string& link) {
    if (!description.empty() && !link.empty()) return description + " (" + link + ")";
    return description.empty() ? link : description;
}

std::vector<TPageItem> PageItems(const std::string& memo) {
    const TMemoText record(memo);
    std::vector<TPageItem> items;
    // There is no upper bound: the loop relies on ReadRow giving no cells once the rows are used
    // up.
    for (int row = 1;; ++row) {
        std::vector<std::string> cells = ReadRow(record, row);
        if (cells.empty()) break;
        // Pads a short row with empty cells, so that the indexes below exist.
        cells.resize(kCellsPerRow);
        std::string text = PageItemText(cells[pcDescription], cells[pcLink]);
        // The row number is stored because skipped rows still count: with row 2 blank the items
        // carry rows 1 and 3, which PageCells can read back.
        if (!text.empty()) items.push_back({row, std::move(text)});
    }
    return items;
}

std::vector<std::string> PageCells(const std::string& memo, int row) {
    std::vector<std::string> cells = ReadRow(TMemoText(memo), row);
    // A missing row stays empty, so callers can tell it from a row of five blank cells.
    if (!cells.empty()) cells.resize(kCellsPerRow);
    return cells;
}

std::optional<std::string> WebAddressOf(const std::string& link) {
    std::string address = link;
    while (!address.empty() && (address.front() == ' ' || address.front() == '\t')) address.erase(0, 1);
    while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.pop_back();
    // Done before the scheme is tested, so an address without one can pass. Case is ignored in
    // both tests.
    if (StartsWithNoCase(address, "www.")) address = "http://" + address;
    const bool web = StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://") ||
                     StartsWithNoCase(address, "ftp://");
    if (!web) return std::nullopt;
    // Nothing after the scheme, or control characters, is no address.
    if (address.size() <= address.find("://") + 3) return std::nullopt;
    // Read as unsigned so that bytes from 0x80 up, as in accented letters, do not turn negative
    // and count as control characters.
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f || c == ' ') return std::nullopt;
    return address;
}

TPageButtons ButtonsFor(const std::vector<std::string>& cells) {
    // The size is tested too, so an empty list of cells, as for a missing row, turns every button
    // off.
    auto has = [&](TPageCell cell) { return cells.size() > std::size_t(cell) && !cells[cell].empty(); };
    TPageButtons buttons;
    // Tells only that the cell holds text; whether it is a web address is decided by WebAddressOf.
    buttons.Link = has(pcLink);
    buttons.User = has(pcUser);
    buttons.Password1 = has(pcPassword1);
    buttons.Password2 = has(pcPassword2);
    buttons.LinkHint = "Visiter la page web protégée du contact";
    if (buttons.Link) buttons.LinkHint += " \r" + cells[pcLink];
    return buttons;
}

// The start of this clock is arbitrary, so only differences between two readings mean something.
TMonotonicMs SteadyClockMs() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

bool TAccessGrace::Confirm(bool protectionOn, int minutes, const std::function<bool()>& askCode) {
    if (!protectionOn) return true;
    const std::int64_t elapsed = now_() - last_;
    // With 5 minutes, 299,999 ms count as 4 and pass without a code, while 300,000 ms count as 5
    // and ask for it. With 0 minutes the code is asked every time, and without an askCode function
    // the answer is then no. A refusal leaves last_ as it was.
    const bool granted = (elapsed >= 0 && elapsed / kMinuteMs < minutes) || (askCode && askCode());
    if (granted) Grant();
    return granted;
}

bool OneRowByDefault(int monitorWidth) { return monitorWidth >= 800; }

}  // namespace vesora::PaginasProtegidas
