// One running instance, with real second processes: a second start warns
// and brings the first one forward; an instance killed outright never blocks
// the next start. Also the program's boxes through the dialog service, with
// the windows kept on top leaving that layer while a box shows.
#include <signal.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QWidget>
#include <cstdlib>
#include <stdexcept>

#include "forms_test.h"
#include "foundation/forms/single_instance.h"
#include "foundation/message_boxes.h"
#include "foundation/standard_questions.h"
#include "platform/ui/ui_services.h"
#include "tests/foundation/temp_folder.h"

namespace vesora {
namespace {

using testing::FormsTest;
using ui::testing::Answer;

QString Probe() { return QString::fromLocal8Bit(std::getenv("VESORA_SINGLE_INSTANCE_PROBE")); }

std::string UniqueName() { return "VesoraTest" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()); }

// The locks and sockets of these tests go to a runtime folder of their own,
// removed afterwards: an instance keeps its lock file when it closes, and the
// names here differ from run to run.
class SingleInstance : public FormsTest {
protected:
    testing::TTempFolder runtime_;
    testing::TScopedEnv runtimeDir_{"XDG_RUNTIME_DIR", runtime_.Path()};
};

TEST_F(SingleInstance, ASecondStartWarnsAndActivatesTheFirst) {
    const std::string name = UniqueName();
    tSharedMem first(name);
    ASSERT_FALSE(first.AlreadyRunning());
    EXPECT_TRUE(CheckSingleInstance(first));
    int activations = 0;
    first.OnActivate = [&] { ++activations; };

    QProcess second;
    second.start(Probe(), {QString::fromStdString(name), QStringLiteral("signal")});
    ASSERT_TRUE(second.waitForStarted(10000));
    // Serve the activation request while the second process runs.
    QDeadlineTimer deadline(20000);
    while (second.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(20);
    }
    for (int i = 0; i < 20 && activations == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(second.exitCode(), 0) << "the second start found the first and reached it";
    EXPECT_EQ(activations, 1);

    // In this process too: a second object finds the lock taken.
    tSharedMem again(name);
    EXPECT_TRUE(again.AlreadyRunning());
    Dialogs().Expect("Le programme est actuellement en cours d'ex\u00E9cution.");
    EXPECT_FALSE(CheckSingleInstance(again));
    EXPECT_EQ(Dialogs().Boxes().back().Kind, ui::kBoxWarning);
}

TEST_F(SingleInstance, AnInstanceKilledOutrightNeverBlocksTheNextStart) {
    const std::string name = UniqueName();
    QProcess holder;
    holder.start(Probe(), {QString::fromStdString(name), QStringLiteral("hold")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(holder.readLine().trimmed(), QByteArray("ready"));
    {
        tSharedMem blocked(name);
        EXPECT_TRUE(blocked.AlreadyRunning());
    }
    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(10000));
    tSharedMem next(name);
    EXPECT_FALSE(next.AlreadyRunning());

    // And its socket serves again: a new second start reaches it.
    int activations = 0;
    next.OnActivate = [&] { ++activations; };
    QProcess second;
    second.start(Probe(), {QString::fromStdString(name), QStringLiteral("signal")});
    QDeadlineTimer deadline(20000);
    while (!second.waitForFinished(20) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 20 && activations == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstance, TheProgramsBoxesGoThroughTheDialogService) {
    Dialogs().Expect("Voulez-vous SUPPRIMER cet enregistrement ?\r\r\"Dupont\"", Answer::First);
    EXPECT_TRUE(UtilSistema::ConfirmDeleteRecord("Dupont"));
    const auto& box = Dialogs().Boxes().back();
    EXPECT_EQ(box.Title, "Supprimer enregistrement");
    EXPECT_EQ(box.Kind, ui::kBoxConfirmation);
    EXPECT_EQ(box.Buttons, ui::kButtonsYesNo);
    EXPECT_TRUE(box.DefaultIsSecond);
    Dialogs().Expect("Voulez-vous imprimer le rapport ?", Answer::Second);
    EXPECT_FALSE(UtilSistema::ConfirmPrint(""));
    Dialogs().Expect("Il n'y a pas d'enregistrement disponible");
    EXPECT_FALSE(UtilSistema::HasRecords(nullptr));
}

// A dialog service that notes whether a window was on top while each box
// showed, and fails when told to.
class TWatchingDialogs final : public ui::DialogService {
public:
    explicit TWatchingDialogs(QWidget& watched) : watched_(watched) {}
    bool ShowBox(const ui::MessageBoxRequest&) override {
        OnTopDuringBox.push_back(bool(watched_.windowFlags() & Qt::WindowStaysOnTopHint));
        if (Fail) throw std::runtime_error("la boîte n'a pas pu s'afficher");
        return true;
    }
    int ExecModal(QDialog&) override { return 0; }

    std::vector<bool> OnTopDuringBox;
    bool Fail = false;

private:
    QWidget& watched_;
};

using ProgramBoxes = FormsTest;

TEST_F(ProgramBoxes, TopmostWindowsLeaveTheirLayerWhileABoxShowsAndComeBackAfterIt) {
    QWidget topmost;
    topmost.setWindowFlag(Qt::WindowStaysOnTopHint);
    topmost.show();
    TWatchingDialogs dialogs(topmost);
    ui::ServicesOverride services;
    services.Use(dialogs);

    Avisos::ShowMessageBox("", "Texte", Avisos::mkInformation);
    EXPECT_TRUE(Avisos::AskQuestion("", "Continuer?", true, Avisos::mkConfirmation, 0));
    dialogs.Fail = true;
    EXPECT_THROW(Avisos::ShowMessageBox("", "Texte", Avisos::mkError), std::runtime_error);
    EXPECT_EQ(dialogs.OnTopDuringBox, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(topmost.windowFlags() & Qt::WindowStaysOnTopHint) << "back on top, also after the failed box";
    EXPECT_TRUE(topmost.isVisible());
}

}  // namespace
}  // namespace vesora
