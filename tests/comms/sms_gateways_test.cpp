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
#include <QTableWidget>

#include "comms/sms_gateway_browser.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/options/comun.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::comms {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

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
    void AddGateway(int id, const char* name, int characters, const char* password = "") {
        // Port 9 of the loopback address: nothing answers, nothing leaves the machine.
        Gateways.AppendRecordValues({Variant(id), Variant(name), Variant("http://127.0.0.1:9/"), Variant("jean"),
                                     Variant(password), Variant(characters), Variant("notes de " + std::string(name)),
                                     Variant(0)});
    }

    testing::TMemoryDataSet Gateways;
    int LastId = 100;
    TUseServiceBoxes Boxes;
};

TEST_F(SmsGatewaysTest, WithoutGatewaysTheMessageTakes155AndSendStaysOff) {
    Fakes().Dialogs.ExpectDialog("FormEnviarSmsWeb", [](QDialog& d) {
        auto& form = static_cast<TFormEnviarSmsWeb&>(d);
        EXPECT_EQ(form.luWebsSms->count(), 0);
        EXPECT_EQ(form.MaxLength(), 155);
        form.mMensaje->setPlainText("Bonjour");
        EXPECT_EQ(form.LblNumCarPtes->text(), "148");
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.reject();
    });
    ShowSmsByWebDialog("Anne", "0612", Gateways, {});
}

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
        form.luWebsSmsClick();
        EXPECT_EQ(form.MaxLength(), 20);
        EXPECT_EQ(form.mMensaje->toPlainText().size(), 20);
        EXPECT_EQ(form.LblNumCarPtes->text(), "0");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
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
    list.FinishCreation();
    EXPECT_FALSE(list.AccEditar->isEnabled());
    EXPECT_FALSE(list.AccBorrar->isEnabled());
    Fakes().Dialogs.ExpectDialog("FormEditarWebsSms", [](QDialog& d) {
        auto& editor = static_cast<TFormEditarWebsSms&>(d);
        EXPECT_EQ(editor.mWeb->toPlainText(), "http://");
        EXPECT_EQ(editor.edNumaxCar->text(), "155");
        EXPECT_EQ(editor.edPassword->echoMode(), QLineEdit::Password);
        editor.edNombre->setText("Passerelle");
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
    ASSERT_EQ(list.Grid->rowCount(), 1);
    EXPECT_EQ(list.Grid->item(0, 0)->text(), "Passerelle");
    EXPECT_EQ(list.Grid->item(0, 4)->text(), "*");
    EXPECT_EQ(list.Grid->item(0, 5)->text(), "120");
    EXPECT_TRUE(list.AccEditar->isEnabled());
    EXPECT_EQ(list.LblNumReg->text(), "1 enregistrement(s)");

    // Leaving an edited row asks first; Non keeps the editor open.
    Fakes().Dialogs.ExpectDialog("FormEditarWebsSms", [](QDialog& d) {
        auto& editor = static_cast<TFormEditarWebsSms&>(d);
        EXPECT_EQ(editor.edPassword->text(), "secret");
        editor.edNombre->setText("Autre");
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::Second);
        editor.BtnCancelar->click();
        EXPECT_TRUE(editor.isVisible());
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::First);
        editor.BtnCancelar->click();
    });
    list.AccEditar->trigger();

    // Deleting: straight away after the question, or through the read-only
    // view when the options ask to see the record first.
    AddGateway(7, "Seconde", 100);
    list.Refresh();
    ASSERT_EQ(list.Grid->rowCount(), 2);
    Comun::Options().chbConfirmarBorrar = true;
    for (bool view : {false, true}) {
        Comun::Options().chbVerRegBorrar = view;
        if (view)
            Fakes().Dialogs.ExpectDialog("FormEditarWebsSms", [](QDialog& d) {
                auto& editor = static_cast<TFormEditarWebsSms&>(d);
                EXPECT_FALSE(editor.edNombre->isEnabled());
                editor.BtnAceptar->click();
            });
        Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER cet enregistrement?", Answer::First);
        list.Grid->setCurrentCell(0, 0);
        list.AccBorrar->trigger();
    }
    EXPECT_EQ(list.Grid->rowCount(), 0);
    EXPECT_FALSE(list.AccBorrar->isEnabled());
    EXPECT_EQ(Gateways.StoredRowCount(), 0);
}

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

// While the editor is open the character count is not right-aligned; its
// alignment comes back when the editor goes.
TEST_F(SmsGatewaysTest, TheCountsAlignmentIsSwitchedOnlyWhileTheEditorIsOpen) {
    TField* count = Gateways.FieldByName("NumaxCar");
    count->SetAlignment(taRightJustify);
    {
        TFormEditarWebsSms editor(Gateways, 2);
        EXPECT_EQ(count->Alignment(), taLeftJustify);
    }
    EXPECT_EQ(count->Alignment(), taRightJustify);
}

}  // namespace
}  // namespace vesora::comms
