// The end of a session that comes while a modal dialog is on its way up: the
// dialog's loop is left, and the close runs after it, never beneath it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "shell/session_end.h"

namespace vesora {
namespace {

// A dialog that fills itself as it shows and lets the events through while
// it does (a status line, a device asked), as the SMS window does.
class TBusyShowDialog final : public QDialog {
public:
    explicit TBusyShowDialog(bool busy) : busy_(busy) {}

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (busy_) QApplication::processEvents();
    }

private:
    bool busy_;
};

TEST(SessionEnd, ARequestMadeJustBeforeAModalDialogShowsEndsItsLoopBeforeTheClose) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "events run while the dialog shows" : "a plain dialog");
        TBusyShowDialog dialog(busy);
        bool closedWhileShown = false;
        TSessionEnd ending([&] { closedWhileShown = dialog.isVisible(); }, 0);
        // A loop the end cannot leave would hang the test: it is left after
        // a while and the test fails.
        bool stuck = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, &dialog, [&] {
            stuck = true;
            dialog.reject();
        });
        rescue.start((TSessionEnd::kMaxSteps + 100) * TSessionEnd::kStepMs);
        ending.Request();
        dialog.exec();
        rescue.stop();
        EXPECT_FALSE(stuck) << "the dialog's loop waited on after the end was asked";
        for (int i = 0; i < 200 && !ending.Ended(); ++i) QTest::qWait(10);
        EXPECT_TRUE(ending.Ended());
        EXPECT_FALSE(closedWhileShown) << "the close ran beneath the dialog";
    }
}

}  // namespace
}  // namespace vesora
