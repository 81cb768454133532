// The date picker dialog and the date button beside a date edit, run
// through the scripted dialog service.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "controls/boton_fecha.h"
#include "controls/calendario2000.h"
#include "controls/db_edit_link.h"
#include "controls/fm_calendario.h"
#include "controls/rep_button.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

using namespace std::chrono;
using ui::testing::Answer;
using ui::testing::Fakes;

// The first group of cases drives the picker itself through its buttons, lists and keys. The
// second drives the date button, where each picker opening is answered by a callback queued with
// ExpectDialog before the click, because the click returns only once the dialog is closed. Today
// is 14 March 2024 on the fake clock, so that date is expected wherever no usable date was given.
// D takes year, month, day, while the texts in the edit and on the today button are day first.
Date D(int y, unsigned m, unsigned d) { return Date{year{y}, month{m}, day{d}}; }

class DatePickerTest : public ui::testing::UiTest {};

TEST_F(DatePickerTest, ListsOfMonthsAndYears) {
    TFmCalendario picker;
    // One row per year from 1900 to 2099, so a row number is the year minus 1900; the year list
    // case below relies on this.
    ASSERT_EQ(picker.lbAnios->count(), 200);
    EXPECT_EQ(picker.lbAnios->item(0)->text(), "1900");
    EXPECT_EQ(picker.lbAnios->item(199)->text(), "2099");
    ASSERT_EQ(picker.lbMeses->count(), 12);
    EXPECT_EQ(picker.lbMeses->item(0)->text(), "Janvier");
    EXPECT_EQ(picker.lbMeses->item(7)->text(), "Août");
    EXPECT_EQ(picker.size(), QSize(412, 330));
}

TEST_F(DatePickerTest, TheLabelFollowsTheDateAndTodayIsOneClickAway) {
    TFmCalendario picker;
    picker.SetDate(D(2023, 7, 14));
    EXPECT_EQ(picker.LblFecha->text(), "14 juillet 2023");
    picker.show();
    EXPECT_EQ(picker.BtnFechaHoy->text(), "Date du jour : 14/03/2024");
    picker.BtnMesSig->click();
    EXPECT_EQ(picker.GetDate(), D(2023, 8, 14));
    picker.BtnAnoAnt->click();
    EXPECT_EQ(picker.GetDate(), D(2022, 8, 14));
    picker.BtnFechaHoy->click();
    EXPECT_EQ(picker.GetDate(), D(2024, 3, 14));
    EXPECT_EQ(picker.LblFecha->text(), "14 mars 2024");
}

TEST_F(DatePickerTest, HeldStepButtonsRepeat) {
    TFmCalendario picker;
    picker.SetDate(D(2024, 1, 31));
    picker.show();
    QTest::mousePress(picker.BtnMesSig, Qt::LeftButton);
    Fakes().Clock.Advance(400 + 100);  // two repetitions
    QTest::mouseRelease(picker.BtnMesSig, Qt::LeftButton);  // and the click
    // Each step starts from the date the previous one left, and a day the month lacks is cut to
    // its last: 31 January, 29 February, 29 March, 29 April. Had the steps kept the original 31,
    // the result would be 30 April.
    EXPECT_EQ(picker.GetDate(), D(2024, 4, 29));
}

TEST_F(DatePickerTest, ChoosingAYearStepsOneYearAtATime) {
    TFmCalendario picker;
    picker.SetDate(D(2024, 2, 29));
    picker.show();
    picker.BtnAnio->click();
    ASSERT_TRUE(picker.lbAnios->isVisible());
    // 2024 - 1900 = 124: the list opens on the year of the current date.
    EXPECT_EQ(picker.lbAnios->currentRow(), 124);
    picker.lbAnios->setCurrentRow(128);  // 2028, a leap year: 29 February is not restored
    // Moving the current row only changes the selection, so the handler of a click on the list is
    // called directly to apply it.
    picker.lbAniosClick();
    // The first of the four steps, 2024 to 2025, cuts 29 February to the 28th, and the later steps
    // keep the 28th. A direct jump to 2028 would have kept the 29th.
    EXPECT_EQ(picker.GetDate(), D(2028, 2, 28));
    EXPECT_FALSE(picker.lbAnios->isVisible());
    EXPECT_FALSE(picker.BtnAnio->isChecked());
}

TEST_F(DatePickerTest, KeysInAListOnlyMoveItsSelectionUntilTheListIsLeft) {
    TFmCalendario picker;
    picker.SetDate(D(2024, 3, 31));
    picker.show();
    picker.BtnMes->click();
    ASSERT_TRUE(picker.lbMeses->isVisible());
    QTest::keyClick(picker.lbMeses, Qt::Key_Down);
    QTest::keyClick(picker.lbMeses, Qt::Key_Down);
    // Rows count from 0, so March is row 2 and two presses of Down reach row 4, May.
    EXPECT_EQ(picker.lbMeses->currentRow(), 4);
    EXPECT_EQ(picker.GetDate(), D(2024, 3, 31)) << "nothing chosen yet";
    // Called directly in place of the focus leaving the list; this is the moment at which the
    // selected month is applied and the list closes.
    picker.lbMesesExit();
    // 31 March becomes 30 April and then 30 May. A jump straight to May would have given the 31st.
    EXPECT_EQ(picker.GetDate(), D(2024, 5, 30)) << "stepped month by month";
    EXPECT_FALSE(picker.lbMeses->isVisible());
}

TEST_F(DatePickerTest, TheAcceleratorLetterOpensTheMonthList) {
    TFmCalendario picker;
    picker.show();
    // The key goes to the calendar, not to the button, so the picker itself has to match the
    // letter to a caption.
    QTest::keyRelease(picker.Cal2000, Qt::Key_M);
    EXPECT_TRUE(picker.lbMeses->isVisible());
    EXPECT_TRUE(picker.BtnMes->isChecked());
    EXPECT_EQ(picker.BtnAnio->text(), QStringLiteral("A&nn\u00E9e")) << "created in French";
    // N is the letter after the ampersand in the year caption. Opening one list closes the other,
    // so the two are not open together.
    QTest::keyRelease(picker.Cal2000, Qt::Key_N);
    EXPECT_TRUE(picker.lbAnios->isVisible());
    EXPECT_FALSE(picker.lbMeses->isVisible());
    // The letter is looked up in the caption at the time of the key, so a translated or changed
    // caption brings its own letter without further setup.
    picker.BtnMes->setText("Moi&s");  // another caption, another letter
    QTest::keyRelease(picker.Cal2000, Qt::Key_S);
    EXPECT_TRUE(picker.lbMeses->isVisible());
}

TEST_F(DatePickerTest, OkAppliesAnOpenListAndADoubleClickOnADayAccepts) {
    TFmCalendario picker;
    picker.SetDate(D(2024, 3, 14));
    picker.show();
    picker.BtnMes->click();
    picker.lbMeses->setCurrentRow(5);
    // The list is still open with June selected and not yet applied. OK has to apply it before
    // accepting, or the caller would get 14 March.
    picker.BtnAceptar->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.GetDate(), D(2024, 6, 14));

    TFmCalendario other;
    other.Cal2000->SetStartOfWeek(1);
    other.show();
    QTest::mouseDClick(other.Cal2000, Qt::LeftButton, {}, other.Cal2000->CellRect(0, 0).center());
    EXPECT_NE(other.result(), QDialog::Accepted) << "the heading row is no day";
    // CellRect takes the column first, then the row. Row 0 holds the headings and the first week
    // may begin before the 1st, so the second week is used: its cells are days in whatever month
    // is shown.
    QTest::mouseDClick(other.Cal2000, Qt::LeftButton, {}, other.Cal2000->CellRect(0, 2).center());
    EXPECT_EQ(other.result(), QDialog::Accepted);
}

// A database edit's dataset and field.
class FakeDbEdit : public TDbEditLink {
public:
    // The defaults describe an open dataset that is only being browsed and may not go into edit by
    // itself, the state in which a chosen date must not be written.
    bool dataSet = true;
    TDataSetState state = TDataSetState::dsBrowse;
    bool autoEdit = false;
    // Empty until a date is written, so a case can tell a field left alone from one that was set.
    std::optional<Date> field;
    double number = 0;
    int edits = 0;

    bool HasDataSet() const override { return dataSet; }
    TDataSetState State() const override { return state; }
    bool AutoEdit() const override { return autoEdit; }
    // Moves to the edit state as a real dataset does, so that code asking for the state after the
    // call finds the field writable.
    void Edit() override {
        ++edits;
        state = TDataSetState::dsEdit;
    }
    void SetFieldDate(Date date) override { field = date; }
    void SetFieldFloat(double value) override { number = value; }
};

class DateButtonTest : public ui::testing::UiTest {
protected:
    // The form is declared first and so destroyed last. The edit and the button are members, not
    // heap objects, and must leave their parent before it goes, or it would try to delete them.
    QWidget form;
    QLineEdit edit{&form};
    tBotonFecha button{&form};

    void SetUp() override {
        edit.setGeometry(10, 10, 100, 22);
        button.SetEditComp(&edit);
        form.show();
    }
};

TEST_F(DateButtonTest, PlacesItselfBesideTheEdit) {
    // The left edge is 10 + 100 + 2 = 112, a gap of two pixels after the edit; the top and the
    // height of 22 are the edit's own.
    EXPECT_EQ(button.geometry(), QRect(112, 10, 24, 22));
    EXPECT_EQ(button.toolTip(), "Sélectionner une date");
}

TEST_F(DateButtonTest, OpensThePickerOnTheEditsDateOrOnToday) {
    // The first and last rows with a full date mark the accepted range, 1900 to 2099, with one day
    // beyond each end refused. A two-digit year 24 is read as 2024. An empty mask counts as no
    // date and opens on today without a warning, unlike text that is no date.
    const struct {
        const char* text;
        const char* box;     // the warning shown first, or ""
        Date opensOn;
    } cases[] = {
        {"31/12/2099", "", D(2099, 12, 31)},
        {"5/3/24", "", D(2024, 3, 5)},
        {"01/01/2100", "La date \"01/01/2100\" n'est pas correcte", D(2024, 3, 14)},
        {"31/12/1899", "La date \"31/12/1899\" n'est pas correcte", D(2024, 3, 14)},
        {"abc", "La date \"abc\" n'est pas correcte", D(2024, 3, 14)},
        {"__/__/____", "", D(2024, 3, 14)},
        {"", "", D(2024, 3, 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        edit.setText(c.text);
        if (*c.box) Fakes().Dialogs.Expect(c.box);
        Date shown{};
        // The callback runs inside the click below, while the picker is open. It notes the opening
        // date before changing it, since the picker is gone when the click returns.
        Fakes().Dialogs.ExpectDialog("FmCalendario", [&](QDialog& d) {
            auto& picker = static_cast<TFmCalendario&>(d);
            shown = picker.GetDate();
            picker.SetDate(D(2030, 6, 1));
            picker.BtnAceptar->click();
        });
        button.click();
        Fakes().Dialogs.Verify();
        EXPECT_EQ(shown, c.opensOn);
        // The accepted date replaces whatever the edit held, valid or not, padded to two digits
        // for day and month.
        EXPECT_EQ(edit.text(), "01/06/2030");
        if (*c.box) {
            EXPECT_EQ(Fakes().Dialogs.Boxes().back().Kind, ui::kBoxWarning);
        }
    }
}

TEST_F(DateButtonTest, CancelLeavesTheEditAndTitleGoesToThePicker) {
    edit.setText("02/02/2022");
    // Set before the click, as the title is handed to the picker when it opens.
    button.Titulo = "Date de naissance";
    Fakes().Dialogs.ExpectDialog("FmCalendario", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Date de naissance");
        static_cast<TFmCalendario&>(d).BtnCancelar->click();
    });
    button.click();
    EXPECT_EQ(edit.text(), "02/02/2022");
}

TEST_F(DateButtonTest, RightClickWritesToday) {
    // No dialog is queued here: the right button writes today's date directly.
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(edit.text(), "14/03/2024");
}

TEST_F(DateButtonTest, CheckDateControlWarnsAboutBlankAndInvalidDates) {
    // A mask holding only separators with underscores or spaces counts as blank, just like an
    // empty text, and fVacia decides whether that is accepted. 30/02/2024 is refused although
    // 29/02/2024 passes, as 2024 is a leap year.
    const struct {
        bool empty_allowed;
        const char* text;
        const char* box;
    } cases[] = {
        {false, "__/__/____", "On ne peut pas laisser cette date en blanc"},
        {false, "", "On ne peut pas laisser cette date en blanc"},
        {true, "  /  /    ", ""},
        {false, "30/02/2024", "La date \"30/02/2024\" n'est pas correcte"},
        {false, "29/02/2024", ""},
    };
    for (const auto& c : cases) {
        button.fVacia = c.empty_allowed;
        edit.setText(c.text);
        if (*c.box) Fakes().Dialogs.Expect(c.box);
        button.CheckDateControl(&edit);
        Fakes().Dialogs.Verify();
    }
}

TEST_F(DateButtonTest, EnabledWhileTheEditCanChange) {
    FakeDbEdit db;
    // The button is enabled when the edit is enabled and not read-only and, if a database link is
    // given, when there is also a dataset in edit or insert state. Without a link the state column
    // plays no part.
    const struct {
        bool enabled;
        bool readOnly;
        bool database;
        bool dataSet;
        TDataSetState state;
        bool expected;
    } cases[] = {
        {true, false, false, true, TDataSetState::dsBrowse, true},
        {true, true, false, true, TDataSetState::dsBrowse, false},
        {false, false, false, true, TDataSetState::dsBrowse, false},
        {true, false, true, true, TDataSetState::dsBrowse, false},
        {true, false, true, true, TDataSetState::dsEdit, true},
        {true, false, true, true, TDataSetState::dsInsert, true},
        {true, false, true, false, TDataSetState::dsEdit, false},
        {true, true, true, true, TDataSetState::dsEdit, false},
    };
    for (const auto& c : cases) {
        edit.setEnabled(c.enabled);
        edit.setReadOnly(c.readOnly);
        db.dataSet = c.dataSet;
        db.state = c.state;
        button.SetEditComp(&edit, c.database ? &db : nullptr);
        // Grabbing paints the button at once, without waiting for the event loop, and it is the
        // paint that brings the enabled state up to date.
        button.grab();  // every paint follows the edit
        EXPECT_EQ(button.isEnabled(), c.expected);
    }
}

TEST_F(DateButtonTest, ADatabaseEditGetsTheDateInItsField) {
    FakeDbEdit db;
    db.state = TDataSetState::dsBrowse;
    button.SetEditComp(&edit, &db);
    QTest::mouseClick(&button, Qt::RightButton);  // disabled in browse state: nothing
    EXPECT_FALSE(db.field.has_value());

    auto choose = [](QDialog& d) {
        static_cast<TFmCalendario&>(d).SetDate(D(2025, 5, 5));
        static_cast<TFmCalendario&>(d).BtnAceptar->click();
    };
    Fakes().Dialogs.ExpectDialog("FmCalendario", choose);
    // Click is called directly because the disabled button ignores the mouse. The picker still
    // opens and is accepted, but the date is dropped.
    button.Click();  // browse state without auto-edit: left alone
    EXPECT_FALSE(db.field.has_value());
    db.autoEdit = true;
    Fakes().Dialogs.ExpectDialog("FmCalendario", choose);
    button.Click();
    // With auto-edit the dataset is put into edit once, before the date is written to the field.
    EXPECT_EQ(db.edits, 1);
    EXPECT_EQ(db.field, D(2025, 5, 5));
    // With a link the date goes to the field and not to the edit's text; the fake does not copy
    // the field back, so the text stays empty.
    EXPECT_EQ(edit.text(), "");
}

}  // namespace
}  // namespace vesora
