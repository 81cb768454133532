// The find dialog of text editors: a text, "case" and "whole word" options,
// searching down only. Its Find button calls OnFind and leaves closing to
// it; Cancel rejects. It runs through the dialog service as "FindDialog".
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vesora {

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QLineEdit* FindText;
    QCheckBox* MatchCase;
    QCheckBox* WholeWord;
    QPushButton* BtnFind;
    QPushButton* BtnCancel;

    std::function<void()> OnFind;
};

}  // namespace vesora
