// TFmCalculadora: the pocket calculator dialog. It shows the panels of its
// CalculatorEngine and forwards its buttons, its keys (the dialog sees every
// key first) and its display's copy and paste menu to it. A linked
// calculator serves an edit and sends its result with BtnEnviar (or Enter);
// a free-standing one is shown modelessly and keeps its memory, constant and
// display while it lives. Failed steps are reported through the dialog
// service as error boxes.
#pragma once

#include <map>
#include <string>

#include "controls/calculator_engine.h"
#include "foundation/forms/base_form.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace vesora {

struct TFormPlacement;
namespace packed {
class Bool;
}

class TFmCalculadora : public tFormBase {
    Q_OBJECT
public:
    explicit TFmCalculadora(QWidget* owner = nullptr);

    CalculatorEngine& Engine() { return engine_; }
    void SetValue(double value);
    double GetValue() const { return engine_.GetValue(); }
    void SetLinked(bool linked);
    bool Linked() const { return engine_.Linked(); }

    TFormPlacement* Placement = nullptr;
    const packed::Bool* RememberPosition = nullptr;

    QLabel* PnlDisplay;
    QLabel* PnlOperando1;
    QLabel* PnlOperando2;
    QLabel* PnlOperacion;
    QLabel* PnlOperacionNueva;
    QLabel* PnlMemoria;
    QLabel* PnlConstante;
    QPushButton* BtnEnviar;
    QPushButton* BtnCancelar;
    QMenu* PopupMenu;
    QAction* OpcCopiar;
    QAction* Pegar1;

    // The button of a design name ("BtnNum7", "BtnMSumar", ...), or nullptr.
    QToolButton* Button(const std::string& name) const;
    // Shows the engine's state in the panels and buttons.
    void Refresh();

    void PopupMenuPopup();
    void OpcCopiarClick();
    void Pegar1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QToolButton* AddButton(const char* name, const QString& caption, const char* hint, int column, int row,
                           void (CalculatorEngine::*action)(), int span = 1);
    void FormShow();
    void StorePlacement();

    CalculatorEngine engine_;
    std::map<std::string, QToolButton*> buttons_;
};

}  // namespace vesora
