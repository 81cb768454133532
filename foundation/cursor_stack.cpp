/*
 * Keeps the cursor on show and the ones it replaced, in one process-wide stack that the free
 * functions and the scope classes share. Each change goes through Show, which records the cursor
 * and then calls the callback while the lock is still held; the mutex is recursive so that the
 * callback may call the stack again on its thread.
 */
#include "foundation/cursor_stack.h"

namespace vesora::UtilSistema {

void TCursorStack::Push(TCursor cursor) {
    std::lock_guard lock(mutex_);
    if (top_ >= kMaxSaved) return;
    saved_[top_++] = current_;
    Show(cursor);
}

void TCursorStack::Pop() {
    std::lock_guard lock(mutex_);
    Show(top_ > 0 ? saved_[--top_] : crDefault);
}

void TCursorStack::Reset(TCursor cursor) {
    std::lock_guard lock(mutex_);
    top_ = 0;
    Show(cursor);
}

TCursor TCursorStack::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

int TCursorStack::Depth() const {
    std::lock_guard lock(mutex_);
    return top_;
}

void TCursorStack::SetOnChange(std::function<void(TCursor)> onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

void TCursorStack::Show(TCursor cursor) {
    current_ = cursor;
    if (onChange_) onChange_(cursor);
}

TCursorStack& ScreenCursor() {
    static TCursorStack stack;
    return stack;
}

void PushCursor(TCursor cursor) { ScreenCursor().Push(cursor); }
void PopCursor() { ScreenCursor().Pop(); }
void ResetCursorStack(TCursor cursor) { ScreenCursor().Reset(cursor); }

}  // namespace vesora::UtilSistema
