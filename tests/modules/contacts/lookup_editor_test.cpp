// The lookup-list editor driven as a user meets it: the list window and its
// record dialog over the installed data directory.
#include "modules/contacts/lookup_editor.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "contacts_fixture.h"
#include "foundation/options/option_record.h"
#include "platform/ui/qt_paint.h"

namespace vesora::testing {
namespace {

using contacts::EditLookupTable;

class TLookupEditorTest : public TContactsTest {
protected:
    // Runs the editor on a dataset of the data module; work acts in the list window.
    int Edit(const char* dataSet, const std::function<void(QDialog&)>& work) {
        // The handler has to be registered before the editor starts, because EditLookupTable opens
        // the window and returns after it closes, so work runs inside that call. The tests below
        // expect 0 for no change, 1 after an add or edit, and 2 once something was deleted.
        Fakes().Dialogs.ExpectDialog("FormBdAux", work);
        return EditLookupTable(Data(dataSet), *Module);
    }
    // From inside the list window: adds an entry with the text.
    static void Add(QDialog& window, const QString& text) {
        // Registered before AccAnadir is triggered, as the record dialog opens within Trigger. The
        // text is captured by value and so belongs to the handler.
        Fakes().Dialogs.ExpectDialog("FormEditarBdAux", [text](QDialog& editor) {
            Type(editor, "EditDato", text);
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccAnadir");
    }
    // Makes the row with exactly this text current, which the edit and delete actions then work
    // on.
    static void Select(QDialog& window, const QString& text) {
        auto* grid = window.findChild<QTableWidget*>("Grid");
        const auto found = grid->findItems(text, Qt::MatchExactly);
        // The text must be unique in the list. A failed ASSERT leaves just this helper, so the
        // caller goes on with the row that was current before.
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        grid->setCurrentItem(found.front());
    }
    // Reads the first column from top to bottom, so comparisons cover the order of the entries as
    // well as their texts.
    static QStringList Shown(QDialog& window) {
        auto* grid = window.findChild<QTableWidget*>("Grid");
        QStringList rows;
        for (int row = 0; row < grid->rowCount(); ++row) rows << grid->item(row, 0)->text();
        return rows;
    }
};

TEST_F(TLookupEditorTest, EachListHasItsTitleLabelAndFieldSize) {
    struct TCase {
        const char* DataSet;
        const char* Title;
        const char* Label;
        int Size;
    };
    // Size is the width expected for the text field. The filler typed below is plain ASCII, where
    // characters and bytes count alike; the next test covers letters that take two bytes.
    const TCase cases[] = {
        {"TblGrupos", "Groupes d'adresses", "Groupe", 25},
        {"TblCategorias", "Catégories d'adresses", "Catégories", 40},
        {"TblPaises", "Pays", "Pays", 25},
        {"TblDireccCampos", "Champs d'adresses", "Nom du champ", 40},
        {"TblDireccSaludos", "Salutations d'adresses", "Salutation", 25},
        {"TblDireccSufijos", "Suffixes d'adresses", "Suffixe", 15},
        {"TblFichasGrupos", "Groupes de fiches", "Groupe", 25},
        {"TblHistorialGrupos", "Groupes d'historique", "Groupe", 25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.DataSet);
        const int changed = Edit(c.DataSet, [&c](QDialog& window) {
            EXPECT_EQ(window.windowTitle().toStdString(), c.Title);
            auto* grid = window.findChild<QTableWidget*>("Grid");
            EXPECT_EQ(grid->horizontalHeaderItem(0)->text().toStdString(), c.Title);
            Fakes().Dialogs.ExpectDialog("FormEditarBdAux", [&c](QDialog& editor) {
                // The dialog title is built from the list's title in lower case, so TblPaises
                // gives "Ajouter pays".
                EXPECT_EQ(editor.windowTitle(), QStringLiteral("Ajouter ") + QString::fromUtf8(c.Title).toLower());
                EXPECT_EQ(editor.findChild<QLabel*>("LblDato")->text().toStdString(), c.Label);
                auto* edit = editor.findChild<QLineEdit*>("EditDato");
                EXPECT_EQ(edit->maxLength(), c.Size);
                // An empty text cannot be accepted, so the button starts disabled; it has to be
                // enabled by the typing before the click further down.
                EXPECT_FALSE(editor.findChild<QPushButton*>("BtnAceptar")->isEnabled());
                // Five characters too many are typed and the edit keeps Size of them; for the
                // suffixes 20 become 15.
                Type(editor, "EditDato", QString(c.Size + 5, QLatin1Char('x')));
                EXPECT_EQ(edit->text().size(), c.Size);
                Click(editor, "BtnAceptar");
            });
            Trigger(window, "AccAnadir");
            EXPECT_TRUE(Shown(window).contains(QString(c.Size, QLatin1Char('x'))));
        });
        EXPECT_EQ(changed, 1);
    }
}

TEST_F(TLookupEditorTest, AnEntryTextIsCutOnWholeCharacters) {
    Edit("TblDireccSufijos", [](QDialog& window) {
        Fakes().Dialogs.ExpectDialog("FormEditarBdAux", [](QDialog& editor) {
            // 15 bytes hold seven "é" and one "x".
            Type(editor, "EditDato", QStringLiteral("éééééééxé"));
            // Seven "é" take 14 bytes and the "x" the fifteenth. The last "é" would need bytes 16
            // and 17, so it is left out whole and not cut in half.
            EXPECT_EQ(editor.findChild<QLineEdit*>("EditDato")->text(), QStringLiteral("éééééééx"));
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccAnadir");
    });
    bool found = false;
    // The stored row is compared too, as a cut made on the way to the table would not show in the
    // edit.
    for (const auto& row : Rows("BdDireccSufijos", {"sNombre"})) found = found || row.at("sNombre") == "éééééééx";
    EXPECT_TRUE(found);
}

TEST_F(TLookupEditorTest, ANewCategoryTakesTheLowestFreeId) {
    // The existing rows go first, so that the ids in use are exactly those inserted here: 1, 2, 4
    // and 5, with 3 as the lowest gap.
    Empty("BdCategorias");
    Insert("BdCategorias", {{{"IdRegistro", 1}, {"Categoria", "Un"}},
                            {{"IdRegistro", 2}, {"Categoria", "Deux"}},
                            {{"IdRegistro", 4}, {"Categoria", "Quatre"}},
                            {{"IdRegistro", 5}, {"Categoria", "Cinq"}}});
    Edit("TblCategorias", [](QDialog& window) { Add(window, QStringLiteral("Trois")); });
    std::map<std::string, std::string> ids;
    for (const auto& row : Rows("BdCategorias", {"IdRegistro", "Categoria"})) ids[row.at("Categoria")] = row.at("IdRegistro");
    EXPECT_EQ(ids["Trois"], "3");
}

TEST_F(TLookupEditorTest, AFullListIsRefusedBeforeTheDialogOpens) {
    struct TCase {
        const char* Table;
        const char* DataSet;
        const char* Field;
        int Limit;
        const char* Title;
        const char* Text;
    };
    const TCase cases[] = {
        {"BdCategorias", "TblCategorias", "Categoria", 256, "Ajouter des catégories",
         "Vous avez atteint le nombre maximum de catégories autorisé"},
        {"BdDireccCampos", "TblDireccCampos", "NombreCampo", 10, "Ajouter les champs d'adresses",
         "Vous avez atteint le nombre maximum de champs d'adresses autorisé"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        Empty(c.Table);
        std::vector<std::map<std::string, Variant>> rows;
        // Stops at Limit - 1, which leaves one place: 255 categories or 9 field names are there
        // before the editor opens.
        for (int id = 1; id < c.Limit; ++id) rows.push_back({{"IdRegistro", id}, {c.Field, "n" + std::to_string(id)}});
        Insert(c.Table, rows);
        // Boxes pile up over the cases, and exactly one is expected for this one.
        Boxes.Shown.clear();
        // One more fits; the next is refused with its box and no dialog.
        const int changed = Edit(c.DataSet, [](QDialog& window) {
            Add(window, QStringLiteral("Dernier"));
            // No dialog handler is registered for this second trigger, since the refusal must come
            // before the record dialog.
            Trigger(window, "AccAnadir");
        });
        EXPECT_EQ(changed, 1);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].title, c.Title);
        EXPECT_EQ(Boxes.Shown[0].message, c.Text);
        EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkError);
        // Counting the rows in the table shows that the refused add stored nothing.
        const auto stored = Rows(c.Table, {"IdRegistro"});
        EXPECT_EQ(static_cast<int>(stored.size()), c.Limit);
    }
}

TEST_F(TLookupEditorTest, NewGroupsGetConsecutiveIdsAboveEveryIdStillPointedTo) {
    // The ids found as group, parent or contact reference are 1, 2, 3, 6 and 9, so the new ones
    // start at 10. Reusing 6 or 9 would put Orphelin or Durand into a new group they never
    // belonged to, so gaps are not filled as they are for categories.
    Empty("BdGrupos");
    Insert("BdGrupos", {{{"Grupo", "Famille"}, {"IdGrupo", 1}, {"IdGrupoAnt", 1}},
                        {{"Grupo", "Amis"}, {"IdGrupo", 2}, {"IdGrupoAnt", 2}},
                        // A sub-group of a group deleted earlier (id 6).
                        {{"Grupo", "Orphelin"}, {"IdGrupo", 3}, {"IdGrupoAnt", 3}, {"pPadre", 6}}});
    // A contact still in a deleted group with id 9.
    Insert("BdDirecc", {{{"NOMBRE", "Durand"}, {"PGRUPO", 9}}});
    Edit("TblGrupos", [](QDialog& window) {
        Add(window, QStringLiteral("Travail"));
        // The second add has to take the first one's id into account, or both groups would get 10.
        Add(window, QStringLiteral("Sport"));
    });
    using TIds = std::pair<std::string, std::string>;
    std::map<std::string, TIds> ids;
    for (const auto& row : Rows("BdGrupos", {"Grupo", "IdGrupo", "IdGrupoAnt"}))
        ids[row.at("Grupo")] = {row.at("IdGrupo"), row.at("IdGrupoAnt")};
    // A new group starts with the same number in both id fields.
    EXPECT_EQ(ids["Travail"], TIds("10", "10"));
    EXPECT_EQ(ids["Sport"], TIds("11", "11"));
}

TEST_F(TLookupEditorTest, TheChangeCodeAndTheCallersTable) {
    TDataSet& countries = Data("TblPaises");
    countries.Open();
    // A fresh Open would stand on the first record, so waiting on the last one lets the check
    // after the first run tell whether the table was left alone.
    countries.Last();
    const std::string last = countries.FieldByName("Pais")->AsString();
    Follow({"TblPaises"});
    // Starts the log empty, so the checks below see just what the editor does to the caller's
    // table.
    Log.clear();

    // Nothing done: 0, the caller's table stays open where it was.
    EXPECT_EQ(Edit("TblPaises", [](QDialog& window) { Trigger(window, "AccCerrar"); }), 0);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(countries.FieldByName("Pais")->AsString(), last);

    // A rename: 1, and the caller's table reopened.
    Comun::Options().chbVerRegBorrar = false;
    Comun::Options().chbConfirmarBorrar = false;
    EXPECT_EQ(Edit("TblPaises",
                   [&last](QDialog& window) {
                       Select(window, QString::fromStdString(last));
                       Fakes().Dialogs.ExpectDialog("FormEditarBdAux", [](QDialog& editor) {
                           Type(editor, "EditDato", QStringLiteral("Zanzibar"));
                           Click(editor, "BtnAceptar");
                       });
                       Trigger(window, "AccEditar");
                   }),
              1);
    // One close followed by one open: the caller's table is reopened a single time, and that is
    // how the Locate below can find the new name.
    EXPECT_EQ(Log, (TLog{"close TblPaises", "open TblPaises"}));
    EXPECT_TRUE(countries.Locate("Pais", Variant("Zanzibar"), {}));

    // A delete (asked nothing with both options off) then an add: still 2.
    EXPECT_EQ(Edit("TblPaises",
                   [](QDialog& window) {
                       Select(window, QStringLiteral("Zanzibar"));
                       Trigger(window, "AccEliminar");
                       EXPECT_FALSE(Shown(window).contains(QStringLiteral("Zanzibar")));
                       // An add alone gives 1. Coming after the delete it must not lower the code
                       // from 2, or the caller could not tell that an entry is gone.
                       Add(window, QStringLiteral("Atlantide"));
                   }),
              2);
    EXPECT_FALSE(countries.Locate("Pais", Variant("Zanzibar"), {}));
    EXPECT_TRUE(countries.Locate("Pais", Variant("Atlantide"), {}));
}

TEST_F(TLookupEditorTest, DeletingThroughTheDialogAndCancelling) {
    // With both on, a delete goes through the record dialog and then a confirmation; the test
    // above has both off and gets neither.
    Comun::Options().chbVerRegBorrar = true;
    Comun::Options().chbConfirmarBorrar = true;
    Empty("BdDireccSaludos");
    Insert("BdDireccSaludos", {{{"sNombre", "Cher ami"}}, {{"sNombre", "Madame"}}});
    const int changed = Edit("TblDireccSaludos", [this](QDialog& window) {
        // Abandoning a typed change is asked; "Non" keeps the dialog.
        Fakes().Dialogs.ExpectDialog("FormEditarBdAux", [this](QDialog& editor) {
            Type(editor, "EditDato", QStringLiteral("Monsieur"));
            // Two answers for two clicks on cancel: the first refuses to abandon the text, the
            // second agrees. They are queued before the click because the question is asked during
            // it.
            Boxes.Answers = {false, true};
            Click(editor, "BtnCancelar");
            EXPECT_TRUE(editor.isVisible());
            Click(editor, "BtnCancelar");
            EXPECT_FALSE(editor.isVisible());
        });
        Trigger(window, "AccAnadir");
        // Nothing of "Monsieur" may remain after the cancelled add.
        EXPECT_EQ(Shown(window), (QStringList{"Cher ami", "Madame"}));

        // The delete dialog shows the entry read-only; refusing the
        // confirmation keeps it.
        Select(window, QStringLiteral("Madame"));
        Fakes().Dialogs.ExpectDialog("FormEditarBdAux", [this](QDialog& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Supprimer salutations d'adresses"));
            EXPECT_EQ(editor.findChild<QLineEdit*>("EditDato")->text(), QStringLiteral("Madame"));
            EXPECT_FALSE(editor.findChild<QLineEdit*>("EditDato")->isEnabled());
            Boxes.Answers = {false};
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEliminar");
        EXPECT_EQ(Shown(window), (QStringList{"Cher ami", "Madame"}));
        // The row is not selected again: "Madame" is still current after the refusal, and this
        // second delete relies on it.
        Fakes().Dialogs.ExpectDialog("FormEditarBdAux", [this](QDialog& editor) {
            Boxes.Answers = {true};
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEliminar");
        EXPECT_EQ(Shown(window), (QStringList{"Cher ami"}));
    });
    // The code is 2 for the one delete that went through; the abandoned add and the refused delete
    // do not change it.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(Rows("BdDireccSaludos", {"sNombre"}).size(), 1u);
}

TEST_F(TLookupEditorTest, EditingAnEmptyListWarnsAndOpensNothing) {
    Empty("BdDireccSufijos");
    EXPECT_EQ(Edit("TblDireccSufijos",
                   [](QDialog& window) {
                       // No dialog handler is registered for either action, so both must stop at
                       // their message box; these are the two boxes counted below.
                       Trigger(window, "AccEditar");
                       Trigger(window, "AccEliminar");
                   }),
              0);
    EXPECT_EQ(Boxes.Shown.size(), 2u);
}

// Deleting a category takes it out of every contact, wherever its position
// lies in ATRIBUTOS, so that the next category given its id starts empty.
TEST_F(TLookupEditorTest, ADeletedCategoryLeavesNoMemberBehind) {
    Comun::Options().chbVerRegBorrar = false;
    Comun::Options().chbConfirmarBorrar = false;
    // The first, an inner and the last position of the 256 flags, where an index that is off by
    // one would show.
    for (int id : {1, 3, 256}) {
        SCOPED_TRACE(id);
        Empty("BdCategorias");
        Empty("BdDirecc");
        Insert("BdCategorias", {{{"IdRegistro", 1}, {"Categoria", "Premier"}},
                                {{"IdRegistro", 2}, {"Categoria", "Deux"}},
                                {{"IdRegistro", 3}, {"Categoria", "Milieu"}},
                                {{"IdRegistro", 256}, {"Categoria", "Dernier"}}});
        // A contact holds one character per category id, at index id - 1, so the ids 1, 3 and 256
        // are at 0, 2 and 255.
        std::string all(256, '0');
        all[0] = all[2] = all[255] = '1';
        // "Aucune" belongs to no category and must come through unchanged, while "Tout" is in the
        // three categories that get deleted in turn.
        Insert("BdDirecc", {{{"NOMBRE", "Tout"}, {"ATRIBUTOS", all}}, {{"NOMBRE", "Aucune"}, {"ATRIBUTOS", std::string(256, '0')}}});
        const QString name = id == 1 ? "Premier" : id == 3 ? "Milieu" : "Dernier";
        Edit("TblCategorias", [&name](QDialog& window) {
            Select(window, name);
            Trigger(window, "AccEliminar");
            // Added in the same window right after the delete, so the freed id is already up for
            // reuse.
            Add(window, QStringLiteral("Nouvelle"));
        });
        std::string expected = all;
        // Just the deleted category's flag drops to 0; "Tout" must keep the other two.
        expected[static_cast<std::size_t>(id - 1)] = '0';
        const auto contacts = Rows("BdDirecc", {"NOMBRE", "ATRIBUTOS"});
        ASSERT_EQ(contacts.size(), 2u);
        for (const auto& contact : contacts)
            EXPECT_EQ(contact.at("ATRIBUTOS"), contact.at("NOMBRE") == "Tout" ? expected : std::string(256, '0'));
        std::map<std::string, std::string> ids;
        for (const auto& row : Rows("BdCategorias", {"IdRegistro", "Categoria"})) ids[row.at("Categoria")] = row.at("IdRegistro");
        // After deleting 1 or 3 the new category gets that id. After 256 the ids 1, 2 and 3 are
        // still taken, so the lowest free one is 4.
        EXPECT_EQ(ids["Nouvelle"], std::to_string(id == 256 ? 4 : id));
    }
}

TEST_F(TLookupEditorTest, TheListKeepsItsColumnLayoutAndShowsItsCountAsTheAppearanceSays) {
    TOptionRecord& options = Comun::Options();
    options.chbParamVentanas = true;
    options.chbGridsBold = true;
    // The two colours differ, so a swap of text and background would be noticed.
    options.edColorTextoResaltado = 0x0000C0;
    options.edColorControlesInfo = 0xE0FFFF;
    Edit("TblPaises", [](QDialog& window) {
        auto* count = window.findChild<QLabel*>("PanelNumReg");
        auto* grid = window.findChild<QTableWidget*>("Grid");
        EXPECT_TRUE(count->font().bold());
        EXPECT_EQ(count->palette().color(count->foregroundRole()), ui::ColorValueToQColor(0x0000C0));
        EXPECT_EQ(count->palette().color(QPalette::Window), ui::ColorValueToQColor(0xE0FFFF));
        // Qt fills a child widget's background from its palette when this flag is set; the right
        // palette alone would not be visible.
        EXPECT_TRUE(count->autoFillBackground());
        EXPECT_TRUE(grid->font().bold()) << "the entries are bold like the count";
        EXPECT_FALSE(grid->horizontalHeader()->font().bold()) << "the title keeps its font";
        // The width is changed before the window closes, since the next window has to find it in
        // the remembered layout.
        grid->setColumnWidth(0, 640);
        Trigger(window, "AccCerrar");
    });
    // The next window opens with the column as it was left.
    Edit("TblPaises", [](QDialog& window) {
        EXPECT_EQ(window.findChild<QTableWidget*>("Grid")->columnWidth(0), 640);
        Trigger(window, "AccCerrar");
    });
    // Without the remember option: the design layout, and plain texts.
    options.chbParamVentanas = false;
    options.chbGridsBold = false;
    Edit("TblPaises", [](QDialog& window) {
        auto* grid = window.findChild<QTableWidget*>("Grid");
        EXPECT_LT(grid->columnWidth(0), 640);
        EXPECT_FALSE(grid->font().bold());
        EXPECT_FALSE(window.findChild<QLabel*>("PanelNumReg")->font().bold());
        Trigger(window, "AccCerrar");
    });
}

}  // namespace
}  // namespace vesora::testing
