// TFormCalculosFinancieros: the financial calculator, a tool window with one
// page per calculation (financial_calculations.h), chosen in cbMath. Each
// page's edits take numbers only, its "Calculer" button fills the result
// panels, and a panel's menu copies its text. A label shows the hint of the
// control that has the focus. The window remembers its place in the option
// record when positions are remembered (without marking the placement valid).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace vesora {

class TFormCalculosFinancieros : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 435;

    explicit TFormCalculosFinancieros(QWidget* owner = nullptr);
    ~TFormCalculosFinancieros() override;

    // A component by its design name (edPrestamoPorc, PanelPrestamoPago,
    // cbPrestamoMomento, BtnCalcPrestamo ...), or nullptr.
    QWidget* Component(const std::string& name) const;
    QLineEdit* Edit(const std::string& name) const;
    QLabel* Panel(const std::string& name) const;

    // Shows a calculation's page and focuses its first input.
    void cbMathClick();
    // Runs the calculation of a page.
    void Calculate(int page);

    QComboBox* cbMath;
    QStackedWidget* PageControl;
    QLabel* LblAyuda;
    QMenu* PopupMenu;
    QAction* Copiar1;
    QAction* AccCerrar;
    // The panel the menu was last opened on.
    QLabel* PopupPanel = nullptr;

private:
    QWidget* BuildPage(int page);
    void FormShow();
    void FormClose();
    void ShowFocusedHint(QWidget* focused);

    std::map<std::string, QWidget*> components_;
    std::vector<QWidget*> firstInputs_;
    bool shown_ = false;
    // Follows the application's focus; dropped before the window's members go
    // (hiding a window being destroyed still moves the focus).
    QMetaObject::Connection focusWatch_;
};

}  // namespace vesora
