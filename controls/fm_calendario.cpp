// The date picker dialog.
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "controls/calendario2000.h"
#include "controls/date_texts.h"
#include "controls/fm_calendario.h"
#include "controls/rep_button.h"
#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "foundation/options/comun.h"

namespace vesora {

namespace {

// Row r of lbAnios stands for year kFirstYear + r, so row 0 is 1900 and row 199 is 2099.
// FormCreate, BtnAnioClick and lbAniosClick all rely on that mapping. The range bounds the list
// only; the step buttons do not look at it.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;
// FormCreate gives each item this height and the two open handlers size the lists from it, so both
// must go on using the same constant.
constexpr int kListItemHeight = 16;
// List background (stored colour 14811135).
const QColor kListColor = ui::ColorValueToQColor(14811135);

// The accelerator letter of a caption as a key code, 0 when none.
int AcceleratorKey(const QString& caption) { return static_cast<int>(UtilSistema::GetHotkeyChar(ui::S(caption))); }

// Passing bold as false leaves the weight as it was, and an invalid colour leaves the palette
// alone. Both text roles are set so that one helper serves labels, which draw with WindowText, and
// buttons, which draw with ButtonText.
void SetFontBoldAndColor(QWidget* widget, bool bold, const QColor& color) {
    QFont font = widget->font();
    if (bold) font.setBold(true);
    widget->setFont(font);
    if (color.isValid()) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::ButtonText, color);
        widget->setPalette(palette);
    }
}

}  // namespace

// OnKeyDown has to run before the base class moves the current row: it clears the dialog's flag,
// so the OnClick that follows a move is taken as a selection and not as a choice. A key that
// leaves the row where it was reports no click.
void ChoiceList::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) OnKeyDown();
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && OnClick) OnClick();
}

// The base class finishes its own handling first, because OnClick may hide the list. A release
// over the empty area below the items reports nothing.
void ChoiceList::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (itemAt(event->position().toPoint()) && OnClick) OnClick();
}

void ChoiceList::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    // Switching to another window or opening a popup also takes the focus, but the user has not
    // left the list then, so it stays open and its choice is not applied yet.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason && OnExit) {
        OnExit();
    }
}

TFmCalendario::TFmCalendario(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FmCalendario"));
    setWindowTitle(QStringLiteral("Seleccionar una fecha"));
    setFixedSize(412, 330);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(8, 8, 396, 30);
    Panel2->setAutoFillBackground(true);
    QPalette navy = Panel2->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    Panel2->setPalette(navy);
    LblFecha = new QLabel(Panel2);
    LblFecha->setObjectName(QStringLiteral("LblFecha"));
    LblFecha->setGeometry(0, 0, 396, 30);
    LblFecha->setAlignment(Qt::AlignCenter);
    LblFecha->setToolTip(QStringLiteral("Fecha seleccionada"));

    // The step buttons share size, row and repeat settings and differ only in name, hint, arrow
    // and x. They take no focus, so pressing one does not move the keyboard focus to it.
    auto makeStep = [this](const char* name, const char* hint, Qt::ArrowType arrow, int x) {
        auto* button = new tRepButton(this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(QString::fromUtf8(hint));
        button->setArrowType(arrow);
        button->fRepeticion = true;
        button->RepeatPause = 100;
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(x, 46, 30, 26);
        return button;
    };
    BtnAnoAnt = makeStep("BtnAnoAnt", "Año anterior", Qt::LeftArrow, 33);
    BtnMesAnt = makeStep("BtnMesAnt", "Mes anterior", Qt::LeftArrow, 66);
    BtnMesSig = makeStep("BtnMesSig", "Mes siguiente", Qt::RightArrow, 316);
    BtnAnoSig = makeStep("BtnAnoSig", "Año siguiente", Qt::RightArrow, 349);
    BtnAnoAnt->setText(QStringLiteral("«"));
    BtnAnoSig->setText(QStringLiteral("»"));
    BtnAnoAnt->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BtnAnoSig->setToolButtonStyle(Qt::ToolButtonTextOnly);

    BtnMes = new QToolButton(this);
    BtnMes->setObjectName(QStringLiteral("BtnMes"));
    BtnMes->setText(QStringLiteral("&Mes"));
    BtnMes->setCheckable(true);
    BtnMes->setGeometry(110, 46, 92, 26);
    BtnAnio = new QToolButton(this);
    BtnAnio->setObjectName(QStringLiteral("BtnAnio"));
    BtnAnio->setText(QStringLiteral("Añ&o"));
    BtnAnio->setCheckable(true);
    BtnAnio->setGeometry(210, 46, 92, 26);

    Cal2000 = new tCalendario2000(this);
    Cal2000->setObjectName(QStringLiteral("Cal2000"));
    Cal2000->setGeometry(33, 80, 346, 143);
    Cal2000->SetColor(Qt::white);
    Cal2000->SetColorFontFiesta(Qt::red);
    Cal2000->SetfMarcarDiaSelec(true);
    // CalendarioChange is the only writer of LblFecha, so the text in words follows the calendar
    // through this callback. Cal2000 is a child of the dialog, which makes capturing this valid
    // for as long as the calendar exists.
    Cal2000->OnChange = [this](tCalendario2000*) { CalendarioChange(); };
    Cal2000->OnDblClick = [this](tCalendario2000*) { Cal2000DblClick(); };

    // Each list lies directly under its button: the buttons start at y 46 and are 26 high, which
    // gives 72, and the x values 110 and 210 are those of BtnMes and BtnAnio. The lists overlap
    // the calendar and the today button, so they start hidden and are raised when opened.
    auto makeList = [this](const char* name, int x) {
        auto* list = new ChoiceList(this);
        list->setObjectName(QLatin1String(name));
        list->setGeometry(x, 72, 92, 200);
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, kListColor);
        list->setPalette(palette);
        list->setUniformItemSizes(true);
        list->hide();
        return list;
    };
    lbMeses = makeList("lbMeses", 110);
    lbAnios = makeList("lbAnios", 210);

    BtnFechaHoy = new QToolButton(this);
    BtnFechaHoy->setObjectName(QStringLiteral("BtnFechaHoy"));
    BtnFechaHoy->setGeometry(33, 232, 346, 26);

    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnAceptar->setGeometry(112, 286, 90, 30);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setGeometry(210, 286, 90, 30);

    connect(BtnMesAnt, &QToolButton::clicked, this, [this] { BtnMesAntClick(); });
    connect(BtnMesSig, &QToolButton::clicked, this, [this] { BtnMesSigClick(); });
    connect(BtnAnoAnt, &QToolButton::clicked, this, [this] { BtnAnoAntClick(); });
    connect(BtnAnoSig, &QToolButton::clicked, this, [this] { BtnAnoSigClick(); });
    connect(BtnMes, &QToolButton::clicked, this, [this] { BtnMesClick(); });
    connect(BtnAnio, &QToolButton::clicked, this, [this] { BtnAnioClick(); });
    connect(BtnFechaHoy, &QToolButton::clicked, this, [this] { BtnFechaHoyClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    lbMeses->OnClick = [this] { lbMesesClick(); };
    lbAnios->OnClick = [this] { lbAniosClick(); };
    lbMeses->OnKeyDown = [this] { lbMesesKeyDown(); };
    // Both lists share this handler because it only clears the one flag they have in common.
    lbAnios->OnKeyDown = [this] { lbMesesKeyDown(); };
    lbMeses->OnExit = [this] { lbMesesExit(); };
    lbAnios->OnExit = [this] { lbAniosExit(); };

    // The dialog sees every key release first, whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // This has to follow the creation of the lists, LblFecha and Cal2000, since it fills the
    // former and ends by reading the calendar into the label.
    FormCreate();
    OnShow = [this] {
        // Without a visible parent the dialog centres itself on the primary screen. On a 1920 by
        // 1080 screen at the origin that gives x = (1920 - 412) / 2 = 754 and y = (1080 - 330) / 2
        // = 375; left and top are added for a screen that starts elsewhere.
        if (!parentWidget() || parentWidget()->isHidden()) {
            const QRect monitor = ui::CurrentScreens().Primary();
            move(monitor.left() + (monitor.width() - width()) / 2, monitor.top() + (monitor.height() - height()) / 2);
        }
        FormShow();
        FormActivate();
    };
}

void TFmCalendario::FormCreate() {
    for (int year = kFirstYear; year <= kLastYear; ++year) lbAnios->addItem(QString::number(year));
    lbMeses->clear();
    for (int month = 1; month <= 12; ++month) {
        lbMeses->addItem(ui::Q(UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(month, false))));
    }
    // The explicit height makes the row count visible in an open list predictable, whatever the
    // font.
    for (ChoiceList* list : {lbMeses, lbAnios}) {
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(80, kListItemHeight));
    }
    CalendarioChange();
}

// The today caption is renewed whenever the window becomes active, so a dialog left open past
// midnight shows the new day once the user returns to it.
bool TFmCalendario::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return tFormBase::event(event);
}

// The highlight colour is read from the options at each showing, not in the constructor, so a
// changed option takes effect the next time. The calendar gets an invalid colour on purpose: it
// turns bold but keeps its own colours.
void TFmCalendario::FormShow() {
    listClickIsChoice_ = true;
    const QColor highlighted = ui::ColorValueToQColor(Comun::Options().edColorTextoResaltado);
    SetFontBoldAndColor(BtnMes, true, highlighted);
    SetFontBoldAndColor(BtnAnio, true, highlighted);
    SetFontBoldAndColor(Cal2000, true, QColor());
    SetFontBoldAndColor(LblFecha, true, Qt::yellow);
}

// Only the caption is set here. BtnFechaHoyClick asks the clock again, so the date it selects does
// not depend on this text.
void TFmCalendario::FormActivate() {
    BtnFechaHoy->setText(
        ui::Q("Date du jour : " + date_texts::ShortDateText(ui::CurrentClock().Today())));
}

void TFmCalendario::SetDate(ui::Date date) { Cal2000->SetCalendarDate(date); }

ui::Date TFmCalendario::GetDate() const { return Cal2000->CalendarDate(); }

void TFmCalendario::CalendarioChange() {
    LblFecha->setText(ui::Q(UtilSistema::FormatDateInWords(false, date_texts::ToDateTime(Cal2000->CalendarDate()))));
}

// Hiding a list and releasing its button belong together, because the open handlers take the
// checked state as the wish to open. setChecked does not emit clicked, so those handlers do not
// run from here.
void TFmCalendario::CloseLists() {
    lbMeses->hide();
    lbAnios->hide();
    BtnMes->setChecked(false);
    BtnAnio->setChecked(false);
}

void TFmCalendario::BtnMesAntClick() {
    CloseLists();
    Cal2000->PrevMonth();
}

void TFmCalendario::BtnMesSigClick() {
    CloseLists();
    Cal2000->NextMonth();
}

void TFmCalendario::BtnAnoAntClick() {
    CloseLists();
    Cal2000->PrevYear();
}

void TFmCalendario::BtnAnoSigClick() {
    CloseLists();
    Cal2000->NextYear();
}

void TFmCalendario::BtnFechaHoyClick() {
    CloseLists();
    SetDate(ui::CurrentClock().Today());
}

// A click has already flipped the checkable button when this runs, so checked means open and
// unchecked means close. Code that calls it directly must set the checked state first, as
// FormKeyUp does. The other list is closed beforehand, so the two are not open together.
void TFmCalendario::BtnMesClick() {
    lbAnios->hide();
    BtnAnio->setChecked(false);
    if (BtnMes->isChecked()) {
        // Rows count from 0 and months from 1, so March selects row 2. Setting the row from code
        // does not call OnClick, which only the list's key and mouse handlers raise.
        lbMeses->setCurrentRow(Cal2000->Month() - 1);
        // Twelve rows and a half make 12 * 16 + 8 = 200 pixels, plus the frame on both sides.
        lbMeses->resize(lbMeses->width(), 12 * kListItemHeight + kListItemHeight / 2 + 2 * lbMeses->frameWidth());
        lbMeses->show();
        lbMeses->raise();
        // The list needs the focus so that leaving it later raises OnExit, which applies the
        // choice and closes it.
        lbMeses->setFocus();
    } else {
        lbMeses->hide();
    }
}

void TFmCalendario::BtnAnioClick() {
    lbMeses->hide();
    BtnMes->setChecked(false);
    if (BtnAnio->isChecked()) {
        const int row = Cal2000->Year() - kFirstYear;
        // The year 2024 gives row 124. A year outside the list, such as 1899 with row -1, leaves
        // the list's current row unchanged.
        if (row >= 0 && row < lbAnios->count()) lbAnios->setCurrentRow(row);
        lbAnios->resize(lbAnios->width(), 12 * kListItemHeight + kListItemHeight / 2 + 2 * lbAnios->frameWidth());
        lbAnios->show();
        lbAnios->raise();
        lbAnios->setFocus();
    } else {
        lbAnios->hide();
    }
}

// After a key press the flag is false, so the click reported for the move only sets it again and
// returns, with the list still open. A mouse click, or the call from lbMesesExit, finds it true
// and applies the row.
void TFmCalendario::lbMesesClick() {
    if (!listClickIsChoice_) {
        listClickIsChoice_ = true;
        return;
    }
    const int target = lbMeses->currentRow() + 1;
    // With no current row the target is 0 and the calendar is left alone, though the list still
    // closes. Otherwise the month is reached by single steps: from October to March it goes back
    // until Month() gives 3. As the target lies in 1 to 12, the steps stay within the year.
    if (target >= 1 && target <= 12) {
        while (Cal2000->Month() < target) Cal2000->NextMonth();
        while (Cal2000->Month() > target) Cal2000->PrevMonth();
    }
    BtnMes->setChecked(false);
    lbMeses->hide();
}

void TFmCalendario::lbAniosClick() {
    if (!listClickIsChoice_) {
        listClickIsChoice_ = true;
        return;
    }
    const int row = lbAnios->currentRow();
    // Row -1 means no current item, so the year is kept. Row 100 gives 2000, reached one year at a
    // time in either direction.
    if (row >= 0) {
        const int target = row + kFirstYear;
        while (Cal2000->Year() < target) Cal2000->NextYear();
        while (Cal2000->Year() > target) Cal2000->PrevYear();
    }
    BtnAnio->setChecked(false);
    lbAnios->hide();
}

void TFmCalendario::lbMesesKeyDown() { listClickIsChoice_ = false; }

// The flag is forced to true because a preceding key press may have cleared it, and lbMesesClick
// would then swallow the choice instead of applying it. Running it again for a month already
// reached does nothing to the calendar, since both loops end at once.
void TFmCalendario::lbMesesExit() {
    listClickIsChoice_ = true;
    lbMesesClick();
    Cal2000->setFocus();
}

void TFmCalendario::lbAniosExit() {
    listClickIsChoice_ = true;
    lbAniosClick();
    Cal2000->setFocus();
}

// The callback carries no position, so the cell is found from the calendar's last mouse position.
// Row 0 and cells without a day number are ignored. The choice goes through the button's click, so
// it takes the same path as pressing it.
void TFmCalendario::Cal2000DblClick() {
    int column = 0;
    int row = 0;
    if (Cal2000->MouseToCell(Cal2000->LastMousePos(), column, row) && row > 0 &&
        Cal2000->Model().DayAt(column, row) > 0) {
        BtnAceptar->click();
    }
}

void TFmCalendario::BtnAceptarClick() {
    // An open list applies its choice before the dialog closes, as leaving it would.
    if (lbMeses->isVisible()) lbMesesExit();
    if (lbAnios->isVisible()) lbAniosExit();
    BtnAceptar->setFocus();
    accept();
}

// Zero must be refused first, because AcceleratorKey gives 0 for a caption without an accelerator
// and the two would match. The letter is read from the caption on each call, so a translated
// caption brings its own key. A list that is already open is left as it is.
void TFmCalendario::FormKeyUp(int key) {
    if (key == 0) return;
    if (key == AcceleratorKey(BtnMes->text()) && lbMeses->isHidden()) {
        BtnMes->setChecked(true);
        BtnMesClick();
    } else if (key == AcceleratorKey(BtnAnio->text()) && lbAnios->isHidden()) {
        BtnAnio->setChecked(true);
        BtnAnioClick();
    }
}

void TFmCalendario::keyReleaseEvent(QKeyEvent* event) {
    // Releases that reach the dialog from a child were seen by the filter.
    if ((!focusWidget() || focusWidget() == this) && !event->isAutoRepeat()) FormKeyUp(event->key());
    QDialog::keyReleaseEvent(event);
}

// The filter only observes: it passes the event on, so the focused control still receives its key.
// Repeats from a held key are skipped, so that one press counts once.
bool TFmCalendario::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) FormKeyUp(key->key());
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vesora

