// The Windows menu's tilings on a 1280 x 1024 main window: every tiled
// module window fits its tile, whatever its content asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/form_principal.h"
#include "app/program/program_joins.h"
#include "app/program_parts.h"
#include "program_fixture.h"

namespace vesora {
namespace {

std::string Text(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class WindowTiling : public testing::ProgramTest {
protected:
    void SetUp() override {
        Install();
        BeforeStart = [this](TProgram& program) {
            pieces_.Wire(Parts, program);
            TJoinSettings settings;
            settings.LanBroadcastAddress = "127.255.255.255";
            JoinHigherParts(Parts, program, settings);
        };
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        Main().Shell = &Shell;
        Main().showNormal();
        Main().resize(1280, 1024);
        Main().show();
        Main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
        Settle();
    }
    void TearDown() override {
        Main().CloseAllChildWindows();
        Settle();
        ProgramTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void OpenModules(const std::vector<int>& modules) {
        Main().CloseAllChildWindows();
        Settle();
        for (int module : modules) Main().OpenModule(module, true, true);
        Settle();
    }

private:
    TProgramParts pieces_;
};

// Three, four and six module windows tiled both ways: each frame is its
// tile, the tiles cover the area once, and each window lies within its
// frame, however much its parts ask for (the contacts window once ran about
// 230 px past the right edge of a third of the area, the tasks window about
// 430 px under the bottom of a third of its height). With
// VESORA_SCREENSHOT_DIR set each tiling is saved there as a picture.
TEST_F(WindowTiling, EveryTiledWindowFitsItsTile) {
    ASSERT_EQ(Main().size(), QSize(1280, 1024));
    for (const std::vector<int>& modules :
         std::vector<std::vector<int>>{{2, 4, 6}, {1, 3, 5}, {1, 2, 4, 6}, {2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}}) {
        OpenModules(modules);
        for (const bool horizontal : {true, false}) {
            std::string step = horizontal ? "horizontal" : "vertical";
            for (int module : modules) step += " " + std::to_string(module);
            SCOPED_TRACE(step);
            Main().Action(horizontal ? "AccMosaicoHorizontal" : "AccMosaicoVertical")->trigger();
            Settle();
            const QRect area = Main().MdiArea->viewport()->rect();
            long long covered = 0;
            std::vector<QRect> frames;
            for (int module : modules) {
                QWidget* window = Main().FindModuleWindow(module);
                ASSERT_NE(window, nullptr) << module;
                auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
                ASSERT_NE(frame, nullptr) << module;
                const QRect place = frame->geometry();
                EXPECT_TRUE(area.contains(place)) << module << ": frame " << Text(place) << " in " << Text(area);
                EXPECT_TRUE(frame->contentsRect().contains(window->geometry()))
                    << module << ": window " << Text(window->geometry()) << " in the frame's "
                    << Text(frame->contentsRect());
                for (const QRect& other : frames)
                    EXPECT_FALSE(place.intersects(other)) << module << ": " << Text(place) << " over " << Text(other);
                frames.push_back(place);
                covered += static_cast<long long>(place.width()) * place.height();
            }
            EXPECT_EQ(covered, static_cast<long long>(area.width()) * area.height()) << "the tiles cover the area";
            if (const char* folder = std::getenv("VESORA_SCREENSHOT_DIR")) {
                std::string name = std::string(folder) + "/tiled_" + (horizontal ? "h" : "v");
                for (int module : modules) name += "_" + std::to_string(module);
                EXPECT_TRUE(Main().grab().save(QString::fromStdString(name + ".png")));
            }
        }
    }
}

}  // namespace
}  // namespace vesora
