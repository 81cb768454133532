// The editors' size grip: a check run inside a shown editor.
#pragma once

#include <gtest/gtest.h>

#include <QSize>
#include <QWidget>

namespace vesora::testing {

// The grip sits in the bottom-right corner at every size the user drags
// the editor to.
inline void ExpectSizeGripStaysInTheCorner(QWidget& form) {
    auto* grip = form.findChild<QWidget*>("ImgGripEd");
    ASSERT_NE(grip, nullptr);
    for (const QSize size : {form.size(), form.size() + QSize(120, 80)}) {
        form.resize(size);
        EXPECT_EQ(grip->geometry().bottomRight(), QPoint(form.width() - 2, form.height() - 2))
            << size.width();
        EXPECT_TRUE(grip->isVisibleTo(&form));
    }
}

}  // namespace vesora::testing
