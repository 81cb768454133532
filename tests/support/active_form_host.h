// A window shown as the screen's active form or behind another one, either
// as a window of its own or as a child of a client area beside another
// child: for tests of what a window does only while it is the active form.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <memory>

namespace vesora::testing {

// Makes window the application's active window (offscreen too).
inline void MakeActiveWindow(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);
}

class TActiveFormHost {
public:
    // Takes the window and shows it, as the active form.
    TActiveFormHost(QWidget* window, bool inClientArea) : window_(window) {
        if (inClientArea) {
            windowSub_ = area_.addSubWindow(window);
            otherSub_ = area_.addSubWindow(new QWidget);
            area_.resize(1000, 800);
            area_.show();
            MakeActiveWindow(area_);
        } else {
            owned_.reset(window);
            other_.show();
            window->resize(800, 600);
            window->show();
        }
        Activate();
    }
    // The window is the active form again.
    void Activate() {
        if (windowSub_ != nullptr)
            area_.setActiveSubWindow(windowSub_);
        else
            MakeActiveWindow(*window_);
        QApplication::processEvents();
    }
    // Another form is active: the other child of the area, or another window.
    void ActivateOther() {
        if (otherSub_ != nullptr)
            area_.setActiveSubWindow(otherSub_);
        else
            MakeActiveWindow(other_);
        QApplication::processEvents();
    }

private:
    QMdiArea area_;
    QWidget other_;
    QWidget* window_;
    std::unique_ptr<QWidget> owned_;
    QMdiSubWindow* windowSub_ = nullptr;
    QMdiSubWindow* otherSub_ = nullptr;
};

}  // namespace vesora::testing
