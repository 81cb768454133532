// The gateway send dialog, list window and editor, offscreen, over a small
// in-memory gateway table.
#include "comms/sms_gateways.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "comms/sms_gateway_browser.h"
#include "controls/db_grid.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/options/comun.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::comms {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Drives the send dialog, the gateway list and the editor over one shared in-memory table, so what
// one window posts can be checked in another and in the table itself. Scripted dialog handlers
// play the user, and each is queued before the call that opens its window, with nested windows
// queued from inside the outer handler. The later tests check what outlives a window: its saved
// size and columns, the table's own event handlers and a field's alignment.
class SmsGatewaysTest : public ui::testing::UiTest {
protected:
    SmsGatewaysTest() {
        Gateways.Structure = {{"IdRegistro", ftInteger}, {"sNombre", ftString, 40}, {"mWeb", ftMemo},
                              {"sUsuario", ftString, 40}, {"sPassword", ftString, 40}, {"NumaxCar", ftInteger},
                              {"mNotas", ftMemo},         {"NumMensajes", ftInteger}};
        Gateways.Open();
        // The table's key is an auto-increment field.
        Gateways.OnNewRecord = [this](TDataSet* data) { data->FieldByName("IdRegistro")->SetAsInteger(++LastId); };
    }
    // The values follow the order of Gateways.Structure, so a field added there needs its value at
    // the same place here. The message count starts at 0.
    void AddGateway(int id, const char* name, int characters, const char* password = "") {
        // Port 9 of the loopback address: nothing answers, nothing leaves the machine.
        Gateways.AppendRecordValues({Variant(id), Variant(name), Variant("http://127.0.0.1:9/"), Variant("jean"),
                                     Variant(password), Variant(characters), Variant("notes de " + std::string(name)),
                                     Variant(0)});
    }

    static QString Cell(const TFormWebsSms& list, int row, int column) {
        return list.Grid->model()->data(list.Grid->model()->index(row, column)).toString();
    }

    testing::TMemoryDataSet Gateways;
    // Incremented before use, so the first row made through the editor gets 101, clear of the
    // small keys the tests pass to AddGateway.
    int LastId = 100;
    TUseServiceBoxes Boxes;
};

TEST_F(SmsGatewaysTest, WithoutGatewaysTheMessageTakes155AndSendStaysOff) {
    Fakes().Dialogs.ExpectDialog("FormEnviarSmsWeb", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSmsWeb&>(d);
        EXPECT_EQ(form.luWebsSms->count(), 0);
        EXPECT_EQ(form.MaxLength(), 155);
        form.mMensaje->setPlainText("Bonjour");
        // "Bonjour" has 7 characters, and 155 - 7 leaves 148.
        EXPECT_EQ(form.LblNumCarPtes->text(), "148");
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.reject();
    });
    ShowSmsByWebDialog("Anne", "0612", Gateways, {});
}

// Key 4 in the options preselects "Long" although "Court" comes first. A text of 30 characters
// fits its 140, then is cut to 20 when "Court" is chosen, which leaves 0 characters.
TEST_F(SmsGatewaysTest, TheChosenGatewaySetsTheLengthAndSendOpensItsPage) {
    AddGateway(3, "Court", 20);
    AddGateway(4, "Long", 140);
    Comun::Options().WebSmsLastGateway = 4;
    Fakes().Dialogs.ExpectDialog("FormEnviarSmsWeb", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSmsWeb&>(d);
        EXPECT_EQ(form.luWebsSms->currentText(), "Long");
        EXPECT_EQ(form.MaxLength(), 140);
        form.mMensaje->setPlainText(QString(30, 'x'));
        form.luWebsSms->setCurrentIndex(0);
        // Changing the index from code does not emit the combo's activated signal, as a user's
        // choice would, so the click handler is called directly.
        form.luWebsSmsClick();
        EXPECT_EQ(form.MaxLength(), 20);
        EXPECT_EQ(form.mMensaje->toPlainText().size(), 20);
        EXPECT_EQ(form.LblNumCarPtes->text(), "0");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        // Queued before BtnAceptar is clicked, because the browser opens during that click. It
        // must show the gateway chosen last, whose key 3 then replaces 4 in the options.
        Fakes().Dialogs.ExpectDialog("FormNavWebsSms", [](QDialog& nav) {
            auto& browser = static_cast<TFormNavWebsSms&>(nav);
            EXPECT_EQ(browser.luWebsSms->currentText(), "Court");
            EXPECT_TRUE(browser.AccPegarTelefono->isEnabled());
            nav.reject();
        });
        form.BtnAceptar->click();
        EXPECT_EQ(Comun::Options().WebSmsLastGateway.Get(), 3);
        form.reject();
    });
    ShowSmsByWebDialog("Anne", "0612", Gateways, {});
}

TEST_F(SmsGatewaysTest, TheListHidesPasswordsAndTheEditorRefusesABareHttp) {
    TFormWebsSms list(Gateways);
    list.show();
    EXPECT_FALSE(list.AccEditar->isEnabled());
    EXPECT_FALSE(list.AccBorrar->isEnabled());
    Fakes().Dialogs.ExpectDialog("FormEditarWebsSms", [](QDialog& d) {
        auto& editor = static_cast<TFormEditarWebsSms&>(d);
        EXPECT_EQ(editor.mWeb->toPlainText(), "http://");
        EXPECT_EQ(editor.edNumaxCar->text(), "155");
        EXPECT_EQ(editor.edPassword->echoMode(), QLineEdit::Password);
        editor.edNombre->setText("Passerelle");
        // A name alone is not enough: the address still holds only the prefilled scheme. Saving
        // needs a fuller address and, as the next steps show, a character count too.
        EXPECT_FALSE(editor.BtnAceptar->isEnabled()) << "saved with the bare http://";
        editor.mWeb->setPlainText("https://sms.exemple.fr/envoi");
        editor.edPassword->setText("secret");
        EXPECT_TRUE(editor.BtnAceptar->isEnabled());
        editor.edNumaxCar->clear();
        EXPECT_FALSE(editor.BtnAceptar->isEnabled());
        editor.edNumaxCar->setText("120");
        editor.BtnAceptar->click();
    });
    list.AccCrear->trigger();
    ASSERT_EQ(list.Grid->model()->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, 0), "Passerelle");
    EXPECT_EQ(Cell(list, 0, 2), "https://sms.exemple.fr/envoi");
    // The grid shows one star for the password while the row keeps the real text: the editor
    // opened further down reads "secret" back.
    EXPECT_EQ(Cell(list, 0, 4), "*");
    EXPECT_EQ(Cell(list, 0, 5), "120");
    EXPECT_TRUE(list.AccEditar->isEnabled());
    EXPECT_EQ(list.LblNumReg->text(), "1 enregistrement(s)");

    // Leaving an edited row asks first; Non keeps the editor open.
    Fakes().Dialogs.ExpectDialog("FormEditarWebsSms", [](QDialog& d) {
        auto& editor = static_cast<TFormEditarWebsSms&>(d);
        EXPECT_EQ(editor.edPassword->text(), "secret");
        editor.edNombre->setText("Autre");
        // The second answer is Non, which leaves the editor visible with its changes; the first
        // answer then lets the same button close it.
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::Second);
        editor.BtnCancelar->click();
        EXPECT_TRUE(editor.isVisible());
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::First);
        editor.BtnCancelar->click();
    });
    list.AccEditar->trigger();

    // Deleting: straight away after the question, or through the read-only
    // view when the options ask to see the record first.
    // A row posted by another window shows at once: the list follows the
    // shared table's events.
    AddGateway(7, "Seconde", 100);
    ASSERT_EQ(list.Grid->model()->rowCount(), 2);
    EXPECT_EQ(list.LblNumReg->text(), "2 enregistrement(s)");
    // The notes show that the list has moved to the row just added, which is now the table's
    // current one.
    EXPECT_EQ(list.mNotas->toPlainText(), "notes de Seconde");
    Comun::Options().chbConfirmarBorrar = true;
    // The first pass deletes "Passerelle" directly after the question. "Seconde" then moves up to
    // row 0, and the second pass deletes it by way of the record view, whose fields are disabled
    // but whose accept button still works.
    for (bool view : {false, true}) {
        Comun::Options().chbVerRegBorrar = view;
        if (view)
            Fakes().Dialogs.ExpectDialog("FormEditarWebsSms", [](QDialog& d) {
                auto& editor = static_cast<TFormEditarWebsSms&>(d);
                EXPECT_FALSE(editor.edNombre->isEnabled());
                editor.BtnAceptar->click();
            });
        Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER cet enregistrement ?", Answer::First);
        // The click goes to the viewport, the widget that receives an item view's mouse events, at
        // the middle of the first cell. The check below shows that the table's current row follows
        // the grid.
        QTest::mouseClick(list.Grid->viewport(), Qt::LeftButton, {},
                          list.Grid->visualRect(list.Grid->model()->index(0, 0)).center());
        EXPECT_EQ(Gateways.FieldByName("sNombre")->AsString(), view ? "Seconde" : "Passerelle")
            << "a click moves the table";
        list.AccBorrar->trigger();
    }
    EXPECT_EQ(list.Grid->model()->rowCount(), 0);
    EXPECT_EQ(list.LblNumReg->text(), "0 enregistrement(s)");
    EXPECT_FALSE(list.AccBorrar->isEnabled());
    // Counts the rows in the table itself, so the deletion is proven beyond what the grid shows.
    EXPECT_EQ(Gateways.StoredRowCount(), 0);
}

// The first window is resized, its first column widened and column 4 hidden, and closing it writes
// this to the options. The second window must open with the same values, so the options have to be
// left alone between the two calls.
TEST_F(SmsGatewaysTest, TheListWindowKeepsItsSize) {
    Comun::Options().chbPosicionVentanas = true;
    Comun::Options().chbParamVentanas = true;
    Comun::Options().WebSmsSaved = 0;
    Fakes().Dialogs.ExpectDialog("FormWebsSms", [](QDialog& d) {
        d.resize(700, 520);
        auto& list = static_cast<TFormWebsSms&>(d);
        list.Grid->setColumnWidth(0, 230);
        list.Grid->setColumnHidden(4, true);
        list.AccCerrar->trigger();
    });
    ShowSmsGatewaysWindow(Gateways);
    EXPECT_EQ(Comun::Options().WebSmsSaved.Get(), 255);
    EXPECT_EQ(Comun::Options().WebSmsPlacement.Width.Get(), 700);
    Fakes().Dialogs.ExpectDialog("FormWebsSms", [](QDialog& d) {
        EXPECT_EQ(d.size(), QSize(700, 520));
        auto& list = static_cast<TFormWebsSms&>(d);
        EXPECT_EQ(list.Grid->columnWidth(0), 230) << "the columns come back";
        EXPECT_TRUE(list.Grid->isColumnHidden(4));
        d.reject();
    });
    ShowSmsGatewaysWindow(Gateways);
    EXPECT_TRUE(Gateways.Active()) << "the table was open before: it stays open";
}

// The list joins the shared table's events while it lives: the handlers the
// table had still run, and they alone are left when the list goes.
TEST_F(SmsGatewaysTest, TheListJoinsTheTablesEventsAndLeavesThemAsTheyWere) {
    int posts = 0;
    int scrolls = 0;
    // The counting handlers are set before the list exists, so they are the ones it has to keep
    // running and put back.
    Gateways.AfterPost = [&](TDataSet*) { ++posts; };
    Gateways.AfterScroll = [&](TDataSet*) { ++scrolls; };
    AddGateway(1, "Une", 100);
    {
        TFormWebsSms list(Gateways);
        list.FinishCreation();
        EXPECT_EQ(list.LblNumReg->text(), "1 enregistrement(s)");
        AddGateway(2, "Deux", 120);
        EXPECT_EQ(list.LblNumReg->text(), "2 enregistrement(s)");
        Gateways.First();
        EXPECT_EQ(list.mNotas->toPlainText(), "notes de Une");
        EXPECT_EQ(list.Grid->currentIndex().row(), 0);
    }
    // One post came before the list and one while it was open, so 2 means the table's own handler
    // ran exactly once for each.
    EXPECT_EQ(posts, 2);
    // How many scrolls a step causes is not fixed here, so the test keeps the number reached and
    // later asks only for a larger one.
    const int scrolled = scrolls;
    EXPECT_GT(scrolled, 0);
    AddGateway(3, "Trois", 130);
    Gateways.Last();
    EXPECT_EQ(posts, 3) << "the table's own handler is back";
    EXPECT_GT(scrolls, scrolled);
}

// While the editor is open the character count is not right-aligned; its
// alignment comes back when the editor goes.
TEST_F(SmsGatewaysTest, TheCountsAlignmentIsSwitchedOnlyWhileTheEditorIsOpen) {
    TField* count = Gateways.FieldByName("NumaxCar");
    count->SetAlignment(taRightJustify);
    {
        // The constructor alone switches the alignment and the destructor restores it; the editor
        // is never shown. The field is set to the right beforehand so that both changes can be
        // seen.
        TFormEditarWebsSms editor(Gateways, 2);
        EXPECT_EQ(count->Alignment(), taLeftJustify);
    }
    EXPECT_EQ(count->Alignment(), taRightJustify);
    // The list shows the count as the field aligns it.
    AddGateway(1, "Une", 100);
    TFormWebsSms list(Gateways);
    list.FinishCreation();
    // The role's value may carry vertical flags as well, so the mask keeps just the horizontal
    // part before comparing.
    EXPECT_EQ(list.Grid->model()->data(list.Grid->model()->index(0, 5), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
}

}  // namespace
}  // namespace vesora::comms
