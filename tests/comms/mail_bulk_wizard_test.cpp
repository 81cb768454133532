// The bulk e-mail wizard driven offscreen as a user meets it, sending to the
// loopback SMTP server: an address file with names, one message each, a
// stopped run and its resume offer, and Cancel while the run is going.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "comms/mail_bulk_wizard.h"
#include "controls/edit_pictures.h"
#include "foundation/options/comun.h"
#include "options/option_fixture.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "smtp_test_server.h"

namespace vesora {
namespace {

using testing::TTestServer;
using ui::testing::Answer;
using ui::testing::Fakes;

// Drives the bulk mailing window from its first page to the sending and checks what a test SMTP
// server received. The recipients come from a text file written by SetUp, and this table supplies
// the one placeholder the message uses. FillIn brings the window to its settings page, and a click
// on BtnAceptar then runs the whole sending before it returns. Dialogs that open inside such a
// call are therefore announced beforehand. Progress, resume point and folders are kept in the
// global option record, which is how a second window learns what the first one did.
class TRows : public TWildcardTable {
public:
    // Any other name yields no row. The value "[Nom]" refers to a field of the source, so
    // <<FIRSTNAME>> becomes [Nom] and then the recipient's name, "Bob" for the second line of the
    // file.
    std::optional<TWildcardRow> FindWildcard(const std::string& name) override {
        if (name == "FIRSTNAME") return TWildcardRow{"FIRSTNAME", "[Nom]", true};
        return std::nullopt;
    }
};

class BulkWizard : public ui::testing::UiTest {
protected:
    // The members are complete before this body runs, so the data folder already points into the
    // temporary one when Comun is initialized.
    BulkWizard() : dataHome_("XDG_DATA_HOME", Folder.Path()) {
        Comun::Initialize(Environment, Boxes);
        Avisos::InstallBoxes(&Boxes);
    }
    ~BulkWizard() override {
        // Boxes is destroyed right after this body, so the global pointer to it has to go first.
        Avisos::InstallBoxes(nullptr);
        Comun::Finalize();
    }

    testing::TTempFolder Folder;
    testing::TFakeEnvironment Environment;
    testing::TScriptedBoxes Boxes;
    testing::TScopedEnv dataHome_;
    TTestServer server;
    TRows rows;
    TBulkMailSource source;
    // Built from server.folder, and so declared after the server.
    std::string file = (server.folder / "liste.txt").string();

    // An assertion that fails here keeps the test body from running, so no test starts without a
    // server. The address file is written in binary to keep its "\r\n", and only two of its three
    // lines have blanks around the separator, so reading must trim them.
    void SetUp() override {
        ASSERT_GT(server.port, 0);
        Comun::Options() = TOptionRecord{};
        source.Wildcards = &rows;
        source.Fields = {{"Nom", "Nombre"}};
        source.TitleField = "Nombre";
        // One line per address, a Windows file with names.
        std::ofstream(file, std::ios::binary) << "Alice ; a@example.org\r\nBob;b@example.org\r\nCarole ; c@example.org\r\n";
    }

    // Walks the wizard to its last page as a user would.
    void FillIn(TFormEnviarEmailContactos& form) {
        form.show();
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsFichTxt);
        form.rbNombresDirecciones->setChecked(true);
        form.edSeparador->setText(";");
        form.LoadAddressFile(file);
        form.BtnSiguiente->click();
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsComodines);
        form.rbPersonalizado->setChecked(true);
        form.BtnSiguiente->click();
        form.edAsunto->setText("Nouvelle version");
        // The "\n" typed here leaves as "\r\n" in the message, and the accents on the next line
        // test the encoding.
        form.mCuerpo->setPlainText("Bonjour <<FIRSTNAME>>,\nété");
        form.BtnSiguiente->click();
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsConfig);
        form.edHost->setText("127.0.0.1");
        form.edPuerto->setText(QString::number(server.port));
        form.edUsuario->setText("moi");
        form.edPassword->setText("");
        form.edEmail->setText("moi@example.org");
        form.edTimeout->setText("5");
    }
};

TEST_F(BulkWizard, AnAddressFileWithNamesGetsOnePersonalMessageEach) {
    TFormEnviarEmailContactos form(1, source);
    FillIn(form);
    ASSERT_TRUE(form.BtnAceptar->isEnabled());
    // Announced first, because the closing notice opens before click() returns.
    Fakes().Dialogs.Expect("Les 3 messages prévus ont été parfaitement envoyés", Answer::First);
    form.BtnAceptar->click();
    ASSERT_EQ(server.Messages(), 3);
    // Messages are counted from 1 in the order received, so 2 is Bob's.
    const std::string parsed = server.Parsed(2);
    EXPECT_NE(parsed.find("H To = Bob <b@example.org>"), std::string::npos) << parsed;
    // The parsed text shows line ends as escapes, hence the doubled backslashes: a literal \r\n is
    // looked for.
    EXPECT_NE(parsed.find("'Bonjour Bob,\\r\\nété"), std::string::npos) << parsed;
    EXPECT_EQ(Comun::Options().SmtpHost.Get(), "127.0.0.1");
    EXPECT_EQ(Comun::Options().BulkMailFileResume.Complete, 1);
}

TEST_F(BulkWizard, AStoppedRunIsOfferedForResumeNextTime) {
    // With the second address refused, one message goes out and the run stops there.
    server.Reject({"b@example.org"});
    {
        // The inner block destroys this window, so the one below starts anew and knows of the
        // first run only through the option record.
        TFormEnviarEmailContactos form(1, source);
        FillIn(form);
        Fakes().Dialogs.Expect("n'a pu envoyer que 1 des 3 messages prévus", Answer::Second);
        form.BtnAceptar->click();
    }
    EXPECT_EQ(server.Messages(), 1);
    // One message sent means that the run stopped at index 1, counted from 0: Bob's line.
    EXPECT_EQ(Comun::Options().BulkMailFileResume.StopIndex, 1);

    server.Reject({});
    TFormEnviarEmailContactos form(1, source);
    // Announced before FillIn, where the question appears. Of three recipients one is served,
    // which leaves 3 - 1 = 2.
    Fakes().Dialogs.Expect("uniquement aux 2 des destinataires", Answer::First);
    FillIn(form);
    // The field counts from 1, so the stored index 1 shows as 2.
    EXPECT_EQ(form.edNumRegIni->text(), "2");
    // The notice counts the planned messages, those of the first run too.
    Fakes().Dialogs.Expect("Les 3 messages prévus ont été parfaitement envoyés", Answer::First);
    form.BtnAceptar->click();
    // One message from the first run and two from this one: had Alice been written to again, there
    // would be four.
    ASSERT_EQ(server.Messages(), 3);
    EXPECT_NE(server.Parsed(2).find("'b@example.org'"), std::string::npos);
}

TEST_F(BulkWizard, CancelStopsTheRunAndTheWizardStaysUntilItHasStopped) {
    TFormEnviarEmailContactos form(1, source);
    FillIn(form);
    bool asked = false;
    // Runs inside the sending, which is under way within the click on BtnAceptar below, so Cancel
    // is pressed at a known point instead of after some delay.
    QObject::connect(form.ProgressBar, &QProgressBar::valueChanged, &form, [&](int value) {
        // The flag lets Cancel be pressed once only, even if the bar reports the value 2 again.
        if (value == 2 && !asked) {
            asked = true;
            Fakes().Dialogs.Expect("Désirez-vous annuler l'envoi", Answer::First);
            form.BtnCancelar->click();
        }
    });
    // Cancel comes while the second message is on its way: it is sent, and
    // the run stops before the third.
    Fakes().Dialogs.Expect("n'a pu envoyer que 2 des 3 messages prévus", Answer::Second);
    form.BtnAceptar->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(server.Messages(), 2);
    // Two messages are out, so a later run would begin at index 2, Carole's line.
    EXPECT_EQ(Comun::Options().BulkMailFileResume.StopIndex, 2);
    EXPECT_FALSE(form.Sending());
}

// The wizard comes back at the size it had, opens the attachments where the
// last ones were taken, takes digits only where numbers go, and Insert and
// Delete in the attachment list add and remove files.
TEST_F(BulkWizard, ItKeepsItsSizeAndTheAttachmentsFolder) {
    TOptionRecord& options = Comun::Options();
    options.chbPosicionVentanas = true;
    options.BulkMailPlacement.Width = 700;
    options.BulkMailPlacement.Height = 560;
    // The size is taken up only with this mark and the option above both set.
    options.BulkMailPlacement.Valid = true;
    const std::filesystem::path folder = server.folder / "pièces jointes";
    // The blank and the accent in the folder's name also check that paths pass through the options
    // and the dialog unchanged.
    std::filesystem::create_directories(folder);
    const std::string attachment = (folder / "Relevé.pdf").string();
    std::ofstream(attachment) << "%PDF";
    options.BulkMailAttachmentsFolder = folder.string();
    {
        TFormEnviarEmailContactos form(1, source);
        form.show();
        EXPECT_EQ(form.size(), QSize(700, 560));
        for (QLineEdit* number : {form.edPuerto, form.edTimeout}) {
            number->clear();
            // The letter is dropped and the digits around it stay: "2a5" leaves "25".
            QTest::keyClicks(number, "2a5");
            EXPECT_EQ(number->text().toStdString(), "25") << number->objectName().toStdString();
        }
        // The function runs while the dialog is open, inside the Insert key press below. It checks
        // the starting folder, picks the file and accepts.
        Fakes().Dialogs.ExpectDialog("OpenDialog", [&](QDialog& open) {
            auto& dialog = static_cast<QFileDialog&>(open);
            EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.string());
            dialog.selectFile(QString::fromStdString(attachment));
            open.accept();
        });
        QTest::keyClick(form.lbAttach, Qt::Key_Insert);
        ASSERT_EQ(form.lbAttach->count(), 1);
        // The tooltip carries the full path.
        EXPECT_EQ(form.lbAttach->toolTip().toStdString(), attachment);
        // Delete acts on the current row, so one is chosen first.
        form.lbAttach->setCurrentRow(0);
        QTest::keyClick(form.lbAttach, Qt::Key_Delete);
        EXPECT_EQ(form.lbAttach->count(), 0);
        // Cancel stores the size as well: the record has to change from 700 x 560 to 720 x 540.
        form.resize(720, 540);
        form.BtnCancelar->click();
    }
    EXPECT_EQ(options.BulkMailPlacement.Width, 720);
    EXPECT_EQ(options.BulkMailPlacement.Height, 540);
    // The folder is the one the attachment was picked from, and removing the attachment does not
    // clear it.
    EXPECT_EQ(options.BulkMailAttachmentsFolder.Get(), folder.string());
}

// The address file and the message are read through the common form's open
// dialog, in the folder of the last message file, and what is chosen is loaded.
TEST_F(BulkWizard, FilesAreReadThroughTheCommonOpenDialog) {
    TCommonHooks hooks;
    // The wizard reaches this form's dialog without being given the form, so it has to exist
    // before the wizard's commands are used and stay until the end.
    TFormComun comun(hooks, nullptr);
    const std::string message = (server.folder / "Annonce.txt").string();
    std::ofstream(message, std::ios::binary) << "Bonjour à tous";
    Comun::Options().BulkMailLastFolder = server.folder.string();
    struct TAsked {
        std::string dialog, title, filter, folder;
    } asked;
    std::string answer;
    // Stands in for the user's choice: it notes what the dialog was opened with and returns the
    // path in answer, where an empty one means cancelled.
    comun.ChooseFile = [&](QFileDialog& dialog, const std::string& title, const std::string& filter,
                           const std::string& folder) {
        asked = {dialog.objectName().toStdString(), title, filter, folder};
        return answer;
    };
    TFormEnviarEmailContactos form(1, source);
    form.show();
    // Each case names a command, the file to choose, a filter it must offer and the place where
    // the text ends up.
    const struct {
        const char* name;
        std::function<void()> open;
        const std::string& file;
        const char* filterHolds;
        std::function<std::string()> loaded;
    } cases[] = {
        {"address file", [&] { form.BtnFich->click(); }, file, "Fichiers de texte (*.txt)",
         [&] { return form.mFichTxt->toPlainText().toStdString(); }},
        {"message", [&] { form.AccLeerFich->trigger(); }, message, "Fichiers HTML (*.htm *.html)",
         [&] { return form.mCuerpo->toPlainText().toStdString(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left its path in answer; emptied, the first opening counts as
        // cancelled, and the second one gets the file.
        answer.clear();
        c.open();
        EXPECT_EQ(asked.dialog, "OpenDlg");
        EXPECT_EQ(asked.title, "Sélectionnez un fichier");
        EXPECT_NE(asked.filter.find(c.filterHolds), std::string::npos) << asked.filter;
        // equivalent() compares the folders themselves, so a different spelling of the same path
        // passes.
        EXPECT_TRUE(std::filesystem::equivalent(asked.folder, server.folder)) << asked.folder;
        EXPECT_EQ(c.loaded(), "") << "a cancelled choice loads nothing";
        answer = c.file;
        c.open();
    }
    EXPECT_NE(form.mFichTxt->toPlainText().toStdString().find("Bob;b@example.org"), std::string::npos);
    EXPECT_EQ(form.mCuerpo->toPlainText().toStdString(), "Bonjour à tous");
    EXPECT_EQ(form.edAsunto->text().toStdString(), "Annonce") << "an empty subject takes the file's name";
    form.BtnCancelar->click();
}

// Every dialog of the wizard offers all files, and that choice lists a file
// without a dot in its name as well.
TEST_F(BulkWizard, TheAllFilesChoiceListsFilesWithoutADot) {
    const std::filesystem::path folder = server.folder / "choix";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "a@example.org";
    std::ofstream(folder / "LISEZMOI") << "a@example.org";
    Comun::Options().BulkMailLastFolder = folder.string();
    Comun::Options().BulkMailAttachmentsFolder = folder.string();
    TCommonHooks hooks;
    TFormComun comun(hooks, nullptr);
    TFormEnviarEmailContactos form(1, source);
    form.show();
    form.mCuerpo->setPlainText("Bonjour");

    // Reads the names from the list inside Qt's own file dialog, below the folder it shows.
    // Without such a list the result is empty, and the wait further down ends in a failure.
    auto listed = [](QFileDialog& dialog) {
        std::set<std::string> names;
        const auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        if (view == nullptr) return names;
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            names.insert(model->index(row, 0, view->rootIndex()).data().toString().toStdString());
        return names;
    };
    // Two commands open a dialog of the same name, so each is tried through its own command; the
    // last one saves instead of opening.
    const struct {
        const char* dialog;
        std::function<void()> open;
    } cases[] = {
        {"OpenDialog", [&] { form.AccNuevoAttach->trigger(); }},
        {"OpenDlg", [&] { form.BtnFich->click(); }},
        {"OpenDlg", [&] { form.AccLeerFich->trigger(); }},
        {"SaveDialog", [&] { form.AccGrabarFich->trigger(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        bool shown = false;
        // Called while the dialog is open, during c.open(). The flag proves afterwards that the
        // command opened a dialog at all.
        Fakes().Dialogs.ExpectDialog(c.dialog, [&](QDialog& shownDialog) {
            shown = true;
            auto& dialog = static_cast<QFileDialog&>(shownDialog);
            const QStringList filters = dialog.nameFilters();
            // Only the beginning of the entry is compared; whether its pattern really takes in a
            // name without a dot is shown by the list.
            const auto all = std::find_if(filters.begin(), filters.end(),
                                          [](const QString& f) { return f.startsWith("Tous les fichiers"); });
            ASSERT_NE(all, filters.end()) << filters.join(";;").toStdString();
            dialog.selectNameFilter(*all);
            dialog.setDirectory(QString::fromStdString(folder.string()));
            // The folder is read, and the filter applied, in the background.
            const std::set<std::string> every{"LISEZMOI", "notes.txt"};
            // The loop ends as soon as both names are listed, or after 5 s, and the check after it
            // then reports what was there.
            QDeadlineTimer deadline(5000);
            while (listed(dialog) != every && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_EQ(listed(dialog), every);
            // Rejecting leaves the wizard as it was, which the checks after the loop confirm: no
            // attachment and no addresses.
            shownDialog.reject();
        });
        c.open();
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(form.lbAttach->count(), 0);
    EXPECT_TRUE(form.mFichTxt->toPlainText().isEmpty());
    form.BtnCancelar->click();
}

// The progress shows the message type's picture: a personal envelope for one
// message each, a plain one for one message to all.
TEST_F(BulkWizard, TheProgressShowsTheMessageTypesPicture) {
    // Both sides are brought to one pixel format, since QImage compares unequal when the formats
    // differ.
    auto image = [](const QLabel* label) {
        return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    auto picture = [](int which) {
        return EditPictures().Image(which).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    TFormEnviarEmailContactos form(1, source);
    FillIn(form);
    // FillIn chose rbPersonalizado, one message for each recipient.
    EXPECT_EQ(image(form.ImagenTipo), picture(epMailContacts));
    // Two steps back lead from tsConfig over the message page to tsComodines, where the kind of
    // message is chosen.
    form.BtnAnterior->click();
    form.BtnAnterior->click();
    form.rbMismoMensaje->setChecked(true);
    form.BtnSiguiente->click();
    form.mCuerpo->setPlainText("Bonjour à tous");
    form.BtnSiguiente->click();
    ASSERT_EQ(form.PageControl->currentWidget(), form.tsConfig);
    EXPECT_EQ(image(form.ImagenTipo), picture(epMail));
    // If the two pictures were alike, the comparisons above could not tell a wrong one.
    EXPECT_NE(picture(epMail), picture(epMailContacts));
}

}  // namespace
}  // namespace vesora
