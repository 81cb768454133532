// The table maintenance dialogs as the user meets them: each mode of the
// reindex dialog, Non that changes nothing, and the emptying dialog that
// counts the chosen table and refuses an empty one.
#include "data/forms/maintenance_forms.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <map>

#include "foundation/forms/service_boxes.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora::testing {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Tables counted from a map; an emptying empties the map's entry.
struct TCountedTable : Mantenimiento::TEmptiedTable {
    // The map is held by reference, so what the dialog empties through this object can still be
    // seen in the fixture after the object is gone.
    TCountedTable(std::map<std::string, int>& counts, std::string name) : Counts(counts), Name(std::move(name)) {}
    // operator[] adds a missing name with 0, so a table that is not in the map counts as empty.
    int TotalRecordCount() override { return Counts[Name]; }
    void EmptyTable() override { Counts[Name] = 0; }
    void OptimizeTable() override {}
    std::map<std::string, int>& Counts;
    std::string Name;
};

class TMaintenanceForms : public ui::testing::UiTest {
protected:
    // Both events go into one string, which records their order as well as the fact that they
    // happened. The hooks capture the fixture and so must not outlive it.
    TMaintenanceForms() {
        Hooks.CloseModules = [this] { Events += "modules;"; };
        Hooks.TableEmptied = [this](int module) { Events += "emptied " + std::to_string(module) + ";"; };
        // Each call makes a new object, yet all of them work on the same Counts, so a later count
        // sees an earlier emptying.
        Hooks.Tables = [this](const std::string& name) { return std::make_unique<TCountedTable>(Counts, name); };
    }
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user. The signal is therefore emitted by hand, after the index, so that a handler reading
    // the current index finds the new one.
    void Choose(TFormVaciarBD& form, int index) {
        form.cbBasesDatos->setCurrentIndex(index);
        emit form.cbBasesDatos->activated(index);
    }

    TUseServiceBoxes Boxes;
    TMaintenanceWindowHooks Hooks;
    // One table with records and one without, for the two sides of the emptying test.
    std::map<std::string, int> Counts{{"BdDirecc", 3}, {"BdAvisos", 0}};
    std::string Events;
};

TEST_F(TMaintenanceForms, EachModeShowsItsTextsAndNonClosesWithoutWork) {
    const struct {
        Mantenimiento::TReindexMode mode;
        const char* caption;
        const char* button;
        int help;
        const char* question;
    } cases[] = {
        {Mantenimiento::mdSort, "Trier Adresses", "&Trier", 520, "remise en ordre"},
        {Mantenimiento::mdCompact, "Compacter les bases de données", "Co&mpacter", 530, "compression"},
        {Mantenimiento::mdRepair, "Réparer les bases de données", "&Réparer", 532, "réparation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        auto form = MakeForm<TFormReindexarBD>(c.mode, "Adresses", nullptr, true, Hooks);
        form->show();
        EXPECT_EQ(form->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(form->BtnAceptar->text().toStdString(), c.button);
        EXPECT_EQ(form->HelpContext, c.help);
        // Cancel is the default button, so a stray Enter does not start work on the tables.
        EXPECT_TRUE(form->BtnCancelar->isDefault());
        // Answer::Second is the "Non" of the question.
        Fakes().Dialogs.Expect(std::string("Désirez-vous commencer la ") + c.question, Answer::Second);
        form->BtnAceptar->click();
        // The dialog closes as accepted even after "Non", so its result does not tell whether any
        // work was done; the recorded events do.
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Events, "");
    }
}

TEST_F(TMaintenanceForms, EmptyingCountsTheChosenTableAndRefusesAnEmptyOne) {
    auto form = MakeForm<TFormVaciarBD>(Hooks);
    form->show();
    EXPECT_EQ(form->cbBasesDatos->count(), 5);
    // Nothing is chosen at first, and an index of -1 must keep both the count and the button out
    // of reach.
    EXPECT_EQ(form->cbBasesDatos->currentIndex(), -1);
    EXPECT_FALSE(form->LblNumReg->isVisible());
    EXPECT_FALSE(form->BtnAceptar->isEnabled());

    Choose(*form, 1);  // the alarms, empty
    EXPECT_EQ(form->LblNumReg->text().toStdString(), "(0 enregistrements)");
    EXPECT_FALSE(form->BtnAceptar->isEnabled());

    Choose(*form, 0);
    EXPECT_EQ(form->LblNumReg->text().toStdString(), "(3 enregistrements)");
    EXPECT_TRUE(form->LblNumReg->isVisible());
    ASSERT_TRUE(form->BtnAceptar->isEnabled());

    // Non to the second question: nothing emptied, the dialog stays open.
    Fakes().Dialogs.Expect("vous vous préparez à supprimer", Answer::First);
    Fakes().Dialogs.Expect("Veuillez confirmer à nouveau", Answer::Second);
    form->BtnAceptar->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Counts["BdDirecc"], 3);
    EXPECT_EQ(Events, "");

    Fakes().Dialogs.Expect("vous vous préparez à supprimer", Answer::First);
    Fakes().Dialogs.Expect("Veuillez confirmer à nouveau", Answer::First);
    Fakes().Dialogs.Expect("La base de données \"Adresses\" a été parfaitement vidée");
    form->BtnAceptar->click();
    EXPECT_EQ(Counts["BdDirecc"], 0);
    // The modules are closed before the emptying is announced. The number passed on is 2 although
    // the table was chosen at index 0, so it is not the combo's index. As the string gathers both
    // attempts, it also shows that the refused one fired no hook.
    EXPECT_EQ(Events, "modules;emptied 2;");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Busy());
}

}  // namespace
}  // namespace vesora::testing
