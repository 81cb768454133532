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
    auto focus = [](QWidget* control) {
        control->setFocus();
        QApplication::processEvents();
    };
    const std::uint32_t colour = UtilSistema::AppearanceSettings().FocusColor;
    focus(second);
    const std::uint32_t own = UtilSistema::ControlColor(first);
    ASSERT_NE(own, colour);
    focus(first);
    EXPECT_EQ(UtilSistema::ControlColor(first), colour) << first->objectName().toStdString();
    EXPECT_NE(UtilSistema::ControlColor(second), colour) << second->objectName().toStdString();
    focus(second);
    EXPECT_EQ(UtilSistema::ControlColor(second), colour) << second->objectName().toStdString();
    EXPECT_EQ(UtilSistema::ControlColor(first), own) << first->objectName().toStdString();
}

}  // namespace vesora::testing
