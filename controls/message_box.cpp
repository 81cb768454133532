// The message box form and the program's dialog service.
#include "controls/message_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "controls/shader.h"
#include "foundation/appearance.h"
#include "foundation/forms/form_appearance.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

// Builds and runs a message box that takes its size from its text. Mostrar_Aviso makes the form,
// has Prepare lay it out, beeps if the kind calls for it and runs it through the current dialog
// service; ShowBox takes the same path. Prepare places everything by hand: it measures the label
// first, and the window, panels, icon and buttons follow from that. It must run before the box is
// shown, since FormShow only sets the panel colour and the focus.
constexpr int kIconSize = 38;
constexpr int kButtonPanelHeight = 48;
constexpr int kBorderWidth = 4;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 40;
constexpr int kWrapWidth = 500;

// Halves go to the even neighbour in the default rounding mode: 24.5 gives 24 and 25.5 gives 26.
int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

// The four pictures of the boxes: error, information, warning, confirmation.
QPixmap IconPicture(int kind) {
    QPixmap picture(kIconSize, kIconSize);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(24);
    p.setFont(font);
    const QRectF box(3, 3, 32, 32);
    switch (kind) {
        case ui::kBoxError:
            p.setBrush(QColor(0xD0, 0x10, 0x10));
            p.setPen(Qt::NoPen);
            p.drawEllipse(box);
            p.setPen(QPen(Qt::white, 4));
            p.drawLine(QPointF(12, 12), QPointF(26, 26));
            p.drawLine(QPointF(26, 12), QPointF(12, 26));
            break;
        case ui::kBoxWarning: {
            QPainterPath triangle;
            triangle.moveTo(19, 3);
            triangle.lineTo(36, 34);
            triangle.lineTo(2, 34);
            triangle.closeSubpath();
            p.setBrush(QColor(0xF0, 0xC8, 0x00));
            p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
            p.drawPath(triangle);
            p.setPen(Qt::black);
            p.drawText(QRectF(2, 8, 34, 26), Qt::AlignCenter, QStringLiteral("!"));
            break;
        }
        // Information and confirmation share the speech bubble and differ only in the letter. Any
        // other kind that reaches this branch gets the question mark.
        default: {
            QPainterPath bubble;
            bubble.addEllipse(QRectF(2, 2, 34, 28));
            bubble.moveTo(10, 26);
            bubble.lineTo(6, 36);
            bubble.lineTo(18, 29);
            p.setBrush(Qt::white);
            p.setPen(QPen(QColor(0x20, 0x40, 0xA0), 2));
            // simplified() joins the ellipse and its tail into one outline; otherwise the pen
            // would also draw the ellipse's edge across the tail.
            p.drawPath(bubble.simplified());
            p.setPen(QColor(0x20, 0x40, 0xA0));
            p.drawText(QRectF(2, 2, 34, 28), Qt::AlignCenter,
                       kind == ui::kBoxInformation ? QStringLiteral("i") : QStringLiteral("?"));
            break;
        }
    }
    return picture;
}

}  // namespace

// One value shared by all boxes. Callers assign through the reference, and FormShow reads it at
// each show.
std::optional<QColor>& TFormAvisos::PanelColor() {
    static std::optional<QColor> color;
    return color;
}

// The reference lets a caller replace the beep or empty it; Mostrar_Aviso checks for an empty
// function before calling.
std::function<void()>& BoxBeep() {
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}

bool BoxBeeps(int kind) { return kind == ui::kBoxError || kind == ui::kBoxWarning; }

std::string Titulo_Aviso(const std::string& title, int kind) { return ui::BoxTitle(title, kind); }

TFormAvisos::TFormAvisos(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormAvisos"));
    setWindowTitle(QStringLiteral("Mensaje nbnb"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont design(QStringLiteral("Arial"));
    design.setPixelSize(13);
    setFont(design);
    resize(352, 123);

    PanelDatos = new QFrame(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    PanelDatos->setFrameShape(QFrame::Panel);
    PanelDatos->setFrameShadow(QFrame::Sunken);
    Shader = new TShader(PanelDatos);
    Shader->setObjectName(QStringLiteral("Shader"));
    Shader->SetFromColor(Qt::white);
    Shader->SetToColor(ui::ColorValueToQColor(0xD8E9EC));
    Shader->SetSteps(500);
    Shader->SetDirection(false);
    // The label and the icon are children of Shader, so the gradient shows behind them. Their
    // positions are therefore relative to Shader, not to the form.
    LblMensaje = new QLabel(Shader);
    LblMensaje->setObjectName(QStringLiteral("LblMensaje"));
    LblMensaje->setAttribute(Qt::WA_TranslucentBackground);
    ImgIcono = new QLabel(Shader);
    ImgIcono->setObjectName(QStringLiteral("ImgIcono"));
    ImgIcono->setFixedSize(kIconSize, kIconSize);
    ImgIcono->setScaledContents(true);
    PnlBotones = new QFrame(this);
    PnlBotones->setObjectName(QStringLiteral("PnlBotones"));
    BtnAceptar = new QPushButton(PnlBotones);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setGeometry(0, 9, kButtonWidth, kButtonHeight);
    BtnCancelar = new QPushButton(PnlBotones);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setGeometry(0, 9, kButtonWidth, kButtonHeight);
    BtnCancelar->setDefault(true);
    // The pictures are added in the order of their kind numbers, because Prepare uses the
    // request's kind directly as the index into this list.
    for (int kind = 0; kind < 4; ++kind) ilIconos.Add(IconPicture(kind));
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    OnShow = [this] { FormShow(); };
}

void TFormAvisos::FormCreate() { fSinPosicion = true; }

void TFormAvisos::FormShow() {
    if (PanelColor()) {
        QPalette palette = PanelDatos->palette();
        palette.setColor(QPalette::Window, *PanelColor());
        PanelDatos->setPalette(palette);
        // A child widget does not fill itself with its palette's window colour unless this is on.
        PanelDatos->setAutoFillBackground(true);
    }
    // The focus follows the default that Prepare chose, so Enter and Space press the same button.
    if (BtnAceptar->isDefault())
        BtnAceptar->setFocus();
    else if (BtnCancelar->isVisible())
        BtnCancelar->setFocus();
    else
        PanelDatos->setFocus();
}

void TFormAvisos::Prepare(const ui::MessageBoxRequest& request) {
    // Kept for keyPressEvent, which treats Escape differently in a box with a single button.
    buttons_ = request.Buttons;
    ApplyAppearance();
    setWindowTitle(ui::Q(Titulo_Aviso(request.Title, request.Kind)));

    // The font has to be final before anything is measured, as the sizes below all rest on the
    // label's text in this font.
    UtilSistema::SetFontBoldAndColor(LblMensaje, true, UtilSistema::AppearanceSettings().TitleColor);
    QFont font = LblMensaje->font();
    font.setPointSize(9);
    LblMensaje->setFont(font);

    LblMensaje->adjustSize();
    // The height before the message is set: about one line on a new form, whose label is still
    // empty. A taller label later means several lines, and the icon then lines up with the label's
    // top instead of being centred.
    const int h0 = LblMensaje->height();
    LblMensaje->setText(ui::ToDisplayText(request.Message));
    // Wrapping is off for this measurement, so the width is that of the longest line as written.
    LblMensaje->setWordWrap(false);
    LblMensaje->adjustSize();
    const int w = LblMensaje->width();
    if (w < 200) {
        // Short text is centred unless it contains line breaks, in which case its lines start at
        // the left.
        const bool lines = request.Message.find('\r') != std::string::npos ||
                           request.Message.find('\n') != std::string::npos;
        LblMensaje->setAlignment((lines ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop);
    } else if (w == 200) {
        LblMensaje->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        LblMensaje->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        LblMensaje->setWordWrap(true);
        // Text even slightly wider than 200 gets the full wrap width: a label 210 wide becomes 500
        // wide, with the height its text needs there.
        LblMensaje->resize(kWrapWidth, LblMensaje->heightForWidth(kWrapWidth));
    }
    const int labelWidth = LblMensaje->width(), labelHeight = LblMensaje->height();

    // A label of 150 by 14 gives max(150, 142) = 150 high and 298 wide; one of 500 by 70 gives 198
    // high and 598 wide.
    const int height = std::max(150, kButtonPanelHeight + labelHeight + 80);
    const int width = labelWidth >= 200 ? labelWidth + kIconSize + 60 : kIconSize + 260;
    setFixedSize(width, height);
    PanelDatos->setGeometry(0, 0, width, height - kButtonPanelHeight);
    Shader->setGeometry(PanelDatos->contentsRect());
    PnlBotones->setGeometry(0, height - kButtonPanelHeight, width, kButtonPanelHeight);

    const int panelWidth = PanelDatos->width(), panelHeight = PanelDatos->height();
    // For a label of 150 by 14 the panel is 298 by 102, so the top is 44 - 4 = 40 and the left is
    // 74 + 20 - 4 = 90. The icon then starts at 90 - 38 - 10 = 42.
    const int labelTop = RoundHalfEven((panelHeight - labelHeight) / 2.0) - kBorderWidth;
    const int labelLeft = RoundHalfEven((panelWidth - labelWidth) / 2.0) + 20 - kBorderWidth;
    LblMensaje->move(labelLeft, labelTop);
    const int iconTop =
        labelHeight > h0 ? labelTop : RoundHalfEven((panelHeight - kIconSize) / 2.0) - kBorderWidth;
    ImgIcono->move(labelLeft - kIconSize - 10, iconTop);
    ImgIcono->setPixmap(ilIconos.Image(request.Kind));

    // In a box 298 wide the pair takes 240, so it starts at 29 and the second button at 169, which
    // leaves 29 on the right.
    const int pairLeft = RoundHalfEven((PnlBotones->width() - (2 * kButtonWidth + kButtonGap)) / 2.0);
    switch (request.Buttons) {
        case ui::kButtonsYesNo:
        case ui::kButtonsValidateCancel:
            BtnAceptar->setText(request.Buttons == ui::kButtonsYesNo ? QStringLiteral(" &Oui")
                                                                     : QStringLiteral("&Valider"));
            BtnCancelar->setText(request.Buttons == ui::kButtonsYesNo ? QStringLiteral(" &Non")
                                                                      : QStringLiteral("&Annuler"));
            BtnAceptar->move(pairLeft, 9);
            BtnCancelar->move(pairLeft + kButtonWidth + kButtonGap, 9);
            // Needed when the form is prepared again after a request with one button, which hides
            // this one.
            BtnCancelar->setVisible(true);
            break;
        case ui::kButtonsValidate:
            BtnAceptar->setText(QStringLiteral("&Valider"));
            BtnCancelar->setVisible(false);
            BtnAceptar->move(RoundHalfEven((PnlBotones->width() - kButtonWidth) / 2.0), 9);
            break;
        default: break;
    }
    // The form is not on screen yet, so isVisible() would be false here; isVisibleTo() tells
    // whether the button will show along with the form. A single button is the default whatever
    // the request says.
    const bool second = request.DefaultIsSecond && BtnCancelar->isVisibleTo(this);
    BtnCancelar->setDefault(second);
    BtnAceptar->setDefault(!second);
}

void TFormAvisos::keyPressEvent(QKeyEvent* event) {
    // Handled before the base class, because QDialog rejects on Escape and a box with one button
    // would then report false.
    if (event->key() == Qt::Key_Escape) {
        // The single "Valider" button is also the cancel button.
        if (buttons_ == ui::kButtonsValidate)
            accept();
        else
            reject();
        return;
    }
    tFormBase::keyPressEvent(event);
}

bool Mostrar_Aviso(const std::string& title, const std::string& message, bool defaultSecond, int kind, int buttons) {
    auto form = MakeForm<TFormAvisos>(QApplication::activeWindow());
    // The fields go in by position: the default flag is the third parameter here but the last
    // field of the request.
    form->Prepare({title, message, kind, buttons, defaultSecond});
    // The beep comes first because ExecModal does not return until the box is closed.
    if (BoxBeeps(kind) && BoxBeep()) BoxBeep()();
    return ui::CurrentDialogs().ExecModal(*form) == QDialog::Accepted;
}

bool TFormDialogService::ShowBox(const ui::MessageBoxRequest& request) {
    return Mostrar_Aviso(request.Title, request.Message, request.DefaultIsSecond, request.Kind, request.Buttons);
}

int TFormDialogService::ExecModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace vesora
