// TFmCalendario: the date picker dialog. A month calendar with buttons that
// step a month or a year (repeating while held), drop-down lists of months
// and years (1900 to 2099), a today button and the selected date in words.
// Callers create it (a form of the base form, translated at creation),
// SetDate, run it modally through the dialog service and on acceptance read
// GetDate.
//
// A click in a list chooses; moving in a list with the keyboard only
// selects, and the choice applies when the list is left (or OK is pressed).
// The accelerator letter of the month and year buttons opens their list
// from anywhere in the dialog.
#pragma once

#include <QListWidget>
#include <functional>

#include "foundation/forms/base_form.h"
#include "platform/ui/clock.h"

class QLabel;
class QPushButton;
class QToolButton;
class QFrame;

namespace vesora {

class tCalendario2000;
class tRepButton;

// A list box whose clicks, key presses and loss of focus are reported.
class ChoiceList : public QListWidget {
    Q_OBJECT
public:
    explicit ChoiceList(QWidget* parent = nullptr) : QListWidget(parent) {}

    std::function<void()> OnClick;    // a mouse click on an item, or a move by key
    std::function<void()> OnKeyDown;  // before a key is handled
    std::function<void()> OnExit;     // the focus left the list inside its window

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class TFmCalendario : public tFormBase {
    Q_OBJECT
public:
    explicit TFmCalendario(QWidget* owner = nullptr);

    void SetDate(ui::Date date);
    ui::Date GetDate() const;

    tCalendario2000* Cal2000;
    QFrame* Panel2;
    QLabel* LblFecha;
    tRepButton* BtnMesAnt;
    tRepButton* BtnMesSig;
    tRepButton* BtnAnoAnt;
    tRepButton* BtnAnoSig;
    QToolButton* BtnMes;
    QToolButton* BtnAnio;
    ChoiceList* lbMeses;
    ChoiceList* lbAnios;
    QToolButton* BtnFechaHoy;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // The handlers of the design, callable as a user's action would call them.
    void CalendarioChange();
    void BtnMesAntClick();
    void BtnMesSigClick();
    void BtnAnoAntClick();
    void BtnAnoSigClick();
    void BtnFechaHoyClick();
    void BtnMesClick();
    void BtnAnioClick();
    void lbMesesClick();
    void lbAniosClick();
    void lbMesesKeyDown();
    void lbMesesExit();
    void lbAniosExit();
    void Cal2000DblClick();
    void BtnAceptarClick();
    void FormKeyUp(int key);

protected:
    bool event(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void CloseLists();

    bool listClickIsChoice_ = true;
};

}  // namespace vesora
