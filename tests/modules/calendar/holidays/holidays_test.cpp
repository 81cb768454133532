// The holiday list: the editor's checks as a table, where a holiday falls in
// a year, and the list window with its editor offscreen over the data
// module's holiday table.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/calendar/holidays/form_fiestas.h"
#include "modules/calendar/holidays/holiday_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using Fiestas::THolidayControl;
using ui::testing::Answer;
using ui::testing::Fakes;

constexpr const char* kEmpty = "On ne peut pas laisser ce champ vide";
constexpr const char* kZero = "Ce champ doit avoir une valeur plus grande que zéro";
constexpr const char* kTooLarge = "Le jour n'a pas une valeur correcte";
constexpr const char* kNotInMonth = "Le jour n'est pas conforme avec le mois sélectionné";

// Each row gives an entry, the current year and the expected outcome: a message with the control
// it concerns, or acceptance with an empty message and no control.
TEST(HolidayRules, ChecksInTheOrderTheUserMeetsThem) {
    struct Case {
        const char* what;
        Fiestas::THolidayEntry entry;
        int currentYear;
        const char* message;  // nullptr: accepted
        THolidayControl control;
    };
    // Day 32 is not in May either, yet the row expects the message about the value, so that range
    // check comes before the month check. The two rows for 29 February without the tick set typed
    // year against current year: 2027 typed in 2024 is refused and 2024 typed in 2027 is accepted,
    // so the typed year decides. Year 0 is refused through the day, although 1 January looks
    // valid.
    const Case cases[] = {
        {"year left empty", {"", 5, "1", false}, 2027, kEmpty, THolidayControl::Year},
        {"no month", {"2027", 0, "1", false}, 2027, kEmpty, THolidayControl::Month},
        {"no day", {"2027", 5, "", false}, 2027, kEmpty, THolidayControl::Day},
        {"day 0", {"2027", 5, "0", false}, 2027, kZero, THolidayControl::Day},
        {"day 32", {"2027", 5, "32", false}, 2027, kTooLarge, THolidayControl::Day},
        {"31 April", {"2027", 4, "31", false}, 2027, kNotInMonth, THolidayControl::Day},
        {"30 April", {"2027", 4, "30", false}, 2027, nullptr, THolidayControl::None},
        {"29 February of a common year", {"2027", 2, "29", false}, 2024, kNotInMonth, THolidayControl::Day},
        {"29 February 2024", {"2024", 2, "29", false}, 2027, nullptr, THolidayControl::None},
        // Every year: whatever the year of entry, 29 February can be kept.
        {"every year, 29 February, common year now",
         {"", 2, "29", true},
         2027,
         nullptr,
         THolidayControl::None},
        {"every year, 29 February, leap year now", {"", 2, "29", true}, 2024, nullptr, THolidayControl::None},
        {"every year, 29 February, common year typed",
         {"2027", 2, "29", true},
         2027,
         nullptr,
         THolidayControl::None},
        {"every year, 30 February", {"", 2, "30", true}, 2024, kNotInMonth, THolidayControl::Day},
        {"every year with no day", {"", 12, "", true}, 2027, kEmpty, THolidayControl::Day},
        {"year 0", {"0", 1, "1", false}, 2027, kNotInMonth, THolidayControl::Day},
    };
    // The checks go on after a failure, so one run reports all the wrong rows, each named by its
    // what text.
    for (const Case& c : cases) {
        const Fiestas::THolidayCheck check = Fiestas::ValidateHoliday(c.entry, c.currentYear);
        EXPECT_EQ(check.Valid, c.message == nullptr) << c.what;
        EXPECT_EQ(check.Message, c.message == nullptr ? "" : c.message) << c.what;
        EXPECT_EQ(check.Control, c.control) << c.what;
    }
}

// No year means a holiday of every year, which takes the year asked for: 29 February exists in
// 2012 but gives no value in 2013. A holiday with its own year ignores the year asked, so 1 May
// 2013 stays in 2013 when 2012 is requested. An impossible date such as 31 April gives no value
// rather than moving to 1 May.
TEST(HolidayRules, AHolidayFallsInItsOwnYearOrInTheYearAsked) {
    const auto every = Fiestas::HolidayDateInYear(std::nullopt, 2, 29, 2012);
    ASSERT_TRUE(every.has_value());
    EXPECT_EQ(*every, EncodeDate(2012, 2, 29));
    EXPECT_FALSE(Fiestas::HolidayDateInYear(std::nullopt, 2, 29, 2013).has_value());
    EXPECT_EQ(*Fiestas::HolidayDateInYear(2013, 5, 1, 2012), EncodeDate(2013, 5, 1));
    EXPECT_FALSE(Fiestas::HolidayDateInYear(2013, 4, 31, 2013).has_value());
    EXPECT_EQ(Fiestas::HolidayHintLine("Noël"), "Fête : Noël");
}

// Tests act through the list window's actions and then read the table back with Rows. Both delete
// options start switched on, so a test that wants a silent delete has to turn them off. Message
// boxes are caught in Boxes, which also supplies the answers to questions.
class HolidaysWindowTest : public TEngineModuleTest {
protected:
    HolidaysWindowTest() {
        Fakes().Clock.Set({2027, 3, 10, 9, 0, 0, 0});
        Comun::Options().chbVerRegBorrar = true;
        Comun::Options().chbConfirmarBorrar = true;
        Comun::Options().chbParamVentanas = false;
        Comun::Options().chbPosicionVentanas = false;
        Avisos::InstallBoxes(&Boxes);
        EXPECT_TRUE(Module->OpenPermanentDatasets());
    }
    // The installed pointer refers to Boxes, so it is withdrawn before that object goes away. The
    // module is released here too, ahead of the base class's own destruction.
    ~HolidaysWindowTest() override {
        Avisos::InstallBoxes(nullptr);
        Module.reset();
    }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    TDataSet& Holidays() { return Data("TblFiestas"); }
    TDataSource& Source() { return *Module->DataSource("DsFiestas"); }

    // The rows of the table: "year/month/day name", "-" for a null year.
    std::vector<std::string> Rows() {
        // Reads through a table of its own, so the cursor of the dataset behind the window is not
        // moved. Month and day are not padded: 1 May 2027 reads "2027/5/1". Rows come in the
        // table's order, which the expected lists must follow.
        auto table = Table("BdFiestas");
        table->Open();
        std::vector<std::string> rows;
        for (table->First(); !table->Eof(); table->Next()) {
            const TField& year = *table->FieldByName("Anio");
            rows.push_back((year.IsNull() ? std::string("-") : year.AsString()) + "/" +
                           table->FieldByName("Mes")->AsString() + "/" +
                           table->FieldByName("Dia")->AsString() + " " +
                           table->FieldByName("Fiesta")->AsString());
        }
        table->Close();
        return rows;
    }

    // Runs the editor in a mode; fill acts on it while it is shown.
    void RunEditor(TFormFiestas& window, int mode, std::function<void(TFormEditarFiesta&)> fill) {
        // The callback keeps its own copy of fill, so it does not depend on the parameter's
        // lifetime. It is queued before the trigger that opens the editor. Mode 1 edits, 2 adds,
        // and any other value deletes; the tests pass 3.
        Fakes().Dialogs.ExpectDialog(
            "FormEditarFiesta", [fill](QDialog& dialog) { fill(static_cast<TFormEditarFiesta&>(dialog)); });
        (mode == 1 ? window.AccEditar : mode == 2 ? window.AccAnadir : window.AccEliminar)->trigger();
    }
};

// 29 February 2027 does not exist, so the entry can be accepted only because the box is ticked.
// The typed 2027 is then dropped and the row is stored with a null year.
TEST_F(HolidaysWindowTest, AnEveryYearHolidayIsStoredWithoutAYearEvenWhenOneWasTyped) {
    auto window = MakeForm<TFormFiestas>(Holidays(), Source());
    RunEditor(*window, 2, [](TFormEditarFiesta& editor) {
        EXPECT_FALSE(editor.BtnAceptar->isEnabled());
        editor.edAnio->setText("2027");
        // The month list counts from zero, so index 1 is February.
        editor.cbMes->setCurrentIndex(1);
        editor.edDia->setText("29");
        EXPECT_FALSE(editor.BtnAceptar->isEnabled()) << "no name yet";
        editor.edFiesta->setText("Jour bissextile");
        editor.chbTodosAnios->setChecked(true);
        ASSERT_TRUE(editor.BtnAceptar->isEnabled());
        editor.BtnAceptar->click();
        EXPECT_FALSE(editor.isVisible());
    });
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-/2/29 Jour bissextile"}));
}

// Index 3 is April, which has no 31st. The refusal leaves the editor open for the second half of
// the test, where leaving it brings a question of its own.
TEST_F(HolidaysWindowTest, ARefusedHolidayKeepsTheEditorOpenAndStoresNothing) {
    auto window = MakeForm<TFormFiestas>(Holidays(), Source());
    RunEditor(*window, 2, [this](TFormEditarFiesta& editor) {
        editor.edAnio->setText("2027");
        editor.cbMes->setCurrentIndex(3);
        editor.edDia->setText("31");
        editor.edFiesta->setText("Pas de jour");
        editor.BtnAceptar->click();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].title, "Attention");
        EXPECT_EQ(Boxes.Shown[0].message, kNotInMonth);
        EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkWarning);
        // Queued after the warning has been checked, so this answer belongs to the question that
        // Cancel raises.
        Boxes.Answers.push_back(true);  // give up the changes
        editor.BtnCancelar->click();
    });
    EXPECT_TRUE(Rows().empty());
}

// Ticking and unticking leaves the same values on screen, but Cancel still asks: here it is the
// act of changing that counts, not a comparison with the stored row.
TEST_F(HolidaysWindowTest, TickingTheBoxThenCancellingAsksToConfirm) {
    Insert("BdFiestas", {{{"Anio", Variant(2027)},
                          {"Mes", Variant(5)},
                          {"Dia", Variant(1)},
                          {"Fiesta", Variant(std::string("Fête du travail"))}}});

    auto window = MakeForm<TFormFiestas>(Holidays(), Source());
    RunEditor(*window, 1, [this](TFormEditarFiesta& editor) {
        EXPECT_EQ(editor.edAnio->text(), "2027");
        EXPECT_EQ(editor.cbMes->currentIndex(), 4);
        EXPECT_EQ(editor.cbMes->currentText().toStdString(), "Mai") << "the month list reads capitalised";
        // The row has a year, so it is not a holiday of every year and the box starts clear.
        EXPECT_FALSE(editor.chbTodosAnios->isChecked());
        editor.chbTodosAnios->setChecked(true);
        editor.chbTodosAnios->setChecked(false);  // back as it was: still asked
        // Answers are used one per Cancel: no keeps the editor open with one box shown, then yes
        // closes it and brings the total to two.
        Boxes.Answers.push_back(false);           // keep editing
        editor.BtnCancelar->click();
        EXPECT_EQ(Boxes.Shown.size(), 1u);
        Boxes.Answers.push_back(true);
        editor.BtnCancelar->click();
    });
    EXPECT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2027/5/1 Fête du travail"}));
}

// No dialog is expected, because with both options off the delete action removes the current row
// directly, without the editor or a question.
TEST_F(HolidaysWindowTest, DeletingWithTheOptionsOffAsksNothing) {
    Insert("BdFiestas",
           {{{"Mes", Variant(12)}, {"Dia", Variant(25)}, {"Fiesta", Variant(std::string("Noël"))}},
            {{"Mes", Variant(1)}, {"Dia", Variant(1)}, {"Fiesta", Variant(std::string("An"))}}});

    Comun::Options().chbVerRegBorrar = false;
    Comun::Options().chbConfirmarBorrar = false;
    auto window = MakeForm<TFormFiestas>(Holidays(), Source());
    // Deleting acts on the current row, so the cursor is set first. That row is Noël, inserted
    // first, which leaves the 1 January row.
    Holidays().First();
    window->AccEliminar->trigger();
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-/1/1 An"}));
}

// The counterpart with both options on: the editor shows the row with its fields locked, and
// accepting it raises one question before the row goes.
TEST_F(HolidaysWindowTest, DeletingThroughTheEditorAsksWhenTheOptionsSaySo) {
    Insert("BdFiestas",
           {{{"Mes", Variant(12)}, {"Dia", Variant(25)}, {"Fiesta", Variant(std::string("Noël"))}}});

    auto window = MakeForm<TFormFiestas>(Holidays(), Source());
    RunEditor(*window, 3, [this](TFormEditarFiesta& editor) {
        EXPECT_EQ(editor.windowTitle(), "Supprimer jour férié");
        // The row was inserted without a year, and the editor shows that as the ticked box.
        EXPECT_TRUE(editor.chbTodosAnios->isChecked());
        EXPECT_FALSE(editor.PanelDatos->isEnabled());
        Boxes.Answers.push_back(true);
        editor.BtnAceptar->click();
    });
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // The question has to name the holiday, so the user can see which row is about to go.
    EXPECT_NE(Boxes.Shown[0].message.find("Noël"), std::string::npos);
    EXPECT_TRUE(Rows().empty());
}

// Edit and delete both answer with a box on an empty table, and no editor is expected for either.
TEST_F(HolidaysWindowTest, EditingAnEmptyListSaysThereIsNothing) {
    auto window = MakeForm<TFormFiestas>(Holidays(), Source());
    window->AccEditar->trigger();
    window->AccEliminar->trigger();
    // Stops unless both boxes came, which also guards the read of the first one below.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_NE(Boxes.Shown[0].message.find("Il n'y a pas d'enregistrement"), std::string::npos);
}

}  // namespace
}  // namespace vesora::testing
