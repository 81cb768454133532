// The main window and the option record: applying the options to the window
// and the program, the toolbar, the wallpaper, the caption, the view menu,
// the docked clock and the placement memory.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "controls/notify_icon.h"
#include "data/data_module.h"
#include "foundation/appearance.h"
#include "foundation/calculator_currency.h"
#include "foundation/folders.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/options/comun.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/program_start.h"
#include "foundation/text_utils.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "app/autostart.h"
#include "app/form_principal.h"
#include "shell/form_reloj.h"
#include "app/main_actions.h"
#include "shell/main_images.h"
#include "app/program_appearance.h"

namespace vesora {

namespace {

// Blue sits in the high byte and red in the low one: 252 * 65536 + 225 * 256 + 203 = 16572875.
constexpr std::uint32_t kToolbarGradientColour = 16572875;  // red 203, green 225, blue 252
// Both padlock hints hold two texts split by a bar: the short one before it goes to the tooltip
// through ShortHint, while the Hint property and the status tip take the whole string.
constexpr const char* kProtectedHint =
    "Données protégées en quittant le programme|Les données seront chiffrées en quittant le programme";
constexpr const char* kUnprotectedHint =
    "Données non protégées en quittant le programme|Les données ne seront pas chiffrées en quittant le programme";

// Cuts at the first bar, so "Open|Opens the file" gives "Open". A hint without a bar comes back
// whole, and one that begins with a bar gives an empty text.
QString ShortHint(const std::string& hint) {
    const QString text = ui::Q(hint);
    const qsizetype bar = text.indexOf('|');
    return bar >= 0 ? text.left(bar) : text;
}

}  // namespace

// Pushes the whole option record to the window without tracking what changed, so a caller changes
// the record first and then calls this. OnClick_MenuVer works that way. The steps can run before
// startup has finished; the parts that must wait test for it themselves.
void TFormPrincipal::ApplyOptions() {
    TOptionRecord& options = Comun::Options();
    // 1. Start with the session.
    TAutostart::Apply(options.rgInicioProg);
    // 2 and 3. Hints, caption, clock hint, wallpaper, appearance.
    RefreshCaption();
    // The data module may not exist yet. A failure in the clock hint is swallowed so that the
    // remaining steps still run.
    if (dataModule_ != nullptr) {
        try {
            dataModule_->UpdateClockHint();
        } catch (...) {
        }
    }
    // The file is picked afresh here, so with random pictures on, applying any option can also
    // change the wallpaper.
    ApplyWallpaper();
    ApplyAppearanceSettings();
    // 4. The toolbar.
    ApplyToolbarOptions();
    // 5. The bars.
    PanelBarraEstado->setVisible(options.chbBarraEstado);
    PanelDerecha->setVisible(options.chbBarraNavegacion);
    // The bar of open modules needs both the option and at least one open module window; the
    // option alone does not show an empty bar.
    cxPCModulos->setVisible(options.chbBarraModulosAbiertos && AnyModuleWindow());
    // 6. Status font and the view menu.
    for (QLabel* panel : {PanelFecha, PanelHora}) {
        QFont font = panel->font();
        font.setBold(options.chbGridsBold);
        panel->setFont(font);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::WindowText, ui::ColorValueToQColor(options.edColorTextoResaltado));
        panel->setPalette(palette);
    }
    // toggles and names are read with the same index, so the two arrays must keep the same order
    // and length, and the loop bound of 4 must grow with them.
    const bool toggles[] = {options.chbBotonera, options.chbBarraNavegacion, options.chbBarraModulosAbiertos,
                            options.chbBarraEstado};
    const char* names[] = {"OpcVerBotonera", "OpcVerNavegacion", "OpcVerModulosAbiertos", "OpcVerBarraEstado"};
    for (int i = 0; i < 4; ++i) Action(names[i])->setChecked(toggles[i]);
    // 7. Re-sorting and tray commands follow the options (with the rest in step 14).
    // 8. The tray icon.
    if (!options.chbBarraTareas) NotifyIcon->SetVisible(false);
    // 9. The padlock.
    const bool protectedData = options.chbEmpaquetarDatos;
    const std::string hint = protectedData ? kProtectedHint : kUnprotectedHint;
    // The padlock is touched only when its hint differs from the wanted one. While the property is
    // unset it reads as an empty string, which matches neither text, so the picture gets set then
    // too.
    if (ImgCandado->property("Hint").toString() != ui::Q(hint)) {
        ImgCandado->setProperty("Hint", ui::Q(hint));
        ImgCandado->setToolTip(ShortHint(hint));
        ImgCandado->setStatusTip(ui::Q(hint));
        ImgCandado->setPixmap(ShellImages().ilMiniBotones.Image(protectedData ? 8 : 7));
    }
    // 10. The calculator's currencies.
    if (options.chbDivisa)
        Comun::LoadCurrencySettings(options, FormatSettings.CurrencyString);
    else
        UtilSistema::ResetCurrencyInfo(UtilSistema::CalculatorCurrencyInfo());
    // 11. Local-network messaging: the port is read at each sign-on; a
    // changed network name is announced.
    if (startupFinished_) SwitchLanMessaging(true);
    // Lan.ApplyOptions is an optional callback and is tested before the call. Unlike the switch
    // above, it does not wait for startup to finish.
    if (parts_.Lan.ApplyOptions) parts_.Lan.ApplyOptions();
    // 12 and 13. The wallpaper's hint and the appearance of every open form.
    UpdateWallpaperHint();
    // This window is left out of the loop because the qualified call after it applies the base
    // class's appearance to it directly.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<tFormBase*>(widget); form != nullptr && form != this) form->ApplyAppearance();
    tFormBase::ApplyAppearance();
    // 14. Commands by edition, rights and options; the tray hint.
    UpdateServerModeActions();
}

// Size, button choice and position are worked out only while the toolbar is switched on. A hidden
// toolbar keeps its last layout until the option comes back and this runs again.
void TFormPrincipal::ApplyToolbarOptions() {
    TOptionRecord& options = Comun::Options();
    if (options.chbBotonera) {
        const int size = options.chbBotonesMini ? 24 : 32;
        tbPrincipal->setIconSize(QSize(size, size));
        // A toolbar with no button chosen would be an empty strip, so in that case every button is
        // switched on. The change is made in the option record itself, not just on the screen.
        bool anyShown = false;
        for (int module = kFirstModule; module <= kLastModule; ++module) anyShown = anyShown || options.clbBotones[module - 1];
        if (!anyShown)
            for (packed::Bool& shown : options.clbBotones) shown = true;
        // A widget inside a QToolBar is shown or hidden through the action that wraps it, so the
        // action is looked up by its button. The option list counts from zero: module 3 reads
        // entry 2.
        for (int module = kFirstModule; module <= kLastModule; ++module) {
            const bool shown = options.clbBotones[module - 1];
            for (QAction* item : tbPrincipal->actions())
                if (tbPrincipal->widgetForAction(item) == ModuleButtons[module]) item->setVisible(shown);
        }
        // A stored position outside 1 to 4 is pulled to the nearest end: 0 becomes 1, the top, and
        // 9 becomes 4, the right side.
        const int position = std::clamp<int>(options.cbPosBotonera, 1, 4);
        LayoutMainAreas(position);
    }
    tbPrincipal->setVisible(options.chbBotonera);
    tbPrincipal->update();
}

// The toolbar moves around a grid of three rows and three columns. Position 1 is the top row and 2
// the bottom row, both across all columns; 3 is the left cell and 4 the right cell of the middle
// row. The bar leaves its old cell first, so it is never in the grid twice.
void TFormPrincipal::LayoutMainAreas(int position) {
    areas_->removeWidget(tbPrincipal);
    const bool side = position == 3 || position == 4;
    tbPrincipal->setOrientation(side ? Qt::Vertical : Qt::Horizontal);
    // On a vertical bar the buttons may grow in width, while on a horizontal one they stay at
    // their own size. Their height is fixed in both cases.
    for (QToolButton* button : tbPrincipal->findChildren<QToolButton*>())
        button->setSizePolicy(side ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    switch (position) {
        case 2: areas_->addWidget(tbPrincipal, 2, 0, 1, 3); break;
        case 3: areas_->addWidget(tbPrincipal, 1, 0); break;
        case 4: areas_->addWidget(tbPrincipal, 1, 2); break;
        default: areas_->addWidget(tbPrincipal, 0, 0, 1, 3); break;
    }
}

bool TFormPrincipal::eventFilter(QObject* watched, QEvent* e) {
    // The wallpaper fills the client area at its size.
    if (MdiArea != nullptr && watched == MdiArea->viewport() && e->type() == QEvent::Resize) RenderWallpaper();
    // The gradient is painted before the toolbar handles the event. Returning false lets the
    // toolbar then draw its buttons on top, and the local painter has ended by that time, as a
    // widget takes one painter at a time. Returning true would leave only the gradient.
    if (watched == tbPrincipal && e->type() == QEvent::Paint && Comun::Options().chbDibujarGradiente) {
        QPainter painter(tbPrincipal);
        const bool across = tbPrincipal->orientation() == Qt::Horizontal;
        const QRect area = tbPrincipal->rect();
        const std::uint32_t to = UtilSistema::DarkenColor(kToolbarGradientColour, 0);
        // The last argument is the thickness of the bar: its height when it lies horizontally, its
        // width when it stands.
        UtilSistema::DrawGradient(painter, kToolbarGradientColour, to, !across, area,
                                  across ? area.height() : area.width());
        return false;
    }
    return tFormBase::eventFilter(watched, e);
}

// --- Wallpaper ---------------------------------------------------------------------------------------------

std::string TFormPrincipal::PickWallpaperFile() {
    // Without random pictures the configured file is the answer, whether or not it exists;
    // ApplyWallpaper checks that. With them, the configured file only tells which folder to draw
    // from.
    const TOptionRecord& options = Comun::Options();
    const std::string file = options.WallpaperFile.Get();
    if (!options.WallpaperRandomPicture) return file;
    const QFileInfo info(ui::Q(file));
    QStringList readable;
    // Formats and file suffixes are both put in upper case before they are compared, so
    // "photo.JPG" matches the format "jpg".
    for (const QByteArray& format : QImageReader::supportedImageFormats()) readable << QString(format).toUpper();
    std::vector<QString> candidates;
    for (const QFileInfo& entry : info.dir().entryInfoList(QDir::Files, QDir::Name))
        if (readable.contains(entry.suffix().toUpper())) candidates.push_back(entry.absoluteFilePath());
    // The empty folder must be answered before the draw, because the drawn number is used as an
    // index without a check and has to lie between 0 and size - 1.
    if (candidates.empty()) return "";
    return ui::S(candidates[static_cast<std::size_t>(ui::CurrentRandomness().Random(static_cast<int>(candidates.size())))]);
}

// The old picture is dropped before a new one is sought. If the file is missing or cannot be read,
// the pixmap stays null and RenderWallpaper falls back on the default picture.
void TFormPrincipal::ApplyWallpaper() {
    wallpaperFile_.clear();
    wallpaper_ = QPixmap();
    if (Comun::Options().WallpaperEnabled) {
        wallpaperFile_ = PickWallpaperFile();
        if (!wallpaperFile_.empty() && QFileInfo::exists(ui::Q(wallpaperFile_))) wallpaper_.load(ui::Q(wallpaperFile_));
        // The name is cleared along with a failed load so that the hint does not name a picture
        // that is not on the screen.
        if (wallpaper_.isNull()) wallpaperFile_.clear();
    }
    RenderWallpaper();
    UpdateWallpaperHint();
}

// Works only from the loaded pixmap and the options, never from the file, so the resize handler
// can call it again without a new random draw.
void TFormPrincipal::RenderWallpaper() {
    const TOptionRecord& options = Comun::Options();
    if (!options.WallpaperEnabled) {
        MdiArea->setBackground(palette().brush(QPalette::Dark));
        return;
    }
    // Each side is at least 64 pixels, so a viewport that has no real size yet still gives a
    // usable pixmap: 10 by 300 becomes 64 by 300.
    const QSize area = MdiArea->viewport()->size().expandedTo(QSize(64, 64));
    QPixmap shown = wallpaper_.isNull() ? DefaultWallpaper(area) : wallpaper_;
    if (options.WallpaperGreyMapped)
        shown = QPixmap::fromImage(shown.toImage().convertToFormat(QImage::Format_Grayscale8));
    // Only the low byte of the mode counts: 0 centres the picture, 2 stretches it, and other
    // values leave it at its own size, to be repeated by the brush. The default picture is
    // stretched in every mode.
    const int mode = options.WallpaperMode & 0xFF;
    if (wallpaper_.isNull() || options.WallpaperFitPicture || mode == 2) {
        shown = shown.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (mode == 0) {
        // The centred picture gets a canvas of the full area. In an area 800 wide, a picture 600
        // wide starts at 100, and one 1000 wide starts at -100 and loses 100 pixels on each side.
        QPixmap centred(area);
        centred.fill(palette().color(QPalette::Dark));
        QPainter painter(&centred);
        painter.drawPixmap((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2, shown);
        shown = centred;
    }
    // A brush made from a pixmap repeats it, which is what tiles a smaller picture. One scaled to
    // the area fills it once.
    MdiArea->setBackground(QBrush(shown));
}

// The file is named only while pictures are drawn at random; otherwise the tip is emptied. The
// leading bar leaves the short part of the hint blank.
void TFormPrincipal::UpdateWallpaperHint() {
    const TOptionRecord& options = Comun::Options();
    const bool random = options.WallpaperEnabled && options.WallpaperRandomPicture;
    MdiArea->setStatusTip(random ? "|" + ui::Q(wallpaperFile_) : QString());
}

void TFormPrincipal::mouseReleaseEvent(QMouseEvent* e) {
    // A right click draws another picture when the choice is random, and reads the same file again
    // when it is fixed.
    if (e->button() == Qt::RightButton && Comun::Options().WallpaperEnabled) ApplyWallpaper();
    tFormBase::mouseReleaseEvent(e);
}

// --- Caption, view menu ----------------------------------------------------------------------------------

void TFormPrincipal::RefreshCaption() {
    const TOptionRecord& options = Comun::Options();
    std::string caption = Comun::GetDisplayTitle(true);
    const std::string folder = options.DataFolder.Get();
    const std::string expanded = UtilSistema::ExpandFileName(folder);
    // Trailing slashes are removed, down to a lone "/", and case is ignored, so "/home/Data//" and
    // "/home/data" count as the same folder. The caption itself shows the folder as it stands in
    // the options.
    auto normal = [](std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return UtilSistema::UpperCaseAccented(path);
    };
    if (!Comun::IsLocalStart() && normal(expanded) != normal(Comun::GetDefaultDataDirectory()))
        caption += " [Données en " + folder + "]";
    setWindowTitle(ui::Q(caption));
}

// The option is written first, and ApplyOptions then brings the bar and the menu check mark into
// line with it. An unknown tag leaves before anything is applied.
void TFormPrincipal::OnClick_MenuVer(int tag, bool checked) {
    TOptionRecord& options = Comun::Options();
    switch (tag) {
        case 1: options.chbBotonera = checked; break;
        case 2: options.chbBarraNavegacion = checked; break;
        case 3: options.chbBarraModulosAbiertos = checked; break;
        case 4: options.chbBarraEstado = checked; break;
        default: return;
    }
    ApplyOptions();
}

// --- Clock --------------------------------------------------------------------------------------------------

void TFormPrincipal::ShowClock() {
    // The first call docks the clock window into its panel, and later calls only show it.
    // clockNotDocked_ keeps the docking to one time, which also keeps the finished signal from
    // being connected twice.
    if (clockWindow_ == nullptr) return;
    if (clockNotDocked_) {
        // Changing the parent hides the widget, so the show call at the end is needed after
        // docking as well as after HideClock.
        clockWindow_->setParent(PanelReloj, Qt::Widget);
        clockWindow_->RemoveCaption();
        PanelReloj->layout()->addWidget(clockWindow_);
        QPalette palette = clockWindow_->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
        clockWindow_->setPalette(palette);
        showClockAfterStartup_ = false;
        clockWindow_->SetClockStyle(Comun::Options().ClockPlacement.Face);
        clockNotDocked_ = false;
        // Closing the docked clock (its menu) only hides it.
        connect(clockWindow_, &QDialog::finished, this, [this] { clockShown_ = false; });
    }
    clockWindow_->show();
    clockShown_ = true;
}

void TFormPrincipal::HideClock() {
    if (clockWindow_ != nullptr) clockWindow_->hide();
    clockShown_ = false;
}

// --- Placement ------------------------------------------------------------------------------------------------

void TFormPrincipal::StorePlacement() {
    // Nothing is recorded before tracking has started or once the window is closed, so passing
    // geometry does not replace the saved one. Entry 0 of the list belongs to this window.
    if (!placementTracking_ || closed_) return;
    TFormPlacement& placement = Comun::Options().WindowPlacements[0];
    // The position is taken with the frame and the size without it, because move counts the frame
    // and resize does not. Mixing them would make the window drift or grow at each start.
    const QRect frame = frameGeometry();
    placement.Left = frame.left();
    placement.Top = frame.top();
    placement.Width = width();
    placement.Height = height();
}

void TFormPrincipal::ApplySavedPlacement() {
    const TOptionRecord& options = Comun::Options();
    const TFormPlacement& saved = options.WindowPlacements[0];
    // A width and height that add up to 0 mean that no placement was stored. The window then gets
    // a default place, which is recorded at once.
    if (!options.chbPosicionVentanas || saved.Width + saved.Height == 0) {
        setWindowState(Qt::WindowNoState);
        const QRect monitor = ui::CurrentScreens().MonitorOf(frameGeometry());
        // A monitor 1920 pixels wide passes 95 here, and one of 640 or less passes 100.
        UtilSistema::PlaceFormOnMonitor(this, monitor.width() > 640 ? 95 : 100);
        placementTracking_ = true;
        StorePlacement();
        return;
    }
    resize(saved.Width, saved.Height);
    move(saved.Left, saved.Top);
    // The saved place may lie on a monitor that is no longer connected, so the window is brought
    // back when it falls outside.
    if (!ui::IsFormInsideMonitor(*this)) ui::KeepFormOnMonitor(*this);
    // State 2 does not maximise here: it sets a flag that RestoreFromTray uses up just before it
    // shows the window. State 1 minimises at once.
    if (saved.State == 2)
        maximizeWhenRestored_ = true;
    else if (saved.State == 1)
        setWindowState(Qt::WindowMinimized);
}

void TFormPrincipal::moveEvent(QMoveEvent* e) {
    tFormBase::moveEvent(e);
    // Geometry is recorded only in the normal state and after the first show, so the record keeps
    // the size to return to and not that of a maximised window.
    if (firstShowDone_ && windowState() == Qt::WindowNoState) {
        placementTracking_ = true;
        StorePlacement();
    }
}

void TFormPrincipal::resizeEvent(QResizeEvent* e) {
    tFormBase::resizeEvent(e);
    // Dragging the right or bottom edge changes the size without a move, so the resize event has
    // to record the placement too.
    if (firstShowDone_ && windowState() == Qt::WindowNoState) {
        placementTracking_ = true;
        StorePlacement();
    }
}

void TFormPrincipal::CenterMainWindow() {
    // A maximised, minimised or full-screen window is left alone, since placing it would disturb
    // the geometry it returns to.
    if (windowState() != Qt::WindowNoState) return;
    UtilSistema::PlaceFormOnMonitor(this, 0);
    StorePlacement();
}

}  // namespace vesora
