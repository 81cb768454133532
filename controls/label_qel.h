// tLabelQel: a label whose own enabled state is given to its focus control
// (the label's buddy), which repaints at once.
#pragma once

#include <QLabel>

namespace vesora {

class tLabelQel : public QLabel {
    Q_OBJECT
public:
    explicit tLabelQel(QWidget* parent = nullptr);
    explicit tLabelQel(const QString& text, QWidget* parent = nullptr);

    // The label's focus control.
    QWidget* FocusControl() const { return buddy(); }
    void SetFocusControl(QWidget* control) { setBuddy(control); }

protected:
    void changeEvent(QEvent* event) override;
};

}  // namespace vesora
