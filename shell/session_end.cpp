// The end of a session: the modal loops unwound first, then the close.
#include "shell/session_end.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace vesora {
namespace {

// A window shown modal whose show has not yet made it the modal widget.
bool ModalDialogShowing() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isModal() && qobject_cast<QDialog*>(top) != nullptr &&
            (top->windowHandle() == nullptr || !top->windowHandle()->isVisible()))
            return true;
    return false;
}

}  // namespace

TSessionEnd::TSessionEnd(std::function<void()> close, int baseLoopLevel, QObject* parent)
    : QObject(parent), close_(std::move(close)), baseLoopLevel_(baseLoopLevel) {}

void TSessionEnd::Request() {
    if (requested_) return;
    requested_ = true;
    steps_ = 0;
    // Never from inside the caller (a signal's notifier): a dialog rejected
    // here may ask its own question, which would run a loop in the caller.
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { Step(); });
}

void TSessionEnd::Resume() {
    if (!requested_ || ended_ || scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { Step(); });
}

void TSessionEnd::Step() {
    scheduled_ = false;
    if (ended_) return;
    const auto again = [this] {
        scheduled_ = true;
        QTimer::singleShot(kStepMs, this, [this] { Step(); });
    };
    if (++steps_ < kMaxSteps) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            again();
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            again();
            return;
        }
        // A modal dialog on its way up (its show lets events through before
        // it is modal) is not yet the modal widget: rejected now, its loop
        // would start after and wait for ever. It is rejected once shown.
        if (ModalDialogShowing()) {
            again();
            return;
        }
        // A dialog rejected by the last step still unwinds its loop when
        // this step runs from inside it.
        if (QThread::currentThread()->loopLevel() > baseLoopLevel_) {
            again();
            return;
        }
    }
    // Before the program's event loop runs, the close waits for Resume.
    if (QThread::currentThread()->loopLevel() < baseLoopLevel_) return;
    ended_ = true;
    // The close runs once control is back in the event loop itself. This
    // step may run inside a handler that processes events (an editor's code
    // after its dialog returned); a deferred deletion waits until every
    // handler on the way back has returned, which a timer does not.
    auto* sentinel = new QObject(this);
    connect(sentinel, &QObject::destroyed, this, [this] {
        closed_ = true;
        close_();
    });
    sentinel->deleteLater();
}

}  // namespace vesora
