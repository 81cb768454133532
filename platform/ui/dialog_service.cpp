// Message boxes and modal dialogs through Qt.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/dialog_service.h"
#include "platform/ui/french_toolkit.h"
#include "platform/ui/qt_paint.h"

namespace vesora::ui {

QString ToDisplayText(const std::string& text) {
    QString out = QString::fromStdString(text);
    // The pair goes first so that it becomes one break: "a\r\nb" gives "a\nb", whereas replacing
    // the lone "\r" first would give "a\n\nb".
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

std::string DefaultBoxTitle(int kind) {
    switch (kind) {
        case kBoxInformation: return "Information";
        case kBoxWarning: return "Attention";
        case kBoxConfirmation: return "Confirmation";
        default: return "Erreur";
    }
}

std::string BoxTitle(const std::string& title, int kind) {
    return title.empty() ? DefaultBoxTitle(kind) : title;
}

void DialogService::ShowMessageBox(const std::string& title, const std::string& message, int kind) {
    ShowBox({title, message, kind, kButtonsValidate, false});
}

bool DialogService::AskQuestion(const std::string& title, const std::string& message,
                                bool defaultIsSecond, int kind, int buttons) {
    // The request is filled by position, in the order its fields are declared, so defaultIsSecond
    // moves from third parameter to last value.
    return ShowBox({title, message, kind, buttons, defaultIsSecond});
}

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(Q(BoxTitle(request.Title, request.Kind)));
    box->setText(ToDisplayText(request.Message));
    switch (request.Kind) {
        case kBoxError: box->setIcon(QMessageBox::Critical); break;
        case kBoxWarning: box->setIcon(QMessageBox::Warning); break;
        case kBoxConfirmation: box->setIcon(QMessageBox::Question); break;
        default: box->setIcon(QMessageBox::Information); break;
    }
    QString first = QStringLiteral("&Valider");
    // Stays empty for a button set other than the two below, and an empty text means the box gets
    // one button.
    QString second;
    if (request.Buttons == kButtonsYesNo) {
        first = QStringLiteral(" &Oui");
        second = QStringLiteral(" &Non");
    } else if (request.Buttons == kButtonsValidateCancel) {
        second = QStringLiteral("&Annuler");
    }
    QPushButton* firstButton = box->addButton(first, QMessageBox::AcceptRole);
    // ShowBox recognises the first button by this object name, not by its text or role; changing
    // it here alone would turn every clicked answer into false.
    firstButton->setObjectName(QStringLiteral("BtnAceptar"));
    QPushButton* secondButton = nullptr;
    if (!second.isEmpty()) {
        secondButton = box->addButton(second, QMessageBox::RejectRole);
        secondButton->setObjectName(QStringLiteral("BtnCancelar"));
        // Escape and the window's close button count as this button, so dismissing a question
        // answers it with false.
        box->setEscapeButton(secondButton);
    } else {
        box->setEscapeButton(firstButton);
    }
    // DefaultIsSecond has no effect on a one-button box, where secondButton is null.
    box->setDefaultButton(request.DefaultIsSecond && secondButton ? secondButton : firstButton);
    return box;
}

bool QtDialogService::ShowBox(const MessageBoxRequest& request) {
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request, QApplication::activeWindow());
    if (request.Kind == kBoxError || request.Kind == kBoxWarning) QApplication::beep();
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // No button was recorded as clicked: a box with only "&Valider" still counts as accepted, a
    // question as refused.
    if (!clicked) return request.Buttons == kButtonsValidate;
    return clicked->objectName() == QLatin1String("BtnAceptar");
}

int QtDialogService::ExecModal(QDialog& dialog) {
    // Must come before exec, since the columns and the choice of Qt's own widgets have to be in
    // place when the dialog appears.
    PrepareFileDialog(dialog);
    return dialog.exec();
}

}  // namespace vesora::ui
