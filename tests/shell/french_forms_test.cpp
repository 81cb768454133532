// The clock window and the financial calculator created with the shipped
// French texts: no design text left that a row should have replaced.
#include <set>
#include <string>

#include "shell/financial_calculations.h"
#include "shell/form_calculos_financieros.h"
#include "shell/form_reloj.h"
#include "shell_form_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"

namespace vesora {
namespace {

using testing::ExpectCreatedInFrench;

using FrenchShellForms = testing::ShellFormTest;

TEST_F(FrenchShellForms, TheClockMenuIsInFrench) {
    ExpectCreatedInFrench("TFormReloj", [] { return std::make_unique<TFormReloj>(); }, {"(caption)"});
    auto clock = MakeForm<TFormReloj>();
    EXPECT_EQ(clock->HelpContext, TFormReloj::kHelpContext);
    EXPECT_EQ(clock->Cerrar1->text(), QString::fromUtf8("&Fermer"));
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
    ExpectCreatedInFrench("TFormCalculosFinancieros", [] { return std::make_unique<TFormCalculosFinancieros>(); },
                          byCode);
    auto calculator = MakeForm<TFormCalculosFinancieros>();
    EXPECT_EQ(calculator->HelpContext, TFormCalculosFinancieros::kHelpContext);
    EXPECT_EQ(calculator->Copiar1->text(), QString::fromUtf8("&Copier"));
}

}  // namespace
}  // namespace vesora
