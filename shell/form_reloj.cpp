// The clock window.
#include "shell/form_reloj.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHideEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "controls/mi_reloj.h"
#include "foundation/date_formats.h"
#include "foundation/date_texts.h"
#include "foundation/error_log.h"
#include "foundation/program_identity.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "foundation/options/comun.h"

namespace vesora {
namespace {

// Runs the small clock window, either floating above the others or docked in a panel.
// SetClockStyle picks a face and passes its proportions to sizer_, and FormResize then fits the
// window and attaches the Clock control to the dial; the control calls back DrawDigitalText for
// the written part. FormShow places a floating window from the stored options and enables the
// control, and FormHide stores place and face and disables it. Docked, the panel decides the
// position and width, and the stored place of the floating window is left untouched.
TDateTime ToDateTime(const ui::LocalDateTime& t) {
    return EncodeDate(t.Year, t.Month, t.Day) + EncodeTime(t.Hour, t.Minute, t.Second, t.Millisecond);
}

// A skin of the given size: a dark plate with the dial where the face's hands
// turn, so that the proportions and the dial agree.
QPixmap DrawSkin(QSize size, int face) {
    // A new pixmap has undefined contents, so the gradient must cover the whole of it before
    // anything else is drawn.
    QPixmap skin(size);
    QPainter painter(&skin);
    QLinearGradient plate(0, 0, 0, size.height());
    plate.setColorAt(0, QColor(70, 80, 96));
    plate.setColorAt(1, QColor(24, 28, 36));
    painter.fillRect(skin.rect(), plate);
    if (ClockFaceLook(face).ShowAnalog) {
        const TClockDial dial = ClockDial(face, size.width(), size.height());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(200, 200, 210), 2));
        painter.setBrush(Qt::NoBrush);
        // The ring is drawn 3 pixels outside the dial's radius, which leaves the circle where the
        // hands turn free.
        painter.drawEllipse(QPointF(dial.Centre), dial.Radius + 3, dial.Radius + 3);
    }
    return skin;
}

int MonitorNumber(const QRect& frame) {
    ui::Screens& screens = ui::CurrentScreens();
    const std::vector<QRect> monitors = screens.Monitors();
    // Gives the place of the frame's monitor in the screen list, counted from 0: the third monitor
    // gives 2. A monitor that is not in the list gives 0, the same as the first one.
    const auto at = std::find(monitors.begin(), monitors.end(), screens.MonitorOf(frame));
    return at == monitors.end() ? 0 : static_cast<int>(at - monitors.begin());
}

}  // namespace

TFormReloj::TFormReloj(QWidget* mainWindow) : tFormBase(mainWindow), MainWindow(mainWindow) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setObjectName("FormReloj");
    setWindowTitle(ui::Q(Format("Horloge de %s", Versiones::GetProgramTitle().c_str())));
    HelpContext = kHelpContext;
    OnShow = [this] { FormShow(); };
    OnClose = [this](TCloseAction&) { Clock->setEnabled(false); };
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, ui::ToQColor(ui::colors::Silver));
    setPalette(silver);

    // The skins: a round face, a wide digital plate, a dial over the time,
    // and a dial beside the time, the day and the date.
    SkinAnalogico = DrawSkin(QSize(202, 204), 0);
    SkinDigital = DrawSkin(QSize(200, 70), 1);
    SkinAnalogDigit = DrawSkin(QSize(200, 250), 2);
    SkinCompleto = DrawSkin(QSize(440, 200), 3);
    SkinLiso = DrawSkin(QSize(200, 200), 1);

    Clock = new tMiReloj(this);
    Clock->setObjectName("Clock");
    // The control stays disabled until FormShow has placed the window. Its own geometry is empty
    // because FormResize attaches it to this window with the centre and radius of the dial.
    Clock->setEnabled(false);
    Clock->setGeometry(0, 0, 0, 0);
    Clock->SetInterval(1000);
    Clock->OnAfterDraw = [this](QPainter& canvas) { DrawDigitalText(canvas); };

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    const auto addItem = [this](const char* name, const char* caption, int face) {
        QAction* item = PopupMenu->addAction(caption);
        item->setObjectName(name);
        item->setCheckable(true);
        // The handler outlives this lambda, so face is captured by value. Clicking a checkable
        // item flips its mark, even on the current face; SetClockStyle then sets all three marks
        // again, so the current face stays checked.
        connect(item, &QAction::triggered, this, [this, face] { SetClockStyle(face); });
        return item;
    };
    OpcRelojAnalogico = addItem("OpcRelojAnalogico", "Reloj &analógico", 0);
    OpcRelojDigital = addItem("OpcRelojDigital", "Reloj &digital", 1);
    OpcRelojAnalogDigit = addItem("OpcRelojAnalogDigit", "Reloj a&nalógico / digital", 2);
    PopupMenu->addSeparator();
    Cerrar1 = PopupMenu->addAction("&Cerrar");
    Cerrar1->setObjectName("Cerrar1");
    Cerrar1->setToolTip("Ocultar el reloj");
    connect(Cerrar1, &QAction::triggered, this, &QWidget::close);

    // This must come after the skins, the Clock control and the menu items, all of which
    // SetClockStyle uses. The window is not visible yet, so a floating one gets its dial here but
    // no new size.
    SetClockStyle(2);
    // A TDateTime counts days, with the time of day as the fraction; floor keeps the date, so
    // 45000.75 becomes 45000.
    const TDateTime today = std::floor(ToDateTime(ui::CurrentClock().Now()));
    SetHint(UtilSistema::FormatDateInWords(Comun::Options().chbSemanasEnFechas, today));
    RemoveCaption();
}

const QPixmap& TFormReloj::SkinOf(int face) const {
    switch (face) {
        case 0:
            return SkinAnalogico;
        case 1:
            return SkinDigital;
        case 3:
            return SkinCompleto;
        // Face 2 and any unknown number share the analogue and digital skin, so a bad face number
        // still gives usable proportions.
        default:
            return SkinAnalogDigit;
    }
}

void TFormReloj::SetClockStyle(int face) {
    const TClockFaceLook look = ClockFaceLook(face);
    OpcRelojAnalogico->setChecked(look.MenuItem == 0);
    OpcRelojDigital->setChecked(look.MenuItem == 1);
    OpcRelojAnalogDigit->setChecked(look.MenuItem == 2);
    Clock->ShowAnalog = look.ShowAnalog;
    Clock->UseAfterDraw = look.UseAfterDraw;
    // Every face is painted on the plain skin. The skins from SkinOf serve here for their sizes,
    // from which the proportions of the window are taken.
    Clock->Background = SkinLiso;
    Clock->FaceColoured = false;
    // The sizer needs the new face and ratio before FormResize, which asks it for the bounds and
    // reads Face() for the dial.
    sizer_.SetFace(face, SkinRatio(SkinOf(face).size()));
    FormResize();
}

void TFormReloj::RemoveCaption() {
    if (Docked()) return;
    setWindowFlag(Qt::FramelessWindowHint, true);
    // Without a caption bar the frame is the client area.
    if (isVisible()) resize(width(), height());
}

void TFormReloj::SetHint(const std::string& hint) {
    setToolTip(ui::ToDisplayText(hint));
}

void TFormReloj::FormResize() {
    // The ratio is height over width: in a panel 320 wide, face 1 with its 200 by 70 skin gives
    // 320 * 0.35 = 112. The change of height brings a resize event and so a second pass through
    // here, which asks for the same height and changes nothing more.
    if (Docked()) {
        // Docked, the clock is as wide as its panel and keeps its face's proportions.
        setFixedHeight(static_cast<int>(std::lround(parentWidget()->width() * SkinRatio(SkinOf(Face()).size()))));
    } else if (isVisible()) {
        const QRect monitor = ui::CurrentScreens().MonitorOf(frameGeometry());
        // An empty result means that the window keeps its geometry. When bounds do come back,
        // setGeometry may call this method again through resizeEvent, and the dial below is then
        // computed from the corrected size.
        if (const auto bounds = sizer_.Resize(geometry(), monitor.height())) setGeometry(*bounds);
    }
    const TClockDial dial = ClockDial(Face(), width(), height());
    Clock->AttachToHost(this, dial.Centre.x(), dial.Centre.y(), dial.Radius);
    Clock->DrawClock();
    if (!Docked() && isVisible() && !ui::IsFormInsideMonitor(*this)) ui::KeepFormOnMonitor(*this);
}

void TFormReloj::DrawDigitalText(QPainter& canvas) {
    // The time is read once, so the hour, the day name and the date agree even when the text is
    // drawn around midnight.
    const TDateTime now = ToDateTime(ui::CurrentClock().Now());
    const std::string time = ClockTimeText(now, UtilSistema::DateFormats().TwelveHourClock);
    const std::string day = UtilSistema::GetDayName(true, now);
    const std::string date = UtilSistema::FormatDateShortInWords(false, now);
    const auto fontOf = [this](int size) {
        QFont f = font();
        f.setPointSize(size);
        f.setBold(true);
        return f;
    };
    // Measures with the same bold font that the loop below draws with; otherwise the positions
    // from ClockTexts and the text rectangles would not fit the painted text.
    const auto measure = [&](const std::string& text, int size) {
        const QFontMetrics metrics(fontOf(size));
        return QSize(metrics.horizontalAdvance(ui::Q(text)), metrics.height());
    };
    canvas.setPen(Qt::white);
    canvas.setBackgroundMode(Qt::TransparentMode);
    for (const TClockText& text : ClockTexts(Face(), size(), time, day, date, measure)) {
        canvas.setFont(fontOf(text.FontSize));
        canvas.drawText(QRect(text.Position, measure(text.Text, text.FontSize)), Qt::AlignLeft | Qt::AlignTop,
                        ui::Q(text.Text));
    }
}

void TFormReloj::FormShow() {
    if (Docked()) {
        // The panel places a docked clock.
        FormResize();
        Clock->setEnabled(true);
        return;
    }
    const TClockPlacement& stored = Comun::Options().ClockPlacement;
    const QRect storedBounds(stored.Left, stored.Top, stored.Width, stored.Height);
    ui::Screens& screens = ui::CurrentScreens();
    // Without a main window the primary screen stands in for its bounds, so there is always a
    // monitor to place the clock on.
    const QRect mainBounds = MainWindow ? MainWindow->frameGeometry() : screens.Primary();
    const QRect monitor = screens.MonitorOf(mainBounds);
    // Left and top are the frame's, width and height the client area's.
    const QRect placed = ClockPlacementOnShow(Comun::Options().chbPosicionVentanas, storedBounds, geometry(),
                                              monitor, mainBounds);
    // The size goes first because it can run FormResize, which may correct the geometry or bring
    // the window back onto its monitor; the move then sets the wanted corner, and the check below
    // covers the final place.
    resize(placed.size());
    move(placed.topLeft());
    if (!ui::IsFormInsideMonitor(*this)) ui::KeepFormOnMonitor(*this);
    Clock->setEnabled(true);
}

void TFormReloj::FormHide() {
    TClockPlacement& placement = Comun::Options().ClockPlacement;
    // A docked clock keeps the floating window's place: only its face is its own.
    if (!Docked()) {
        placement.Monitor = static_cast<std::uint8_t>(MonitorNumber(frameGeometry()));
        // x() and y() are the frame's corner while width() and height() are the client area's, the
        // same mix that FormShow reads back.
        placement.Left = x();
        placement.Top = y();
        placement.Width = width();
        placement.Height = height();
        placement.State = 2;
    }
    placement.Face = static_cast<std::uint8_t>(Face());
    Clock->setEnabled(false);
    // The new values are already in the options in memory. A failed save is reported here, since
    // an exception must not leave a Qt event handler.
    try {
        Comun::SaveOptions();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().ShowMessageBox("", Excepciones::UserText(e), 0);
    }
}

void TFormReloj::hideEvent(QHideEvent* event) {
    tFormBase::hideEvent(event);
    // A spontaneous hide comes from the window system, for instance on minimising, and must not
    // store the place or stop the clock. Closing the window hides it from the program and does
    // come through here.
    if (!event->spontaneous()) FormHide();
}

void TFormReloj::resizeEvent(QResizeEvent* event) {
    tFormBase::resizeEvent(event);
    FormResize();
}

void TFormReloj::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The face drags the window, through the window system when it can.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // Keeps the distance from the frame's corner to the pointer: a press at (130, 70) on a frame
    // at (100, 50) gives (30, 20), and a pointer at (200, 90) then puts the window at (170, 70).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TFormReloj::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_) move(event->globalPosition().toPoint() - *dragOffset_);
}

void TFormReloj::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Ends the drag first, so that later mouse moves leave the window alone, and then brings back
    // a window dropped beyond its monitor.
    dragOffset_.reset();
    if (!ui::IsFormInsideMonitor(*this)) ui::KeepFormOnMonitor(*this);
}

void TFormReloj::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once; the choice arrives later through the triggered signal of the item.
    PopupMenu->popup(event->globalPos());
}

}  // namespace vesora
