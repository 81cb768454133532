// The application-wide events the main window handles for every window: a
// turn of the mouse wheel over a grid becomes a press of the up or down
// arrow (the grid moves one row at a time), and hints stay 3 seconds, or 90
// when their text carries the marker "{<90>}" (removed when it ends the
// text). Hints show their short part, the text before "|".
#pragma once

#include <QObject>
#include <string>

namespace vesora {

struct THintDisplay {
    std::string Text;
    int Milliseconds = 0;
};
// What a hint shows and for how long.
THintDisplay HintDisplay(const std::string& hint);

class TApplicationEvents final : public QObject {
public:
    explicit TApplicationEvents(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vesora
