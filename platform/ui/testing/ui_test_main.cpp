// The main of every widget test binary: a QApplication on the offscreen
// platform (unless the environment chose another), and fresh fakes of the
// user-interface services installed around each test.
#include <QApplication>
#include <gmock/gmock.h>
#include <memory>

#include "platform/ui/testing/ui_test.h"
#include "platform/ui/ui_services.h"

namespace vesora::ui::testing {

namespace {

struct Installed {
    UiFakes fakes;
    ServicesOverride override;
};

std::unique_ptr<Installed>& Current() {
    static std::unique_ptr<Installed> current;
    return current;
}

class FakesPerTest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        auto installed = std::make_unique<Installed>();
        installed->override.Use(installed->fakes.Clock)
            .Use(installed->fakes.Randomness)
            .Use(installed->fakes.Screens)
            .Use(installed->fakes.Tray)
            .Use(installed->fakes.Dialogs);
        Current() = std::move(installed);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { Current().reset(); }
};

}  // namespace

UiFakes& Fakes() { return Current()->fakes; }

}  // namespace vesora::ui::testing

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new vesora::ui::testing::FakesPerTest());
    return RUN_ALL_TESTS();
}
