// Two small modal dialogs that guard an action. TFormPassword asks for an
// access code and checks it against an expected value, after enciphering the
// entry when a key is given, within a number of tries. TFormAvisoOpcional
// shows a notice with two configurable buttons and, when the caller passes a
// flag, the box "do not show this message again" that clears it.
#pragma once

#include <string>

#include "foundation/forms/base_form.h"

class QFrame;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vesora::ui {
class ImageList;
}

namespace vesora {

class TFormPassword : public tFormBase {
    Q_OBJECT
public:
    explicit TFormPassword(QWidget* owner = nullptr);

    QFrame* Panel2;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    QFrame* PanelDatos;
    QStackedWidget* PageControl;
    QLabel* LblTexto;
    QLineEdit* EditPassword;

    std::string Expected;
    std::string Key;
    int Tries = 0;  // 0: unlimited
    int TriesUsed = 0;
    bool UpperCase = false;

    void BtnAceptarClick();

private:
    void FormCreate();
};

class TFormAvisoOpcional : public tFormBase {
    Q_OBJECT
public:
    explicit TFormAvisoOpcional(QWidget* owner = nullptr);

    QFrame* PanelBotones;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    QFrame* PanelDatos;
    QStackedWidget* PageControl;
    QGroupBox* GroupBox;
    QLabel* LblMensaje;
    QLabel* ImagenTexto;
    QCheckBox* chbNoMostrarMensaje;
};

}  // namespace vesora

namespace vesora::Password {

// true when the dialog closed with an accepted entry; entry receives the
// text as typed.
bool AskAccessCodeEntry(std::string& entry, const std::string& caption, const std::string& expected,
                        const std::string& key, bool upperCase, int tries);
bool AskAccessCode(const std::string& caption, const std::string& expected, const std::string& key, bool upperCase,
                   int tries);

}  // namespace vesora::Password

namespace vesora::AvisoOpcional {

// 1 when "BtnAceptar" closed the notice, 2 otherwise (the other button,
// Escape). With showAgain, ticking the box sets the caller's flag to false
// whichever button closes the notice. images may be nullptr.
int ShowOptionalNotice(const std::string& caption, const std::string& captionSuffix, const std::string& groupTitle,
                       const std::string& message, const std::string& okCaption, const std::string& cancelCaption,
                       bool* showAgain, bool defaultCancel, const ui::ImageList* images, int pictureIndex,
                       int okGlyphIndex, int cancelGlyphIndex);

}  // namespace vesora::AvisoOpcional
