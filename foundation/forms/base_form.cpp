// The base form: creation steps, the wrapped show and close handlers, the
// appearance and the position memory.
#include "foundation/forms/base_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QShowEvent>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "foundation/cursor_stack.h"
#include "foundation/folders.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/form_translation.h"
#include "foundation/forms/header_titles.h"
#include "foundation/forms/label_buddies.h"
#include "foundation/forms/layout_minimums.h"
#include "foundation/forms/toolbar_gradients.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

constexpr int kDefaultHelpContext = 10;
constexpr int kSmallMonitorWidth = 700;
constexpr const char* kMainFormName = "FORMPRINCIPAL";

// QPointer turns null when the form is destroyed, so ApplicationMainForm never returns a dangling
// pointer.
QPointer<QWidget>& MainForm() {
    static QPointer<QWidget> form;
    return form;
}

int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

// value x percent / 100, halves away from zero, as forms scale their sizes.
int Scaled(int value, int percent) { return int(std::lround(double(value) * percent / 100.0)); }

// A Qt font has its size either in points or in pixels, and the other reads -1, so the unit in use
// is scaled. Pixel sizes stay at 1 or more.
void ScaleFont(QWidget* widget, int percent) {
    QFont font = widget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * percent / 100.0);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, Scaled(font.pixelSize(), percent)));
    widget->setFont(font);
}

// Scales the form, its controls' positions and sizes (where no layout places
// them) and their fonts.
void ScaleFormBy(QWidget* form, int percent) {
    ScaleFont(form, percent);
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (child->isWindow()) continue;
        // Children without a font of their own inherit the form's scaled font; scaling them here
        // too would apply the percentage twice.
        if (child->testAttribute(Qt::WA_SetFont)) ScaleFont(child, percent);
        QWidget* parent = child->parentWidget();
        // A layout in the parent would overwrite the geometry, so only freely placed children are
        // scaled.
        if (parent && !parent->layout()) {
            const QRect g = child->geometry();
            child->setGeometry(Scaled(g.x(), percent), Scaled(g.y(), percent), Scaled(g.width(), percent),
                               Scaled(g.height(), percent));
        }
    }
    form->resize(Scaled(form->width(), percent), Scaled(form->height(), percent));
}

void SetFontName(QWidget* widget, const QString& family) {
    QFont font = widget->font();
    font.setFamily(family);
    widget->setFont(font);
}

void RaiseDropDownRows(QComboBox* combo) {
    const int rows = UtilSistema::FormAppearance().FilasDesplegables;
    if (rows > 7 && combo->maxVisibleItems() < rows) combo->setMaxVisibleItems(rows);
}

std::string PositionFile() {
    return UtilSistema::JoinPath(UtilSistema::GetDataFolder(), UtilSistema::GetProgramFileName(false) + ".ini");
}

}  // namespace

QWidget* ApplicationMainForm() { return MainForm(); }
void SetApplicationMainForm(QWidget* form) { MainForm() = form; }

TBarLayoutHooks& BarLayoutHooks() {
    static TBarLayoutHooks hooks;
    return hooks;
}

// Works out the size only; FitToMonitor applies it. From 700 pixels of monitor width up, a side
// that is too long becomes 90 percent of the monitor's: a form 1000 wide on a monitor of 800 gets
// 720. On narrower monitors the main window is left alone and other forms are scaled as a whole.
TFormFit FitFormToMonitor(int width, int height, int monitorWidth, int monitorHeight, bool mainWindow) {
    TFormFit fit{width, height, 100};
    if (monitorWidth >= kSmallMonitorWidth) {
        if (monitorWidth < width) fit.Width = RoundHalfEven(monitorWidth * 0.9);
        if (monitorHeight < height) fit.Height = RoundHalfEven(monitorHeight * 0.9);
        return fit;
    }
    if (mainWindow) return fit;
    double a = 0;
    if (width > monitorWidth) a = (double(width) / monitorWidth - 1) * 100;
    if (height > monitorHeight) a = std::max(a, (double(height) / monitorHeight - 1) * 100);
    // The larger excess counts: 800 x 600 on 640 x 480 is 25 percent too big, so the scale is 75
    // and the result 600 x 450.
    if (a > 0) {
        fit.ScalePercent = 100 - RoundHalfEven(a);
        fit.Width = Scaled(width, fit.ScalePercent);
        fit.Height = Scaled(height, fit.ScalePercent);
    }
    return fit;
}

tFormBase::tFormBase(QWidget* owner) : QDialog(owner) {}

tFormBase::~tFormBase() = default;

std::string tFormBase::ClassName() const {
    std::string name = metaObject()->className();
    const std::size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Runs the creation steps once, whether called directly or from the Polish event. The flag is set
// before the work so that an event raised by a step cannot start them again.
void tFormBase::FinishCreation() {
    if (created_) return;
    created_ = true;
    fTraducido = false;
    fMostrado = false;
    // fSinPosicion keeps what the form's constructor chose: the main window,
    // the editors and the boxes that keep their own placement stay out of
    // the position memory.
    for (QObject* component : findChildren<QObject*>()) {
        if (BarLayoutHooks().ApplySkinToComponent) BarLayoutHooks().ApplySkinToComponent(*this, *component);
        if (auto* grid = qobject_cast<QTableView*>(component)) UtilSistema::LockGridColumnOrder(grid);
    }
    AttachFormToolbarGradients(*this);
    if (HelpContext == 0) HelpContext = kDefaultHelpContext;
    FitToMonitor();
    if (!fIgnorarIdioma) {
        TFormTranslation translation(*this);
        Leer_Idioma(translation);
    }
    // The form's own handlers are moved aside so that BaseShow and BaseClose can call them at a
    // fixed point among their steps. They call only the moved ones, so a handler put into OnShow
    // or OnClose after this is not run by them.
    OnClosePropio = std::move(OnClose);
    OnClose = nullptr;
    OnShowPropio = std::move(OnShow);
    OnShow = nullptr;
}

void tFormBase::FitToMonitor() {
    QWidget* main = ApplicationMainForm();
    // Forms are measured against the screen the main form is on; the main form itself, or a form
    // shown without one, against the primary screen.
    const QRect monitor =
        main && main != this ? ui::CurrentScreens().MonitorOf(main->frameGeometry()) : ui::CurrentScreens().Primary();
    const bool isMain = objectName().toUpper() == QLatin1String(kMainFormName);
    const TFormFit fit = FitFormToMonitor(width(), height(), monitor.width(), monitor.height(), isMain);
    scalePercent_ = fit.ScalePercent;
    if (fit.ScalePercent != 100)
        ScaleFormBy(this, fit.ScalePercent);
    else if (fit.Width != width() || fit.Height != height())
        resize(fit.Width, fit.Height);
}

bool tFormBase::event(QEvent* e) {
    // Qt sends Polish before the first show, so a form whose creation steps have not run yet is
    // finished in time for showEvent.
    if (e->type() == QEvent::Polish && !created_) FinishCreation();
    // What the form holds changed after its show (a page built for the
    // record, a longer text): the least sizes follow.
    static bool growing = false;
    // Raising the least sizes can request another layout; growing, shared by all forms, stops that
    // from recursing. Until the first show has ended, BaseShow does this work itself.
    if (e->type() == QEvent::LayoutRequest && fMostrado && !growing) {
        growing = true;
        GrowLeastSizesToLayouts(*this);
        growing = false;
    }
    return QDialog::event(e);
}

void tFormBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // the show steps are for shows made by the program.
    if (!e->spontaneous()) BaseShow();
}

// The order matters. The form's own show handler runs before the sizes are grown, so the texts and
// controls it sets are measured too, and the saved position comes after that, on top of those
// sizes. Steps meant for the first show test fMostrado, which turns true only at the end.
void tFormBase::BaseShow() {
    bool keepOnTop = false;
    QWidget* main = ApplicationMainForm();
    // A modal form shown while the main form is hidden or minimised takes over stay-on-top from
    // the active window, so that it does not open behind it.
    if (main && main != this && (!main->isVisible() || main->isMinimized()) && isWindow() && isModal()) {
        QWidget* active = QApplication::activeWindow();
        keepOnTop = active && active != this && (active->windowFlags() & Qt::WindowStaysOnTopHint);
    }
    try {
        if (!fMostrado && BarLayoutHooks().Restore) {
            try {
                UtilSistema::THourglass busy;
                BarLayoutHooks().Restore(*this);
            } catch (...) {
            }
        }
        // With fAparienciaAlMostrar set, the first show leaves the appearance out; later shows
        // apply it either way.
        if (fMostrado || !fAparienciaAlMostrar) ApplyAppearance();
        if (!fMostrado) GiveFormLabelsTheirFields(*this);
        if (OnShowPropio) OnShowPropio();
        GiveTextBoxesRoom(*this);
        GrowLeastSizesToLayouts(*this);
        for (QHeaderView* header : findChildren<QHeaderView*>()) KeepHeaderTitlesWhole(*header);
        if (UsesPositionMemory()) RestorePosition();
        // Changing a window flag hides the window in Qt, hence the second show. The flag test
        // keeps the show event this causes from doing the same again.
        if (keepOnTop && !(windowFlags() & Qt::WindowStaysOnTopHint)) {
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
            show();
        }
    } catch (...) {
        // A failed first show still counts as shown, so the next one skips the first-show steps.
        fMostrado = true;
        throw;
    }
    fMostrado = true;
}

// Returns true when the form may go. Layout and position are saved before OnClosePropio chooses
// the action, so they are stored even when it answers caNone and the form stays open.
bool tFormBase::BaseClose() {
    if (BarLayoutHooks().Save) {
        try {
            UtilSistema::THourglass busy;
            BarLayoutHooks().Save(*this);
        } catch (...) {
        }
    }
    if (UsesPositionMemory()) SavePosition();
    TCloseAction action = DefaultCloseAction();
    if (OnClosePropio) OnClosePropio(action);
    if (action == caNone) return false;
    if (action == caMinimize) {
        showMinimized();
        return false;
    }
    // Deletion waits for the event loop, so done can still finish with this object.
    if (action == caFree) deleteLater();
    return true;
}

// QDialog routes accept, reject and the closing of a visible form through here, so the query and
// BaseClose apply to them alike. A handler that closes the form again finds closing_ set and
// returns at once; TReset clears it on each exit, exceptions included, so a refused form can be
// closed later.
void tFormBase::done(int result) {
    if (closing_) return;
    closing_ = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{closing_};
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(canClose);
    if (!canClose || !BaseClose()) return;
    QDialog::done(result);
}

void tFormBase::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Escape; ignoring the key in an embedded form hands it to the parent
    // instead.
    if (!isWindow() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A refused or minimised form is still visible after close, which gives false.
bool tFormBase::CloseForm() {
    close();
    return !isVisible();
}

bool tFormBase::UsesPositionMemory() const {
    if (!UtilSistema::FormAppearance().RecordarPosiciones || fSinPosicion || !isWindow()) return false;
    // Fixed dialogs centred on the screen keep their place.
    return !(windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

void tFormBase::RestorePosition() {
    try {
        const std::string path = PositionFile();
        if (!QFile::exists(QString::fromStdString(path))) return;
        QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
        ini.beginGroup(objectName());
        const int left = ini.value("Left", 0).toInt(), top = ini.value("Top", 0).toInt();
        const int w = ini.value("Width", 0).toInt(), h = ini.value("Height", 0).toInt();
        if (left && top && w && h) setGeometry(left, top, w, h);
        if (ini.value("Maximized", false).toBool())
            setWindowState(windowState() | Qt::WindowMaximized);
        else
            setWindowState(windowState() & ~Qt::WindowMaximized);
    } catch (...) {
    }
}

void tFormBase::SavePosition() {
    try {
        const std::string folder = UtilSistema::GetDataFolder();
        if (!QFile::exists(QString::fromStdString(folder))) return;
        QSettings ini(QString::fromStdString(PositionFile()), QSettings::IniFormat);
        ini.beginGroup(objectName());
        // The size of a maximised or minimised window is not stored, so the last normal geometry
        // stays in the file.
        if (windowState() == Qt::WindowNoState) {
            ini.setValue("Left", x());
            ini.setValue("Top", y());
            ini.setValue("Width", width());
            ini.setValue("Height", height());
        }
        ini.setValue("Maximized", isMaximized());
    } catch (...) {
    }
}

void tFormBase::ApplySkin() {
    if (!BarLayoutHooks().ApplySkinToComponent) return;
    for (QObject* component : findChildren<QObject*>()) BarLayoutHooks().ApplySkinToComponent(*this, *component);
}

// Goes from the general to the particular: the form's font, then its family on the children, then
// the record for the control's kind, which so has the last word. If the form's record fails, the
// children take the family the form has at that point.
void tFormBase::ApplyAppearance() {
    const UtilSistema::TFormAppearance& a = UtilSistema::FormAppearance();
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    if (a.AparienciaActiva) {
        try {
            UtilSistema::ApplyFontRecord(a.FontForms, this);
        } catch (...) {
        }
        const QString family = font().family();
        for (QWidget* w : widgets) {
            if (w->isWindow()) continue;
            SetFontName(w, family);
            if (auto* rich = qobject_cast<QTextEdit*>(w)) {
                UtilSistema::ApplyFontRecord(a.FontEdicion, rich);
                if (!rich->property(kOwnDocumentFont).toBool()) rich->document()->setDefaultFont(rich->font());
            } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
                UtilSistema::ApplyFontRecord(a.FontEdicion, w);
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                UtilSistema::ApplyFontRecord(a.FontEdicion, combo);
                RaiseDropDownRows(combo);
                // A list box keeps the least width it measured in its former
                // font: it takes the width its longest choice needs now.
                if (combo->sizeAdjustPolicy() != QComboBox::AdjustToMinimumContentsLengthWithIcon &&
                    combo->minimumWidth() == 0 && combo->minimumSizeHint().width() < combo->sizeHint().width())
                    combo->setMinimumWidth(combo->sizeHint().width());
            } else if (auto* grid = qobject_cast<QTableView*>(w)) {
                UtilSistema::ApplyFontRecord(a.FontGrids, grid);
                QFont title = grid->horizontalHeader()->font();
                UtilSistema::ApplyFontRecord(a.FontGrids, title);
                grid->horizontalHeader()->setFont(title);
                QPalette palette = grid->palette();
                palette.setColor(QPalette::Base, ui::ColorValueToQColor(a.ColorGrids));
                grid->setPalette(palette);
            } else if (qobject_cast<QListView*>(w)) {
                UtilSistema::ApplyFontRecord(a.FontEdicion, w);
            }
        }
        ApplySkin();
    }
    // This stands outside the AparienciaActiva test, so grids get their selection drawing even
    // with the appearance switched off.
    for (QWidget* w : widgets)
        if (auto* grid = qobject_cast<QTableView*>(w)) UtilSistema::AttachGridSelectionDraw(grid);
}

}  // namespace vesora
