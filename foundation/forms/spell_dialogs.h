// The spell checker's two windows: the spelling dialog, which walks the
// misspelled words of a text editor one by one (ignore, ignore all, change,
// change all, add to the user dictionary), and the options dialog (live
// spelling on or off, kept in the configuration file). Both run through the
// dialog service and show French texts of their own.
#pragma once

#include <QStringList>

#include "foundation/forms/base_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vesora {

class TSpellChecker;

class TFormOrtografia : public tFormBase {
    Q_OBJECT
public:
    // The user's decision for one word.
    enum TDecision { sdIgnore, sdIgnoreAll, sdChange, sdChangeAll, sdAdd, sdCancel };

    explicit TFormOrtografia(QWidget* owner = nullptr);

    // Shows a misspelled word in its sentence with the suggestions.
    void ShowWord(const QString& context, int start, int length, const QStringList& suggestions);
    TDecision Decision() const { return decision_; }
    // The replacement typed or chosen.
    QString Replacement() const;

    QLabel* LblContexto;
    QLineEdit* EditCambio;
    QListWidget* LbSugerencias;
    QPushButton* BtnIgnorar;
    QPushButton* BtnIgnorarTodo;
    QPushButton* BtnCambiar;
    QPushButton* BtnCambiarTodo;
    QPushButton* BtnAgregar;
    QPushButton* BtnCancelar;

private:
    void Decide(TDecision decision);
    TDecision decision_ = sdCancel;
};

class TFormOpcionesOrtografia : public tFormBase {
    Q_OBJECT
public:
    explicit TFormOpcionesOrtografia(QWidget* owner = nullptr);
    QCheckBox* chbRevisionContinua;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
};

// Checks the text of an editor (a single-line, multi-line or rich text
// editor) with the program's spell checker; false when the user cancelled.
bool CheckSpelling(QWidget* editor);
// The options dialog of the program's spell checker; true when changed.
bool ConfigureSpelling();

}  // namespace vesora
