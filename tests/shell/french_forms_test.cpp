// The clock window and the financial calculator created with the shipped
// French texts: no design text left that a row should have replaced.
#include <set>
#include <string>

#include "shell/financial_calculations.h"
#include "shell/form_calculos_financieros.h"
#include "shell/form_reloj.h"
#include "shell_form_fixture.h"
#include "tests/support/french_forms.h"

namespace vesora {
namespace {

using testing::ExpectEveryDesignTextTranslated;
using testing::ShellFormTest;

using FrenchShellForms = ShellFormTest;

TEST_F(FrenchShellForms, TheClockMenuIsInFrench) {
    TFormReloj design;
    design.fIgnorarIdioma = true;
    design.FinishCreation();
    TFormReloj french;
    french.FinishCreation();
    EXPECT_TRUE(french.fTraducido);
    EXPECT_EQ(french.HelpContext, TFormReloj::kHelpContext);
    ExpectEveryDesignTextTranslated(design, french, {"(caption)"});
    EXPECT_EQ(french.Cerrar1->text(), QString::fromUtf8("&Fermer"));
}

TEST_F(FrenchShellForms, TheFinancialCalculatorKeepsItsFrenchPagesAndTranslatesItsMenu) {
    // The pages' titles, hints, choices and buttons are written in French by
    // the window from its page data.
    std::set<std::string> byCode = {"(caption)", "AccCerrar.Caption"};
    int item = 0;
    for (const TFinancePage& page : FinancePages()) {
        byCode.insert(std::string(page.PageName) + "Titulo.Caption");
        byCode.insert(std::string(page.ButtonName) + ".Caption");
        byCode.insert(std::string(page.ChoiceName) + ".Hint");
        for (std::size_t i = 0; i < page.ChoiceItems.size(); ++i)
            byCode.insert(std::string(page.ChoiceName) + ".Items" + std::to_string(i));
        for (const TFinanceInputField& input : page.Inputs) byCode.insert(std::string(input.Name) + ".Hint");
        byCode.insert("cbMath.Items" + std::to_string(item++));
    }
    TFormCalculosFinancieros design;
    design.fIgnorarIdioma = true;
    design.FinishCreation();
    TFormCalculosFinancieros french;
    french.FinishCreation();
    EXPECT_TRUE(french.fTraducido);
    EXPECT_EQ(french.HelpContext, TFormCalculosFinancieros::kHelpContext);
    ExpectEveryDesignTextTranslated(design, french, byCode);
    EXPECT_EQ(french.Copiar1->text(), QString::fromUtf8("&Copier"));
}

}  // namespace
}  // namespace vesora
