// The clock window and the financial calculator created with the shipped
// French texts: no design text left that a row should have replaced.
#include <QMenu>
#include <set>
#include <string>

#include "data/forms/server_connection.h"
#include "engine/components/session_component.h"
#include "platform/os/fake_shell.h"
#include "shell/financial_calculations.h"
#include "app/form_principal.h"
#include "app/form_splash.h"
#include "shell/form_calculos_financieros.h"
#include "shell/form_reloj.h"
#include "shell_form_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"

namespace vesora {
namespace {

using testing::ExpectCreatedInFrench;

using FrenchShellForms = testing::ShellFormTest;

// Only the window's own title is excused from the table check. The menu entry is then read from a
// live window, with the ampersand that marks its accelerator key.
TEST_F(FrenchShellForms, TheClockMenuIsInFrench) {
    ExpectCreatedInFrench("TFormReloj", [] { return std::make_unique<TFormReloj>(); }, {"(caption)"});
    auto clock = MakeForm<TFormReloj>();
    EXPECT_EQ(clock->HelpContext, TFormReloj::kHelpContext);
    EXPECT_EQ(clock->Cerrar1->text(), QString::fromUtf8("&Fermer"));
}

// The keys to excuse are built from the same page data the window uses, so a page added there
// brings its own keys and this test needs no edit.
TEST_F(FrenchShellForms, TheFinancialCalculatorKeepsItsFrenchPagesAndTranslatesItsMenu) {
    // The pages' titles, hints, choices and buttons are written in French by
    // the window from its page data.
    std::set<std::string> byCode = {"(caption)", "AccCerrar.Caption"};
    // Counts across all pages, unlike the index of the choices, which restarts on each page: the
    // first page adds "cbMath.Items0", the second "cbMath.Items1".
    int item = 0;
    for (const TFinancePage& page : FinancePages()) {
        byCode.insert(std::string(page.PageName) + "Titulo.Caption");
        byCode.insert(std::string(page.ButtonName) + ".Caption");
        byCode.insert(std::string(page.ChoiceName) + ".Hint");
        // One key for each choice, numbered from 0: a page with three choices adds ".Items0" to
        // ".Items2" after its choice name.
        for (std::size_t i = 0; i < page.ChoiceItems.size(); ++i)
            byCode.insert(std::string(page.ChoiceName) + ".Items" + std::to_string(i));
        for (const TFinanceInputField& input : page.Inputs) byCode.insert(std::string(input.Name) + ".Hint");
        byCode.insert("cbMath.Items" + std::to_string(item++));
    }
    // Texts outside the collected keys, such as those of the menu, still have to come from the
    // translation rows.
    ExpectCreatedInFrench("TFormCalculosFinancieros", [] { return std::make_unique<TFormCalculosFinancieros>(); },
                          byCode);
    auto calculator = MakeForm<TFormCalculosFinancieros>();
    EXPECT_EQ(calculator->HelpContext, TFormCalculosFinancieros::kHelpContext);
    EXPECT_EQ(calculator->Copiar1->text(), QString::fromUtf8("&Copier"));
}

TEST_F(FrenchShellForms, TheMainWindowsMenusAndCommandsAreInFrench) {
    // Default parts are enough here, as the test only creates the window and reads its texts. They
    // are declared before the windows that are built on them.
    TShellParts parts;
    // Texts the window writes itself: product names, its own title and the
    // group and command texts its creation sets in French.
    const std::set<std::string> byCode = {"(caption)",
                                          "dxNavBarGroup1.Caption",
                                          "dxNavBarGroup2.Caption",
                                          "dxNavBarGroup3.Caption",
                                          "dxNavBarItem16.Caption",
                                          "dxNavBarItem17.Caption",
                                          "dxNavBarItem18.Caption",
                                          "dxNavBarItem19.Caption",
                                          "dxNavBarItem20.Caption",
                                          "OpcBarraTareasNombreProg.Caption",
                                          "AccOrtografia.Caption",
                                          "AccOrtografia.Hint",
                                          "AccLocalizar.Caption",
                                          "AccLocalizar.Hint"};
    // The excused keys are listed one by one, so a new text that the window sets in code has to be
    // added above, or given a row in the translation table.
    ExpectCreatedInFrench("TFormPrincipal", [&] { return std::make_unique<TFormPrincipal>(parts); }, byCode);
    auto main = MakeForm<TFormPrincipal>(parts);
    EXPECT_EQ(main->HelpContext, TFormPrincipal::kHelpContext);
    // One sample of each kind of text follows: a command, a menu title, a shortcut and a tab. The
    // shortcut is compared as a key sequence, so its spelling on the platform does not matter; tab
    // 1 is the second one, as tabs count from 0.
    EXPECT_EQ(main->Action("AccSalir")->text(), QString::fromUtf8("&Quitter"));
    EXPECT_EQ(main->Menu("OpcMantenimiento")->title(), QString::fromUtf8("&Utilitaires"));
    EXPECT_EQ(main->Action("AccOpciones")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(main->cxPCModulos->tabText(1), QString::fromUtf8("Adresses"));
}

TEST_F(FrenchShellForms, TheAboutBoxAndTheServerLoginAreInFrench) {
    os::TFakeShell shell;
    // The empty set excuses nothing, so even the window's title has to be in French from the
    // table.
    ExpectCreatedInFrench("TFormAcercade", [&] { return std::make_unique<TFormAcercade>(shell); }, std::set<std::string>{});
    // Declared before the login form that refers to it. The test only creates the form and asks
    // for no connection.
    TVdbSession session(nullptr);
    // Only the two connection choices are excused; the form's other texts, its title included, are
    // checked.
    ExpectCreatedInFrench("TFormConexionServidor",
                          [&] { return std::make_unique<TFormConexionServidor>(session, TServerConnectionRecord{}); },
                          {"rgTipoConexion.Items0", "rgTipoConexion.Items1"});
    ExpectCreatedInFrench("TFormSplash", [] { return std::make_unique<TFormSplash>(); }, std::set<std::string>{});
}

}  // namespace
}  // namespace vesora
