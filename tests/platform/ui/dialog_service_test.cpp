// Message boxes: the production box built from a request, and the scripted
// service that answers boxes and dialogs in tests and fails on surprises.
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest-spi.h>
#include <string>

#include "platform/ui/testing/ui_test.h"
#include "platform/ui/ui_services.h"

namespace vesora::ui::testing {
namespace {

// Checks how message boxes are built and how the scripted service stands in for a user. The first
// tests call BoxTitle and BuildMessageBox directly and inspect the resulting box without running
// it. The others go through CurrentDialogs and are answered from the script in Fakes().Dialogs: a
// test records its expectations first, makes the call that would open something, then reads the
// answer, the log or the reported failure.
TEST(MessageBoxTest, KindsGiveTheirDefaultTitles) {
    const struct {
        int kind;
        const char* title;
    } cases[] = {{kBoxError, "Erreur"},       {kBoxInformation, "Information"},
                 {kBoxWarning, "Attention"},  {kBoxConfirmation, "Confirmation"},
                 {7, "Erreur"}};
    // An empty title asks for the kind's own, and a given title wins whatever the kind. The row
    // with 7 must get the same title as kBoxError.
    for (const auto& c : cases) {
        EXPECT_EQ(BoxTitle("", c.kind), c.title) << c.kind;
        EXPECT_EQ(BoxTitle("Imprimer", c.kind), "Imprimer");
    }
}

// defaultIsSecond moves only the default button: with yes and no it goes from Oui to Non, while
// Escape stays on Non in both rows. With Valider alone the flag has no second button to choose, so
// that one button is both default and escape.
TEST(MessageBoxTest, ButtonSetsDefaultAndEscapeButtons) {
    const struct {
        int buttons;
        bool defaultIsSecond;
        QStringList captions;
        QString defaultCaption;
        QString escapeCaption;
    } cases[] = {
        {kButtonsYesNo, true, {" &Oui", " &Non"}, " &Non", " &Non"},
        {kButtonsYesNo, false, {" &Oui", " &Non"}, " &Oui", " &Non"},
        {kButtonsValidateCancel, false, {"&Valider", "&Annuler"}, "&Valider", "&Annuler"},
        {kButtonsValidate, true, {"&Valider"}, "&Valider", "&Valider"},
    };
    for (const auto& c : cases) {
        // The lone carriage return must come out as a line feed, and the empty title as that of
        // the kind.
        auto box = BuildMessageBox({"", "Ligne 1\rLigne 2", kBoxConfirmation, c.buttons, c.defaultIsSecond},
                                   nullptr);
        QStringList captions;
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        // Both lists are sorted because only the set of captions matters here, not the layout
        // order.
        captions.sort();
        QStringList expected = c.captions;
        expected.sort();
        EXPECT_EQ(captions, expected) << c.buttons;
        EXPECT_EQ(box->defaultButton()->text(), c.defaultCaption) << c.buttons;
        EXPECT_EQ(box->escapeButton()->text(), c.escapeCaption) << c.buttons;
        EXPECT_EQ(box->text(), "Ligne 1\nLigne 2");
        EXPECT_EQ(box->windowTitle(), "Confirmation");
    }
}

class ScriptedDialogTest : public UiTest {};

TEST_F(ScriptedDialogTest, AnswersExpectedBoxesByFragmentAndLogsThem) {
    DialogService& dialogs = CurrentDialogs();
    Fakes().Dialogs.Expect("Voulez-vous", Answer::Second);
    // Expectations match a fragment of the box's text; the count of 2 lets this one answer both
    // error boxes below.
    Fakes().Dialogs.Expect("Division", Answer::First, 2);
    EXPECT_FALSE(dialogs.AskQuestion("Supprimer", "Voulez-vous SUPPRIMER?", true, kBoxConfirmation,
                                     kButtonsYesNo));
    dialogs.ShowMessageBox("", "Division par zéro", kBoxError);
    dialogs.ShowMessageBox("", "Division par zéro", kBoxError);
    // A repeated box is logged again, not merged: one question and two errors make three. The
    // ASSERT keeps the index below in range.
    ASSERT_EQ(Fakes().Dialogs.Boxes().size(), 3u);
    EXPECT_EQ(Fakes().Dialogs.Boxes()[1].Kind, kBoxError);
}

TEST_F(ScriptedDialogTest, AnUnexpectedBoxFailsTheTestAndIsAnsweredNo) {
    // Starts as true, so the false checked below has to come from the call.
    bool answer = true;
    EXPECT_NONFATAL_FAILURE(answer = CurrentDialogs().AskQuestion("", "Voulez-vous quitter?", false,
                                                                  kBoxConfirmation, kButtonsYesNo),
                            "unexpected message box");
    EXPECT_FALSE(answer);
}

TEST_F(ScriptedDialogTest, AnExpectationLeftOverFailsVerify) {
    Fakes().Dialogs.Expect("jamais");
    // No box was opened, so the expectation is still owed when Verify runs.
    EXPECT_NONFATAL_FAILURE(Fakes().Dialogs.Verify(), "expected message box never shown: jamais");
}

TEST_F(ScriptedDialogTest, ModalDialogsAreShownToTheScriptAndGiveTheirResult) {
    QDialog dialog;
    dialog.setObjectName("FmPrueba");
    bool wasVisible = false;
    Fakes().Dialogs.ExpectDialog("FmPrueba", [&](QDialog& d) {
        wasVisible = d.isVisible();
        d.accept();
    });
    // The handler is found by the dialog's objectName and plays the user; the result its accept()
    // leaves is what ExecModal returns.
    EXPECT_EQ(CurrentDialogs().ExecModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(dialog.isVisible());

    QDialog other;
    other.setObjectName("FmOtro");
    int result = QDialog::Accepted;
    EXPECT_NONFATAL_FAILURE(result = CurrentDialogs().ExecModal(other), "unexpected modal dialog \"FmOtro\"");
    EXPECT_EQ(result, QDialog::Rejected);
}

// A dialog that opens another: its handler expects the second one while it
// runs, growing the list of expectations under the running handler.
TEST_F(ScriptedDialogTest, AHandlerMayExpectTheDialogItOpens) {
    QDialog outer;
    outer.setObjectName("FmExterior");
    QDialog inner;
    inner.setObjectName("FmInterior");
    std::string seen;
    Fakes().Dialogs.ExpectDialog("FmExterior", [&](QDialog& d) {
        // A list that moves its elements as it grows would pull the running handler and its
        // captures from under itself. The count is 0 because none of these dialogs is opened.
        for (int i = 0; i < 64; ++i) Fakes().Dialogs.ExpectDialog("FmNunca" + std::to_string(i), [](QDialog&) {}, 0);
        Fakes().Dialogs.ExpectDialog("FmInterior", [&](QDialog& in) {
            seen += "inner;";
            in.accept();
        });
        // The inner dialog finishes before this text is appended, hence the order "inner;outer;".
        // "lost;" would mean that it was not accepted.
        seen += CurrentDialogs().ExecModal(inner) == QDialog::Accepted ? "outer;" : "lost;";
        d.accept();
    });
    EXPECT_EQ(CurrentDialogs().ExecModal(outer), QDialog::Accepted);
    EXPECT_EQ(seen, "inner;outer;");
}

}  // namespace
}  // namespace vesora::ui::testing
