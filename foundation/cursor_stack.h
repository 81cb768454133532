// The busy cursor. Long operations push the hourglass on entry and pop it
// when they end, on every path (THourglass does both), so nested operations
// restore each other's cursor. The stack holds at most 20 saved cursors; a
// push on a full stack changes nothing. The screen cursor is process-wide, as
// the screen is: the user interface shows it through OnChange.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace vesora::UtilSistema {

using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crSQLWait = -17;

class TCursorStack {
public:
    static constexpr int kMaxSaved = 20;

    // Saves the current cursor and shows cursor; nothing when 20 are saved.
    void Push(TCursor cursor);
    // Shows the last saved cursor and drops it; the default cursor when none is saved.
    void Pop();
    // Shows cursor and forgets every saved one.
    void Reset(TCursor cursor);

    TCursor Current() const;
    int Depth() const;
    // Called with every cursor shown; set by the user interface.
    void SetOnChange(std::function<void(TCursor)> onChange);

private:
    void Show(TCursor cursor);

    mutable std::recursive_mutex mutex_;
    TCursor saved_[kMaxSaved] = {};
    int top_ = 0;
    TCursor current_ = crDefault;
    std::function<void(TCursor)> onChange_;
};

// The screen's cursor stack.
TCursorStack& ScreenCursor();
void PushCursor(TCursor cursor);
void PopCursor();
void ResetCursorStack(TCursor cursor);

// Shows a cursor for its lifetime (the SQL-wait cursor around a statement).
class TCursorScope {
public:
    explicit TCursorScope(TCursor cursor) { PushCursor(cursor); }
    ~TCursorScope() { PopCursor(); }
    TCursorScope(const TCursorScope&) = delete;
    TCursorScope& operator=(const TCursorScope&) = delete;
};

// Shows the hourglass for its lifetime.
class THourglass {
public:
    THourglass() { PushCursor(crHourGlass); }
    ~THourglass() { PopCursor(); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

}  // namespace vesora::UtilSistema
