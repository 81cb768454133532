// Date, time and number entry: which texts pass, what a field receives, the
// AM/PM completion, the arrow steps at their limits and the number key filter.
#include <gtest/gtest.h>

#include "foundation/date_formats.h"
#include "foundation/edit_validation.h"
#include "scripted_boxes.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using namespace UtilSistema;
using testing::TMemoryDataSet;
using testing::TScriptedBoxes;

// Checks typed dates, times and numbers, both through the functions that only judge a text and
// through the Validar methods that write to a dataset field. A refused text shows a message, which
// the scripted boxes record in Shown, and lowers a validity flag that ConsumeValidity reads and
// raises again. The date formats, the installed boxes and that flag are shared by the whole
// program. The fixture therefore sets all three before each test, and a test that needs a
// twelve-hour clock switches the formats itself.
class EditValidation : public ::testing::Test {
protected:
    void SetUp() override {
        SetupDateFormats("dd/MM/yyyy", "HH:mm");
        Avisos::InstallBoxes(&boxes);
        // A refusal that an earlier test never consumed would otherwise still count here.
        ClaseAux().Valid = true;
    }
    void TearDown() override {
        // The boxes are a member of the fixture and die with it, so they must not stay installed.
        Avisos::InstallBoxes(nullptr);
        // Undoes TwelveHours for whatever test runs next.
        SetupDateFormats("dd/MM/yyyy", "HH:mm");
    }
    static void TwelveHours() { SetupDateFormats("dd/MM/yyyy", "hh:mm tt", "AM", "PM"); }

    // Gives a table with one record being added. The date and the number 7 are the values a
    // refused entry must leave alone; the time and the amount are not filled in. The caller owns
    // the table, and its field pointers last only as long as it does.
    std::unique_ptr<TMemoryDataSet> Table() {
        auto table = std::make_unique<TMemoryDataSet>();
        table->Structure = {{"Fecha", ftDate}, {"Hora", ftTime}, {"Importe", ftFloat}, {"Num", ftInteger}};
        table->Open();
        // The record stays in insert state, so the tests can write to its fields without a further
        // call.
        table->Append();
        table->FieldByName("Fecha")->SetAsDateTime(EncodeDate(2012, 1, 15));
        table->FieldByName("Num")->SetAsInteger(7);
        return table;
    }

    TScriptedBoxes boxes;
};

TEST_F(EditValidation, DateTexts) {
    // A text counts as blank only when no digit is typed, whether the gaps are underscores or
    // spaces. "12/__/2012" is half filled and so invalid, not blank.
    struct Case {
        const char* text;
        bool blankRefused;
        TDateCheck expected;
    } cases[] = {
        {"15/01/2012", false, TDateCheck::Valid},    {"31/02/2012", false, TDateCheck::Invalid},
        {"12/__/2012", false, TDateCheck::Invalid},  {"__/__/____", false, TDateCheck::Blank},
        {"  /  /    ", true, TDateCheck::BlankRefused}, {"", true, TDateCheck::BlankRefused},
    };
    for (const Case& c : cases) {
        TDateTime value = 0;
        EXPECT_EQ(CheckDateText(c.text, c.blankRefused, value), c.expected) << c.text;
    }
}

TEST_F(EditValidation, ADateFieldKeepsItsValueWhenTheTextIsRefused) {
    auto table = Table();
    TField* date = table->FieldByName("Fecha");

    ClaseAux().Validar_Fecha_Campo(date, "31/02/2012");
    // Stops the test here if no box was shown, since the next lines index the list.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "La date \"31/02/2012\" n'est pas correcte");
    EXPECT_EQ(boxes.Shown[0].kind, Avisos::mkWarning);
    EXPECT_EQ(date->AsDateTime(), EncodeDate(2012, 1, 15));
    // The first read gives false and resets the flag, so the second read gives true.
    EXPECT_FALSE(ConsumeValidity());
    EXPECT_TRUE(ConsumeValidity()) << "consuming the result sets it back";

    // The same blank text is refused while the field is required, and clears the field to null
    // once it is not.
    date->SetRequired(true);
    ClaseAux().Validar_Fecha_Campo(date, "__/__/____");
    EXPECT_EQ(boxes.Shown.back().message, "On ne peut pas laisser cette date en blanc");
    EXPECT_FALSE(date->IsNull());

    date->SetRequired(false);
    ClaseAux().Validar_Fecha_Campo(date, "__/__/____");
    EXPECT_TRUE(date->IsNull());
    // 2012 is a leap year, so 29 February is stored.
    ClaseAux().Validar_Fecha_Campo(date, "29/02/2012");
    EXPECT_EQ(date->AsDateTime(), EncodeDate(2012, 2, 29));
    EXPECT_TRUE(ConsumeValidity());
    // Two boxes in all: the impossible date and the refused blank. The accepted blank and the good
    // date show none.
    EXPECT_EQ(boxes.Shown.size(), 2u);
}

TEST_F(EditValidation, TimeTexts) {
    // The first digit of the hour may be missing, as in "_9:30", but not the second digit of the
    // hour or of the minutes. Underscores stand for gaps in the cases marked maskEdit, spaces in
    // the others. A text without digits clears the field.
    struct Case {
        const char* typed;
        bool maskEdit;
        TTimeCheck::TAction expected;
    } cases[] = {
        {"09:30", false, TTimeCheck::StoreTime},  {" 9:30", false, TTimeCheck::StoreTime},
        {"_9:30", true, TTimeCheck::StoreTime},   {"1 :30", false, TTimeCheck::Invalid},
        {"1_:30", true, TTimeCheck::Invalid},     {"09:3_", true, TTimeCheck::Invalid},
        {"25:00", false, TTimeCheck::Invalid},    {"__:__", true, TTimeCheck::Clear},
        {"  :  ", false, TTimeCheck::Clear},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckTimeText(c.typed, c.maskEdit).Action, c.expected) << c.typed;

    auto table = Table();
    TField* time = table->FieldByName("Hora");
    ClaseAux().Validar_Hora_Campo(time, "25:00");
    EXPECT_EQ(boxes.Shown.at(0).message, "L'heure \"25:00\" n'est pas correcte");
    EXPECT_FALSE(ConsumeValidity());
    ClaseAux().Validar_Hora_Campo(time, "07:45");
    EXPECT_EQ(time->AsDateTime(), EncodeTime(7, 45, 0, 0));
}

TEST_F(EditValidation, ATwelveHourTimeWithoutItsPartGetsTheAmText) {
    TwelveHours();
    EXPECT_EQ(TimeMask(), "!99:99 cc;1;_");
    EXPECT_EQ(TimeWidthSample(), "HH:MM  MM ");
    // With the last part blank, the check hands back a completed text, "09:30 AM", instead of a
    // time to store. With "PM" typed there is nothing to complete.
    const TTimeCheck check = CheckTimeText("09:30   ", false);
    EXPECT_EQ(check.Action, TTimeCheck::StoreText);
    EXPECT_EQ(check.Text, "09:30 AM");
    EXPECT_EQ(CheckTimeText("09:30 PM", false).Action, TTimeCheck::StoreTime);

    auto table = Table();
    // The same completion through the field: the stored time is 9:30 in the morning.
    ClaseAux().Validar_Hora_Campo(table->FieldByName("Hora"), "09:30   ");
    EXPECT_EQ(table->FieldByName("Hora")->AsDateTime(), EncodeTime(9, 30, 0, 0));
}

TEST_F(EditValidation, AmPmKeysSetTheirPartAndSwallowEveryKeyThere) {
    TwelveHours();
    // Carets 6 and 7 lie in the AM/PM part. There "a" and "p" choose the part, a space switches it
    // or fills a blank one with AM, and "x" is swallowed without effect. At caret 2 a space is
    // swallowed too, while a digit goes through to the edit.
    struct Case {
        const char* text;
        int caret;
        char32_t key;
        bool swallow;
        const char* newText;  // nullptr: unchanged
    } cases[] = {
        {"09:30 __", 6, 'p', true, "09:30 PM"}, {"09:30 PM", 7, 'a', true, "09:30 AM"},
        {"09:30 PM", 6, ' ', true, "09:30 AM"}, {"09:30 AM", 6, ' ', true, "09:30 PM"},
        {"09:30 __", 6, ' ', true, "09:30 AM"}, {"09:30 AM", 6, 'x', true, nullptr},
        {"09:30 AM", 2, ' ', true, nullptr},    {"09:30 AM", 2, '5', false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " caret " + std::to_string(c.caret));
        const TAmPmKey result = CompleteAmPmKey(c.text, c.caret, c.key);
        EXPECT_EQ(result.Swallow, c.swallow);
        // "-" stands for no new text on both sides, so an empty result matches a null expectation.
        EXPECT_EQ(result.NewText.value_or("-"), c.newText ? c.newText : "-");
    }
    SetupDateFormats("dd/MM/yyyy", "HH:mm");
    EXPECT_FALSE(CompleteAmPmKey("09:30", 3, ' ').Swallow) << "a 24-hour clock takes every key";
}

TEST_F(EditValidation, ArrowsStepHoursAndMinutesWithinTheirLimits) {
    // The caret picks what is stepped: 0 and 1 the hour, 3 and 4 the minutes, 6 the AM/PM part; at
    // 2, on the colon, there is no result. Limits hold without wrapping or carrying: "10:59" stays
    // as it is and does not become "11:00". A blank hour counts as zero, so "__:__" goes up to
    // "01:__". Going from 11 to 12 leaves AM as it was.
    struct Case {
        bool twelve;
        const char* text;
        int caret;
        bool up;
        const char* expected;  // nullptr: the arrows do nothing there
    } cases[] = {
        {false, "23:10", 0, true, "23:10"},   {false, "00:10", 1, false, "00:10"},
        {false, "10:59", 3, true, "10:59"},   {false, "09:10", 1, true, "10:10"},
        {false, "10:00", 4, false, "10:00"},  {false, "10:07", 4, false, "10:06"},
        {false, "_9:10", 0, true, "10:10"},   {false, "__:__", 0, true, "01:__"},
        {false, "10:10", 2, true, nullptr},   {true, "12:00 PM", 0, true, "12:00 PM"},
        {true, "11:00 AM", 0, true, "12:00 AM"}, {true, "11:00 AM", 6, true, "11:00 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " caret " + std::to_string(c.caret));
        // The clock is set for each case because the list mixes both kinds and the format outlives
        // one round.
        if (c.twelve)
            TwelveHours();
        else
            SetupDateFormats("dd/MM/yyyy", "HH:mm");
        const auto result = StepTimeText(c.text, c.caret, c.up);
        EXPECT_EQ(result.value_or("-"), c.expected ? c.expected : "-");
    }
}

TEST_F(EditValidation, NumberFieldsTakeOnlyNumbers) {
    auto table = Table();
    // The comma is the decimal separator, so "1,5" is refused as an integer and the field keeps
    // its 7, while the real field below takes it as 1.5.
    ClaseAux().Validar_Entero_Campo(table->FieldByName("Num"), "1,5");
    EXPECT_EQ(boxes.Shown.at(0).message, "\"1,5\" n'est pas une valeur enti\u00E8re valide");
    EXPECT_EQ(table->FieldByName("Num")->AsInteger(), 7);
    EXPECT_FALSE(ConsumeValidity());
    ClaseAux().Validar_Real_Campo(table->FieldByName("Importe"), "1,5");
    EXPECT_DOUBLE_EQ(table->FieldByName("Importe")->AsFloat(), 1.5);
    // An empty text is accepted for a number and sets the field to null, without a message.
    ClaseAux().Validar_Real_Campo(table->FieldByName("Importe"), "");
    EXPECT_TRUE(table->FieldByName("Importe")->IsNull());
    EXPECT_TRUE(ConsumeValidity());
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

TEST_F(EditValidation, ValuesForTheKindsOfTheFilterDialog) {
    // The same text can pass for one kind and fail for another: "1,5" is valid as money but not as
    // an integer. The French word "Faux" is no boolean, and "10:61" has too many minutes. Text and
    // memo accept the words tried here, while fvkOther refuses "x".
    struct Case {
        const char* text;
        int kind;
        bool valid;
    } cases[] = {
        {"true", fvkBoolean, true},      {"Faux", fvkBoolean, false},    {"1,5", fvkInteger, false},
        {"-12", fvkInteger, true},       {"1,5", fvkMoney, true},        {"15/01/2012", fvkDate, true},
        {"15/01/2012 10:00", fvkDateTime, true}, {"10:61", fvkTime, false}, {"n'importe", fvkText, true},
        {"x", fvkMemo, true},            {"x", fvkOther, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidValueForKind(c.text, c.kind), c.valid) << c.text << " " << c.kind;

    // The kind follows the field's type: a float field gives fvkReal, not fvkMoney.
    auto table = Table();
    EXPECT_EQ(GetFieldValueKind(table->FieldByName("Fecha")), fvkDate);
    EXPECT_EQ(GetFieldValueKind(table->FieldByName("Importe")), fvkReal);
    EXPECT_EQ(GetFieldValueKind(table->FieldByName("Num")), fvkInteger);
}

}  // namespace
}  // namespace vesora
