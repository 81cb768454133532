// For the tests of windows with information tabs: the multi-line tabs
// option as the user meets it in a narrow window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QWidget>

#include <functional>

#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "shell/tab_rows.h"
#include "shell/window_routines.h"

namespace vesora::testing {

// The window's tabs and how to reach them: apply gives the window the options
// as they stand now, rows finds the strip (null without one), shown tells
// the page the window shows.
struct TTabRowsWindow {
    QWidget& Window;
    QTabBar& Tabs;
    std::function<void()> Apply;
    std::function<TTabRows*()> Rows;
    std::function<int()> Shown;
    // False for a window whose toolbars keep it wider than its names: the
    // rows are then checked at a narrow width and any other name is clicked.
    bool Narrows = true;
};

// With the option on, the names wrap onto more than one row above the pages
// of a narrow window and a click on a name of a later row shows its page;
// with it off, the window's own one-row bar comes back.
inline void ExpectTabRowsFollowTheOption(const TTabRowsWindow& w) {
    TOptionRecord& options = Comun::Options();
    options.chbVerTabsInfo = true;
    options.chbTabsInfoMultilinea = true;
    w.Window.resize(340, 600);
    w.Window.show();
    w.Apply();
    // The strip takes its height as it learns its width.
    QApplication::processEvents();
    QApplication::processEvents();
    TTabRows* rows = w.Rows();
    ASSERT_NE(rows, nullptr) << "the option on puts the names on rows";
    EXPECT_TRUE(rows->isVisible());
    EXPECT_FALSE(w.Tabs.isVisible());
    if (w.Narrows)
        EXPECT_GT(rows->RowCount(), 1) << "strip " << rows->width() << " wide";
    else
        EXPECT_GT(rows->heightForWidth(200), rows->heightForWidth(rows->width()));
    EXPECT_EQ(rows->height(), rows->heightForWidth(rows->width()));

    int later = -1;
    QRect place;
    for (const auto& [index, rect] : rows->TabRects(rows->width()))
        if ((rect.top() > 0 || !w.Narrows) && index != w.Shown() && w.Tabs.isTabEnabled(index)) {
            later = index;
            place = rect;
            break;
        }
    ASSERT_GE(later, 0) << "a name on a later row";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(place.center()), rows->mapToGlobal(QPointF(place.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rows, &press);
    EXPECT_EQ(w.Shown(), later) << "the click shows its page";
    EXPECT_EQ(w.Tabs.currentIndex(), later);

    options.chbTabsInfoMultilinea = false;
    w.Apply();
    QApplication::processEvents();
    EXPECT_EQ(w.Rows(), nullptr);
    EXPECT_TRUE(w.Tabs.isVisible()) << "one row: the window's own bar";
}

}  // namespace vesora::testing
