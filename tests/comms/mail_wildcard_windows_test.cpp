// The wildcard list and its editor, offscreen, over a small in-memory
// wildcard table: predefined rows refused, the filter, adding by field or by
// file, editing with the cancel question, deleting by the options, and what
// the list remembers.
#include "comms/mail_wildcard_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTest>
#include <fstream>

#include "controls/db_grid.h"
#include "foundation/appearance.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/options/comun.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Drives the wildcard list and its editor as a user would and checks the grid, the buttons, the
// stored rows and the saved options. The fixture resets the shared options and fills a table with
// three rows, which the list shows and the editor changes. Helpers read the grid through its model
// and choose rows by mouse click. Dialogs are scripted: a test first queues the answer or the
// function that will handle a dialog, then triggers the action that opens it. Handlers for dialogs
// opened from another dialog are queued inside the outer handler.
class WildcardWindows : public ui::testing::UiTest {
protected:
    WildcardWindows() {
        Comun::Options() = TOptionRecord{};
        Table.Structure = {{"IdRegistro", ftAutoInc},
                           {"sComodin", ftString, 20},
                           {"mValor", ftMemo},
                           {"fPredefinido", ftBoolean}};
        Table.Open();
        // The order matters, because tests address these rows by position: FIRSTNAME is row 0,
        // SIGN row 1 and MYWEB row 2. SIGN is the only user wildcard, and its value has a line
        // break so that the cell and the value box can be seen to show it differently.
        Add("FIRSTNAME", "[Nom]", true);
        Add("SIGN", "L'équipe\r\nVesora", false);
        Add("MYWEB", "https://example.org", true);
    }
    // Writes straight to the table, without the editor and its checks. A test that adds a row
    // while a list is open calls Refresh on the list before it looks for the row.
    void Add(const char* name, const char* value, bool predefined) {
        Table.Append();
        Table.FieldByName("sComodin")->SetAsString(name);
        Table.FieldByName("mValor")->SetAsString(value);
        Table.FieldByName("fPredefinido")->SetAsBoolean(predefined);
        Table.Post();
    }
    // The stored rows as "NAME=value/predefined", in table order.
    std::vector<std::string> Stored() {
        std::vector<std::string> rows;
        // Walking the rows moves the table's own cursor, so a test selects a row again before
        // acting on it. A predefined row ends in "/P" and a user's row has no ending, as in
        // "FIRSTNAME=[Nom]/P" and "SIGN=Jean".
        for (Table.First(); !Table.Eof(); Table.Next())
            rows.push_back(Table.FieldByName("sComodin")->AsString() + "=" +
                           Table.FieldByName("mValor")->AsString() +
                           (Table.FieldByName("fPredefinido")->AsBoolean() ? "/P" : ""));
        return rows;
    }
    // Asks the model instead of the painted widget, so the same call gives a cell's text or, with
    // Qt::FontRole, its font. Column 0 holds the name and column 1 the value.
    static QVariant Cell(const TFormComodinesEmail& list, int row, int column, int role = Qt::DisplayRole) {
        return list.Grid->model()->data(list.Grid->model()->index(row, column), role);
    }
    // The names the grid shows, top to bottom.
    static std::vector<std::string> Names(const TFormComodinesEmail& list) {
        std::vector<std::string> names;
        for (int row = 0; row < list.Grid->model()->rowCount(); ++row)
            names.push_back(Cell(list, row, 0).toString().toStdString());
        return names;
    }
    // Clicks the row that shows the name.
    static void Select(TFormComodinesEmail& list, const char* name) {
        // A real click in the viewport, whose coordinates visualRect uses, takes the same path as
        // the user's and moves the table along with the grid. The list must be shown first. A name
        // that is not in the grid clicks nothing, and the current row then stays as it was.
        for (int row = 0; row < list.Grid->model()->rowCount(); ++row)
            if (Cell(list, row, 0).toString() == QString::fromUtf8(name))
                QTest::mouseClick(list.Grid->viewport(), Qt::LeftButton, {},
                                  list.Grid->visualRect(list.Grid->model()->index(row, 0)).center());
    }

    testing::TMemoryDataSet Table;
    // The first text of each pair is what a binding puts in brackets: choosing item 1 in the
    // editor's field box gives "[Téléphones]", not "[mTelefonos]".
    std::vector<TMergeField> Fields{{"Nom", "Nombre"}, {"Téléphones", "mTelefonos"}};
    TUseServiceBoxes Boxes;
};

TEST(WildcardRules, PredefinedRowsFiltersAndWhatMayBeStored) {
    EXPECT_EQ(PredefinedWildcardText("<<DAY>>"),
              "Le joker <<DAY>> est prédéfini et ne peut être ni modifié ni effacé");
    EXPECT_EQ(FieldBindingValue("Téléphones"), "[Téléphones]");
    struct TCase {
        const char* Name;
        const char* Value;
        bool Stored;
    };
    // Both parts need something other than blanks: two spaces as a name, or a line break and a
    // space as a value, count as empty. The message names the failing pair, since all cases share
    // one line.
    for (const TCase& c :
         {TCase{"VILLE", "Paris", true}, TCase{"", "Paris", false}, TCase{"VILLE", "", false},
          TCase{"  ", "Paris", false}, TCase{"VILLE", "\r\n ", false}})
        EXPECT_EQ(CanStoreWildcard(c.Name, c.Value), c.Stored) << c.Name << "|" << c.Value;
    // The choice is the filter box's index: -1 for no filter, 0 for predefined rows and 1 for the
    // user's own.
    EXPECT_TRUE(WildcardFilterAccepts(-1, true));
    EXPECT_TRUE(WildcardFilterAccepts(0, true));
    EXPECT_FALSE(WildcardFilterAccepts(0, false));
    EXPECT_TRUE(WildcardFilterAccepts(1, false));
    EXPECT_FALSE(WildcardFilterAccepts(1, true));
}

TEST_F(WildcardWindows, PredefinedRowsAreRefusedAndTheFilterShowsOneKind) {
    TFormComodinesEmail list(Table, Fields);
    list.show();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"FIRSTNAME", "SIGN", "MYWEB"}));
    EXPECT_EQ(list.PanelNumReg->text(), "3 enregistrement(s)");
    EXPECT_TRUE(Cell(list, 0, 0, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(Cell(list, 1, 0, Qt::FontRole).value<QFont>().bold());
    // The grid shows the stored line break as one space to keep the value on a single line, while
    // the value box below shows it as a line break.
    EXPECT_EQ(Cell(list, 1, 1).toString(), "L'équipe Vesora");
    EXPECT_TRUE(list.Grid->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // On a predefined row edit and delete are off; a double click says why.
    Select(list, "FIRSTNAME");
    EXPECT_FALSE(list.AccEditar->isEnabled());
    EXPECT_FALSE(list.AccBorrar->isEnabled());
    EXPECT_EQ(list.mValor->toPlainText(), "[Nom]");
    // Queued before the double click, because the message opens while the signal is still being
    // handled.
    Fakes().Dialogs.Expect("Le joker <<FIRSTNAME>> est prédéfini et ne peut être ni modifié ni effacé");
    emit list.Grid->doubleClicked(list.Grid->currentIndex());
    Select(list, "SIGN");
    EXPECT_EQ(Table.FieldByName("sComodin")->AsString(), "SIGN") << "the grid's row is the table's";
    EXPECT_TRUE(list.AccEditar->isEnabled());
    EXPECT_EQ(list.mValor->toPlainText(), "L'équipe\nVesora");
    // A move of the table shows in the grid and the value at once.
    ASSERT_TRUE(Table.Locate("sComodin", Variant("MYWEB"), {}));
    EXPECT_EQ(list.Grid->currentIndex().row(), 2);
    EXPECT_EQ(list.mValor->toPlainText(), "https://example.org");
    EXPECT_FALSE(list.AccBorrar->isEnabled());

    EXPECT_FALSE(list.AccSuprimirFiltro->isEnabled());
    // Setting the index from code does not emit activated, which Qt reserves for a choice made by
    // the user, so the signal is emitted by hand. SetFilterChoice, used further down, needs no
    // such signal.
    list.cbFiltro->setCurrentIndex(1);
    emit list.cbFiltro->activated(1);
    EXPECT_EQ(Names(list), std::vector<std::string>{"SIGN"});
    EXPECT_EQ(list.PanelNumReg->text(), "1 enregistrement(s)");
    EXPECT_TRUE(list.AccSuprimirFiltro->isEnabled());
    list.SetFilterChoice(0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"FIRSTNAME", "MYWEB"}));
    // Triggering a disabled action does nothing in Qt, so this step works only because the filter
    // has enabled the action, as checked above.
    list.AccSuprimirFiltro->trigger();
    EXPECT_EQ(Names(list).size(), 3u);
    EXPECT_EQ(list.cbFiltro->currentIndex(), -1);
    EXPECT_FALSE(list.AccSuprimirFiltro->isEnabled());
}

// A value from a file comes through the common form's open dialog.
TEST_F(WildcardWindows, AddingTakesCapitalsAFieldOrAFileAndIsNeverPredefined) {
    // Locals are destroyed in reverse order, so the hooks outlast the common form, and the folder
    // with its file outlasts the list.
    TCommonHooks hooks;
    TFormComun comun(hooks, nullptr);
    testing::TTempFolder folder;
    const std::string file = (std::filesystem::path(folder.Path()) / "signature.txt").string();
    // Binary mode keeps the bytes exactly as written. The escape ends before the q, which is no
    // hexadecimal digit, so it stands for the single byte E9, the é of Windows-1252. The unnamed
    // stream closes at the end of the statement, so the file is complete before the editor reads
    // it.
    std::ofstream(file, std::ios::binary) << "Cordialement,\r\nL'\xe9quipe\r\n";  // a Windows-1252 file

    TFormComodinesEmail list(Table, Fields);
    list.show();
    Fakes().Dialogs.ExpectDialog("FormEditarComodin", [](QDialog& d) {
        auto& editor = static_cast<TFormEditarComodin&>(d);
        EXPECT_EQ(editor.windowTitle(), "Ajouter joker d'e-mail");
        EXPECT_FALSE(editor.BtnAceptar->isEnabled());
        editor.edComodin->insert("téléphone");
        EXPECT_EQ(editor.edComodin->text(), "TÉLÉPHONE");
        EXPECT_FALSE(editor.BtnAceptar->isEnabled()) << "no value yet";
        editor.cbCampo->setCurrentIndex(1);
        emit editor.cbCampo->activated(1);
        EXPECT_EQ(editor.mValor->toPlainText(), "[Téléphones]");
        EXPECT_EQ(editor.cbCampo->currentIndex(), 1);
        // The value is now "[Téléphones]" followed by a line with x. Choosing the field again
        // replaces all of it instead of adding to it, which is why the row is stored as
        // "TÉLÉPHONE=[Téléphones]" without the x.
        editor.mValor->appendPlainText("x");
        EXPECT_EQ(editor.cbCampo->currentIndex(), -1) << "a value typed by hand is no longer the field's";
        editor.cbCampo->setCurrentIndex(1);
        emit editor.cbCampo->activated(1);
        EXPECT_TRUE(editor.BtnAceptar->isEnabled());
        editor.BtnAceptar->click();
    });
    list.AccCrear->trigger();
    Fakes().Dialogs.ExpectDialog("FormEditarComodin", [&](QDialog& d) {
        auto& editor = static_cast<TFormEditarComodin&>(d);
        editor.edComodin->insert("fin");
        // The file dialog opens while the editor is still up, so its handler is queued here, just
        // before the click that needs it.
        Fakes().Dialogs.ExpectDialog("OpenDlg", [&](QDialog& open) {
            auto& dialog = static_cast<QFileDialog&>(open);
            EXPECT_EQ(dialog.windowTitle(), "Sélectionnez un fichier");
            EXPECT_TRUE(dialog.nameFilters().contains("Fichiers HTML (*.htm *.html)"));
            dialog.selectFile(QString::fromStdString(file));
            open.accept();
        });
        editor.BtnFichClick();
        EXPECT_EQ(editor.mValor->toPlainText(), "Cordialement,\nL'équipe\n");
        editor.BtnAceptar->click();
    });
    list.AccCrear->trigger();
    // The new values hold plain line feeds, as the editor's text box gives them, while the
    // untouched SIGN row keeps its carriage return. Neither new row ends in "/P".
    EXPECT_EQ(Stored(), (std::vector<std::string>{"FIRSTNAME=[Nom]/P", "SIGN=L'équipe\r\nVesora",
                                                  "MYWEB=https://example.org/P", "TÉLÉPHONE=[Téléphones]",
                                                  "FIN=Cordialement,\nL'équipe\n"}));
    EXPECT_EQ(Comun::Options().BulkMailLastFolder.Get(), folder.Path());
    EXPECT_EQ(list.PanelNumReg->text(), "5 enregistrement(s)");
}

TEST_F(WildcardWindows, EditingAsksBeforeDroppingChangesAndDeletingFollowsTheOptions) {
    TFormComodinesEmail list(Table, Fields);
    list.show();
    Select(list, "SIGN");
    Fakes().Dialogs.ExpectDialog("FormEditarComodin", [](QDialog& d) {
        auto& editor = static_cast<TFormEditarComodin&>(d);
        EXPECT_EQ(editor.edComodin->text(), "SIGN");
        editor.mValor->setPlainText("Jean");
        // The changed value is what makes the cancel button ask. The second answer keeps the
        // editor open with the change, and the first closes it.
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::Second);
        editor.BtnCancelar->click();
        EXPECT_TRUE(editor.isVisible());
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::First);
        editor.BtnCancelar->click();
    });
    list.AccEditar->trigger();
    Fakes().Dialogs.ExpectDialog("FormEditarComodin", [](QDialog& d) {
        auto& editor = static_cast<TFormEditarComodin&>(d);
        editor.mValor->setPlainText("Jean");
        editor.BtnAceptar->click();
    });
    list.AccEditar->trigger();
    EXPECT_EQ(Stored()[1], "SIGN=Jean");

    // Deleting: at once after the question, or through the read-only editor
    // when the options ask to see the row first.
    Add("A", "1", false);
    list.Refresh();
    Comun::Options().chbConfirmarBorrar = true;
    // The first pass deletes SIGN after the question alone. The second deletes A, where the
    // read-only editor comes first and its accept button leads to the same question, so the
    // question is expected in both passes.
    for (bool view : {false, true}) {
        Comun::Options().chbVerRegBorrar = view;
        if (view)
            Fakes().Dialogs.ExpectDialog("FormEditarComodin", [](QDialog& d) {
                auto& editor = static_cast<TFormEditarComodin&>(d);
                EXPECT_EQ(editor.windowTitle(), "Supprimer joker d'e-mail");
                EXPECT_FALSE(editor.edComodin->isEnabled());
                editor.BtnAceptar->click();
            });
        Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER cet enregistrement ?", Answer::First);
        Select(list, view ? "A" : "SIGN");
        list.AccBorrar->trigger();
    }
    EXPECT_EQ(Names(list), (std::vector<std::string>{"FIRSTNAME", "MYWEB"}));
    // A "no" keeps the row.
    Add("B", "2", false);
    list.Refresh();
    Comun::Options().chbVerRegBorrar = false;
    Select(list, "B");
    Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER cet enregistrement ?", Answer::Second);
    list.AccBorrar->trigger();
    EXPECT_EQ(Names(list).size(), 3u);
}

TEST_F(WildcardWindows, TheListRemembersItsSizeFilterAndColumns) {
    Comun::Options().chbPosicionVentanas = true;
    Comun::Options().chbParamVentanas = true;
    Fakes().Dialogs.ExpectDialog("FormComodinesEmail", [](QDialog& d) {
        auto& list = static_cast<TFormComodinesEmail&>(d);
        d.resize(700, 520);
        list.SetFilterChoice(1);
        // A width the list would not have by itself, so finding 213 after reopening shows that it
        // was restored, and not finding it later shows that it was left out.
        list.Grid->setColumnWidth(0, 213);
        list.Grid->setColumnHidden(2, true);
        list.AccCerrar->trigger();
    });
    // Returns only once the handler has closed the window, so the options read below are those
    // saved on closing.
    ShowWildcardsWindow(Table, Fields);
    EXPECT_EQ(Comun::Options().WildcardsPlacement.Width.Get(), 700);
    EXPECT_EQ(Comun::Options().WildcardsFilter.Get(), 1);
    EXPECT_FALSE(Table.Filtered()) << "the table is left unfiltered";
    Fakes().Dialogs.ExpectDialog("FormComodinesEmail", [](QDialog& d) {
        auto& list = static_cast<TFormComodinesEmail&>(d);
        EXPECT_EQ(d.width(), 700);
        EXPECT_EQ(list.cbFiltro->currentIndex(), 1);
        EXPECT_EQ(Names(list), std::vector<std::string>{"SIGN"});
        EXPECT_EQ(list.Grid->columnWidth(0), 213);
        EXPECT_TRUE(list.Grid->isColumnHidden(2));
        list.AccCerrar->trigger();
    });
    ShowWildcardsWindow(Table, Fields);

    // Without the window parameters option the design's columns come back.
    Comun::Options().chbParamVentanas = false;
    Fakes().Dialogs.ExpectDialog("FormComodinesEmail", [](QDialog& d) {
        auto& list = static_cast<TFormComodinesEmail&>(d);
        EXPECT_NE(list.Grid->columnWidth(0), 213);
        EXPECT_FALSE(list.Grid->isColumnHidden(2));
        list.AccCerrar->trigger();
    });
    ShowWildcardsWindow(Table, Fields);
}

// The information text has the information panel's look; shown, the value
// is an information display and the count stands out as the appearance
// options say.
TEST_F(WildcardWindows, TheValueAndTheCountShowAsInformation) {
    // A reference to the shared record, not a copy: the values must be in place before the list is
    // built, since its look is taken from them.
    TOptionRecord& options = Comun::Options();
    options.chbGridsBold = true;
    options.edColorTextoResaltado = 0x0000C0;
    options.edColorControlesInfo = 0xE0FFFF;
    TFormComodinesEmail list(Table, Fields);
    auto* info = list.findChild<QLabel*>("LblInfo");
    // Stops the test here if the label is missing, because the next lines use the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->font().bold());
    EXPECT_EQ(info->palette().color(QPalette::Window),
              ui::ColorValueToQColor(UtilSistema::AppearanceSettings().InfoPanelColor1));
    list.show();
    // The expected colour goes through the same conversion as the option's number, so the test
    // does not depend on how the number orders its red, green and blue parts.
    const QColor infoColour = ui::ColorValueToQColor(0xE0FFFF);
    EXPECT_EQ(list.mValor->palette().color(QPalette::Base), infoColour);
    EXPECT_TRUE(list.mValor->isReadOnly());
    EXPECT_TRUE(list.PanelNumReg->font().bold());
    EXPECT_EQ(list.PanelNumReg->palette().color(QPalette::WindowText), ui::ColorValueToQColor(0x0000C0));
    EXPECT_EQ(list.PanelNumReg->palette().color(QPalette::Window), infoColour);
    EXPECT_FALSE(list.Grid->palette().color(QPalette::Base) == infoColour) << "the grid keeps its own look";
}

}  // namespace
}  // namespace vesora
