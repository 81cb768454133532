// The common frame of the start-up review dialogs.
#include "modules/calendar/reminders/pending_review_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/appearance.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/message_boxes.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"
#include "modules/calendar/reminders/form_widgets.h"
#include "platform/ui/qt_paint.h"

namespace vesora {

namespace {

// Red sits in the low byte, the reverse of Qt's 0xRRGGBB, where this value would be blue. Colours
// in this form therefore go through ColorValueToQColor, not straight into a QColor.
constexpr std::uint32_t kRed = 0x0000FF;

// Replaces only the Window colour of the palette. A child widget doesn't paint that colour by
// itself, hence the automatic background fill.
void Paint(QWidget* panel, std::uint32_t color) {
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ui::ColorValueToQColor(color));
    panel->setPalette(palette);
}

}  // namespace

// Builds the parts the review dialogs share. PanelCabecera gets no layout here: its labels stay
// unarranged until PlaceKindLabel is called with the kind label.
TPendingReviewForm::TPendingReviewForm(TFormModuloDatos& module, int moduleNumber, const std::string& stopQuestion,
                                       const TReminderPictures* pictures, QWidget* owner)
    : tFormBase(owner), module_(module), moduleNumber_(moduleNumber), stopQuestion_(stopQuestion), pictures_(pictures) {
    auto* layout = new QVBoxLayout(this);
    PanelCabecera = new QFrame(this);
    PanelCabecera->setObjectName(QStringLiteral("PanelCabecera"));
    Imagen = new QLabel(PanelCabecera);
    Imagen->setObjectName(QStringLiteral("Imagen"));
    Imagen->setFixedSize(32, 32);
    Imagen->setScaledContents(true);
    LblDias = new QLabel(PanelCabecera);
    LblDias->setObjectName(QStringLiteral("LblDias"));
    LblPrioridad = new QLabel(PanelCabecera);
    LblPrioridad->setObjectName(QStringLiteral("LblPrioridad"));
    layout->addWidget(PanelCabecera);

    PanelCuerpo = new QFrame(this);
    PanelCuerpo->setObjectName(QStringLiteral("PanelCuerpo"));
    body_ = new QVBoxLayout(PanelCuerpo);
    PanelDescripcion = new QFrame(PanelCuerpo);
    PanelDescripcion->setObjectName(QStringLiteral("PanelDescripcion"));
    // LblDescripcion is in no layout, so it gives the panel no height of its own; the minimum
    // keeps room for it.
    PanelDescripcion->setMinimumHeight(40);
    LblDescripcion = new QLabel(PanelDescripcion);
    LblDescripcion->setObjectName(QStringLiteral("LblDescripcion"));
    body_->addWidget(PanelDescripcion);
    layout->addWidget(PanelCuerpo, 1);

    PanelBotones = Reminders::ButtonRow(this, "C&ontinuar", BtnAceptar, BtnCancelar);
    layout->addWidget(PanelBotones);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    // reject is virtual, so this connection reaches the override below and its question.
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Call it once per form: Qt doesn't install a second layout on a panel that already has one. The
// layout also makes PanelCabecera the parent of kindLabel, whatever its parent was before.
void TPendingReviewForm::PlaceKindLabel(QLabel* kindLabel) {
    auto* header = new QHBoxLayout(PanelCabecera);
    header->addWidget(Imagen);
    auto* lines = new QVBoxLayout;
    lines->addWidget(kindLabel);
    lines->addWidget(LblDias);
    header->addLayout(lines, 1);
    header->addWidget(LblPrioridad);
}

void TPendingReviewForm::PrepareLooks() {
    UtilSistema::ColorContainerEdits(PanelCuerpo, 0);
    // moduleNumber_ has to be a valid index of FormColors; a negative number would become a huge
    // one in the cast.
    Paint(PanelCabecera, Comun::Options().FormColors[static_cast<std::size_t>(moduleNumber_)]);
    // Both the picture set and its function may be absent; the image then stays empty.
    if (pictures_ != nullptr && pictures_->ModulePicture) Imagen->setPixmap(pictures_->ModulePicture(moduleNumber_));
}

void TPendingReviewForm::ShowCommon(QLabel* kindLabel, const std::string& description,
                                    const Reminders::TReviewDays& days, const std::string& priority,
                                    int priorityCode) {
    const std::uint32_t highlight = UtilSistema::AppearanceSettings().TitleColor;
    UtilSistema::SetFontBoldAndColor(kindLabel, true, highlight);
    UtilSistema::SetFontBoldAndColor(LblDescripcion, true, highlight);
    QFont font = LblDescripcion->font();
    font.setPointSize(10);
    LblDescripcion->setFont(font);
    Paint(PanelDescripcion, UtilSistema::AppearanceSettings().ReadOnlyColor);
    // Centred only after the bold 10-point font is set, because the font decides how much room the
    // text takes.
    UtilSistema::CenterLabelInPanel(description, PanelDescripcion, LblDescripcion);
    UtilSistema::SetFontBoldAndColor(LblDias, true, highlight);
    LblDias->setText(ui::Q(days.Text));
    // Overrides the title colour just given to the label when the days are marked red.
    if (days.Red) UtilSistema::SetFontBoldAndColor(LblDias, true, kRed);
    LblPrioridad->setText(ui::Q("Priorité : " + priority));
    UtilSistema::SetFontBoldAndColor(LblPrioridad, true, Comun::PriorityColor(priorityCode));
    BtnAceptar->setFocus();
}

// Answering no returns before the base call, so the dialog stays open and the review goes on.
// Continuing goes through accept and asks nothing.
void TPendingReviewForm::reject() {
    if (!Avisos::AskQuestion("Attention", stopQuestion_, true, Avisos::mkConfirmation, Avisos::bsYesNo)) return;
    tFormBase::reject();
}

}  // namespace vesora
