// The postpone dialog: its two ways of entering the alarm's next moment and
// the delay it gives.
#include "modules/calendar/reminders/form_retrasar_aviso.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "data/calendar_fields.h"
#include "foundation/date_formats.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/forms/radio_group.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "modules/calendar/reminders/form_widgets.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"

namespace vesora {

using namespace Reminders;

namespace {

// Upper limit of the delay count. It fits the three characters edNum accepts, so a number typed
// there cannot exceed what udNum holds.
constexpr int kMaxCount = 999;

// Reads the text as displayed: under an input mask, text() would drop the blanks of unfilled
// positions, while displayText() keeps them for the validity checks.
std::string Shown(const QLineEdit* edit) { return ui::S(edit->displayText()); }

}  // namespace

// Builds both entry pages and connects them before FormCreate runs, because FormCreate works on
// the finished panels. What depends on the moment of showing, such as today's date and the final
// size, waits for FormShow.
TFormRetrasarAviso::TFormRetrasarAviso(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormRetrasarAviso"));
    setWindowTitle(QStringLiteral("Retrasar un aviso"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(420, 290);
    auto* layout = new QVBoxLayout(this);

    PanelInfo = new QFrame(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto* info = new QHBoxLayout(PanelInfo);
    Label3 = new QLabel(QString::fromUtf8("Introduzca la cantidad de tiempo que desea retrasar la presentación del aviso"),
                        PanelInfo);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    info->addWidget(Label3);
    layout->addWidget(PanelInfo);

    PanelDatos = new QFrame(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto* data = new QVBoxLayout(PanelDatos);
    rgTipo = new TRadioGroup(PanelDatos);
    rgTipo->setObjectName(QStringLiteral("rgTipo"));
    rgTipo->setTitle(QString::fromUtf8(" Seleccione la forma de introducir la nueva activación del aviso "));
    // The order of the items matters: rgTipoClick, UpdateOkButton and BtnAceptarClick take index 1
    // as the date and time entry and anything else as the delay.
    rgTipo->SetItems({QStringLiteral("&Introducir un retraso para el aviso"),
                      QString::fromUtf8("I&ntroducir la fecha y hora de la próxima presentación del aviso")});
    data->addWidget(rgTipo);

    pcTipo = new QStackedWidget(PanelDatos);
    pcTipo->setObjectName(QStringLiteral("pcTipo"));
    tsRetraso = new QWidget(pcTipo);
    tsRetraso->setObjectName(QStringLiteral("tsRetraso"));
    auto* delay = new QHBoxLayout(tsRetraso);
    LblNum = new QLabel(QStringLiteral("&Presentar el aviso dentro de"), tsRetraso);
    LblNum->setObjectName(QStringLiteral("LblNum"));
    edNum = new QLineEdit(QStringLiteral("1"), tsRetraso);
    edNum->setObjectName(QStringLiteral("edNum"));
    edNum->setMaxLength(3);
    edNum->setFixedWidth(40);
    LblNum->setBuddy(edNum);
    // The up-down's arrows beside the number; its own text stays hidden.
    udNum = new QSpinBox(tsRetraso);
    udNum->setObjectName(QStringLiteral("udNum"));
    // With a minimum of 1, the spin box starts at 1, the same number edNum is created with.
    udNum->setRange(1, kMaxCount);
    udNum->setFixedWidth(18);
    udNum->setFocusPolicy(Qt::NoFocus);
    cbUnidades = new QComboBox(tsRetraso);
    cbUnidades->setObjectName(QStringLiteral("cbUnidades"));
    // The index of the chosen unit is passed as it is to PostponeBy, and FormShow selects
    // duMinutes by index, so this order has to match the unit codes of the reminder rules.
    cbUnidades->addItems({QStringLiteral("Minutos"), QStringLiteral("Horas"), QString::fromUtf8("Días"),
                          QStringLiteral("Semanas"), QStringLiteral("Meses")});
    delay->addWidget(LblNum);
    delay->addWidget(edNum);
    delay->addWidget(udNum);
    delay->addWidget(cbUnidades);
    delay->addStretch();
    pcTipo->addWidget(tsRetraso);

    tsFechaHora = new QWidget(pcTipo);
    tsFechaHora->setObjectName(QStringLiteral("tsFechaHora"));
    auto* moment = new QHBoxLayout(tsFechaHora);
    LblFecha = new QLabel(QStringLiteral("&Fecha"), tsFechaHora);
    LblFecha->setObjectName(QStringLiteral("LblFecha"));
    edFecha = new QLineEdit(tsFechaHora);
    edFecha->setObjectName(QStringLiteral("edFecha"));
    edFecha->setFixedWidth(90);
    LblFecha->setBuddy(edFecha);
    BtnFecha = new tBotonFecha(tsFechaHora);
    BtnFecha->setObjectName(QStringLiteral("BtnFecha"));
    BtnFecha->SetEditComp(edFecha);
    BtnFecha->Titulo = "Nueva fecha de presentación del aviso";
    BtnFecha->setFixedSize(24, edFecha->sizeHint().height());
    LblHora = new QLabel(QStringLiteral("&Hora"), tsFechaHora);
    LblHora->setObjectName(QStringLiteral("LblHora"));
    edHora = new QLineEdit(tsFechaHora);
    edHora->setObjectName(QStringLiteral("edHora"));
    LblHora->setBuddy(edHora);
    moment->addWidget(LblFecha);
    moment->addWidget(edFecha);
    moment->addWidget(BtnFecha);
    moment->addSpacing(12);
    moment->addWidget(LblHora);
    moment->addWidget(edHora);
    moment->addStretch();
    pcTipo->addWidget(tsFechaHora);
    data->addWidget(pcTipo);
    layout->addWidget(PanelDatos, 1);

    PanelBotones = Reminders::ButtonRow(this, "&Aceptar", BtnAceptar, BtnCancelar);
    layout->addWidget(PanelBotones);

    rgTipo->OnClick = [this] { rgTipoClick(); };
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbUnidades, &QComboBox::currentIndexChanged, this, [this] { UpdateOkButton(); });
    // Copies the typed number to udNum, which BtnAceptarClick reads later. Typing 25 sets udNum to
    // 25; an empty text or 0 leaves its previous value, which does no harm because UpdateOkButton
    // then disables OK.
    connect(edNum, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool number = false;
        const int value = text.toInt(&number);
        if (number && value >= udNum->minimum() && value <= udNum->maximum() && value != udNum->value()) {
            // Without the blocker, valueChanged would write the number back into edNum while the
            // user types, turning 05 into 5 and moving the cursor.
            const QSignalBlocker quiet(udNum);
            udNum->setValue(value);
        }
        UpdateOkButton();
    });
    // The way back, for the arrows. The new text triggers textChanged, which finds udNum already
    // at that value and stops there, so the two fields don't call each other endlessly.
    connect(udNum, &QSpinBox::valueChanged, this, [this](int value) { edNum->setText(QString::number(value)); });
    connect(edFecha, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    connect(edHora, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    FormCreate();
    OnShow = [this] { FormShow(); };
}

void TFormRetrasarAviso::FormCreate() {
    UtilSistema::StyleInfoPanel(PanelInfo, 0);
    UtilSistema::ColorContainerEdits(PanelDatos, 1);
    UtilSistema::AttachFocusHighlight(PanelDatos);
    UtilSistema::AttachNumberValidation(edNum, false, false);
    pcTipo->setCurrentWidget(tsRetraso);
}

void TFormRetrasarAviso::FormShow() {
    // The French choices are longer than the design's width allows.
    const QSize wanted = layout()->sizeHint();
    // The size only grows: a hint of 460 by 280 on the 420 by 290 dialog gives 460 by 290.
    setFixedSize(std::max(width(), wanted.width()), std::max(height(), wanted.height()));
    BtnFecha->fVacia = true;
    UtilSistema::AttachDateMaskEditValidation(edFecha, true);
    UtilSistema::AttachTimeMaskEditValidation(edHora);
    cbUnidades->setCurrentIndex(duMinutes);
    rgTipo->SetItemIndex(0);
    // Only the date is preset, to today by the alarm clock's time; the hour is left for the user
    // to enter.
    edFecha->setText(ui::Q(DateToStr(CalendarFields::DateOnly(ClockNow()))));
    // Called directly so that page, focus and OK button agree with the selection, whether or not
    // SetItemIndex itself fires OnClick.
    rgTipoClick();
}

// Switches the page and moves the focus to its first field. OK is judged again because each way of
// entry has its own conditions.
void TFormRetrasarAviso::rgTipoClick() {
    const bool byMoment = rgTipo->ItemIndex() == 1;
    pcTipo->setCurrentWidget(byMoment ? tsFechaHora : tsRetraso);
    (byMoment ? edFecha : edNum)->setFocus();
    UpdateOkButton();
}

// Judges only the fields of the selected way, so a bad date doesn't block a delay. For the moment,
// it checks that both texts are valid, not how they stand to the current time.
void TFormRetrasarAviso::UpdateOkButton() {
    bool valid = false;
    if (rgTipo->ItemIndex() == 1) {
        valid = UtilSistema::IsValidDateText(Shown(edFecha)) && UtilSistema::IsValidTimeText(Shown(edHora));
    } else {
        bool number = false;
        const int count = edNum->text().toInt(&number);
        // An empty or non-numeric text fails the conversion, 0 fails the comparison, and a combo
        // box without a selection reports -1.
        valid = number && count > 0 && cbUnidades->currentIndex() >= 0;
    }
    BtnAceptar->setEnabled(valid);
}

void TFormRetrasarAviso::BtnAceptarClick() {
    // Leaving an entry field lets it check itself first; one that refuses
    // its text takes the focus back.
    BtnAceptar->setFocus();
    // Two outcomes stop the click: a field refused its text and took the focus back, or leaving it
    // changed the text so that OK is now disabled.
    if (focusWidget() != BtnAceptar || !BtnAceptar->isEnabled()) return;
    // The clock is read once, so the whole calculation rests on a single moment.
    const TDateTime now = ClockNow();
    if (rgTipo->ItemIndex() == 1) {
        TDateTime date = 0, time = 0;
        // If either text can't be converted, the dialog stays open and postponement_ keeps its
        // earlier value.
        if (!TryStrToDate(Shown(edFecha), date) || !TryStrToTime(Shown(edHora), time)) return;
        postponement_ = PostponeTo(CalendarFields::Join(date, time), now, ClockIsSecondReading());
    } else {
        // udNum mirrors edNum whenever OK is enabled, so no second conversion is needed. A 3 with
        // "Horas" passes count 3, unit index 1 and today's date without the time.
        postponement_ = PostponeBy(udNum->value(), cbUnidades->currentIndex(), CalendarFields::DateOnly(now));
    }
    // Comes last, since the caller reads Postponement() as soon as the dialog has closed accepted.
    accept();
}

}  // namespace vesora
