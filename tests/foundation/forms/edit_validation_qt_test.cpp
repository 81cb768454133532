// Validation installed on edits, typed as a user types: refused dates keep
// the focus, AM/PM completion, arrows at their limits, the number key filter
// by Tag, data-aware edits over fields; and the looks of edits with the focus
// highlight.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QVBoxLayout>

#include "forms_test.h"
#include "foundation/appearance.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/db_edit.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/forms/live_spelling.h"
#include "foundation/spell_checker.h"
#include "platform/db/data_source.h"
#include "platform/db/typed_fields.h"
#include "tests/foundation/temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using namespace UtilSistema;
using testing::FormsTest;
using ui::testing::Fakes;

// A window with two edits, so that the focus can leave the first.
struct TWindow {
    // The order counts: Qt gives the keyboard focus to a widget only in an active window, so the
    // window is shown and activated before the first edit is focused.
    TWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first = new QLineEdit(&window));
        layout->addWidget(second = new QLineEdit(&window));
        first->setObjectName(QStringLiteral("EditFecha"));
        window.show();
        QApplication::setActiveWindow(&window);
        first->setFocus();
    }
    // Moves the focus as a user would and then lets queued events run, so that a validation that
    // takes the focus back has finished before the caller looks.
    void Leave() {
        second->setFocus();
        QApplication::processEvents();
    }
    QWidget window;
    QLineEdit* first;
    QLineEdit* second;
};

class EditValidationQt : public FormsTest {};

TEST_F(EditValidationQt, ARefusedDateKeepsTheFocus) {
    TWindow w;
    // With false a blank date is not accepted, which the second refusal below depends on.
    AttachDateMaskEditValidation(w.first, false);
    EXPECT_EQ(w.first->inputMask(), QStringLiteral("00/00/0000;_"));
    EXPECT_EQ(Tag(w.first), 1);
    // Only digits are typed; the mask supplies the slashes.
    QTest::keyClicks(w.first, "31022012");
    EXPECT_EQ(w.first->displayText(), QStringLiteral("31/02/2012"));
    Dialogs().Expect("La date \"31/02/2012\" n'est pas correcte");
    w.Leave();
    EXPECT_TRUE(w.first->hasFocus());

    // Clearing leaves just the mask, which is refused as a blank with its own message, not as a
    // wrong date.
    w.first->clear();
    Dialogs().Expect("On ne peut pas laisser cette date en blanc");
    w.Leave();
    EXPECT_TRUE(w.first->hasFocus());

    // 2012 is a leap year, so 29 February is a real date and the focus may leave. The count of two
    // boxes at the end confirms that no third one appeared.
    QTest::keyClicks(w.first, "29022012");
    w.Leave();
    EXPECT_TRUE(w.second->hasFocus());
    EXPECT_EQ(Dialogs().Boxes().size(), 2u);
}

TEST_F(EditValidationQt, ATwelveHourTimeCompletesItsAmPmAndStepsWithArrows) {
    // The tt in the time format is what adds the two letters to the mask; under the 24-hour format
    // that FormsTest sets they are not wanted.
    SetupDateFormats("dd/MM/yyyy", "hh:mm tt", "AM", "PM");
    TWindow w;
    AttachTimeMaskEditValidation(w.first);
    EXPECT_EQ(w.first->inputMask(), QStringLiteral("00:00 xx;_"));
    QTest::keyClicks(w.first, "0930");
    // After the fourth digit the caret passes the space and stands at position 6, the first letter
    // of the AM/PM part, where the next key is handled.
    EXPECT_EQ(w.first->cursorPosition(), 6);
    QTest::keyClick(w.first, Qt::Key_P);
    EXPECT_EQ(w.first->displayText(), QStringLiteral("09:30 PM"));
    // In that part a single key writes both letters: P gives PM, and the space bar switches to the
    // other half of the day.
    QTest::keyClick(w.first, Qt::Key_Space);
    EXPECT_EQ(w.first->displayText(), QStringLiteral("09:30 AM"));
    QTest::keyClick(w.first, Qt::Key_Z);
    EXPECT_EQ(w.first->displayText(), QStringLiteral("09:30 AM")) << "other keys there are swallowed";

    w.first->setCursorPosition(0);
    // Three presses take 9 to 12, and the last two change nothing. The hour does not wrap to 1,
    // and AM stays as it was.
    for (int i = 0; i < 5; ++i) QTest::keyClick(w.first, Qt::Key_Up);
    EXPECT_EQ(w.first->displayText(), QStringLiteral("12:30 AM")) << "a twelve-hour clock stops at 12";

    // Sets the digits without AM or PM, as if the user had left before reaching that part; it is
    // completed when the focus leaves.
    w.first->setText(QStringLiteral("0745"));
    w.Leave();
    EXPECT_EQ(w.first->displayText(), QStringLiteral("07:45 AM")) << "left without its part, it gets AM";
}

TEST_F(EditValidationQt, ArrowsStopAtTheLimitsOfADay) {
    TWindow w;
    AttachTimeMaskEditValidation(w.first);
    // The arrows step the hour or the minute under the caret by one, whichever of its digits the
    // caret is on: 09 goes to 10 from the tens digit. At a limit the value stays, so 23 does not
    // wrap to 00 and minute 59 does not carry into the hour.
    struct Case {
        const char* text;
        int caret;
        Qt::Key key;
        const char* expected;
    } cases[] = {
        {"2310", 0, Qt::Key_Up, "23:10"},   {"0010", 1, Qt::Key_Down, "00:10"},
        {"1059", 3, Qt::Key_Up, "10:59"},   {"1059", 4, Qt::Key_Down, "10:58"},
        {"0910", 0, Qt::Key_Up, "10:10"},
    };
    for (const Case& c : cases) {
        w.first->setText(QString::fromUtf8(c.text));
        w.first->setCursorPosition(c.caret);
        QTest::keyClick(w.first, c.key);
        EXPECT_EQ(w.first->displayText(), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(w.first->cursorPosition(), c.caret);
    }
}

TEST_F(EditValidationQt, NumberEditsTakeTheKeysTheirTagAllows) {
    TWindow w;
    AttachNumberValidation(w.first, true, true);
    EXPECT_EQ(Tag(w.first), 11);
    // The first minus is at the start and is taken; the first point becomes the decimal comma. The
    // second point, the letter and the minus in the middle are refused, which leaves -12,53.
    QTest::keyClicks(w.first, "-12.5.a-3");
    EXPECT_EQ(w.first->text(), QStringLiteral("-12,53"));

    AttachNumberValidation(w.second, false, false);
    w.second->setFocus();
    // With both options off only digits pass, so the minus, the point and the letter all drop out.
    QTest::keyClicks(w.second, "-4.2x");
    EXPECT_EQ(w.second->text(), QStringLiteral("42"));
}

class DataAwareEdits : public FormsTest {
protected:
    // Describes the columns but leaves the table closed, because one of the tests needs it closed;
    // the others open it themselves.
    void SetUp() override {
        FormsTest::SetUp();
        table.Structure = {{"Fecha", ftDate}, {"Hora", ftTime}, {"Importe", ftFloat}};
        source.SetDataSet(&table);
    }
    ::vesora::testing::TMemoryDataSet table;
    // Declared after the table, so it is destroyed first and never outlives the dataset it points
    // to.
    TDataSource source{nullptr};
};

TEST_F(DataAwareEdits, AClosedDatasetGetsNoValidation) {
    TDBEdit edit;
    edit.setObjectName(QStringLiteral("EditFecha"));
    edit.SetDataSource(&source);
    edit.SetDataField("Fecha");
    // The box names the control, not the column, so the edit needs its object name. The attempt
    // ends there, without asking the closed table for a field.
    Dialogs().Expect("La base de datos del campo EditFecha est\u00E1 cerrada.");
    AttachDateFieldValidation(&edit, false);
}

TEST_F(DataAwareEdits, ADateFieldRefusesBadTextsAndKeepsItsValue) {
    table.Open();
    table.Append();
    // A valid value is stored first, so that the end of the test can show it survived the refused
    // text.
    table.FieldByName("Fecha")->SetAsDateTime(EncodeDate(2012, 1, 15));
    TWindow w;
    auto* edit = new TDBEdit(&w.window);
    w.window.layout()->addWidget(edit);
    edit->show();
    edit->SetDataSource(&source);
    edit->SetDataField("Fecha");
    AttachDateFieldValidation(edit, false);
    // Not allowing a blank goes as far as the field itself, which becomes required.
    EXPECT_TRUE(table.FieldByName("Fecha")->Required());
    EXPECT_EQ(edit->inputMask(), QStringLiteral("00/00/0000;_"));
    edit->setFocus();
    // The edit already shows the stored date, so it is selected for the typed digits to replace
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, "31022012");
    Dialogs().Expect("La date \"31/02/2012\" n'est pas correcte");
    w.Leave();
    EXPECT_EQ(table.FieldByName("Fecha")->AsDateTime(), EncodeDate(2012, 1, 15));
}

TEST_F(DataAwareEdits, ARealFieldShowsItsRawValueWhileEdited) {
    table.Open();
    table.Append();
    // DisplayFormat belongs to the float field's own class, hence the cast; it holds because the
    // structure declares Importe as ftFloat.
    auto* amount = static_cast<TFloatField*>(table.FieldByName("Importe"));
    amount->DisplayFormat = "#,##0.00 \u20AC";
    amount->SetAsFloat(1234.5);
    TWindow w;
    auto* edit = new TDBEdit(&w.window);
    w.window.layout()->addWidget(edit);
    edit->show();
    edit->SetDataSource(&source);
    edit->SetDataField("Importe");
    AttachFocusHighlight(&w.window);
    // The formatted text is kept for comparison, so the test does not depend on how the format
    // writes its separators.
    const QString shown = edit->text();
    edit->setFocus();
    QApplication::processEvents();
    // While the edit has the focus the grouping, the fixed decimals and the euro sign are gone,
    // leaving only the number with its decimal comma.
    EXPECT_EQ(edit->text(), QStringLiteral("1234,5"));
    EXPECT_EQ(ControlColor(edit), AppearanceSettings().FocusColor);
    w.Leave();
    EXPECT_EQ(edit->text(), shown);
    // The field must have its format back after the edit is left, because other controls on the
    // same field would show their values with it too.
    EXPECT_EQ(amount->DisplayFormat, "#,##0.00 \u20AC");
    EXPECT_NE(ControlColor(edit), AppearanceSettings().FocusColor);
}

TEST_F(DataAwareEdits, TheEditFollowsItsFieldsAlignment) {
    TDBEdit unbound;
    UtilSistema::SetEditFieldAlignment(&unbound, taCenter);  // no field: nothing happens
    table.Open();
    table.Append();
    TDBEdit edit;
    edit.SetDataSource(&source);
    edit.SetDataField("Importe");
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight) << "a number field is right-justified";
    UtilSistema::SetEditFieldAlignment(&edit, taCenter);
    // The alignment is written to the field and the edit follows it, so it stays with Importe:
    // once the edit moves to Fecha it takes that field's left alignment.
    EXPECT_EQ(table.FieldByName("Importe")->Alignment(), taCenter);
    EXPECT_TRUE(edit.alignment() & Qt::AlignHCenter);
    edit.SetDataField("Fecha");
    EXPECT_TRUE(edit.alignment() & Qt::AlignLeft);
}

class EditLooks : public FormsTest {};

TEST_F(EditLooks, ModesSetReadOnlyColourAndTabOrder) {
    QLineEdit edit;
    SetControlEditable(&edit, 0, true);
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_FALSE(edit.hasFrame());
    EXPECT_EQ(ControlColor(&edit), AppearanceSettings().ReadOnlyColor);
    // Click focus takes a read-only edit out of the Tab order while the mouse can still enter it,
    // for instance to copy its text.
    EXPECT_EQ(edit.focusPolicy(), Qt::ClickFocus);
    SetControlEditable(&edit, 1, true);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_TRUE(edit.hasFrame());
    EXPECT_EQ(ControlColor(&edit), AppearanceSettings().EditableColor);

    QComboBox combo;
    // The colour is read beforehand because here the combo is only disabled: its colour must not
    // change, even though mode 2 has a colour of its own in GetEditColor.
    const std::uint32_t before = ControlColor(&combo);
    SetControlEditable(&combo, 2, false);
    EXPECT_FALSE(combo.isEnabled());
    EXPECT_EQ(ControlColor(&combo), before);
    EXPECT_EQ(GetEditColor(2), AppearanceSettings().AlternateColor);
}

TEST_F(EditLooks, FontRecordsShowAndReadInControls) {
    QLineEdit control;
    // The name is the text before the comma. What follows is not a number, so the size falls back
    // to 8.
    control.setText(QStringLiteral("Verdana, gros"));
    TFontSetting record{};
    ReadFontRecordFromControl(&control, record);
    EXPECT_EQ(record.Name.Get(), "Verdana");
    EXPECT_EQ(int(record.Size), 8);
    // The text is written with a leading space, which reading it back must drop for the name to be
    // Arial again. The colour is not in the text, so it has to come back from the control itself.
    ShowFontRecordInControl(MakeFontRecord("Arial", 12, fsItalic, 0x0000FF, 1), &control);
    EXPECT_EQ(control.text(), QStringLiteral(" Arial, 12"));
    EXPECT_TRUE(control.font().italic());
    ReadFontRecordFromControl(&control, record);
    EXPECT_EQ(record.Name.Get(), "Arial");
    EXPECT_EQ(int(record.Size), 12);
    EXPECT_EQ(std::uint32_t(record.Color), 0x0000FFu);
    // A name of 60 characters is cut to the 50 that the record can hold.
    EXPECT_EQ(MakeFontRecord(std::string(60, 'x'), 8, 0, 0, 1).Name.Get().size(), 50u);
}

TEST_F(EditLooks, APasswordEditIsHighlightedWithoutLiveSpelling) {
    ::vesora::testing::TTempFolder data;
    // Points the data folder to a temporary one before the checker is set up, so that the test
    // does not touch the user's own files.
    AppearanceSettings().DataFolderOverride = data.Path();
    TSpellChecker checker;
    Configurar_Corrector(&checker, 0, 0);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* password = new QLineEdit(&window);
    password->setEchoMode(QLineEdit::Password);
    auto* memo = new QPlainTextEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(password);
    layout->addWidget(memo);
    layout->addWidget(other);
    AttachFocusHighlight(&window);
    window.show();
    QApplication::setActiveWindow(&window);

    password->setFocus();
    EXPECT_EQ(ControlColor(password), AppearanceSettings().FocusColor);
    // The password edit gets the focus colour like the others, but its text must not go to the
    // spell checker.
    EXPECT_FALSE(IsLiveSpelling(password));

    memo->setFocus();
    EXPECT_NE(ControlColor(password), AppearanceSettings().FocusColor);
    EXPECT_TRUE(IsLiveSpelling(memo));
    // Only bonjuor is wrong. It starts after the seven characters of "Il dit " and is seven long,
    // hence the single format at 7 with length 7; the accented words and the apostrophe must not
    // be marked.
    memo->setPlainText(QStringLiteral("Il dit bonjuor \u00E0 l'\u00E9t\u00E9."));
    // Lets the pending events run before the underlines are read from the layout.
    QApplication::processEvents();
    const QTextBlock block = memo->document()->firstBlock();
    const auto formats = block.layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 7);
    EXPECT_EQ(formats[0].length, 7);
    EXPECT_EQ(formats[0].format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);

    other->setFocus();
    EXPECT_FALSE(IsLiveSpelling(memo));
    // The checker and the folder are locals of this test, so the shared references to both are
    // dropped before they go out of scope.
    ForgetSpellChecker();
    AppearanceSettings().DataFolderOverride.clear();
}

TEST_F(EditLooks, WordsKeepTheirApostrophesAndHyphens) {
    const QString text = QStringLiteral("c'est-\u00E0-dire: l'\u00E9t\u00E9 '2012' -x-");
    std::vector<QString> words;
    for (const TWordSpan& w : WordsOf(text)) words.push_back(text.mid(w.Start, w.Length));
    // An apostrophe or hyphen belongs to a word only between its letters: c'est-à-dire stays
    // whole, while the marks around -x- fall away. The colon ends a word, and '2012', having no
    // letters, gives none.
    EXPECT_EQ(words, (std::vector<QString>{"c'est-\u00E0-dire", "l'\u00E9t\u00E9", "x"}));
}

}  // namespace
}  // namespace vesora
