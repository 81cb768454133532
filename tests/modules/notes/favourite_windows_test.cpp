// The favourites window, the favourite editor and the favourite groups
// window and editor driven as a user meets them, over the data module's
// favourites and groups tables of a fresh data directory.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include "foundation/error_log.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/util_vdb.h"
#include "modules/notes/event_type_icon.h"
#include "modules/notes/favourite_editor.h"
#include "modules/notes/favourite_groups_window.h"
#include "modules/notes/favourite_menu_widget.h"
#include "modules/notes/favourites_window.h"
#include "platform/ui/image_list.h"
#include "tests/modules/contacts/contacts_fixture.h"

namespace vesora::testing {
namespace {

// Builds the real editor and window over the data module's shared tables and replaces what lies
// outside them, such as the clock, the file and contact choosers and the group renumbering. Tests
// queue the work for each dialog, act through the window's actions and then read the tables.
class FavouriteWindowsTest : public TContactsTest {
protected:
    FavouriteWindowsTest() : Favourites(Data("TblFavoritos")), Groups(Data("TblFavGrupos")) {
        // The tables belong to the data module and may already be open, so they are opened only
        // when needed.
        if (!Favourites.Active()) Favourites.Open();
        if (!Groups.Active()) Groups.Open();
        // Fixes the starting point of the delete options: the record is shown first, and no
        // question follows. Tests that need something else change them afterwards.
        Comun::Options().chbVerRegBorrar = true;
        Comun::Options().chbConfirmarBorrar = false;
        notes::TFavouriteEditorServices services;
        // A fixed date keeps the editor independent of the day the test runs.
        services.Now = [] { return EncodeDate(2026, 3, 10); };
        services.ChooseFile = [this](const std::string& title, const std::string&, const std::string&) {
            EXPECT_EQ(title, "Sélectionnez un fichier");
            return Chosen;
        };
        services.PickContact = [this](int kind) {
            PickedKinds.push_back(kind);
            return Contact;
        };
        services.EditGroups = [this](int kind) { GroupWindowKinds.push_back(kind); };
        Editor = MakeForm<notes::TFormEditarFavoritos>(Favourites, Groups, services);
        notes::TFavouritesWindowServices windowServices;
        windowServices.RenumberGroups = [this](UtilVdb::TProgress*) { ++Renumbered; };
        // Menu is created only at the end of this constructor. That is enough, because the
        // function runs when the test menu is opened and not when it is stored here.
        windowServices.FillTestMenu = [this](QMenu* menu) { Menu->FillFavouritesMenu(menu, -1, false); };
        // The window keeps using the editor it is given, so the editor has to be built first.
        Window = MakeForm<notes::TFormFavoritos>(Favourites, *Editor, windowServices);
        Menu = std::make_unique<notes::TFavouritesMenu>(Favourites, &Groups, notes::TFavouritesMenu::TServices{});
    }

    // Appends a favourite straight to the table and gives back its id. emplace leaves a field that
    // is already in more as it is, so a caller's value wins over the default: passing fRed true
    // keeps it true.
    std::int32_t Add(int kind, const std::string& description, std::map<std::string, Variant> more = {}) {
        Favourites.SetFiltered(false);
        Favourites.Append();
        more.emplace("Tipo", Variant(kind));
        more.emplace("sDescripcion", Variant(description));
        more.emplace("fRed", Variant(false));
        more.emplace("NumAccesos", Variant(std::int32_t(0)));
        for (const auto& [field, value] : more) Favourites.FieldByName(field)->SetValue(value);
        Favourites.Post();
        return Favourites.FieldByName("IdRegistro")->AsInteger();
    }
    // The favourites window, run modally; work acts in it and closes it.
    void InWindow(const std::function<void(QDialog&)>& work) {
        Fakes().Dialogs.ExpectDialog("FormFavoritos", work);
        Window->ShowFavourites();
    }
    static void InEditor(const std::function<void(QDialog&)>& work) {
        Fakes().Dialogs.ExpectDialog("FormEditarFavoritos", work);
    }
    // The descriptions in the first column, in the order displayed.
    QStringList Shown() const {
        QStringList names;
        for (int row = 0; row < Window->DbGrid->rowCount(); ++row) names << Window->DbGrid->item(row, 0)->text();
        return names;
    }
    // Gives an empty map when the id is gone, which is how a test shows a deletion. It takes the
    // filter off and moves the cursor of the shared table, so it belongs after the window is
    // closed.
    std::map<std::string, std::string> Stored(std::int32_t id) {
        Favourites.SetFiltered(false);
        std::map<std::string, std::string> row;
        if (!Favourites.Locate("IdRegistro", Variant(id), {})) return row;
        for (const char* field : {"Tipo", "sDescripcion", "mValor", "mDirectorio", "mParametros", "mNotas", "pGrupo",
                                  "NumAccesos", "IndAccesos", "IndFecha", "fRed"})
            row[field] = Favourites.FieldByName(field)->AsString();
        return row;
    }

    TDataSet& Favourites;
    TDataSet& Groups;
    // Members are destroyed in reverse order, so the window goes before the editor it refers to.
    // Keep them in this order.
    std::unique_ptr<notes::TFormEditarFavoritos> Editor;
    std::unique_ptr<notes::TFormFavoritos> Window;
    std::unique_ptr<notes::TFavouritesMenu> Menu;
    // File path the replaced file dialog gives back; read at the click.
    std::string Chosen;
    // Contact the replaced chooser gives back; without a value, no contact is given.
    std::optional<notes::TContactChoice> Contact;
    // The kind passed at each request for a contact.
    std::vector<int> PickedKinds;
    std::vector<int> GroupWindowKinds;
    // How many times the window asked for the groups to be renumbered.
    int Renumbered = 0;
};

TEST_F(FavouriteWindowsTest, AProgramIsAddedUnderTheKindShownWithItsFolderFromTheExecutable) {
    const std::string program = Folder.Path() + "/outils/calcul";
    std::filesystem::create_directories(Folder.Path() + "/outils");
    std::ofstream(program) << "#!/bin/sh\n";
    // The execute permission matters: the working folder is taken from the file only when it can
    // be run.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Add(2, "Photos", {{"mValor", Variant("/srv/photos")}});
    Add(4, "Réseau", {{"mValor", Variant("/x.odt")}, {"fRed", Variant(true)}});
    std::int32_t added = 0;
    InWindow([&](QDialog& window) {
        EXPECT_EQ(Shown(), QStringList{"Photos"}) << "network favourites are never shown";
        // With no kind filtered, there is no kind for this action to add under, so Insert belongs
        // to the general "new" action.
        EXPECT_FALSE(Window->AccCrearFavFiltro->isEnabled());
        EXPECT_EQ(Window->AccCrear->shortcut(), QKeySequence(Qt::Key_Insert));
        Window->FilterByKind(3);
        // Neither record above is a program, so the list under kind 3 is empty.
        EXPECT_TRUE(Shown().isEmpty());
        EXPECT_TRUE(Window->DbGrid->isColumnHidden(1));
        EXPECT_EQ(Window->KindShown(), 3);
        ASSERT_TRUE(Window->AccCrearFavFiltro->isEnabled());
        // Insert moves to the action that adds under the shown kind and is taken off the other. Qt
        // treats a key held by two enabled actions as ambiguous and triggers neither.
        EXPECT_EQ(Window->AccCrearFavFiltro->shortcut(), QKeySequence(Qt::Key_Insert));
        EXPECT_TRUE(Window->AccCrear->shortcut().isEmpty());
        InEditor([&](QDialog& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Ajouter favoris (Programmes)"));
        // A QLabel turns "&x" into an underlined letter only when it has a buddy; otherwise the
        // "&" itself is drawn. The pattern finds a single "&" before a character and passes over
        // the doubled "&&".
        for (QLabel* label : editor.findChildren<QLabel*>())
            if (label->text().contains(QRegularExpression(QStringLiteral("(^|[^&])&[^&\\s]"))))
                EXPECT_NE(label->buddy(), nullptr) << "shows its \"&\": " << label->text().toStdString();
            EXPECT_FALSE(editor.findChild<QPushButton*>("BtnAceptar")->isEnabled());
            EXPECT_FALSE(editor.findChild<QPushButton*>("BtnSelecContacto")->isVisible());
            Type(editor, "edDescripcion", QStringLiteral("Calcul"));
            // A description alone is not enough for this kind; it also needs a value, here the
            // file.
            EXPECT_FALSE(editor.findChild<QPushButton*>("BtnAceptar")->isEnabled()) << "no file yet";
            Chosen = program;
            Click(editor, "BtnFichProg");
            // Choosing the executable filled the empty folder field with its parent directory.
            EXPECT_EQ(editor.findChild<QLineEdit*>("mDirProg")->text().toStdString(), Folder.Path() + "/outils");
            Type(editor, "mParamProg", QStringLiteral("-a \"b c\""));
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccCrearFavFiltro");
        EXPECT_EQ(Shown(), QStringList{"Calcul"});
        // After the accept, the table still stands on the record just added, so its id can be read
        // here.
        added = Favourites.FieldByName("IdRegistro")->AsInteger();
        // A kind of the program's records adds through the "new" menu only.
        Window->FilterByKind(0);
        EXPECT_FALSE(Window->AccCrearFavFiltro->isEnabled());
        Trigger(window, "AccCerrar");
    });
    const auto row = Stored(added);
    EXPECT_EQ(row.at("Tipo"), "3");
    EXPECT_EQ(row.at("mValor"), program);
    EXPECT_EQ(row.at("mDirectorio"), Folder.Path() + "/outils");
    EXPECT_EQ(row.at("mParametros"), "-a \"b c\"");
    EXPECT_EQ(row.at("NumAccesos"), "0");
    EXPECT_EQ(row.at("IndAccesos"), "0");
    EXPECT_EQ(row.at("fRed"), "False");
    // Closing stored the window's block and left the table unfiltered.
    EXPECT_EQ(Comun::Options().FavouritesSaved, 255);
    EXPECT_FALSE(Favourites.Filtered());
    // Closing asks for renumbering only when groups were changed while the window was open.
    EXPECT_EQ(Renumbered, 0) << "no group changed";
}

TEST_F(FavouriteWindowsTest, RecordFavouritesKeepAllButTheirNotesAndDeletingFollowsTheOptions) {
    // A favourite of kind 0 refers to a record of the program through pFuncion and pRegistro. Here
    // pFuncion 2 is shown in the editor as "Adresses".
    const auto record = Add(0, "Martin Dupont", {{"pFuncion", Variant(2)}, {"pRegistro", Variant(7)}});
    const auto folder = Add(2, "Photos", {{"mValor", Variant("/srv/photos")}});
    InWindow([&](QDialog& window) {
        Window->DbGrid->selectRow(0);
        InEditor([&](QDialog& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Éditer favoris (Enregistrements du programme)"));
            auto* name = editor.findChild<QLineEdit*>("edRegistro");
            // The name comes from the record, so it can be read but not changed; the notes are the
            // part edited here.
            EXPECT_TRUE(name->isReadOnly());
            EXPECT_EQ(name->text(), QStringLiteral("Martin Dupont"));
            EXPECT_EQ(editor.findChild<QLineEdit*>("edFuncionReg")->text(), QStringLiteral("Adresses"));
            editor.findChild<QPlainTextEdit*>("mNotas")->setPlainText(QStringLiteral("client depuis 2010"));
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEditar");
        // The window's own notes box follows the edit without being reopened.
        EXPECT_EQ(Window->mNotas->toPlainText(), QStringLiteral("client depuis 2010"));

        // With the show-before-delete option off the editor never shows.
        Comun::Options().chbVerRegBorrar = false;
        Window->DbGrid->selectRow(1);
        Trigger(window, "AccEliminar");
        EXPECT_EQ(Shown(), QStringList{"Martin Dupont"});
        Trigger(window, "AccCerrar");
    });
    // One editor only, from the edit: the deletion opened none.
    EXPECT_EQ(Fakes().Dialogs.Dialogs(), (std::vector<std::string>{"FormFavoritos", "FormEditarFavoritos"}));
    const auto row = Stored(record);
    EXPECT_EQ(row.at("mNotas"), "client depuis 2010");
    EXPECT_EQ(row.at("sDescripcion"), "Martin Dupont");
    EXPECT_EQ(row.at("Tipo"), "0");
    EXPECT_TRUE(Stored(folder).empty());
}

TEST_F(FavouriteWindowsTest, AContactGivesItsNameAndNumbersAndWithoutNumbersNothingIsStored) {
    InWindow([&](QDialog& window) {
        Window->FilterByKind(5);
        InEditor([&](QDialog& editor) {
            auto* accept = editor.findChild<QPushButton*>("BtnAceptar");
            auto* numbers = editor.findChild<QComboBox*>("cbTelefono");
            // A contact without numbers still fills in the name, but leaves the value empty, and a
            // favourite of this kind cannot be stored without one.
            Contact = notes::TContactChoice{"Jeanne Petit", {}};
            Click(editor, "BtnSelecContacto");
            EXPECT_EQ(editor.findChild<QLineEdit*>("edDescripcion")->text(), QStringLiteral("Jeanne Petit"));
            EXPECT_TRUE(numbers->currentText().isEmpty());
            EXPECT_FALSE(accept->isEnabled()) << "a contact without numbers";
            // A second choice replaces the first. The list takes both numbers and the first
            // becomes current, which is enough to make the favourite acceptable.
            Contact = notes::TContactChoice{"Jeanne Petit", {"Bureau: 01 23 45 67 89", "Mobile: 06 11 22 33 44"}};
            Click(editor, "BtnSelecContacto");
            EXPECT_EQ(numbers->count(), 2);
            EXPECT_EQ(numbers->currentText(), QStringLiteral("Bureau: 01 23 45 67 89"));
            numbers->setCurrentIndex(1);
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccCrearFavFiltro");
        Trigger(window, "AccCerrar");
    });
    EXPECT_EQ(PickedKinds, (std::vector<int>{5, 5}));
    Favourites.SetFiltered(false);
    ASSERT_TRUE(Favourites.Locate("sDescripcion", Variant("Jeanne Petit"), {}));
    // The whole entry is stored, label included, and it is the one selected, not the first.
    EXPECT_EQ(Favourites.FieldByName("mValor")->AsString(), "Mobile: 06 11 22 33 44");
    EXPECT_EQ(Favourites.FieldByName("Tipo")->AsInteger(), 5);
}

TEST_F(FavouriteWindowsTest, TheTestMenuShowsTheFavouritesAndLaunchesNothing) {
    Add(4, "Lettre", {{"mValor", Variant("/tmp/lettre.odt")}});
    InWindow([&](QDialog& window) {
        // Fills pmPrueba with the favourites, so its actions are read only after this.
        Window->Pruebamenfavoritos1->trigger();
        const QList<QAction*> items = Window->pmPrueba->actions();
        // Guards the three indexed reads below.
        ASSERT_GE(items.size(), 4);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(items[i]->isEnabled()) << i;
        QMenu* documents = nullptr;
        // Looks the submenu up by object name, so the order of the menu does not matter.
        for (QAction* item : items)
            if (item->objectName() == "OpcFavDocumentos") documents = item->menu();
        ASSERT_NE(documents, nullptr);
        ASSERT_EQ(documents->actions().size(), 1);
        documents->actions()[0]->trigger();
        Window->pmPrueba->hide();
        Trigger(window, "AccCerrar");
    });
    Favourites.SetFiltered(false);
    ASSERT_TRUE(Favourites.Locate("sDescripcion", Variant("Lettre"), {}));
    // A launch would have counted an access, so a count still at 0 shows that the click started
    // nothing.
    EXPECT_EQ(Favourites.FieldByName("NumAccesos")->AsInteger(), 0) << "the test menu launched a favourite";
}

TEST_F(FavouriteWindowsTest, ChangedGroupsAreRenumberedWhenTheWindowCloses) {
    InWindow([&](QDialog& window) {
        Window->SetGroupsChanged();
        Trigger(window, "AccCerrar");
    });
    // The second opening changes no group. A count still at 1 shows that the change mark was
    // cleared by the first closing.
    InWindow([&](QDialog& window) { Trigger(window, "AccCerrar"); });
    EXPECT_EQ(Renumbered, 1);
}

TEST(FavouriteEditorRules, WhatAFavouriteNeedsAndTheFolderAProgramTakes) {
    // Kind 0 can be stored with a description alone, as its value is the record. In the other
    // cases an empty description or an empty value is refused: a folder "Photos" without a path
    // fails, and with "/srv" it passes.
    struct {
        int Kind;
        const char* Description;
        const char* Value;
        bool Stored;
    } cases[] = {{0, "Martin", "", true}, {1, "", "", false},     {2, "Photos", "", false},
                 {2, "Photos", "/srv", true}, {5, "Jeanne", "", false}, {7, "", "a@b.fr", false},
                 {8, "Outil", "/bin/true", true}};
    for (const auto& c : cases) EXPECT_EQ(Favoritos::CanStore(c.Kind, c.Description, c.Value), c.Stored) << c.Kind;

    TTempFolder folder;
    const std::string executable = folder.Path() + "/outil";
    const std::string text = folder.Path() + "/notes.txt";
    std::ofstream(executable) << "x";
    std::ofstream(text) << "x";
    std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
    // Sets read and write only, so notes.txt exists but cannot be run.
    std::filesystem::permissions(text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A folder of blanks counts as empty and is replaced by the executable's directory, while a
    // folder already given is kept. A file that cannot be run, or does not exist, gives no folder.
    EXPECT_EQ(Favoritos::WorkingFolderFor(executable, "  "), folder.Path());
    EXPECT_EQ(Favoritos::WorkingFolderFor(executable, "/srv"), "/srv");
    EXPECT_EQ(Favoritos::WorkingFolderFor(text, ""), "");
    EXPECT_EQ(Favoritos::WorkingFolderFor(folder.Path() + "/absent", ""), "");
}

// --- Groups -----------------------------------------------------------------------------------------------

class FavouriteGroupsTest : public FavouriteWindowsTest {
protected:
    // Opens the groups window for one kind, or for all of them with kind 0. Icons is passed to
    // each opening, so the image list carries over from one to the next within a test.
    void InGroups(int kind, const std::function<void(QDialog&)>& work) {
        Fakes().Dialogs.ExpectDialog("FormFavoritosGrupos", work);
        notes::TFavouriteGroupServices services;
        services.ChoosePicture = [this](const std::string& title, const std::string&) {
            EXPECT_EQ(title, "Sélectionner un graphique pour le groupe de favoris (24x18 pixels)");
            return Picture;
        };
        // Counts the changes the window reports.
        services.GroupsChanged = [this] { ++Changes; };
        notes::EditFavouriteGroups(Groups, Favourites, &Icons, kind, services);
    }
    static void InGroupEditor(const std::function<void(QDialog&)>& work) {
        Fakes().Dialogs.ExpectDialog("FormFavoritosEditarGrupo", work);
    }
    // Each group as "kind/id name WxH" (or "-" without an icon).
    std::vector<std::string> StoredGroups() {
        std::vector<std::string> rows;
        for (const auto& row : Rows("BdFavoritosGrupos", {"Tipo", "IdGrupo", "Grupo", "Icono", "IndIcono"})) {
            const QImage icon = StoredIcon(row.at("Icono"));
            rows.push_back(row.at("Tipo") + "/" + row.at("IdGrupo") + " " + row.at("Grupo") + " " +
                           (icon.isNull() ? std::string("-")
                                          : std::to_string(icon.width()) + "x" + std::to_string(icon.height())) +
                           " " + row.at("IndIcono"));
        }
        return rows;
    }
    // The group number of a favourite, or "-" when the field is null and it belongs to none. Pass
    // an id that Add returned.
    std::string GroupOf(std::int32_t favourite) {
        Favourites.SetFiltered(false);
        Favourites.Locate("IdRegistro", Variant(favourite), {});
        const TField& group = *Favourites.FieldByName("pGrupo");
        return group.IsNull() ? "-" : group.AsString();
    }

    // Same size as the stored group icons, 24x18.
    ui::ImageList Icons{24, 18};
    std::string Picture;
    int Changes = 0;
};

TEST_F(FavouriteGroupsTest, IdsCountWithinTheKindAndAGroupThatMovesOrGoesLetsItsFavouritesGo) {
    Picture = Folder.Path() + "/grand.png";
    // A square picture, so the 24x18 found in the table shows that it was brought to the icon's
    // size.
    QImage big(48, 48, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    ASSERT_TRUE(big.save(QString::fromStdString(Picture)));
    InGroups(6, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Groupes de favoris (Adresses Web)"));
        for (const char* name : {"Presse", "Banques"}) {
            InGroupEditor([&](QDialog& editor) {
                EXPECT_EQ(editor.windowTitle(), QStringLiteral("Ajouter groupe de favoris"));
                EXPECT_EQ(editor.findChild<QComboBox*>("cbTipo")->currentText(), QStringLiteral("Adresses Web"));
                Type(editor, "edGrupo", QString::fromUtf8(name));
                // Only "Presse" gets an icon, so the two groups cover both states.
                if (std::string(name) == "Presse") Click(editor, "BtnSelecIcono");
                Click(editor, "BtnAceptar");
            });
            Trigger(window, "AccAnadir");
        }
        EXPECT_EQ(window.findChild<QTableWidget*>("DbGrid")->rowCount(), 2);
    });
    // Ids run within the kind, 1 and then 2. The group without an icon takes no place in the image
    // list.
    EXPECT_EQ(StoredGroups(), (std::vector<std::string>{"6/1 Presse 24x18 0", "6/2 Banques - -1"}));
    EXPECT_EQ(Icons.Count(), 1);

    const auto press = Add(6, "Le Journal", {{"pGrupo", Variant(1)}, {"mValor", Variant("https://journal.fr")}});
    const auto bank = Add(6, "Ma banque", {{"pGrupo", Variant(2)}, {"mValor", Variant("https://banque.fr")}});
    // Has group number 1 like "Le Journal" but another kind. A group is known by its kind and
    // number together, so moving the web group must not touch this favourite.
    const auto folder = Add(2, "Photos", {{"pGrupo", Variant(1)}, {"mValor", Variant("/srv")}});
    // Shown for every kind: "Presse" moves to the folders and takes their next id.
    InGroups(0, [&](QDialog& window) {
        auto* grid = window.findChild<QTableWidget*>("DbGrid");
        // The row is looked up by name, as the list now spans all kinds and its order is not
        // assumed.
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 0)->text() == "Presse") grid->selectRow(row);
        InGroupEditor([&](QDialog& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Éditer groupe de favoris"));
            // The first entry of the box is kind 2, the folders, as the stored "2/1" shows.
            editor.findChild<QComboBox*>("cbTipo")->setCurrentIndex(0);
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEditar");
    });
    // A favourite does not follow its group to another kind: its group field is emptied.
    EXPECT_EQ(GroupOf(press), "-") << "the web favourite left the moved group";
    EXPECT_EQ(GroupOf(folder), "1") << "another kind's favourite stays";
    std::vector<std::string> groups = StoredGroups();
    // Sorted so that the check does not depend on the order in which the rows are stored.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::string>{"2/1 Presse 24x18 0", "6/2 Banques - -1"}))
        << "the first group of the folders gets id 1";

    // Deleted after the question; its favourites are free again.
    Comun::Options().chbConfirmarBorrar = true;
    Boxes.Answers.push_back(true);
    InGroups(6, [&](QDialog& window) {
        InGroupEditor([&](QDialog& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Supprimer groupe de favoris"));
            EXPECT_FALSE(editor.findChild<QLineEdit*>("edGrupo")->isEnabled());
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEliminar");
        EXPECT_EQ(window.findChild<QTableWidget*>("DbGrid")->rowCount(), 0);
    });
    EXPECT_EQ(GroupOf(bank), "-");
    EXPECT_EQ(StoredGroups(), std::vector<std::string>{"2/1 Presse 24x18 0"});
    // Two groups added, one moved and one deleted.
    EXPECT_EQ(Changes, 4);
    EXPECT_FALSE(Groups.Filtered()) << "the kind's filter is taken off again";
}

TEST_F(FavouriteGroupsTest, ARemovedIconIsGoneOnAcceptAndUnreadableIconsAreSaid) {
    Picture = Folder.Path() + "/petit.png";
    // Smaller than the icon size, so this one has to be enlarged or padded.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(QString::fromStdString(Picture)));
    InGroups(3, [&](QDialog& window) {
        InGroupEditor([&](QDialog& editor) {
            Type(editor, "edGrupo", QStringLiteral("Outils"));
            Click(editor, "BtnSelecIcono");
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccAnadir");
        // The yes for the question that comes with removing the icon.
        Boxes.Answers.push_back(true);
        InGroupEditor([&](QDialog& editor) {
            ASSERT_TRUE(editor.findChild<QPushButton*>("BtnLimpiar")->isEnabled());
            Click(editor, "BtnLimpiar");
            // The preview empties at once, while the table changes only when the editor is
            // accepted.
            EXPECT_TRUE(editor.findChild<QLabel*>("Imagen")->pixmap().isNull());
            Click(editor, "BtnAceptar");
        });
        Trigger(window, "AccEditar");
    });
    EXPECT_EQ(StoredGroups(), std::vector<std::string>{"3/1 Outils - -1"});

    // An icon that is no picture (an import) gives no icon and its message.
    Groups.SetFiltered(false);
    // "Outils" is the only group, so First() lands on it.
    Groups.First();
    Groups.Edit();
    Groups.FieldByName("Icono")->SetAsString("pas une image");
    // An image position that no longer fits, which loading has to replace with -1.
    Groups.FieldByName("IndIcono")->SetAsInteger(5);
    Groups.Post();
    Groups.Append();
    Groups.FieldByName("Tipo")->SetAsInteger(4);
    Groups.FieldByName("Grupo")->SetAsString("Lettres");
    Groups.FieldByName("IdGrupo")->SetAsInteger(1);
    // A well-formed icon next to the broken one shows that one bad record does not stop the others
    // from loading.
    Groups.FieldByName("Icono")->SetAsString(IconBitmap(small, kGroupIconWidth, kGroupIconHeight));
    Groups.Post();
    auto& handler = Excepciones::ExcepcionGlobal();
    const std::uint8_t logFlag = handler.LogFlag;
    // The message below is expected, so the handler's log flag is cleared for this call. The
    // handler is global, and the old value is put back right after.
    handler.LogFlag = 0;
    notes::LoadGroupIcons(Icons, Groups);
    handler.LogFlag = logFlag;
    // Only "Lettres" gives an image, and it takes place 0.
    EXPECT_EQ(Icons.Count(), 1);
    std::vector<std::string> groups = StoredGroups();
    std::sort(groups.begin(), groups.end());
    // Loading also wrote the positions back to the table: 5 became -1 for "Outils", and "Lettres"
    // received 0.
    EXPECT_EQ(groups, (std::vector<std::string>{"3/1 Outils - -1", "4/1 Lettres 24x18 0"}));
    const auto texts = BoxTexts();
    // Counts by text because the boxes also include the earlier question about removing the icon.
    // The broken icon must be reported exactly once.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) {
                                return text.find("Erreur en affichant l'icône assigné au groupe \"Outils\"") !=
                                       std::string::npos;
                            }),
              1);
}

}  // namespace
}  // namespace vesora::testing
