// The editors' page names under the multi-line tabs option: a check run
// inside a shown editor.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>

#include "shell/tab_rows.h"

namespace vesora::testing {

// With the option on, the page names stand on a strip of rows that grows
// as the editor narrows; with it off, the editor keeps its one-row bar.
inline void ExpectPageNamesFollowTheMultiLineOption(QTabWidget& pages, bool multiLine) {
    QApplication::processEvents();
    TTabRows* rows = TTabRows::Of(pages);
    if (!multiLine) {
        EXPECT_TRUE(rows == nullptr || !rows->isVisible());
        EXPECT_TRUE(pages.tabBar()->isVisible());
        return;
    }
    ASSERT_NE(rows, nullptr) << "the option on puts the names on rows";
    EXPECT_TRUE(rows->isVisible());
    EXPECT_FALSE(pages.tabBar()->isVisible());
    EXPECT_GT(rows->heightForWidth(120), rows->heightForWidth(rows->width()));
}

}  // namespace vesora::testing
