// The phone dialog's recipient search over the data module's contacts: the
// record locator lists them by name and the chosen one's name and mobile
// number come back.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "comms/sms_phone_dialog.h"
#include "foundation/message_boxes.h"
#include "controls/locate_record.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

class SmsRecipientSearchTest : public TEngineModuleTest {
protected:
    SmsRecipientSearchTest() {
        Avisos::InstallBoxes(&Boxes);
        EXPECT_TRUE(Module->OpenPermanentDatasets());
    }
    ~SmsRecipientSearchTest() override {
        Avisos::InstallBoxes(nullptr);
        Module.reset();
    }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Runs the search; the locator, once shown, goes to use.
    bool Search(std::string& name, std::string& mobile, const std::function<void(TFormLocalizarRegistro&)>& use) {
        if (use)
            Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro",
                                         [use](QDialog& shown) { use(static_cast<TFormLocalizarRegistro&>(shown)); });
        return comms::ContactRecipientSearch(*Module)(name, mobile);
    }
};

TEST_F(SmsRecipientSearchTest, TheChosenContactGivesItsNameAndMobile) {
    Insert("BdDirecc", {{{"Nombre", Variant("Martin, Zoé")}, {"Movil", Variant("+33 6 12 34 56 78")}},
                        {{"Nombre", Variant("Dubois, Léa")}, {"Movil", Variant("06.98.76.54.32")}}});
    std::string name = "avant", mobile = "0";
    EXPECT_TRUE(Search(name, mobile, [](TFormLocalizarRegistro& locator) {
        // In name order the first is Léa.
        locator.BtnAceptar->click();
    }));
    EXPECT_EQ(name, "Dubois, Léa");
    EXPECT_EQ(mobile, "06.98.76.54.32");

    // Leaving the locator changes nothing.
    EXPECT_FALSE(Search(name, mobile, [](TFormLocalizarRegistro& locator) { locator.BtnCancelar->click(); }));
    EXPECT_EQ(name, "Dubois, Léa");
}

TEST_F(SmsRecipientSearchTest, WithoutContactsItSaysSoAndOpensNothing) {
    std::string name, mobile;
    EXPECT_FALSE(Search(name, mobile, nullptr));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("pas d'enregistrement disponible"), std::string::npos);
    EXPECT_TRUE(name.empty());
}

}  // namespace
}  // namespace vesora::testing
