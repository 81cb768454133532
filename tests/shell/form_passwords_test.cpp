// The protected web pages tool driven as a user meets it: the contacts and
// their pages, visits through a fake shell, copies behind the access grace
// period on a fake monotonic clock, reloads that keep the choice, and the
// layout and the main window's return when it closes.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>

#include "foundation/forms/service_boxes.h"
#include "platform/os/fake_shell.h"
#include "shell/app_messages.h"
#include "shell/form_passwords.h"
#include "shell_form_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"

namespace vesora {
namespace {

using PaginasProtegidas::TProtectedContact;
using ui::testing::Fakes;

std::string Memo(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& row : rows)
        for (int cell = 0; cell < 5; ++cell) text += (cell < int(row.size()) ? row[cell] : "") + "\r";
    return text;
}

// The main window: counts the restore-from-tray messages it receives.
class TMainWindow : public QWidget {
public:
    bool event(QEvent* e) override {
        if (e->type() != TAppMessage::EventType()) return QWidget::event(e);
        auto* message = static_cast<TAppMessage*>(e);
        if (message->Number() == WM::kRestoreFromTray && message->WParam() == 1) ++Restores;
        return true;
    }
    int Restores = 0;
};

class FormPasswordsTest : public testing::ShellFormTest {
protected:
    FormPasswordsTest() {
        Contacts = {{7, "Jean Martin", Memo({{"Banque", "https://banque.example", "jean7", "b1", "b2"},
                                            {"", "www.forum.example", "jm"}})},
                    {9, "Jean Martin", Memo({{"Mairie", "https://mairie.example", "", "m1"}})},
                    {12, "Zoé", Memo({{"Outil", "xterm -e sh"}})}};
        TWebPagesServices services;
        services.ReadContacts = [this] { return Contacts; };
        services.Shell = &Shell;
        services.AskAccessCode = [this] {
            ++Asked;
            return Answer;
        };
        services.Now = [this] { return NowMs; };
        Window = MakeForm<TFormPasswords>(services, &Main);
    }

    void Choose(int contact, int page = 0) {
        Window->cbNombre->setCurrentIndex(contact);
        Window->cbEnlace->setCurrentIndex(page);
    }
    static std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }

    TUseServiceBoxes serviceBoxes_;
    std::vector<TProtectedContact> Contacts;
    os::TFakeShell Shell;
    std::int64_t NowMs = 5'000'000;
    int Asked = 0;
    bool Answer = true;
    TMainWindow Main;
    std::unique_ptr<TFormPasswords> Window;
};

TEST_F(FormPasswordsTest, EachContactOfOneNameReachesItsOwnPages) {
    Window->LoadContacts();
    ASSERT_TRUE(Window->isVisible());
    EXPECT_EQ(Window->cbNombre->count(), 3);
    EXPECT_EQ(Window->cbNombre->currentIndex(), -1);
    EXPECT_TRUE(Window->cbNombre->toolTip().endsWith("Nombre de contacts avec page web protégée : 3"));
    EXPECT_FALSE(Window->AccEnlace->isEnabled());
    EXPECT_FALSE(Window->cbEnlace->isEnabled());

    Choose(0);
    EXPECT_EQ(Window->cbEnlace->itemText(0), QStringLiteral("Banque (https://banque.example)"));
    EXPECT_EQ(Window->cbEnlace->itemText(1), QStringLiteral("www.forum.example"));
    EXPECT_EQ(Window->cbEnlace->toolTip(), QString::fromUtf8("Nombre de pages web protégées : 2"));
    EXPECT_EQ(Window->Cells()[2], "jean7");
    EXPECT_TRUE(Window->AccClave2->isEnabled());

    Choose(1);  // the other Jean Martin
    ASSERT_EQ(Window->cbEnlace->count(), 1);
    EXPECT_EQ(Window->cbEnlace->itemText(0), QStringLiteral("Mairie (https://mairie.example)"));
    EXPECT_FALSE(Window->AccUsuario->isEnabled());
    EXPECT_TRUE(Window->AccClave1->isEnabled());
    EXPECT_FALSE(Window->AccClave2->isEnabled());
    EXPECT_TRUE(Window->AccEnlace->toolTip().endsWith("https://mairie.example"));
}

TEST_F(FormPasswordsTest, VisitsOnlyWebAddressesAndAutomaticallyOncePerShow) {
    Window->LoadContacts();
    Choose(0, 1);
    Window->AccEnlace->trigger();
    ASSERT_EQ(Shell.Requests.size(), 1u);
    EXPECT_EQ(Shell.Requests[0].target, "http://www.forum.example");

    // A link that names a program opens nothing.
    Choose(2);
    Fakes().Dialogs.Expect("n'est pas une adresse web");
    Window->AccEnlace->trigger();
    EXPECT_EQ(Shell.Requests.size(), 1u);

    // Automatic visits: the same page chosen again is not visited twice
    // until the window is shown anew; a visit copies the user when asked.
    Window->OpcVisitarWeb->setChecked(true);
    Window->OpcCopiarUsuario->setChecked(true);
    QApplication::clipboard()->clear();
    Choose(0, 0);
    emit Window->cbEnlace->activated(0);
    emit Window->cbEnlace->activated(0);
    ASSERT_EQ(Shell.Requests.size(), 2u);
    EXPECT_EQ(Shell.Requests[1].target, "https://banque.example");
    EXPECT_EQ(Clipboard(), "jean7");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Window->cbEnlace, &enter);
    EXPECT_EQ(Shell.Requests.size(), 2u);
    Window->hide();
    Window->show();
    QApplication::sendEvent(Window->cbEnlace, &enter);
    EXPECT_EQ(Shell.Requests.size(), 3u);
}

TEST_F(FormPasswordsTest, CopiesAskTheAccessCodeOnceTheGracePeriodIsOver) {
    Comun::Options().chbPasswordPasswords = true;
    Comun::Options().edMinutosClavePasswords = 10;
    Window->LoadContacts();  // opening counts as an access
    Choose(0);
    NowMs += 9 * 60'000;
    Window->AccClave1->trigger();
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(Clipboard(), "b1");

    NowMs += 10 * 60'000;
    Answer = false;
    Window->AccClave2->trigger();
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Clipboard(), "b1");  // refused: nothing copied
    Answer = true;
    Window->AccClave2->trigger();
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(Clipboard(), "b2");
    Window->AccUsuario->trigger();  // within the new period
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(Clipboard(), "jean7");
}

TEST_F(FormPasswordsTest, AReloadKeepsTheChosenContactAndPageByItsKey) {
    Window->LoadContacts();
    Choose(1);  // the second Jean Martin
    Contacts.erase(Contacts.begin());  // the first one is gone
    Contacts.push_back({20, "Aline", Memo({{"Club", "https://club.example"}})});
    Window->LoadContacts();
    ASSERT_EQ(Window->cbNombre->count(), 3);
    EXPECT_EQ(Window->cbNombre->currentIndex(), 0);
    EXPECT_EQ(Window->Cells()[3], "m1");

    // A contact that no longer exists is dropped without a word.
    Contacts.erase(Contacts.begin());
    Window->LoadContacts();
    EXPECT_EQ(Window->cbNombre->currentIndex(), -1);
    EXPECT_FALSE(Window->AccClave1->isEnabled());

    Window->CloseData();
    EXPECT_EQ(Window->cbNombre->count(), 0);
    EXPECT_FALSE(Window->cbNombre->isEnabled());
    EXPECT_FALSE(Window->cbEnlace->isEnabled());
}

TEST_F(FormPasswordsTest, LayoutIsRememberedAndClosingBringsTheMainWindowBackOnce) {
    Fakes().Screens.SetMonitors({QRect(0, 0, 799, 600)});
    Comun::Options().chbParamVentanas = true;
    Comun::Options().chbPosicionVentanas = true;
    Window->SetRestoreMainWindow(true);
    Window->LoadContacts();
    EXPECT_FALSE(Window->OneRow());  // a narrow monitor: two rows
    EXPECT_EQ(Window->maximumHeight(), Window->minimumHeight());
    const int twoRows = Window->height();

    Window->OpcUnaFila->trigger();
    EXPECT_TRUE(Window->OneRow());
    EXPECT_LT(Window->height(), twoRows);
    Window->OpcSinTitulo->trigger();
    EXPECT_TRUE(Window->windowFlags() & Qt::FramelessWindowHint);
    Window->OpcVisitarWeb->trigger();
    Window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Main.Restores, 1);
    const TOptionRecord& options = Comun::Options();
    EXPECT_EQ(options.WebPagesSaved, 255);
    EXPECT_TRUE(options.WebPagesOneRow);
    EXPECT_FALSE(options.WebPagesTitle);
    EXPECT_TRUE(options.WebPagesVisitLink);

    // Opened again (the main window already in the tray): the choices come
    // back, and closing leaves the main window where it is.
    Window->LoadContacts();
    EXPECT_TRUE(Window->OneRow());
    EXPECT_TRUE(Window->OpcSinTitulo->isChecked());
    EXPECT_TRUE(Window->OpcVisitarWeb->isChecked());
    Window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Main.Restores, 1);

    // The defaults: title, texts, no automatic visit.
    Window->LoadContacts();
    Window->Restaurarvalorespordefecto1->trigger();
    EXPECT_TRUE(Window->OpcConTitulo->isChecked());
    EXPECT_FALSE(Window->OpcVisitarWeb->isChecked());
    EXPECT_FALSE(Window->OneRow());
}

// However it is laid out, the tool shows both lists whole and every one of
// its buttons, none behind the toolbars' overflow arrow, on the screen.
TEST_F(FormPasswordsTest, EveryLayoutShowsBothListsAndEveryButton) {
    Fakes().Screens.SetMonitors({QRect(0, 0, 1280, 1024)});
    Window->LoadContacts();
    struct Layout {
        QAction* Rows;
        QAction* Texts;
    };
    for (const Layout& layout : {Layout{Window->OpcUnaFila, Window->OpcConTexto}, Layout{Window->OpcDosFilas, Window->OpcConTexto},
                                 Layout{Window->OpcUnaFila, Window->OpcSinTexto}, Layout{Window->OpcDosFilas, Window->OpcSinTexto}}) {
        layout.Rows->trigger();
        layout.Texts->trigger();
        QCoreApplication::processEvents();
        SCOPED_TRACE(layout.Rows->objectName().toStdString() + " " + layout.Texts->objectName().toStdString());
        for (QComboBox* list : {Window->cbNombre, Window->cbEnlace}) {
            EXPECT_TRUE(list->isVisible()) << list->objectName().toStdString();
            EXPECT_GE(list->width(), 150);
        }
        for (QAction* action :
             {Window->AccEnlace, Window->AccUsuario, Window->AccClave1, Window->AccClave2, Window->AccCerrar}) {
            QWidget* button = Window->tbBotones->widgetForAction(action);
            EXPECT_TRUE(button != nullptr && button->isVisible()) << action->objectName().toStdString();
        }
        EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(Window->frameGeometry()));
    }
}

TEST_F(FormPasswordsTest, IsCreatedInFrench) {
    testing::ExpectCreatedInFrench("TFormPasswords",
                                   [] { return std::make_unique<TFormPasswords>(TWebPagesServices{}, nullptr); },
                                   {"(caption)", "AccEnlace.Hint"});
}

}  // namespace
}  // namespace vesora
