// The gateway browser against a page served by Python's http.server on
// 127.0.0.1: pastes land in the focused field exactly, the history drops what
// lies after the current page, and "Envoyé" waits for the page to load.
#include "comms/sms_gateway_browser.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/forms/service_boxes.h"
#include "platform/db/field.h"
#include "platform/ui/screens.h"
#include "platform/ui/testing/ui_test.h"
#include "platform/ui/ui_services.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::comms {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Checks the address, paste and history rules on their own, then drives real web views over pages
// from a child Python server. The fixture starts that server first, since the two gateway rows it
// stores carry the server's address, with the port known only at run time. Page loads and script
// results arrive through the event loop, so the window tests wait by running it until a condition
// holds. Dialog answers are queued before the action that asks for them.
TEST(SmsGatewayRules, OnlyWebAddressesOpen) {
    for (const char* yes : {"http://a", "HTTPS://sms.exemple.fr/envoi"}) EXPECT_TRUE(IsWebAddress(yes)) << yes;
    for (const char* no : {"http://", "https://", "file:///etc/passwd", "javascript:alert(1)", "ftp://x", "", "www.x.fr"})
        EXPECT_FALSE(IsWebAddress(no)) << no;
}

TEST(SmsGatewayRules, PastedTextIsAJsonLiteral) {
    EXPECT_EQ(InsertTextScript("a\"b\\c\n</script>'"),
              "document.execCommand('insertText', false, \"a\\\"b\\\\c\\u000A</script>'\");");
    // The bytes E2 80 A8 are U+2028, a line separator that older JavaScript does not accept raw
    // inside a string literal, hence the escape.
    EXPECT_EQ(InsertTextScript("x\xE2\x80\xA8y"), "document.execCommand('insertText', false, \"x\\u2028y\");");
}

// After a, b, c the index is 2, and two steps back make it 0 with all three entries kept. Visiting
// b, which is known, only moves the index; going to a and then to the unknown d drops b and c,
// which leaves a and d.
TEST(SmsGatewayRules, TheHistoryDropsWhatFollowsTheCurrentPage) {
    TBrowserHistory h;
    EXPECT_EQ(h.Index(), -1);
    for (const char* a : {"http://a", "http://b", "http://c"}) h.Visit(a);
    EXPECT_TRUE(h.CanBack());
    EXPECT_FALSE(h.CanForward());
    h.Visit(h.Previous());
    h.Visit(h.Previous());
    EXPECT_EQ(h.Index(), 0);
    EXPECT_TRUE(h.CanForward());
    h.Visit("http://b");  // known: only becomes current
    EXPECT_EQ(h.Entries().size(), 3u);
    h.Visit("http://a");
    h.Visit("http://d");
    EXPECT_EQ(h.Entries(), (std::vector<std::string>{"http://a", "http://d"}));
    EXPECT_FALSE(h.CanForward());
}

// A folder of pages served on 127.0.0.1 by a child Python process.
class TPageServer {
public:
    // The pages are written before the fork, so they exist when the server answers. The child
    // binds port 0, which lets the system pick a free one, then writes the number to a temporary
    // name and renames it, so the parent cannot read a half-written file.
    TPageServer() {
        char pattern[] = "/tmp/vesora_pages_XXXXXX";
        Dir = ::mkdtemp(pattern);
        std::ofstream(Dir + "/form.html")
            << "<html><body><input id=u><input id=p type=password><textarea id=m></textarea>"
               "<a id=next href='next.html'>suite</a></body></html>";
        std::ofstream(Dir + "/next.html") << "<html><body>suite</body></html>";
        std::ofstream(Dir + "/other.html") << "<html><body>autre</body></html>";
        std::string portFile = Dir + "/port";
        FPid = ::fork();
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with a test that aborts
            std::string script =
                "import http.server, functools, sys\n"
                "http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None\n"
                "h = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
                "s = http.server.HTTPServer(('127.0.0.1', 0), h)\n"
                "open(sys.argv[2] + '.tmp', 'w').write(str(s.server_address[1]))\n"
                "import os; os.rename(sys.argv[2] + '.tmp', sys.argv[2])\n"
                "s.serve_forever()\n";
            ::execl("/usr/bin/python3", "python3", "-c", script.c_str(), Dir.c_str(), portFile.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Allows about five seconds, 1000 turns of 5 ms, for Python to start and publish its port.
        for (int i = 0; i < 1000 && !std::filesystem::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream(portFile) >> Port;
    }
    // The child is stopped and reaped before its folder is deleted, so it is no longer serving
    // from it.
    ~TPageServer() {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
        std::filesystem::remove_all(Dir);
    }
    std::string Url(const std::string& page) const { return "http://127.0.0.1:" + std::to_string(Port) + "/" + page; }

    std::string Dir;
    int Port = 0;

private:
    pid_t FPid = -1;
};

// Runs the event loop until the condition holds or ten seconds pass.
bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) {
        // Loads and script callbacks are delivered here; sleeping alone would never let the
        // condition become true.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The condition is evaluated again after the loop, so it must bear repeated calls. This also
    // accepts one that became true during the last turn.
    return condition();
}

// Turns the asynchronous script call into a plain one by running the event loop until the callback
// has set the result. The result is empty if no answer comes in time.
QString RunScript(QWebEngineView& view, const QString& script) {
    QString result;
    bool done = false;
    view.page()->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

class SmsGatewayBrowserTest : public ui::testing::UiTest {
protected:
    // Gateway 7 has an account whose password holds a quote, a closing tag and an accented letter,
    // to test exact pasting. Gateway 8 has a blank user and an empty password, which must count as
    // no account.
    SmsGatewayBrowserTest() {
        Gateways.Structure = {{"IdRegistro", ftInteger}, {"sNombre", ftString, 40}, {"mWeb", ftMemo},
                              {"sUsuario", ftString, 40}, {"sPassword", ftString, 40}, {"NumaxCar", ftInteger},
                              {"NumMensajes", ftInteger}};
        Gateways.Open();
        Gateways.AppendRecordValues({Variant(7), Variant("Passerelle"), Variant(Server.Url("form.html")),
                                     Variant("jean"), Variant("p\"w</script>é"), Variant(140), Variant(2)});
        Gateways.AppendRecordValues({Variant(8), Variant("Sans compte"), Variant(Server.Url("other.html")),
                                     Variant(" "), Variant(""), Variant(155), Variant(0)});
    }

    TPageServer Server;
    testing::TMemoryDataSet Gateways;
    TUseServiceBoxes Boxes;
};

TEST_F(SmsGatewayBrowserTest, PastesFillTheFocusedFieldExactlyAndEnvoyeWaitsForTheLoad) {
    TFormNavWebsSms form(Gateways);
    form.FinishCreation();
    const std::string message = "Rendez-vous \"demain\" à 10 h\n</script> \\o/";
    // The handler runs while ShowForMessage has the form open. It works on the same form object,
    // which stays usable after reject for the checks that follow.
    Fakes().Dialogs.ExpectDialog("FormNavWebsSms", [&](QDialog&) {
        EXPECT_FALSE(form.AccMensajeOk->isEnabled()) << "enabled before the page loaded";
        ASSERT_TRUE(WaitFor([&] { return form.AccMensajeOk->isEnabled(); }));
        QWebEngineView& web = *form.Navegador->Web;
        struct {
            const char* Field;
            QAction* Action;
            QString Expected;
        } pastes[] = {{"u", form.AccPegarUsuario, "jean"},
                      {"p", form.AccPegarPassword, QString::fromUtf8("p\"w</script>é")},
                      {"m", form.AccPegarMensaje, QString::fromStdString(message)},
                      {"u", form.AccPegarTelefono, "jean+3361234"}};
        // Each turn focuses a field, since the paste goes wherever the focus is. The last case
        // returns to "u", which already holds "jean", so the phone number is added behind it
        // rather than replacing it.
        for (const auto& paste : pastes) {
            RunScript(web, QString("document.getElementById('%1').focus(); 1").arg(paste.Field));
            paste.Action->trigger();
            QString value;
            // The paste reaches the page asynchronously, so the value is read again until it
            // matches. On a mismatch the wait runs out and the check below reports the last value
            // read.
            WaitFor([&] {
                value = RunScript(web, QString("document.getElementById('%1').value").arg(paste.Field));
                return value == paste.Expected;
            });
            EXPECT_EQ(value, paste.Expected) << paste.Field;
        }
        form.reject();
    });
    form.ShowForMessage(7, "+3361234", message);
    EXPECT_EQ(form.luWebsSms->toolTip(), "Serveur SMS: Passerelle");

    // A gateway without an account offers no user or password paste.
    form.SelectGateway(8);
    EXPECT_FALSE(form.AccPegarUsuario->isEnabled());
    EXPECT_FALSE(form.AccPegarPassword->isEnabled());
    EXPECT_TRUE(form.AccPegarMensaje->isEnabled());
    // Choosing another gateway starts a new load, so the action is off again until that page has
    // arrived.
    EXPECT_FALSE(form.AccMensajeOk->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return form.AccMensajeOk->isEnabled(); }));

    // "Envoyé", answered Oui, counts one more message and disables itself.
    form.SelectGateway(7);
    ASSERT_TRUE(WaitFor([&] { return form.AccMensajeOk->isEnabled(); }));
    Fakes().Dialogs.Expect("par le serveur \"Passerelle\"", Answer::First);
    form.AccMensajeOk->trigger();
    EXPECT_FALSE(form.AccMensajeOk->isEnabled());
    // Fields read the current row, so the table is put on gateway 7 first. Its count started at 2
    // and must now be 3.
    ASSERT_TRUE(Gateways.Locate("IdRegistro", Variant(7), {}));
    EXPECT_EQ(Gateways.FieldByName("NumMensajes")->AsInteger(), 3);
}

TEST_F(SmsGatewayBrowserTest, BackTwiceThenANewAddressDisablesForward) {
    TFormNavegador browser;
    browser.FinishCreation();
    browser.show();
    int loads = 0;
    QObject::connect(browser.Web, &QWebEngineView::loadFinished, [&] { ++loads; });
    // Callers pass loads + 1 after starting the navigation. That works because loadFinished is
    // delivered later, by the event loop, so the counter still holds the old number at that point.
    auto settle = [&](int expected) { return WaitFor([&] { return loads == expected && !browser.Loading; }); };
    for (const char* page : {"form.html", "next.html", "other.html"}) {
        browser.Navigate(Server.Url(page), nullptr);
        ASSERT_TRUE(settle(loads + 1)) << page;
    }
    for (int i = 0; i < 2; ++i) {
        browser.BackBtn->trigger();
        ASSERT_TRUE(settle(loads + 1));
    }
    EXPECT_EQ(browser.History.Index(), 0);
    EXPECT_TRUE(browser.ForwardBtn->isEnabled());
    EXPECT_FALSE(browser.BackBtn->isEnabled());
    // The query makes this a different address from next.html, which is still in the history. It
    // therefore counts as new and drops both forward entries, leaving form.html and itself.
    browser.Navigate(Server.Url("next.html?nouvelle"), nullptr);
    ASSERT_TRUE(settle(loads + 1));
    EXPECT_FALSE(browser.ForwardBtn->isEnabled());
    EXPECT_EQ(browser.History.Entries().size(), 2u);
    // Anything but a web address is refused and opens nothing.
    Fakes().Dialogs.Expect("Seules les adresses web");
    browser.Navigate("file:///etc/passwd", nullptr);
    EXPECT_EQ(browser.History.Entries().size(), 2u);
}

// The animation runs while a page loads; a free-standing browser stays
// centred on its monitor when it is resized.
TEST_F(SmsGatewayBrowserTest, TheAnimationRunsWhileLoadingAndTheWindowStaysCentred) {
    TFormNavegador browser;
    browser.FinishCreation();
    browser.show();
    EXPECT_FALSE(browser.Animacion->isVisible());
    bool seen = false;
    QObject::connect(browser.Web, &QWebEngineView::loadStarted,
                     [&] { seen = seen || browser.Animacion->isVisible(); });
    browser.Navigate(Server.Url("form.html"), nullptr);
    // Loading may still be false just after Navigate, so the wait also asks for the animation to
    // have been seen at loadStarted; otherwise it could end before the load began.
    const bool settled = WaitFor([&] { return seen && !browser.Loading; });
    ASSERT_TRUE(settled);
    EXPECT_FALSE(browser.Animacion->isVisible()) << "stopped once loaded";

    browser.resize(800, 600);
    QRect monitor = ui::CurrentScreens().Monitors().front();
    // Dividing by 10 allows for a few pixels of rounding: centres at 512 and 518 both give 51.
    EXPECT_EQ(browser.frameGeometry().center().x() / 10, monitor.center().x() / 10);
    EXPECT_EQ(browser.frameGeometry().center().y() / 10, monitor.center().y() / 10);
}

}  // namespace
}  // namespace vesora::comms
