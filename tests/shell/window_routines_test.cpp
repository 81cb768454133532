// Dialog placement memory on the monitors present, and the information
// pages' captions from their menu.
#include <QMenu>
#include <QTabWidget>

#include "foundation/options/comun.h"
#include "shell/window_routines.h"
#include "shell_form_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;
using WindowRoutines = testing::ShellFormTest;

TEST_F(WindowRoutines, ARestoredDialogLiesOnAPresentMonitor) {
    Comun::Options().chbPosicionVentanas = true;
    QWidget dialog;
    TFormPlacement placement{};
    dialog.setGeometry(2100, 100, 400, 300);  // on the second monitor
    Comun::SaveFormPlacement(dialog, placement);
    EXPECT_TRUE(placement.Valid);
    EXPECT_EQ(placement.Left, 2100);

    // The second monitor is unplugged before the next start.
    Fakes().Screens.SetMonitors({QRect(0, 0, 1920, 1080)});
    QWidget again;
    Comun::RestoreFormPlacement(again, placement, false);
    EXPECT_EQ(again.geometry(), QRect(1520, 100, 400, 300));

    Fakes().Screens.SetMonitors({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    Comun::RestoreFormPlacement(again, placement, false);
    EXPECT_EQ(again.geometry(), QRect(2100, 100, 400, 300));
}

TEST_F(WindowRoutines, SizeOnlyWithTheOptionOffTakesTheMinimumSize) {
    Comun::Options().chbPosicionVentanas = false;
    QWidget dialog;
    dialog.setMinimumSize(320, 200);
    dialog.resize(700, 500);
    TFormPlacement placement{};
    placement.Width = 600;
    placement.Height = 400;
    Comun::RestoreFormPlacement(dialog, placement, true);
    EXPECT_EQ(dialog.size(), QSize(320, 200));
    Comun::SaveFormPlacement(dialog, placement);
    EXPECT_FALSE(placement.Valid);  // nothing stored with the option off
}

TEST_F(WindowRoutines, PagesBeyondTheMenuKeepTheirCaptions) {
    QTabWidget pages;
    for (const char* caption : {"a", "b", "c"}) pages.addTab(new QWidget, QString::fromLatin1(caption));
    QMenu menu;
    menu.addAction(QStringLiteral("&Notes"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Historique"));
    Comun::CaptionInfoPages(pages, menu);
    EXPECT_EQ(pages.tabText(0), QStringLiteral("Notes"));
    EXPECT_EQ(pages.tabText(1), QStringLiteral("Historique"));
    EXPECT_EQ(pages.tabText(2), QStringLiteral("c"));
}

}  // namespace
}  // namespace vesora
