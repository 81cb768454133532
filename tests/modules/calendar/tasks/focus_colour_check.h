// The editors colour the control holding the focus: a check run inside a
// shown editor, moving the focus from one of its controls to another.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "foundation/appearance.h"
#include "foundation/forms/edit_looks.h"

namespace vesora::testing {

// The control that takes the focus gets the focus colour; the one it left
// gets its own colour back.
inline void ExpectFocusColourFollows(QWidget& form, QWidget* first, QWidget* second) {
    QApplication::setActiveWindow(&form);
    const std::uint32_t own = UtilSistema::ControlColor(first);
    const std::uint32_t focus = AppearanceSettings().FocusColor;
    ASSERT_NE(own, focus);
    first->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(UtilSistema::ControlColor(first), focus) << first->objectName().toStdString();
    second->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(UtilSistema::ControlColor(second), focus) << second->objectName().toStdString();
    EXPECT_EQ(UtilSistema::ControlColor(first), own) << first->objectName().toStdString();
}

}  // namespace vesora::testing
