// The layout editor over a BdConfig table, driven as a user would through
// the scripted dialog service: new names, two names typed in turn, an
// existing name overwritten or not, deletion without showing the form, the
// OK button's rule, and provisional rows a killed process left behind.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "foundation/options/comun.h"
#include "foundation/windows/form_editar_config.h"
#include "platform/db/field.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Runs the layout editor against an in-memory table of layout rows. Each test scripts the user's
// actions and the answers to the questions before it calls OpenInMode, because the dialog runs
// inside that call and the script is played there. The call's result and the rows left in the
// table are then checked. The table's current row is shared state: the delete and edit modes act
// on it, the add mode leaves it on the row it wrote, and Names() moves it to the end.
class LayoutEditor : public testing::WindowsTest {
protected:
    LayoutEditor() {
        // AddRow gives its values by position, so a column added or moved here needs the same
        // change there.
        Table.Structure = {{"Id", ftInteger},      {"pUsuario", ftInteger}, {"sForm", ftString, 50},
                           {"sComponente", ftString, 50}, {"fUsuario", ftBoolean}, {"fBorrar", ftBoolean},
                           {"sNombre", ftString, 100}, {"mNotas", ftMemo},    {"FechaModif", ftDateTime},
                           {"FechaCreacion", ftDateTime}};
        Table.Open();
        AddRow(1, "Par ville", false);
        AddRow(2, "Compacte", false);
        // Same component but another form: the name list for FormContactos must leave this row
        // out.
        AddRow(3, "Autre fenêtre", false, "FormAgenda");
    }
    void AddRow(int id, const std::string& name, bool provisional, const std::string& form = "FormContactos") {
        // The 0 and the component equal what Add passes to OpenInMode, so the form name is what
        // separates the rows.
        Table.AppendRecordValues({Variant(id), Variant(0), Variant(form), Variant("cxGrid.gvContactos"), Variant(true),
                                  Variant(provisional), Variant(name), Variant(""), Variant::Null(), Variant::Null()});
    }
    // Opens the editor in add mode for FormContactos, lets the callback play the user on the shown
    // dialog, and returns OpenInMode's result: true once OK has saved, false after Cancel.
    bool Add(std::function<void(TFormEditarConfig&)> user) {
        Fakes().Dialogs.ExpectDialog("FormEditarConfig", [user](QDialog& d) { user(static_cast<TFormEditarConfig&>(d)); });
        auto editor = MakeForm<TFormEditarConfig>();
        editor->Ds = &Table;
        return editor->OpenInMode(2, "FormContactos", 0, "cxGrid.gvContactos");
    }
    // Names of the rows, provisional ones marked "*".
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // The walk ends at Eof, so a test that reads the row left current by the editor must do so
        // before calling this.
        for (Table.First(); !Table.Eof(); Table.Next())
            names.push_back(Table.FieldByName("sNombre")->AsString() + (Table.FieldByName("fBorrar")->AsBoolean() ? "*" : ""));
        return names;
    }
    testing::TMemoryDataSet Table;
};

TEST_F(LayoutEditor, ANewNameGetsOneRowAndCancelWritesNothing) {
    EXPECT_FALSE(Add([](TFormEditarConfig& e) {
        e.luNombre->setEditText("Essai");
        // The answer is queued before the click, since the question is asked while click() runs.
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::First);
        e.BtnCancelar->click();
    }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Par ville", "Compacte", "Autre fenêtre"}));

    // Two names typed in turn: the last one is kept, with the notes.
    EXPECT_TRUE(Add([](TFormEditarConfig& e) {
        EXPECT_EQ(e.luNombre->count(), 2);  // this grid's names only
        e.luNombre->setEditText("Premier");
        e.luNombre->setEditText("Second");
        e.mNotas->setPlainText("ligne 1\nligne 2");
        e.BtnAceptar->click();
    }));
    EXPECT_EQ(Table.FieldByName("sNombre")->AsString(), "Second");  // the row that receives the layout
    // Line breaks are stored as CR LF and the text gets one at its end, so two lines typed with a
    // single LF between them come back with two CR LF pairs.
    EXPECT_EQ(Table.FieldByName("mNotas")->AsString(), "ligne 1\r\nligne 2\r\n");
    EXPECT_FALSE(Table.FieldByName("FechaCreacion")->IsNull());
    // One row for two typed names: "Premier" leaves neither a row nor a provisional mark.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Par ville", "Compacte", "Autre fenêtre", "Second"}));
}

TEST_F(LayoutEditor, AnExistingNameIsOverwrittenOnlyAfterTheQuestion) {
    // Refused: the editor stays open, nothing written.
    EXPECT_TRUE(Add([](TFormEditarConfig& e) {
        // Differs from the stored "Par ville" by case alone, yet counts as the same name; after
        // the overwrite the row keeps its stored spelling.
        e.luNombre->setEditText("par VILLE");
        e.mNotas->setPlainText("nouvelles notes");
        Fakes().Dialogs.Expect("Voulez-vous le remplacer ?", Answer::Second);
        e.BtnAceptar->click();
        EXPECT_TRUE(e.isVisible());
        Fakes().Dialogs.Expect("Voulez-vous le remplacer ?", Answer::First);
        e.BtnAceptar->click();
    }));
    EXPECT_EQ(Table.FieldByName("sNombre")->AsString(), "Par ville");
    EXPECT_EQ(Table.FieldByName("mNotas")->AsString(), "nouvelles notes\r\n");
    EXPECT_EQ(Table.RecordCount(), 3);
}

TEST_F(LayoutEditor, OkNeedsAName) {
    EXPECT_FALSE(Add([](TFormEditarConfig& e) {
        EXPECT_FALSE(e.BtnAceptar->isEnabled());
        e.mNotas->setPlainText("des notes seulement");
        EXPECT_FALSE(e.BtnAceptar->isEnabled());
        e.luNombre->setEditText("  ");
        EXPECT_FALSE(e.BtnAceptar->isEnabled());
        e.luNombre->setEditText("Nom");
        EXPECT_TRUE(e.BtnAceptar->isEnabled());
        e.luNombre->setEditText("");
        EXPECT_FALSE(e.BtnAceptar->isEnabled());
        // Notes have been typed, so Cancel asks although the name is empty again.
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::First);
        e.BtnCancelar->click();
    }));
}

TEST_F(LayoutEditor, ProvisionalRowsLeftByAKilledProcessGoAndNeverShow) {
    AddRow(4, "Fantôme", true);
    AddRow(5, "Fantôme 2", true);
    EXPECT_FALSE(Add([](TFormEditarConfig& e) {
        // The added rows belong to this form and component too, yet the list holds two names: 5
        // rows less 2 provisional ones and 1 of FormAgenda.
        EXPECT_EQ(e.luNombre->count(), 2);
        e.BtnCancelar->click();
    }));
    // The provisional rows are gone even though the editor was cancelled.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Par ville", "Compacte", "Autre fenêtre"}));
}

TEST_F(LayoutEditor, DeleteWithoutShowingTheRecordAsksOnlyTheQuestion) {
    Comun::Options().chbVerRegBorrar = false;
    Comun::Options().chbConfirmarBorrar = true;
    // Delete mode works on the current row, here "Par ville", which the second question names.
    Table.First();
    auto editor = MakeForm<TFormEditarConfig>();
    editor->Ds = &Table;
    Fakes().Dialogs.Expect("SUPPRIMER cet enregistrement", Answer::Second);
    // A refused delete and a completed one both return false, so the row count and the names tell
    // them apart.
    EXPECT_FALSE(editor->OpenInMode(3, "", 0, ""));
    EXPECT_EQ(Table.RecordCount(), 3);
    Fakes().Dialogs.Expect("\"Par ville\"", Answer::First);
    EXPECT_FALSE(editor->OpenInMode(3, "", 0, ""));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Compacte", "Autre fenêtre"}));

    // Shown first when the option asks for it; the edit mode renames.
    Comun::Options().chbVerRegBorrar = true;
    // Names() left the table at its end; mode 1 edits the current row, which is now "Compacte".
    Table.First();
    Fakes().Dialogs.ExpectDialog("FormEditarConfig", [](QDialog& d) {
        auto& e = static_cast<TFormEditarConfig&>(d);
        EXPECT_EQ(e.windowTitle().toStdString(), "Éditer configuration de table");
        // Mode 1 takes the name from edNombre, where the add mode takes it from luNombre.
        e.edNombre->setText("Compacte 2");
        e.BtnAceptar->click();
    });
    EXPECT_TRUE(editor->OpenInMode(1, "", 0, ""));
    EXPECT_EQ(Table.FieldByName("sNombre")->AsString(), "Compacte 2");
}

}  // namespace
}  // namespace vesora
