// tRepButton: a tool button that, with fRepeticion on, keeps clicking while it
// is held down: the first repetition after InitRepeatPause milliseconds, then
// one every RepeatPause, and the usual click when it is released over the
// button. Its hint does not pop up while it repeats. The repetition runs on a
// timer of the current clock.
#pragma once

#include <QToolButton>
#include <cstdint>
#include <memory>

#include "platform/ui/clock.h"

namespace vesora {

class tRepButton : public QToolButton {
    Q_OBJECT
public:
    explicit tRepButton(QWidget* parent = nullptr);
    ~tRepButton() override;

    bool fRepeticion = false;
    uint16_t InitRepeatPause = 400;
    uint16_t RepeatPause = 50;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RepeatTick();

    std::unique_ptr<ui::Timer> timer_;
    QString savedHint_;
    bool held_ = false;
};

}  // namespace vesora
