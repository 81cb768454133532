// TFormReloj: the clock window. A small frameless window that stays on top
// and shows the time as an analogue, a digital, a combined or a complete face
// (time, day and date beside the dial), keeps the face's proportions within
// its monitor and is dragged by its face. Its analogue clock (tMiReloj)
// paints the window; the window adds the digital texts through the clock's
// after-draw hook. The clock ticks only while the window is shown.
//
// Shown, it takes its remembered place (or opens beside the main window);
// hidden, it stores its place, size, face and monitor in the option record's
// clock placement and saves the option file. Docked in the main window's
// clock panel, it is placed by the panel and stores only its face. Its menu is designed in Spanish
// and translated as it is created, like every form.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <optional>
#include <string>

#include "foundation/forms/base_form.h"
#include "shell/clock_rules.h"

class QAction;
class QMenu;

namespace vesora {

class tMiReloj;

class TFormReloj : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 440;

    // The window opens beside mainWindow (or the primary monitor when there is
    // none) the first time no place is remembered.
    explicit TFormReloj(QWidget* mainWindow = nullptr);

    // Chooses the face 0..3 (see clock_rules.h) and fits the window to it.
    void SetClockStyle(int face);
    int Face() const { return sizer_.Face(); }
    // Paints the face's digital texts.
    void DrawDigitalText(QPainter& canvas);
    // The window has no caption bar: its height is its client height.
    void RemoveCaption();
    // The hint shown over the face (the main window lists today's events).
    void SetHint(const std::string& hint);
    // Docked in a panel of the main window rather than a window of its own:
    // the panel places it, as wide as the panel and as high as its face's
    // proportions make it.
    bool Docked() const { return !isWindow(); }

    tMiReloj* Clock;
    // Only their proportions count; SkinLiso is the background of every face.
    QPixmap SkinAnalogico, SkinDigital, SkinAnalogDigit, SkinCompleto, SkinLiso;
    QMenu* PopupMenu;
    QAction* OpcRelojAnalogico;
    QAction* OpcRelojDigital;
    QAction* OpcRelojAnalogDigit;
    QAction* Cerrar1;
    QWidget* MainWindow;

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormShow();
    void FormHide();
    void FormResize();
    const QPixmap& SkinOf(int face) const;

    TClockSizer sizer_;
    std::optional<QPoint> dragOffset_;  // when the window system cannot move it
};

}  // namespace vesora
