// The send-by-phone dialog as a user meets it, offscreen, with a scripted
// modem on a pseudo-terminal behind the chosen port.
#include "comms/sms_phone_dialog.h"
#include "controls/edit_pictures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <algorithm>
#include <filesystem>
#include <regex>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "foundation/appearance.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/options/comun.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/testing/ui_test.h"
#include "scripted_modem.h"

namespace vesora::comms {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Each reply is keyed by the command it answers. Here the SIM reports itself ready, so a send
// needs no PIN exchange before the message.
constexpr const char* kReady =
    R"({"replies": {"AT+CPAS": "\r\n+CPAS: 0\r\n\r\nOK\r\n", "AT+CPIN?": "\r\n+CPIN: READY\r\n\r\nOK\r\n"}})";
// The last key stops at the equals sign because the command goes on with the quoted PIN, so
// whatever PIN is entered gets the same error.
constexpr const char* kPinRefused =
    R"({"replies": {"AT+CPAS": "\r\n+CPAS: 0\r\n\r\nOK\r\n", "AT+CPIN?": "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n",
        "AT+CPIN=": "\r\n+CME ERROR: 16\r\n"}})";

class SmsPhoneDialogTest : public ui::testing::UiTest {
protected:
    // The options are shared by the whole process, so each test starts by putting back a complete
    // set. A test that needs other values changes them before it opens the dialog. Port 0 is the
    // index that HooksFor ties to the modem.
    SmsPhoneDialogTest() {
        TOptionRecord& options = Comun::Options();
        options.SmsPort = 0;
        options.SmsBaudRate = 19200;
        options.SmsPin = "";
        options.SmsServiceCentre = "";
        options.SmsMaxCharacters = 155;
    }
    // The hook keeps a reference to the modem, so the modem must outlive the dialog that uses the
    // hooks. Index 0 gives the pseudo-terminal; another index gives a path that cannot be opened,
    // which is how a test gets a port with no phone.
    TSmsPhoneHooks HooksFor(testing::ScriptedModem& modem) {
        TSmsPhoneHooks hooks;
        hooks.PortName = [&modem](int index) { return index == 0 ? modem.NearPort() : std::string("/nonexistent"); };
        return hooks;
    }
    // Sets the texts directly instead of sending keys; the form still sees the change signals. The
    // literals are UTF-8, so accented messages arrive intact.
    static void Type(TFormEnviarSms& form, const char* number, const char* message) {
        form.edTelefono->setText(QString::fromUtf8(number));
        form.mMensaje->setPlainText(QString::fromUtf8(message));
    }

    TUseServiceBoxes Boxes;
};

// A zero speed and a zero maximum count as settings never stored.
TEST_F(SmsPhoneDialogTest, WithoutStoredSettingsItOpensOnTheConfigurationPage) {
    Comun::Options().SmsBaudRate = 0;
    Comun::Options().SmsMaxCharacters = 0;
    // The dialog's script is queued before the call that shows the dialog, because it runs while
    // that call is under way.
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSms&>(d);
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsConfig);
        Type(form, "0612", "x");
        // Number and message are both filled in, so it is the page alone that keeps sending
        // disabled. Turning to the message page enables it with no further typing.
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.PageControl->setCurrentWidget(form.tsMensaje);
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.reject();
    });
    ShowSmsByPhoneDialog("", "", {});
}

// The port list offers this system's serial devices, in the order the
// stored index opens them, never the "Com1".."Com8" of another system.
TEST_F(SmsPhoneDialogTest, ThePortListOffersTheSystemsSerialDevices) {
    // What /dev holds, listed here on its own: USB adapters, modems, then the
    // built-in ports, each by number.
    std::vector<std::string> expected;
    // The order of these groups is the order expected in the list: a USB adapter comes before a
    // built-in port whatever their numbers.
    for (const char* group : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::pair<int, std::string>> found;
        // With an error code, a directory that cannot be opened gives an empty listing instead of
        // an exception, and the expected list is then made of absent ports.
        std::error_code ec;
        const std::regex name(std::string(group) + "([0-9]+)");
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
            std::smatch m;
            const std::string file = entry.path().filename().string();
            // The whole name must match, so a name with other letters after the group is left out.
            // The number is kept as an integer so that ttyUSB2 sorts before ttyUSB10.
            if (std::regex_match(file, m, name)) found.emplace_back(std::stoi(m[1]), "/dev/" + file);
        }
        std::sort(found.begin(), found.end());
        for (const auto& f : found) expected.push_back(f.second);
    }
    // The list has eight rows. Further devices are dropped, and missing ones are filled in with a
    // label numbered by row: with three devices found, the fourth row reads "Port série 4
    // (absent)".
    expected.resize(std::min<std::size_t>(expected.size(), 8));
    for (std::size_t i = expected.size(); i < 8; ++i)
        expected.push_back("Port série " + std::to_string(i + 1) + " (absent)");
    // The last row is the one most likely to be an absent port, and the stored choice must still
    // be selected there.
    Comun::Options().SmsPort = 7;
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", [&](QDialog& d) {
        auto& form = static_cast<TFormEnviarSms&>(d);
        std::vector<std::string> offered;
        for (int i = 0; i < form.cbPuerto->count(); ++i) offered.push_back(form.cbPuerto->itemText(i).toStdString());
        EXPECT_EQ(offered, expected);
        EXPECT_EQ(form.cbPuerto->currentIndex(), 7) << "the stored port, present or not";
        form.reject();
    });
    ShowSmsByPhoneDialog("", "", {});
}

// The search button shows the contacts' picture and the field that has the
// focus is highlighted.
TEST_F(SmsPhoneDialogTest, TheSearchButtonsPictureAndTheFocusHighlight) {
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSms&>(d);
        EXPECT_FALSE(form.BtnSelecDestinatario->icon().isNull());
        // Qt gives keyboard focus only within the active window, and offscreen there is no user to
        // activate it.
        QApplication::setActiveWindow(&form);
        form.edTelefono->setFocus();
        // Lets pending focus events be handled before the highlighted control is read.
        QApplication::processEvents();
        EXPECT_EQ(UtilSistema::HighlightedControl(), form.edTelefono);
        form.mMensaje->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(UtilSistema::HighlightedControl(), form.mMensaje);
        form.reject();
    });
    ShowSmsByPhoneDialog("", "", {});
}

// The edits take the editable colour, the recipient's name (filled from the
// contact) the read-only one; the counter and the status stand out. (The
// message has the focus, and its colour.)
TEST_F(SmsPhoneDialogTest, TheRecipientsNameLooksReadOnlyAndTheOtherEditsEditable) {
    UtilSistema::TAppearanceSettings& looks = UtilSistema::AppearanceSettings();
    // The appearance settings are global, so a copy is kept and put back at the end; otherwise the
    // colours would carry over into later tests.
    const UtilSistema::TAppearanceSettings kept = looks;
    // The two colours differ, so the background of an edit shows which of the two looks it was
    // given.
    looks.ReadOnlyColor = 0xC0C0C0;
    looks.EditableColor = 0xE0FFF0;
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSms&>(d);
        auto base = [](QWidget* w) { return w->palette().color(QPalette::Base); };
        EXPECT_TRUE(form.edDestinatario->isReadOnly());
        EXPECT_EQ(base(form.edDestinatario), ui::ColorValueToQColor(0xC0C0C0));
        for (QWidget* edit :
             std::initializer_list<QWidget*>{form.edTelefono, form.edPIN, form.edCentral, form.edNumaxCarMsg})
            EXPECT_EQ(base(edit), ui::ColorValueToQColor(0xE0FFF0)) << edit->objectName().toStdString();
        EXPECT_TRUE(form.LblNumCarPtes->font().bold());
        EXPECT_TRUE(form.LblEstado->font().bold());
        form.reject();
    });
    ShowSmsByPhoneDialog("Alice Martin", "+33 6 12", {});
    looks = kept;
}

// The window takes the picture of the main window's SMS command; before
// the main window exists, the same drawn picture.
TEST_F(SmsPhoneDialogTest, TheWindowTakesThePictureOfTheMainWindowsSmsCommand) {
    // Icons have no comparison of their own, so both are drawn at one size and in one pixel format
    // and compared as images.
    auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32); };
    QWidget main;
    auto* command = new QAction(&main);
    command->setObjectName("AccEnviarSms");
    // This picture differs from the one expected without a main window, so the test can tell which
    // source the dialog used.
    command->setIcon(EditIcon(epSmsWeb));
    SetApplicationMainForm(&main);
    QImage shown;
    auto keep = [&shown, &picture](QDialog& d) {
        shown = picture(d.windowIcon());
        d.reject();
    };
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", keep);
    ShowSmsByPhoneDialog("", "", {});
    EXPECT_EQ(shown, picture(EditIcon(epSmsWeb)));
    // Withdraws the main window before the second showing, which covers the case without one. It
    // also keeps the local widget from staying registered after it is destroyed.
    SetApplicationMainForm(nullptr);
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", keep);
    ShowSmsByPhoneDialog("", "", {});
    EXPECT_EQ(shown, picture(EditIcon(epSms)));
}

// The counter shows what is left of the maximum of 155. The number alone, or a message of blanks,
// does not enable sending; 200 pasted characters are cut to 155, which leaves 0 and can be sent.
TEST_F(SmsPhoneDialogTest, TheCounterAndSendFollowTheMessage) {
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSms&>(d);
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsMensaje);
        EXPECT_EQ(form.edTelefono->text(), "06 12");
        EXPECT_EQ(form.LblNumCarPtes->text(), "155");
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.mMensaje->setPlainText("  ");
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.mMensaje->setPlainText(QString(200, 'a'));  // pasted: cut to the maximum
        EXPECT_EQ(form.mMensaje->toPlainText().size(), 155);
        EXPECT_EQ(form.LblNumCarPtes->text(), "0");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.reject();
    });
    ShowSmsByPhoneDialog("Anne", "06 12", {});
}

TEST_F(SmsPhoneDialogTest, ASentMessageClosesTheDialogWithItsNotice) {
    testing::ScriptedModem modem(kReady);
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSms&>(d);
        // Only the leading plus and the digits survive: blanks, dot, dash and the second plus are
        // dropped, which gives +33612345 in the send command.
        Type(form, " +33 6.12-34+5 ", "Rendez-vous à 10 h");
        form.BtnAceptar->click();
    });
    Fakes().Dialogs.Expect("Le message SMS a été correctement expédié");
    ShowSmsByPhoneDialog("", "", HooksFor(modem));
    std::string received = modem.Received();
    EXPECT_NE(received.find("AT+CNMI=2,1,0,0,0\r\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("AT+CNMI=2,2"), std::string::npos);
    // The accented letter travels as the single byte 7F, its code in the GSM alphabet, and the
    // closing byte 1A is the Ctrl+Z that ends the text.
    EXPECT_NE(received.find("AT+CMGS=\"+33612345\"\r\nRendez-vous \x7F 10 h\r\n\x1A"), std::string::npos) << received;
    EXPECT_EQ(Comun::Options().SmsBaudRate.Get(), 19200);
}

TEST_F(SmsPhoneDialogTest, FailuresShowTheErrorBoxAndKeepTheDialogOpen) {
    struct Case {
        const char* Script;
        const char* Box;
    } cases[] = {
        {kPinRefused, "SIM PIN required"},
        // A refused PIN is not sent again: the same answer, without the SIM's try.
        {kPinRefused, "SIM PIN required"},
    };
    // One modem serves both rounds, so its log covers them together and can show whether the PIN
    // was sent a second time.
    testing::ScriptedModem modem(cases[0].Script);
    for (const Case& c : cases) {
        Comun::Options().SmsPin = "1234";
        Fakes().Dialogs.ExpectDialog("FormEnviarSms", [](QDialog& d) {
            auto& form = static_cast<TFormEnviarSms&>(d);
            Type(form, "0612", "x");
            form.BtnAceptar->click();
            EXPECT_TRUE(form.isVisible());
            EXPECT_TRUE(form.BtnAceptar->isEnabled());
            // A failed send must release the port, while the dialog stays usable for another try.
            EXPECT_FALSE(form.SMSDriver->IsOpen());
            form.reject();
        });
        Fakes().Dialogs.Expect(c.Box);
        ShowSmsByPhoneDialog("", "", HooksFor(modem));
        Fakes().Dialogs.Verify();
    }
    std::string received = modem.Received();
    // The first and the last occurrence are at the same place, so the log cannot hold two.
    EXPECT_EQ(received.find("AT+CPIN=\"1234\""), received.rfind("AT+CPIN=\"1234\"")) << "the PIN went twice";
    // No phone at all behind the port.
    Comun::Options().SmsPort = 1;
    // Index 1 leads to the path that does not exist, so the failure comes from opening the port
    // and not from an answer.
    Fakes().Dialogs.ExpectDialog("FormEnviarSms", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSms&>(d);
        Type(form, "0612", "x");
        form.BtnAceptar->click();
        form.reject();
    });
    Fakes().Dialogs.Expect("COM Error. Terminal not connected.");
    ShowSmsByPhoneDialog("", "", HooksFor(modem));
}

}  // namespace
}  // namespace vesora::comms
