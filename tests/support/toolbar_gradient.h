// For the tests of windows with gradient toolbars: the toolbar as painted,
// read pixel by pixel past its buttons.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QToolBar>

#include <cmath>

namespace vesora::testing {

// The toolbar is painted light (F4F4F4) at the top and darkens band by band
// (one band per pixel row) to the default shade at the bottom.
inline void ExpectToolbarGradient(QToolBar& toolbar) {
    SCOPED_TRACE(toolbar.objectName().toStdString());
    if (toolbar.width() < 40) toolbar.resize(400, toolbar.height());
    const QImage shot = toolbar.grab().toImage();
    ASSERT_GT(shot.height(), 2);
    const int x = shot.width() - 1;
    const int h = shot.height();
    const int last = 0xF4 + static_cast<int>(std::nearbyint(double(h - 1) * (0xC3 - 0xF4) / h));
    EXPECT_EQ(QColor(shot.pixel(x, 0)), QColor(0xF4, 0xF4, 0xF4));
    EXPECT_EQ(QColor(shot.pixel(x, h - 1)), QColor(last, last, last)) << "the last of " << h << " bands";
    EXPECT_GT(QColor(shot.pixel(x, h / 4)).red(), QColor(shot.pixel(x, h - 1)).red());
}

}  // namespace vesora::testing
