// The access-code dialog and the optional notice.
#include "foundation/dialogs/access_dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/appearance.h"
#include "foundation/cipher_envelope.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/message_boxes.h"
#include "platform/os/text_case.h"
#include "platform/ui/image_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

// Builds two modal dialogs in code and offers functions that fill them in, run them and turn the
// outcome into plain values. The AskAccessCode functions set the expected value, key and number of
// tries on the form before running it, because its handlers read those fields while the user types
// and presses the button. The access dialog decides by itself when to close, so the caller sees
// only acceptance or refusal. ShowOptionalNotice has no such check: the button pressed becomes 1
// or 2, and the tick box is passed back through the caller's flag.
TFormPassword::TFormPassword(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormPassword"));
    setWindowTitle(QStringLiteral("Acceso"));
    setFixedSize(361, 155);
    auto* layout = new QVBoxLayout(this);
    PanelDatos = new QFrame(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto* data = new QVBoxLayout(PanelDatos);
    PageControl = new QStackedWidget(PanelDatos);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* page = new QWidget(PageControl);
    auto* pageLayout = new QVBoxLayout(page);
    LblTexto = new QLabel(QStringLiteral("&Introduzca la clave de acceso"), page);
    LblTexto->setObjectName(QStringLiteral("LblTexto"));
    EditPassword = new QLineEdit(page);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    // The buddy link makes the mnemonic in the label's text (Alt+I) move the focus to the edit.
    LblTexto->setBuddy(EditPassword);
    pageLayout->addWidget(LblTexto);
    pageLayout->addWidget(EditPassword);
    PageControl->addWidget(page);
    data->addWidget(PageControl);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* buttons = new QHBoxLayout(Panel2);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), Panel2);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setToolTip(QStringLiteral("Aceptar la clave de acceso"));
    BtnAceptar->setDefault(true);
    // The edit starts empty, so the button starts disabled; the textChanged handler below enables
    // it while there is text. An empty entry therefore cannot be submitted with this button.
    BtnAceptar->setEnabled(false);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), Panel2);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setToolTip(QString::fromUtf8("Abandonar el di\u00E1logo"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    buttons->addStretch();
    layout->addWidget(PanelDatos, 1);
    layout->addWidget(Panel2);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(EditPassword, &QLineEdit::textChanged, this, [this](const QString& text) {
        BtnAceptar->setEnabled(!text.isEmpty());
        // UpperCase is read at each change, so it may be set after construction. setText raises
        // textChanged again, but the second pass finds the text already in capitals and stops
        // there. The caret is saved first because setText moves it to the end, which would disturb
        // typing in the middle of the text.
        if (UpperCase && text != text.toUpper()) {
            const int caret = EditPassword->cursorPosition();
            EditPassword->setText(text.toUpper());
            EditPassword->setCursorPosition(caret);
        }
    });
    // Must follow the creation of PanelDatos and its edit, which FormCreate passes on.
    FormCreate();
    // Focus and activation wait for the show handler, since a window that is not yet on screen
    // cannot be activated.
    OnShow = [this] {
        EditPassword->setFocus();
        activateWindow();
        raise();
    };
}

void TFormPassword::FormCreate() {
    UtilSistema::SetContainerEditable(PanelDatos, 1, false);
    UtilSistema::AttachFocusHighlight(PanelDatos);
}

// Compares the entry with Expected and closes the dialog only on a match or when the tries run
// out; after any other wrong entry the dialog stays open for another attempt.
void TFormPassword::BtnAceptarClick() {
    // With no expected value there is nothing to compare: any entry is accepted, no try is
    // counted, and the dialog merely collects text.
    if (Expected.empty()) {
        accept();
        return;
    }
    ++TriesUsed;
    const std::string typed = ui::S(EditPassword->text());
    // With a key, Expected must hold the enciphered form, because the typed text is enciphered and
    // the two results are compared; Expected itself is not deciphered. Without a key both sides
    // are plain text.
    const std::string entry = Key.empty() ? typed : Seguridad::Encripta(typed, Key);
    if (entry == Expected) {
        accept();
        return;
    }
    Avisos::ShowMessageBox("", "Le code d'acc\u00E8s n'est pas correct", Avisos::mkWarning);
    // TriesUsed has already been raised, so with Tries = 3 the third wrong entry ends the dialog.
    // With Tries = 0 the counter is at least 1 here and does not match, which is what makes the
    // tries unlimited.
    if (TriesUsed == Tries) {
        EditPassword->clear();
        reject();
        return;
    }
    EditPassword->setFocus();
    // Selecting the whole wrong entry lets the next keystroke replace it.
    EditPassword->selectAll();
}

// Lays out the notice without its texts and pictures: title, message, button captions and icons
// are filled in by ShowOptionalNotice.
TFormAvisoOpcional::TFormAvisoOpcional(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormAvisoOpcional"));
    // CustomizeWindowHint switches off the default title bar buttons and only the title is asked
    // for again, so the notice has no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(472, 322);
    auto* layout = new QVBoxLayout(this);
    PanelDatos = new QFrame(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto* data = new QVBoxLayout(PanelDatos);
    PageControl = new QStackedWidget(PanelDatos);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* page = new QWidget(PageControl);
    auto* pageLayout = new QVBoxLayout(page);
    GroupBox = new QGroupBox(page);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    auto* group = new QHBoxLayout(GroupBox);
    ImagenTexto = new QLabel(GroupBox);
    ImagenTexto->setObjectName(QStringLiteral("ImagenTexto"));
    // Same size as the pixmap that ShowOptionalNotice draws; change both together.
    ImagenTexto->setFixedSize(24, 24);
    ImagenTexto->setAlignment(Qt::AlignCenter);
    LblMensaje = new QLabel(GroupBox);
    LblMensaje->setObjectName(QStringLiteral("LblMensaje"));
    LblMensaje->setWordWrap(true);
    group->addWidget(ImagenTexto, 0, Qt::AlignTop);
    group->addWidget(LblMensaje, 1);
    chbNoMostrarMensaje = new QCheckBox(QStringLiteral("No &volver a mostrar este mensaje"), page);
    chbNoMostrarMensaje->setObjectName(QStringLiteral("chbNoMostrarMensaje"));
    pageLayout->addWidget(GroupBox, 1);
    pageLayout->addWidget(chbNoMostrarMensaje);
    PageControl->addWidget(page);
    data->addWidget(PageControl);
    PanelBotones = new QFrame(this);
    PanelBotones->setObjectName(QStringLiteral("PanelBotones"));
    auto* buttons = new QHBoxLayout(PanelBotones);
    BtnAceptar = new QPushButton(PanelBotones);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    // Two buttons of 220 take 440 of the window's 472 pixels, which leaves 32 for margins and the
    // gap between them.
    BtnAceptar->setFixedSize(220, 34);
    BtnCancelar = new QPushButton(PanelBotones);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setFixedSize(220, 34);
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addWidget(PanelDatos, 1);
    layout->addWidget(PanelBotones);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace vesora

namespace vesora::Password {

// The form's fields are set before ExecModal because the click and text handlers use them while
// the dialog runs. When the dialog is not accepted, entry keeps whatever the caller had in it.
bool AskAccessCodeEntry(std::string& entry, const std::string& caption, const std::string& expected,
                        const std::string& key, bool upperCase, int tries) {
    auto form = MakeForm<TFormPassword>();
    form->setWindowTitle(ui::Q(caption));
    form->UpperCase = upperCase;
    form->Expected = expected;
    form->Key = key;
    form->Tries = tries;
    if (ui::CurrentDialogs().ExecModal(*form) != QDialog::Accepted) return false;
    // Hands back the text of the edit, in capitals when upperCase is set, and not the enciphered
    // form used in the comparison.
    entry = ui::S(form->EditPassword->text());
    return true;
}

// Same dialog for callers that need only the answer; the typed text is dropped.
bool AskAccessCode(const std::string& caption, const std::string& expected, const std::string& key, bool upperCase,
                   int tries) {
    std::string entry;
    return AskAccessCodeEntry(entry, caption, expected, key, upperCase, tries);
}

}  // namespace vesora::Password

namespace vesora::AvisoOpcional {

int ShowOptionalNotice(const std::string& caption, const std::string& captionSuffix, const std::string& groupTitle,
                       const std::string& message, const std::string& okCaption, const std::string& cancelCaption,
                       bool* showAgain, bool defaultCancel, const ui::ImageList* images, int pictureIndex,
                       int okGlyphIndex, int cancelGlyphIndex) {
    auto form = MakeForm<TFormAvisoOpcional>();
    // Caption "A" with suffix "B" gives "A - B"; an empty suffix leaves the caption alone, without
    // the dash.
    form->setWindowTitle(ui::Q(captionSuffix.empty() ? caption : caption + " - " + captionSuffix));
    form->GroupBox->setTitle(ui::Q(" " + groupTitle + " "));
    form->LblMensaje->setText(ui::ToDisplayText(message));
    UtilSistema::SetFontBoldAndColor(form->LblMensaje, true, UtilSistema::kColorNone);
    // Without a flag to write to, the box would have no effect, so it is hidden.
    form->chbNoMostrarMensaje->setVisible(showAgain != nullptr);
    form->chbNoMostrarMensaje->setChecked(false);
    form->BtnAceptar->setText(ui::Q(okCaption));
    form->BtnCancelar->setText(ui::Q(cancelCaption));
    if (images) {
        QPixmap picture(24, 24);
        // A new pixmap has undefined contents; the transparent fill keeps the parts the picture
        // does not cover clear.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        images->Draw(painter, 0, 0, pictureIndex);
        // Painting must be finished before the pixmap is handed to the label.
        painter.end();
        form->ImagenTexto->setPixmap(picture);
        form->BtnAceptar->setIcon(images->Icon(okGlyphIndex));
        form->BtnCancelar->setIcon(images->Icon(cancelGlyphIndex));
    }
    QPushButton* byDefault = defaultCancel ? form->BtnCancelar : form->BtnAceptar;
    form->BtnAceptar->setDefault(!defaultCancel);
    form->BtnCancelar->setDefault(defaultCancel);
    // In a Qt dialog a focused push button takes the Enter key, so the focus has to go to the same
    // button as the default mark.
    byDefault->setFocus();
    // Every result other than Accepted counts as 2, so Escape and the second button look the same
    // to the caller.
    const int result = ui::CurrentDialogs().ExecModal(*form) == QDialog::Accepted ? 1 : 2;
    // Written for both results. An unticked box stores true, even if the caller's flag was false
    // before the call.
    if (showAgain) *showAgain = !form->chbNoMostrarMensaje->isChecked();
    return result;
}

}  // namespace vesora::AvisoOpcional
