// The export and import wizards as the user meets them: the pages in their
// order, each refusal keeping the dialog on its page, the files written, and
// the module query left as the dialog found it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "exchange/dialog_parts.h"
#include "exchange/export_dialog.h"
#include "exchange/import_dialog.h"
#include "exchange/own_format_export.h"
#include "foundation/cipher_envelope.h"
#include "foundation/forms/radio_group.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_store.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/app_messages.h"
#include "tests/exchange/exchange_fixture.h"

namespace vesora::testing {
namespace {

// Drives the export and import wizards through their own widgets and checks the page, the boxes,
// the files and the table rows after the steps. The fixture seeds two contacts and a folder for
// the files; the tests then build a wizard on the shared data module. Answers to questions are
// queued in Boxes before the click that raises them, and LastBox reads back the text shown. A
// finished wizard closes through the event loop, so its closing is checked after processEvents.
// The mapping lists and the messages posted after an import are tested directly, without a dialog.
class TExchangeDialogsTest : public TExchangeTest {
protected:
    TExchangeDialogsTest() {
        // Exactly two contacts: the tests count on that number in the intro text and in the
        // proposed file name. The first company holds quotes, so an export has to double them; the
        // second contact has no company, so its column comes out empty, and its address spans two
        // lines.
        Insert("BdDirecc",
               {{{"NOMBRE", Variant("Émile Durand")}, {"Empresa", Variant("Le \"Petit\" Café")}},
                {{"NOMBRE", Variant("Zoé Martin")}, {"mDireccion", Variant("ligne 1\nligne 2")}}});
        Out = Folder / "Sorties";
        std::filesystem::create_directories(Out);
    }
    void TearDown() override { ui::testing::Fakes().Dialogs.Verify(); }

    // Takes format 0 for the program's own archive and 1 for text, both for module 2, the
    // contacts. Security is handed over as it stands at the call, so a test that needs a password
    // sets it before calling. The folder is typed last and replaces whatever the dialog proposed.
    std::unique_ptr<TFormExportarDatos> Export(int format) {
        auto form = MakeForm<TFormExportarDatos>(format, 2, "Nom", "Nombre", *Module, Boxes);
        form->SetSecurity(Security);
        form->show();
        form->edDir->setText(QString::fromStdString(Out));
        return form;
    }
    // Gives an empty string when no box was shown, so a comparison fails cleanly instead of
    // calling back() on an empty list. The messages break their lines with a carriage return
    // alone, hence the \r in the expected texts.
    std::string LastBox() const { return Boxes.Shown.empty() ? "" : Boxes.Shown.back().message; }

    // Starts without an access password. Tests that want one set the flag and encrypt a token with
    // this same Key.
    Exchange::TAccessSecurity Security{.PasswordSet = false, .Token = "", .Key = GetPasswordKey()};
    std::string Out;
};

TEST_F(TExchangeDialogsTest, OwnFormatWalksToTheFolderAndWritesTheArchive) {
    TDataSet& query = Data("QryDireccion");
    // The closed query is the state the last check of this test returns to: the dialog has to get
    // its records from it and still leave it closed. The text export test covers the opposite
    // start, a query already open.
    ASSERT_FALSE(query.Active());
    auto form = Export(0);
    EXPECT_EQ(form->windowTitle().toStdString(), "Exporter des données \"Adresses\"");
    EXPECT_NE(form->LblInfo->text().toStdString().find("Les 2 enregistrements présents dans la base de données de \"Adresses\" vont être exportés"), std::string::npos);
    EXPECT_NE(form->LblInfo->text().toStdString().find("au format du programme."), std::string::npos);
    const std::string proposed = form->edFich->text().toStdString();
    // Only the two ends of the proposed name are fixed here. The (2) is the number of records, so
    // it follows the rows the fixture inserts.
    EXPECT_TRUE(proposed.starts_with("Vesora Adresses (2) ")) << proposed;
    EXPECT_TRUE(proposed.ends_with(".exp")) << proposed;
    EXPECT_FALSE(form->chbEncriptarDatos->isEnabled()) << "no access password is set";
    EXPECT_FALSE(form->chbEncriptarDatos->isChecked());
    EXPECT_TRUE(form->chbExportarHistorial->isChecked());
    EXPECT_FALSE(form->BtnAnterior->isEnabled());
    EXPECT_FALSE(form->BtnAceptar->isEnabled());

    form->BtnSiguiente->click();
    EXPECT_EQ(form->PageControl->currentWidget(), form->tsDirectorio) << "the own format has no text page";
    EXPECT_FALSE(form->BtnSiguiente->isEnabled());
    EXPECT_TRUE(form->BtnAceptar->isEnabled());
    // The button follows the name while it is edited, so an empty name is caught before any click.
    // The wrong extension below is different: it is refused on the click, with a box.
    form->edFich->clear();
    EXPECT_FALSE(form->BtnAceptar->isEnabled()) << "no file name";

    form->edFich->setText("contacts.txt");
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "L'extension d'un fichier exporté au format du programme doit être \".exp\"");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(std::filesystem::exists(Out + "/contacts.txt"));

    form->edFich->setText("contacts.exp");
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(),
              "La base de données de \"Adresses\" a été parfaitement exportée vers le fichier suivant "
              ":\r\r" +
                  Out + "/contacts.exp");
    EXPECT_TRUE(std::filesystem::exists(Out + "/contacts.exp"));
    EXPECT_EQ(Comun::Options().ExchangeLastFolder.Get(), Out) << "the folder is remembered";
    // The wizard does not have to be closed when click() returns. The events pending are run
    // first, and only then do visibility, result and the state of the query count.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the dialog closes after the export";
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(query.Active()) << "the query closed before the dialog is closed again";
}

TEST_F(TExchangeDialogsTest, ProtectionIsOfferedOnlyForTheOwnFormatWithAPassword) {
    Security.PasswordSet = true;
    // Security is completed before the loop because Export passes it to the dialog. Both formats
    // get the same password, so the differences checked below come from the format alone.
    Security.Token = Seguridad::Encripta("secret", Security.Key);
    for (const int format : {0, 1}) {
        auto form = Export(format);
        EXPECT_EQ(form->chbEncriptarDatos->isEnabled(), format == 0) << format;
        EXPECT_EQ(form->chbEncriptarDatos->isChecked(), format == 0) << format;
        EXPECT_EQ(form->chbExportarHistorial->isEnabled(), format == 0) << format;
        form->CloseForm();
    }
}

TEST_F(TExchangeDialogsTest, TheFolderAndAnExistingFileAreConfirmed) {
    auto form = Export(1);
    // Two steps lead to the folder page here, as a text export has its format page in between; the
    // own format gets there in one.
    form->BtnSiguiente->click();
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsDirectorio);
    const std::string missing = Out + "/Nouveau";
    form->edDir->setText(QString::fromStdString(missing));
    form->edFich->setText("liste.csv");
    // The answer is queued before the click because the question is asked, and answered, inside
    // it.
    Boxes.Answers.push_back(false);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "Le répertoire suivant n'existe pas :\r" + missing + "\r\rDésirez vous le créer ?");
    EXPECT_TRUE(Boxes.LastDefaultSecond) << "Non is the default";
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(form->isVisible());

    // Puts a plain file named Nouveaux where the next path needs a folder. Creating Nouveaux/sous
    // under a file cannot succeed, whatever the rights of the user running the test, so the Oui
    // queued below leads to the error box.
    std::ofstream(missing + "x") << "";
    form->edDir->setText(QString::fromStdString(missing + "x/sous"));
    Boxes.Answers.push_back(true);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "On ne peut pas créer le répertoire suivant :\r\r" + missing + "x/sous");
    EXPECT_TRUE(form->isVisible());

    form->edDir->setText(QString::fromStdString(missing));
    // With the folder now present its question falls away, and the single answer queued goes to
    // the question about the existing file.
    std::filesystem::create_directories(missing);
    std::ofstream(missing + "/liste.csv") << "ancien";
    Boxes.Answers.push_back(false);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(),
              "Le fichier suivant existe déjà :\r" + missing + "/liste.csv\r\rDésirez-vous l'écraser ?");
    EXPECT_EQ(ReadWhole(missing + "/liste.csv"), "ancien")
        << "a text export accepts any name; Non keeps the file";
    // Any name, but a bare one: the file goes into the folder chosen.
    for (const char* outside : {"../liste.csv", "sous/liste.csv"}) {
        // No answer is queued, since the refusal is a message and not a question. The file
        // liste.csv still exists in the chosen folder at this point, yet the last box is the one
        // about the name.
        form->edFich->setText(outside);
        form->BtnAceptar->click();
        EXPECT_EQ(LastBox(), std::string("Nom de fichier incorrect :\r\r") + outside);
        EXPECT_TRUE(form->isVisible());
    }
    // The chosen folder is Out/Nouveau, so "../liste.csv" would have ended up exactly here had the
    // name been joined to the folder unchecked.
    EXPECT_FALSE(std::filesystem::exists(Out + "/liste.csv"));
    form->edFich->setText("liste.csv");
    Boxes.Answers.push_back(true);
    form->BtnAceptar->click();
    // It is enough here that the old content is gone; the exact text of an export is checked in
    // the next test.
    EXPECT_NE(ReadWhole(missing + "/liste.csv"), "ancien");
}

TEST_F(TExchangeDialogsTest, TextExportWritesTheCheckedFieldsWithTheChosenSeparator) {
    TDataSet& query = Data("QryDireccion");
    query.Open();
    // Moves off the first record. An export that walked the records and stayed on the first one
    // would otherwise look as if it had restored the position.
    query.Last();
    const std::string current = query.FieldByName("Nombre")->AsString();
    auto form = Export(1);
    EXPECT_TRUE(form->edFich->text().endsWith(".txt"));
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsFormatoTexto);
    EXPECT_EQ(form->PanelNumCampos->text().toInt(), form->lbCampos->count()) << "every field starts checked";
    // Clears every check, so the count panel shows 0 and the next click is refused without leaving
    // the page.
    form->BtnNinguno->click();
    EXPECT_EQ(form->PanelNumCampos->text(), "0");
    form->BtnSiguiente->click();
    EXPECT_EQ(LastBox(), "Il faut sélectionner des champs de la base de données");
    EXPECT_EQ(form->PageControl->currentWidget(), form->tsFormatoTexto);

    // -1 stands for not found. The two ASSERT_GE below stop the test before such a row reaches
    // item(), which returns null for it.
    int nombre = -1, empresa = -1;
    for (int i = 0; i < form->lbCampos->count(); ++i) {
        // The display names of the data module (untranslated here).
        if (form->lbCampos->item(i)->text() == "Nombre completo") nombre = i;
        if (form->lbCampos->item(i)->text() == "Empresa") empresa = i;
    }
    ASSERT_GE(nombre, 0);
    ASSERT_GE(empresa, 0);
    // A click on an item's text checks it, once.
    for (const int row : {nombre, empresa}) {
        QListWidget* list = form->lbCampos;
        // visualItemRect works in viewport coordinates, so a row scrolled out of sight would lie
        // outside the visible area and the click would miss it. Scrolling comes first for that
        // reason.
        list->scrollToItem(list->item(row));
        const QRect text = list->visualItemRect(list->item(row));
        // The click goes to the viewport, which is the widget that receives the mouse in an item
        // view. Four pixels inside the right edge keeps it away from the check box at the left, so
        // it is the text that is hit.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(text.right() - 4, text.center().y()));
    }
    // Two clicks, two checks. If a click were handled twice, each item would be checked and
    // unchecked again and the panel would show 0.
    EXPECT_EQ(form->PanelNumCampos->text(), "2");

    // A separator equal to the delimiter is refused before anything is written.
    form->rgSeparador->SetItemIndex(2);
    // Runs the handler of the radio group by hand after its index is set, as a user's choice
    // would. Index 2 is the choice that lets the user type a separator, which the next check
    // confirms.
    form->rgSeparador->OnClick();
    EXPECT_FALSE(form->edSeparador->isReadOnly());
    form->edSeparador->setText("\"");
    form->BtnSiguiente->click();
    form->edFich->setText("contacts.txt");
    form->BtnAceptar->click();
    EXPECT_NE(LastBox().find("séparateur"), std::string::npos) << LastBox();
    EXPECT_FALSE(std::filesystem::exists(Out + "/contacts.txt"));
    EXPECT_TRUE(form->isVisible());

    // The separator is corrected and the export tried again from where the dialog stands, with no
    // walk back through the pages.
    form->edSeparador->setText("|");
    form->BtnAceptar->click();
    // The line of names has no delimiters, while each value is enclosed in quotes. Inner quotes
    // are doubled, so Le "Petit" Café becomes "Le ""Petit"" Café", and the missing company of the
    // second contact becomes "". Lines end with CR LF, the last one included.
    EXPECT_EQ(
        ReadWhole(Out + "/contacts.txt"),
        "Nombre completo|Empresa\r\n\"Émile Durand\"|\"Le \"\"Petit\"\" Café\"\r\n\"Zoé Martin\"|\"\"\r\n");
    QCoreApplication::processEvents();
    EXPECT_TRUE(query.Active()) << "an open query stays open";
    EXPECT_EQ(query.FieldByName("Nombre")->AsString(), current) << "and comes back to its record";
}

// The mapping lists: the placeholder is copied and never leaves the source,
// placeholders taken back simply vanish, and the entry at the first moved
// one's place is selected next.
TEST(TColumnMapping, MovesEntriesBetweenTheLists) {
    using M = Exchange::TColumnMapping;
    const std::string P = M::kPlaceholder;
    // One row per sequence of moves. Moves returns the entry to select next, compared with
    // Selected; sequences whose last call gives no such index return 0 to match. Rows of the
    // source count the placeholder as 0, so A, B and C start at 1, 2 and 3.
    struct TCase {
        const char* Name;
        std::function<int(M&)> Moves;
        std::vector<std::string> Source, Destination;
        int Selected;
    };
    const std::vector<TCase> cases = {
        {"include two",
         [](M& m) {
             // The rows are given backwards, yet A lands before B: the order of the list decides,
             // not the order of the argument. The first moved entry stood at row 1, where C now
             // is, so 1 is selected.
             return m.Include({2, 1});
         },
         {P, "C"},
         {"A", "B"},
         1},
        {"include the placeholder twice",
         [](M& m) {
             m.Include({0});
             return m.Include({0});
         },
         {P, "A", "B", "C"},
         {P, P},
         0},
        {"include the last", [](M& m) { return m.Include({3}); }, {P, "A", "B"}, {"C"}, 2},
        {"exclude a placeholder and a field",
         [](M& m) {
             // Traced: the first call leaves P, B, C on the left and P, A on the right; the second
             // makes the right P, A, P. Taking back rows 0 and 1 drops the placeholder and appends
             // A behind C, not at its old place, and one P remains on the right.
             m.Include({0, 1});
             m.Include({0});
             return m.Exclude({0, 1});
         },
         {P, "B", "C", "A"},
         {P},
         0},
        {"all in, then all out",
         [](M& m) {
             m.Include({0});
             m.IncludeAll();
             // Everything but the placeholder moves over, so the source is never empty. The
             // destination then holds P, A, B, C, and taking all back returns three entries, with
             // the copied placeholder gone.
             EXPECT_EQ(m.Source(), std::vector<std::string>{M::kPlaceholder});
             m.ExcludeAll();
             return 0;
         },
         {P, "A", "B", "C"},
         {},
         0},
        {"move down and past the end",
         [](M& m) {
             m.IncludeAll();
             // A, B, C becomes B, A, C and the result 1 follows the entry that moved. The next
             // call tries to push the last row further down: the list stays as it is and row 2 is
             // returned.
             const int moved = m.Move(0, +1);
             EXPECT_EQ(m.Move(2, +1), 2);
             return moved;
         },
         {P},
         {"B", "A", "C"},
         1},
        {"exclude from an empty list", [](M& m) { return m.Exclude({0}); }, {P, "A", "B", "C"}, {}, -1},
        // The columns of a file by their names: any case, each field once,
        // a column no field is offered under gets the placeholder.
        {"columns by name",
         [](M& m) {
             // Column by column: "c" finds C in spite of its case, "Modifié" matches nothing and
             // gets the placeholder, "A" finds A, and "a" finds A already taken, so it gets a
             // placeholder too. B was not named and stays in the source.
             m.IncludeColumns({"c", "Modifié", "A", "a"});
             return 0;
         },
         {P, "B"},
         {"C", P, "A", P},
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        M mapping({"A", "B", "C"});
        const int selected = c.Moves(mapping);
        EXPECT_EQ(mapping.Source(), c.Source);
        EXPECT_EQ(mapping.Destination(), c.Destination);
        EXPECT_EQ(selected, c.Selected);
    }
    // The import receives the field names of the entries.
    M named({"Nom", "Ville"}, {"NOMBRE", "POBLACION"});
    named.IncludeColumns({"Ville", "Pays", "Nom"});
    // The result runs in the order of the file's columns and gives field names, not display names:
    // Ville becomes POBLACION and Nom becomes NOMBRE. Pays is not offered and yields an empty
    // name, which keeps its place so that later columns do not shift.
    EXPECT_EQ(named.MappedFields(), (std::vector<std::string>{"POBLACION", "", "NOMBRE"}));
}

// Adds what the import wizard needs to the export fixture: a maker of dialogs, a way to pick one
// entry in a mapping list, and a count of how often an archive's code was asked.
class TImportDialogTest : public TExchangeDialogsTest {
protected:
    // The caller chooses the data module, so a test can import into the module of the fixture or
    // into a second installation. The callback accepts at once and only counts. It captures the
    // fixture, so the dialog must not outlive it.
    std::unique_ptr<TFormImportarDatos> Import(int format, TFormModuloDatos& data) {
        auto form = MakeForm<TFormImportarDatos>(format, 2, "Nombre completo", "Nombre", data, Boxes);
        form->SetSecurity(Security, [this](const std::string&, const std::string&, const std::string&) {
            ++Prompts;
            return true;
        });
        form->show();
        return form;
    }
    // Clears the selection first so that just the wanted entry is moved by the next action. A
    // missing text marks the test as failed but lets it run on, since ADD_FAILURE does not end it.
    static void Pick(QListWidget* list, const QString& text) {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == text) {
                list->setCurrentRow(i);
                list->item(i)->setSelected(true);
                return;
            }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    int Prompts = 0;
};

TEST_F(TImportDialogTest, TextImportNeedsTheTitleFieldAndCommitsOnlyOnOui) {
    const std::string file = Out + "/carnet.txt";
    // The names in the first line are not those of the fields offered, so the mapping starts empty
    // and has to be made by hand. The contents page counts this line as well: one line of names
    // and two records make 3 lignes.
    std::ofstream(file, std::ios::binary) << "nom;groupe\r\nLéa Roux;Amis\r\nNoé Petit;Travail\r\n";
    const auto before = Rows(Host.Directory, "BdDirecc");
    auto form = Import(1, *Module);
    EXPECT_EQ(form->windowTitle().toStdString(), "Importer des données de \"Adresses\"");
    EXPECT_FALSE(form->gbGrupoImpTxt->isHidden()) << "contacts have groups";
    EXPECT_FALSE(form->BtnSiguiente->isEnabled()) << "no file yet";
    // Typing a path is enough to move on; whether the file exists is looked at on the click.
    form->edFich->setText(QString::fromStdString(Out + "/absent.txt"));
    form->BtnSiguiente->click();
    EXPECT_EQ(LastBox(), "Le fichier suivant n'existe pas :\r\r" + Out + "/absent.txt");
    EXPECT_EQ(form->PageControl->currentWidget(), form->tsIntro);

    // The file dialog starts in the folder of the file typed and offers text files.
    ui::testing::Fakes().Dialogs.ExpectDialog("OpenDialog", [&](QDialog& dialog) {
        // This function runs inside the click on BtnFich below, so it is registered beforehand. It
        // plays the user: it checks how the dialog was set up, selects the file and accepts.
        auto& files = static_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.windowTitle().toStdString(), "Sélectionner le fichier que vous désirez importer");
        EXPECT_EQ(files.directory().absolutePath().toStdString(), Out);
        EXPECT_EQ(files.nameFilters().front().toStdString(), "Importer des fichiers texte (*.txt)");
        files.selectFile(QString::fromStdString(file));
        dialog.accept();
    });
    form->BtnFich->click();
    EXPECT_EQ(form->edFich->text().toStdString(), file);
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsDatosTexto);
    EXPECT_EQ(form->LblContenidoTxt->text().toStdString(),
              "Contenu du fichier texte qui va être importé (3 lignes)");
    EXPECT_EQ(form->edFicheroTexto->text().toStdString(), "nom;groupe");
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsFormatoTexto);
    EXPECT_EQ(form->SrcList->currentRow(), 0);
    EXPECT_EQ(form->SrcList->item(0)->text().toStdString(), "[Ne pas importer ce champ]");
    EXPECT_FALSE(form->ExcludeBtn->isEnabled());

    form->BtnSiguiente->click();
    EXPECT_EQ(LastBox(), "Il faut sélectionner des champs de la base de données");
    Pick(form->SrcList, "Empresa");
    form->AccInclude->trigger();
    form->BtnSiguiente->click();
    EXPECT_EQ(LastBox(), "Il faut sélectionner obligatoirement le champ \"Nombre completo\"");
    EXPECT_EQ(form->PageControl->currentWidget(), form->tsFormatoTexto);
    // Empties the mapping before the name is chosen, because entries match columns by position.
    // With Empresa left in first place, the names in the first column would go into the company
    // field.
    form->ExAllBtn->click();
    Pick(form->SrcList, "Nombre completo");
    form->AccInclude->trigger();
    Pick(form->SrcList, "sGrupo");
    form->AccInclude->trigger();
    EXPECT_EQ(form->DstList->count(), 2);
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsImportar);
    EXPECT_FALSE(form->luGrupo->isEnabled()) << "the group column is mapped";
    EXPECT_FALSE(form->chbModificarRegistros->isChecked());

    std::vector<std::pair<int, bool>> heard;
    // Collects each call, so the comparison further down also proves that the listener was called
    // once, after the accepted run and not after the refused one.
    form->OnImported = [&heard](int module, bool groupsAdded) { heard.emplace_back(module, groupsAdded); };
    Boxes.Answers.push_back(false);
    form->BtnAceptar->click();
    EXPECT_EQ(Rows(Host.Directory, "BdDirecc"), before) << "Non leaves the table as it was";
    EXPECT_TRUE(heard.empty()) << "nothing was imported";
    EXPECT_TRUE(form->isVisible()) << "a refused text import keeps the dialog";
    EXPECT_TRUE(form->BtnAceptar->isEnabled());
    EXPECT_FALSE(form->Busy());

    // The second attempt starts from the same page with the same mapping. The refused run must
    // therefore leave the wizard ready to work again, as the checks above require.
    Boxes.Answers.push_back(true);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "L'importation de données de \"Adresses\" s'est correctement terminée");
    EXPECT_TRUE(Comun::Options().GroupsOutOfOrder[1]) << "the import added groups";
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{2, true}}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    std::set<std::string> names;
    for (const auto& row : Rows(Host.Directory, "BdDirecc"))
        names.insert(row.at("NOMBRE"));
    EXPECT_TRUE(names.count("Léa Roux") && names.count("Noé Petit"));
}

// ">>" maps the program's own export field for field, in every module with a
// text import: a first line of names starts the mapping when the file comes
// in, a file without one takes the columns the export writes; a column the
// program computes (the date of the last change, the history count) maps to
// "[Ne pas importer ce champ]". The file then imports whole, and the records export
// again as they left, but for what the program sets on every post: the date
// of the last change and the document flag (which the rows inserted here
// hold at the column's default).
TEST_F(TImportDialogTest, TakingEveryFieldMapsTheProgramsOwnExport) {
    const TDateTime day = EncodeDate(2026, 2, 27);
    // Two records per table, as for the contacts, so one expected summary fits all three modules.
    // The note holds both the separator and the delimiter, which must survive the way out and
    // back.
    Insert("BdFichas",
           {{{"Descripcion", Variant("Clés du garage")}, {"Notas", Variant("sous le pot ; \"bleu\"")}},
            {{"Descripcion", Variant("Vélo")}, {"Fecha", Variant::FromDateTime(day)}}});
    Insert("BdDiario", {{{"Descripcion", Variant("Voyage")},
                         {"Fecha", Variant::FromDateTime(day)},
                         {"Notas", Variant("départ à 8 h")}},
                        {{"Descripcion", Variant("Retour")}, {"Fecha", Variant::FromDateTime(day + 1)}}});
    const struct {
        int Module;
        const char* Title;  // the field the import needs
        // Fields the export writes but the import does not offer; their columns must be skipped.
        std::vector<const char*> Computed;
    } modules[] = {{2, "NOMBRE", {"FechaModif", "NumHistoriales"}},
                   {5, "Descripcion", {"FechaModif"}},
                   {6, "Descripcion", {"FechaModif"}}};
    for (const auto& m : modules) {
        SCOPED_TRACE(m.Module);
        // One module at a time holds the databases: the first comes back.
        TargetModule.reset();
        // Module may be empty by the second round and is then built again on the same host, where
        // the rows inserted above are found.
        if (!Module) Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Boxes, Factory);
        ASSERT_TRUE(Module->OpenPermanentDatasets());
        ASSERT_NE(Module->GetModuleQuery(m.Module), nullptr);
        TDataSet& query = *Module->GetModuleQuery(m.Module);
        query.Open();
        // Three exports of the same query: one with a line of names, one without, and one that
        // leaves out the two fields set on every post. The last one is the reference for the final
        // comparison.
        const std::string named = Out + "/noms.txt", bare = Out + "/sans-noms.txt",
                          kept = Out + "/sans-date.txt";
        const TExportChecks checks(*Module, query), withoutStamp(*Module, query, {"FechaModif", "fBlobOle"});
        ASSERT_TRUE(UtilVdb::ExportQueryToTextFile(Boxes, query, named, ';', '"', true, nullptr, &checks));
        ASSERT_TRUE(UtilVdb::ExportQueryToTextFile(Boxes, query, bare, ';', '"', false, nullptr, &checks));
        ASSERT_TRUE(
            UtilVdb::ExportQueryToTextFile(Boxes, query, kept, ';', '"', true, nullptr, &withoutStamp));
        TStringList exported, targets;
        Module->ListExportFields(query, exported);
        Module->ListImportFields(query, targets);
        const std::string title = query.FieldByName(m.Title)->DisplayName();
        std::vector<std::string> expected;
        // The expected mapping is worked out from the lists of the data module and not from the
        // dialog: a column keeps its name if the import offers it and becomes the placeholder
        // otherwise.
        for (int i = 0; i < exported.Count(); ++i)
            expected.push_back(targets.IndexOf(exported[i]) >= 0 ? exported[i]
                                                                 : Exchange::TColumnMapping::kPlaceholder);
        for (const char* computed : m.Computed) {
            const int column = exported.IndexOf(query.FieldByName(computed)->DisplayName());
            // IndexOf gives a negative number for a missing name, which would turn into a huge
            // index in the cast below, so the test stops here first.
            ASSERT_GE(column, 0) << computed;
            EXPECT_EQ(expected[std::size_t(column)], Exchange::TColumnMapping::kPlaceholder) << computed;
        }
        query.Close();

        for (const bool header : {true, false}) {
            SCOPED_TRACE(header);
            // Each pass starts from a freshly installed directory, so the summary can expect 2
            // inserted and 0 modified. The module is released before its files are removed beneath
            // it.
            TargetModule.reset();
            std::filesystem::remove_all(TargetHost.Directory);
            TDataInstaller().InstallDataDirectory(TargetHost.Directory);
            auto form = MakeForm<TFormImportarDatos>(1, m.Module, title, m.Title, Target(), Boxes);
            form->SetSecurity(
                Security, [](const std::string&, const std::string&, const std::string&) { return true; });
            form->show();
            form->edFich->setText(QString::fromStdString(header ? named : bare));
            form->BtnSiguiente->click();
            form->BtnSiguiente->click();
            ASSERT_EQ(form->PageControl->currentWidget(), form->tsFormatoTexto);
            // With a line of names the mapping must already be there. Without one the box is
            // unchecked, so that the first record is read as data, and ">>" fills the list.
            if (!header) {
                EXPECT_EQ(form->DstList->count(), 0) << "a first line of values names nothing";
                form->chbNombresCampos->setChecked(false);
                form->IncAllBtn->click();
            }
            std::vector<std::string> mapped;
            for (int i = 0; i < form->DstList->count(); ++i)
                mapped.push_back(form->DstList->item(i)->text().toStdString());
            EXPECT_EQ(mapped, expected);

            form->BtnSiguiente->click();
            ASSERT_EQ(form->PageControl->currentWidget(), form->tsImportar);
            Boxes.Answers.push_back(true);
            form->BtnAceptar->click();
            EXPECT_NE(LastBox().find("s'est correctement terminée"), std::string::npos) << LastBox();
            // The summary comes as a question, followed by the closing message, so it is the last
            // box but one.
            const std::string summary = Boxes.Shown.at(Boxes.Shown.size() - 2).message;
            EXPECT_EQ(
                summary.rfind(
                    "Nombre d'enregistrements insérés : 2\rNombre d'enregistrements modifiés : 0\r\r"
                    "Nombre de modifications refusées : 0\rNombre d'erreurs de format dans le texte : 0\r"
                    "Nombre d'erreurs lors de l'enregistrement des données : 0",
                    0),
                0u)
                << summary;
            QCoreApplication::processEvents();
            // The dialog goes before the target module it was built on, which the next pass
            // releases.
            form.reset();

            TDataSet& imported = *Target().GetModuleQuery(m.Module);
            imported.Close();
            imported.Open();
            const std::string again = Out + "/encore.txt";
            ASSERT_TRUE(UtilVdb::ExportQueryToTextFile(Boxes, imported, again, ';', '"', true, nullptr,
                                                       &withoutStamp));
            imported.Close();
            // Both files were written with the same separator, delimiter and left-out fields, so
            // they can be compared byte for byte.
            EXPECT_EQ(ReadWhole(again), ReadWhole(kept));
        }
    }
}

// Records the program's messages a window receives.
class TMessageLog : public QObject {
public:
    std::vector<std::pair<int, std::intptr_t>> Heard;
    // Other events go on to QObject, so the object still behaves as usual. The type is checked
    // before the cast, which relies on it. The number and the first parameter are kept, in order
    // of arrival.
    bool event(QEvent* event) override {
        if (event->type() != TAppMessage::EventType()) return QObject::event(event);
        const auto& message = *static_cast<TAppMessage*>(event);
        Heard.emplace_back(message.Number(), message.WParam());
        return true;
    }
};

TEST(ImportMessages, EachModuleTellsTheWindowsThatShowWhatChanged) {
    using M = std::vector<std::pair<int, std::intptr_t>>;
    struct Case {
        const char* Name;
        int Module;
        bool GroupsAdded;
        // What each window should hear, in order: the lists are compared whole, so a message too
        // many or a changed order fails.
        M Calendar, Module_, Main;
    };
    const Case cases[] = {
        {"contacts", 2, false, {}, {{WM::kCategories, 0}}, {}},
        {"contacts with new groups", 2, true, {}, {{WM::kCategories, 0}, {WM::kContactGroups, 1}},
         {{WM::kApplyOptions, 0}}},
        {"tasks", 4, false, {{WM::kRefreshCalendar, 0}}, {}, {}},
        {"cards with new groups", 5, true, {}, {{WM::kCardGroups, 1}}, {{WM::kApplyOptions, 0}}},
        {"cards", 5, false, {}, {}, {}},
        {"alarms", 3, false, {}, {}, {}},
        {"diary", 6, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageLog calendar, window, main;
        ImportarDatos::TImportMessageTargets targets;
        // Module 1 leads to the calendar and the imported module to its own window; for other
        // numbers there is no window. That lets the tasks case show that the calendar is told
        // while the tasks window hears nothing.
        targets.ModuleWindow = [&](int module) -> QObject* {
            if (module == 1) return &calendar;
            return module == c.Module ? &window : nullptr;
        };
        targets.MainWindow = &main;
        ImportarDatos::PostImportMessages(targets, c.Module, c.GroupsAdded);
        EXPECT_TRUE(window.Heard.empty()) << "messages are posted, not sent";
        // Delivers what was posted without running a whole event loop. Before this line the logs
        // are still empty.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(calendar.Heard, c.Calendar);
        EXPECT_EQ(window.Heard, c.Module_);
        EXPECT_EQ(main.Heard, c.Main);
    }
    // Closed windows hear nothing and nothing fails.
    ImportarDatos::PostImportMessages({}, 2, true);
    // Two ways of having no window: the call above has no lookup function at all, this one has a
    // lookup that finds nothing.
    ImportarDatos::PostImportMessages({[](int) -> QObject* { return nullptr; }, nullptr}, 4, false);
}

TEST_F(TImportDialogTest, AnArchiveIsOpenedOnceAndMergedIntoTheModule) {
    {
        TDataSet& query = Data("QryDireccion");
        query.Open();
        Security.PasswordSet = true;
        Security.Token = Seguridad::Encripta("autre", Security.Key);
        // The archive is written while "autre" is the password. The token changes to "ici" right
        // after this block, so the archive's code is not the one in force when it is opened.
        ASSERT_TRUE(tExportar(Archive(), nullptr, query, *Module, Boxes, Security).Export(true, false));
        query.Close();
    }
    Security.Token = Seguridad::Encripta("ici", Security.Key);  // another installation's password
    // The archive is merged into a second installation with its own directory, so the two rows
    // counted at the end come from the archive.
    TFormModuloDatos& target = Target();
    ASSERT_TRUE(target.OpenPermanentDatasets());
    auto form = Import(0, target);
    EXPECT_TRUE(form->gbGrupoImpTxt->isHidden());
    form->edFich->setText(QString::fromStdString(Archive()));
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsDatosPropios) << ShownBoxes();
    EXPECT_EQ(Prompts, 1) << "the archive's code is asked";
    EXPECT_NE(form->LblInfo->text().toStdString().find(" 2 enregistrements présents"), std::string::npos);
    // Going back and forward with the path unchanged must not ask for the code again, as the count
    // still being 1 shows.
    form->BtnAnterior->click();
    form->BtnSiguiente->click();
    EXPECT_EQ(Prompts, 1) << "the same archive is not opened again";
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsImportar);
    EXPECT_FALSE(form->BtnSiguiente->isEnabled());
    Boxes.Answers.push_back(true);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "L'importation de données de \"Adresses\" s'est correctement terminée")
        << ShownBoxes();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Rows(TargetHost.Directory, "BdDirecc").size(), 2u);
}

// Boxes that let the test act while a box is up (the user's close box
// while the import waits on its summary), then answer as scripted.
class TProbingBoxes : public Avisos::TMessageBoxes {
public:
    explicit TProbingBoxes(TScriptedBoxes& boxes) : boxes_(boxes) {}
    void ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t kind) override {
        // Runs while the caller is still inside its call, before the answer is given; that is the
        // moment the tests want to look at. A box raised from OnBox itself would run it again.
        if (OnBox) OnBox();
        boxes_.ShowMessageBox(title, message, kind);
    }
    bool AskQuestion(const std::string& title, const std::string& message, bool defaultSecond,
                     std::uint8_t kind, std::uint8_t buttonSet) override {
        if (OnBox) OnBox();
        return boxes_.AskQuestion(title, message, defaultSecond, kind, buttonSet);
    }
    std::function<void()> OnBox;

private:
    TScriptedBoxes& boxes_;
};

TEST_F(TImportDialogTest, TheCloseBoxIsRefusedWhileTheWorkRuns) {
    const std::string file = Out + "/un.txt";
    // One record and no line of names, so the box for the names is unchecked further down;
    // otherwise the only record would be taken for the names.
    std::ofstream(file, std::ios::binary) << "Léa Roux\r\n";
    // Declared ahead of the dialogs, so it is destroyed after them; they hold on to it for their
    // boxes.
    TProbingBoxes probing(Boxes);
    std::vector<bool> closed;
    auto import = MakeForm<TFormImportarDatos>(1, 2, "Nombre completo", "Nombre", *Module, probing);
    import->show();
    import->edFich->setText(QString::fromStdString(file));
    import->BtnSiguiente->click();
    import->BtnSiguiente->click();
    import->chbNombresCampos->setChecked(false);
    Pick(import->SrcList, "Nombre completo");
    import->AccInclude->trigger();
    import->BtnSiguiente->click();
    ASSERT_EQ(import->PageControl->currentWidget(), import->tsImportar);
    // Tries to close the wizard at each box and keeps the results. The first one counts, as it
    // belongs to the box that is up during the work.
    probing.OnBox = [&] { closed.push_back(import->CloseForm()); };
    // Non keeps the wizard open after the run, which leaves it there for the second attempt to
    // close it.
    Boxes.Answers.push_back(false);
    import->BtnAceptar->click();
    ASSERT_FALSE(closed.empty());
    EXPECT_FALSE(closed.front()) << "the summary is up: the dialog stays";
    EXPECT_TRUE(import->isVisible());
    probing.OnBox = nullptr;
    EXPECT_TRUE(import->CloseForm()) << "once the import is over it closes";

    closed.clear();
    auto exporter = MakeForm<TFormExportarDatos>(0, 2, "Nom", "Nombre", *Module, probing);
    exporter->SetSecurity(Security);
    exporter->show();
    exporter->edDir->setText(QString::fromStdString(Out));
    exporter->BtnSiguiente->click();
    // The list was cleared before, so what it holds now comes from the boxes of the export alone.
    probing.OnBox = [&] { closed.push_back(exporter->CloseForm()); };
    exporter->BtnAceptar->click();
    ASSERT_FALSE(closed.empty());
    EXPECT_FALSE(closed.front()) << "the export is under way";
}

// A box of the program runs its own event loop while it shows: the closing
// of a finished export must not come while the export still counts as busy,
// or the wizard stays up with every button greyed.
TEST_F(TImportDialogTest, AnExportClosesItsWizardThoughItsBoxRunsALoop) {
    TProbingBoxes looping(Boxes);
    // Stands in for the event loop of a real box: a close queued too early would be delivered
    // here, while the export is still under way.
    looping.OnBox = [] { QCoreApplication::processEvents(); };
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        auto form = MakeForm<TFormExportarDatos>(format, 2, "Nom", "Nombre", *Module, looping);
        form->SetSecurity(Security);
        form->show();
        form->edDir->setText(QString::fromStdString(Out));
        while (form->BtnSiguiente->isEnabled()) form->BtnSiguiente->click();
        // The own format accepts .exp only, so each format gets its own name. Next was clicked
        // until it greyed out, which reaches the folder page whether the format has a text page or
        // not.
        form->edFich->setText(format == 0 ? "boucle.exp" : "boucle.txt");
        form->BtnAceptar->click();
        EXPECT_NE(LastBox().find("parfaitement exportée"), std::string::npos) << LastBox();
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->isVisible()) << "the wizard closes once the export is over";
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
}

}  // namespace
}  // namespace vesora::testing
