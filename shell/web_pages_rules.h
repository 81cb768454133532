// The rules of the protected web pages tool: which pages a contact lists
// (rows of its multi-value memo mPasswords, five cells a row: description,
// link, user, password 1, password 2), what a link may open, what the buttons
// offer for the chosen page, and the grace period during which copying a
// secret asks no new access code.
//
// A contact is known by its IdRegistro, never by its name: two contacts of
// one name each reach their own pages. A link opens only as a web address
// (http, https, ftp; "www." taken as http), since the memo's text comes from
// the user and from imports and must never name a program to start. The
// grace period is measured on a monotonic clock, so setting the system clock
// back grants nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesora::PaginasProtegidas {

constexpr int kCellsPerRow = 5;
enum TPageCell { pcDescription = 0, pcLink, pcUser, pcPassword1, pcPassword2 };

// A contact that has protected pages, as the query reads it.
struct TProtectedContact {
    int IdRegistro = 0;
    std::string Nombre;
    std::string Passwords;  // the memo's text
};

// One page of a contact's list: its row in the memo (from 1) and its text.
struct TPageItem {
    int Row = 0;
    std::string Text;
};

// "description (link)", the description or the link alone; "" for neither.
std::string PageItemText(const std::string& description, const std::string& link);

// The pages of a memo, rows read one after another until a row comes back
// empty; a row with neither description nor link is skipped.
std::vector<TPageItem> PageItems(const std::string& memo);
// The five cells of a row (from 1); empty when the row does not exist.
std::vector<std::string> PageCells(const std::string& memo, int row);

// The address handed to the browser for a stored link, or nothing when the
// link is not a web address.
std::optional<std::string> WebAddressOf(const std::string& link);

// What the buttons offer for the chosen page's cells.
struct TPageButtons {
    bool Link = false, User = false, Password1 = false, Password2 = false;
    std::string LinkHint;
};
TPageButtons ButtonsFor(const std::vector<std::string>& cells);

// Milliseconds on a clock that never goes back.
using TMonotonicMs = std::function<std::int64_t()>;
TMonotonicMs SteadyClockMs();

// ConfirmAccess: with the protection off every copy is granted; with it on,
// a copy within `minutes` whole minutes of the last granted access is
// granted, else the access code is asked (askCode). A grant with the
// protection on starts the period anew; so does opening the window (Grant).
class TAccessGrace {
public:
    explicit TAccessGrace(TMonotonicMs now) : now_(std::move(now)), last_(now_()) {}
    void Grant() { last_ = now_(); }
    bool Confirm(bool protectionOn, int minutes, const std::function<bool()>& askCode);

private:
    TMonotonicMs now_;
    std::int64_t last_;
};

// The first layout: controls on one row on a monitor at least 800 pixels wide.
bool OneRowByDefault(int monitorWidth);

}  // namespace vesora::PaginasProtegidas
