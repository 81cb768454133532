// A cards window on the module-window base over the engine's data module
// and a data directory fresh from the installer: the history pane, the
// column layouts kept over close and show, and the messages the base turns
// into work on the module's records.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <tuple>

#include "controls/db_grid.h"
#include "controls/util_dev_express.h"
#include "data/forms/window_services.h"
#include "data/module_datasets.h"
#include "platform/db/data_source.h"
#include "platform/grid/grid.h"
#include "platform/grid/grid_column.h"
#include "platform/grid/table_view.h"
#include "platform/os/fake_shell.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "shell/form_pedir_filtro.h"
#include "shell/record_routines.h"
#include "shell/window_routines.h"
#include "shell_form_fixture.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora {
namespace {

// Runs a small cards window, built on the module-window base, against a real data module over a
// freshly installed data directory. Tests insert rows through separate datasets, open the module's
// own query with OpenCards and then send the window application messages. The results are read
// from three places: the window's Ran list, the messages gathered in boxes_, and the records
// themselves. Hooks are filled in before MakeCommon builds the common form, and rows go in before
// the query opens or it must be reopened to see them.
constexpr int kCards = 5;

// The cards window's parts the base works with; its own actions record
// that they ran.
class TCardsWindow : public tFormMdi {
public:
    // The module number goes to the base, while the main window and data module are set here by
    // hand. SetupModuleWindow comes last, once the grids, actions and buttons exist under their
    // object names.
    TCardsWindow(TFormModuloDatos& data, QObject* main) : tFormMdi(nullptr, kCards) {
        MainWindow = main;
        DataModule = &data;
        auto* layout = new QVBoxLayout(this);
        DbGrid = new TDBGrid(this);
        DbGrid->setObjectName("DbGrid");
        DbGrid->SetColumns({{"Descripcion", "Description"}, {"Fecha", "Date"}, {"PGrupo", "Groupe"}});
        DbGrid->SetDataSource(data.GetModuleDataSource(kCards));
        layout->addWidget(DbGrid);
        History = new TDBGrid(this);
        History->setObjectName("DbGridHistorial");
        History->SetColumns({{"sDescripcion", "Note"}});
        layout->addWidget(History);
        auto* tree = new QWidget(this);
        tree->setObjectName("lbGrupos");
        for (const char* name : {"AccVer", "AccEditar", "AccEliminar"}) {
            auto* action = new QAction(this);
            action->setObjectName(name);
            // The captured name is a pointer to a string literal, so it stays valid after the loop
            // has ended.
            connect(action, &QAction::triggered, this, [this, name] { Ran.push_back(name); });
        }
        for (const char* name : {"BtnFav", "BtnHistorial"}) {
            auto* button = new QToolButton(this);
            button->setObjectName(name);
        }
        // LocatingGroup tells the two origins of a group click apart: it is true while the base
        // itself is moving to a group and false for a click of the user.
        OnGroupClick = [this] { Ran.push_back(LocatingGroup ? "group located" : "group clicked"); };
        SetupModuleWindow();
    }
    TDBGrid* DbGrid;
    TDBGrid* History;
    // What ran, in order; tests clear it or compare its size to tell one step from the next.
    std::vector<std::string> Ran;
};

// Owns the data directory, the data module over it and, once MakeCommon has been called, the
// common form. Tests that leave MakeCommon out use the record routines directly.
class FormMdiRecordsTest : public testing::ShellFormTest {
protected:
    FormMdiRecordsTest() {
        UtilSistema::DateFormats();
        host_.Directory = dataFolder_ / "Datos";
        // The directory must be filled before the data module is created over it. The installer
        // also brings default rows, so a test cannot assume that the group and event tables start
        // empty.
        TDataInstaller().InstallDataDirectory(host_.Directory);
        data_ = std::make_unique<TFormModuloDatos>(nullptr, host_, boxes_, factory_);
        Avisos::InstallBoxes(&boxes_);
    }
    ~FormMdiRecordsTest() override {
        // The common form goes first, while the message boxes are still installed for whatever it
        // does on the way out.
        comun_.reset();
        Avisos::InstallBoxes(nullptr);
    }

    // The common form over the hooks the test has set.
    void MakeCommon() { comun_ = MakeForm<TFormComun>(hooks_, &shell_); }

    TDataSet& Data(const std::string& name) { return data_->Dataset(name); }

    // Deletes every row of a table: a test that builds its own groups starts
    // without the installer's default one.
    void Empty(const std::string& table) {
        const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = table};
        // A dataset of its own, made by the factory, leaves the position and state of the module's
        // datasets alone.
        std::unique_ptr<TDataSet> made(factory_.Make(nullptr, declaration, "SesionBds", "DbVesoraBds"));
        made->Open();
        while (!made->IsEmpty()) {
            // Returns to the first row before each deletion, so the loop does not depend on where
            // Delete leaves the cursor; it ends when the table is empty.
            made->First();
            made->Delete();
        }
        made->Close();
    }

    // Appends the rows through a dataset of its own and returns their IdRegistro values in the
    // order given, or 0 per row for a table without that field. Module datasets that are already
    // open are not refreshed.
    std::vector<int> Insert(const std::string& table,
                            const std::vector<std::map<std::string, Variant>>& rows) {
        const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = table};
        std::unique_ptr<TDataSet> made(factory_.Make(nullptr, declaration, "SesionBds", "DbVesoraBds"));
        made->Open();
        std::vector<int> keys;
        TField* key = made->FindField("IdRegistro");
        for (const auto& row : rows) {
            made->Append();
            for (const auto& [field, value] : row)
                made->FieldByName(field)->SetValue(value);
            made->Post();
            // Read after Post, when the record has been stored and its key is known.
            keys.push_back(key != nullptr ? key->AsInteger() : 0);
        }
        made->Close();
        return keys;
    }

    // Three cards, two of them in the group "Voyages".
    void AddCards() {
        // Group 4 is referred to by the cards through PGrupo. Contact 17 is just a number here: no
        // contact row is inserted for it.
        Insert("BdFichasGrupos", {{{"IdGrupo", 4}, {"Grupo", "Voyages"}}});
        cards_ = Insert("BdFichas", {{{"Descripcion", "Alpes"}, {"PGrupo", 4}, {"pContacto", 17}},
                                     {{"Descripcion", "Bretagne"}, {"PGrupo", 4}},
                                     {{"Descripcion", "Corse"}, {"PGrupo", 0}}});
    }
    // Opens the module's card query with an optional condition; "PGrupo = 4" yields the lines
    // "select * from BdFichas", "where PGrupo = 4" and the order clause. Sorting by name makes the
    // order Alpes, Bretagne, Corse, on which the calls to First, Next and Last in the tests rely.
    TDataSet& OpenCards(const std::string& condition = {}) {
        Data("TblFichasGrupos").Open();
        TDataSet& cards = Data("QryFichas");
        std::vector<std::string> sql{"select * from BdFichas"};
        if (!condition.empty()) sql.push_back("where " + condition);
        sql.push_back("order by Descripcion NOCASE");
        // The cast to a reference throws if the module's dataset is not a query, instead of going
        // on with a null pointer.
        dynamic_cast<TModuleQuery&>(cards).SetSqlLines(sql);
        cards.Open();
        return cards;
    }
    std::string Current() { return Data("QryFichas").FieldByName("Descripcion")->AsString(); }

    // The order of these members matters because destruction runs backwards: the common form goes
    // before its hooks, and the data module before the factory, the host and the folder it works
    // on.
    testing::TTempFolder dataFolder_;
    testing::TLog log_;
    testing::TRecordingHost host_{log_};
    testing::THookedDataSetFactory factory_;
    std::unique_ptr<TFormModuloDatos> data_;
    TCommonHooks hooks_;
    os::TFakeShell shell_;
    std::unique_ptr<TFormComun> comun_;
    QObject main_;
    std::vector<int> cards_;
};

TEST_F(FormMdiRecordsTest, TheHistoryPaneFollowsTheCurrentRecord) {
    AddCards();
    // The third note has the same record number as Alpes but belongs to module 2. It would show up
    // if the pane matched on pRegistro alone.
    Insert("BdHistorial", {{{"pFuncion", kCards}, {"pRegistro", 1}, {"sDescripcion", "Réservé"}},
                           {{"pFuncion", kCards}, {"pRegistro", 1}, {"sDescripcion", "Payé"}},
                           {{"pFuncion", 2}, {"pRegistro", 1}, {"sDescripcion", "Autre module"}},
                           {{"pFuncion", kCards}, {"pRegistro", 2}, {"sDescripcion", "Annulé"}}});
    MakeCommon();
    TDataSet& cards = OpenCards();
    TCardsWindow window(*data_, &main_);
    ASSERT_NE(window.HistoryTable(), nullptr);
    EXPECT_EQ(window.HistoryTable()->Name(), "TblHistorialLocal");
    EXPECT_EQ(window.History->DataSource(), window.HistorySource());

    auto notes = [&] {
        std::vector<std::string> shown;
        TDataSet& history = *window.HistoryTable();
        for (history.First(); !history.Eof(); history.Next())
            shown.push_back(history.FieldByName("sDescripcion")->AsString());
        // Sorting makes the comparison independent of the order in which the table returns its
        // notes.
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    // Set to true so that the check after the refresh can show that the option comes out of it
    // unchanged.
    Comun::Options().chbCambiarVentanaInfo = true;
    window.RefreshRecordHistory();  // Alpes, record 1
    EXPECT_EQ(notes(), (std::vector<std::string>{"Payé", "Réservé"}));
    EXPECT_TRUE(Comun::Options().chbCambiarVentanaInfo);
    cards.Next();  // Bretagne, record 2
    window.RefreshRecordHistory();
    EXPECT_EQ(notes(), (std::vector<std::string>{"Annulé"}));
    EXPECT_EQ(window.GetCurrentTitle(), "Bretagne");
    cards.Next();  // Corse: no note
    // Calls the filtering step by itself, without the full refresh used above.
    window.FilterRecordHistory();
    EXPECT_TRUE(notes().empty());
}

TEST_F(FormMdiRecordsTest, GoToARecordRunsTheAskedActionOrSaysItIsFilteredOut) {
    AddCards();
    MakeCommon();
    OpenCards("PGrupo = 4");  // Corse is filtered out
    TCardsWindow window(*data_, &main_);
    struct TCase {
        const char* Card;
        int RecordIndex;
        int Action;
        std::vector<std::string> Ran;
    };
    // Action 0 only moves to the record, while 1, 2 and 3 also trigger view, edit and delete. The
    // cards alternate so that each case really has to move the cursor.
    const TCase cases[] = {
        {"Bretagne", 1, 0, {}},
        {"Alpes", 0, 1, {"AccVer"}},
        {"Bretagne", 1, 2, {"AccEditar"}},
        {"Alpes", 0, 3, {"AccEliminar"}},
    };
    for (const TCase& test : cases) {
        // Without this, the actions of earlier cases would be compared again.
        window.Ran.clear();
        SendGotoRecord(&window,
                       {.Module = kCards, .RecordId = cards_[test.RecordIndex], .Action = test.Action}, 0);
        EXPECT_EQ(Current(), test.Card) << test.Action;
        EXPECT_EQ(window.Ran, test.Ran) << test.Action;
    }
    // cards_[2] exists in the table but not in the filtered query. The last successful jump was to
    // Alpes, so the cursor must still be there.
    SendGotoRecord(&window, {.Module = kCards, .RecordId = cards_[2], .Action = 1}, 0);
    EXPECT_EQ(Current(), "Alpes");  // stays where it was
    // Exactly one message: the four successful jumps showed none.
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].message,
              "L'enregistrement demandé n'est pas disponible, probablement à cause des "
              "filtres appliqués sur cette base de données.");
}

TEST_F(FormMdiRecordsTest, FavouritesAreAddedOnceAndTheirGroupOnlyWithAGroup) {
    std::vector<int> rebuilt;
    // Has to be set before MakeCommon; it notes the kind passed, 0 for a record and 1 for a group.
    hooks_.RebuildFavouritesMenu = [&](int kind) { rebuilt.push_back(kind); };
    AddCards();
    MakeCommon();
    TDataSet& cards = OpenCards();
    TCardsWindow window(*data_, &main_);

    // The group item is offered only for a card in a group.
    SendAppMessage(&window, WM::kFavouritesMenu, 1);
    EXPECT_TRUE(comun_->Action("AccAnadirRegFav")->isEnabled());
    EXPECT_TRUE(comun_->Action("AccAnadirGrupoFav")->isEnabled());
    // The contrast with Alpes: PGrupo is 0 here, so there is no group that could be added.
    cards.Last();  // Corse, group 0
    SendAppMessage(&window, WM::kFavouritesMenu, 1);
    EXPECT_FALSE(comun_->Action("AccAnadirGrupoFav")->isEnabled());
    cards.First();

    // One confirmation for each of the four additions below, two for the record and two for the
    // group.
    boxes_.Answers = {true, true, true, true};
    SendAppMessage(&window, WM::kAddFavourite, 0);
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].title, "Ajouter un enregistrement aux favoris");
    // The question is asked with its second button as the default.
    EXPECT_TRUE(boxes_.LastDefaultSecond);
    EXPECT_EQ(boxes_.Shown[0].message,
              "Désirez-vous ajouter l'enregistrement suivant \"Fiches\" aux favoris ?\r\r"
              "\"Alpes\"");
    // The card renamed and added again: the same row takes the new title.
    cards.Edit();
    cards.FieldByName("Descripcion")->SetAsString("Alpes du Sud");
    cards.Post();
    SendAppMessage(&window, WM::kAddFavourite, 0);
    // The last argument selects what is added: 0 the record, 1 its group.
    SendAppMessage(&window, WM::kAddFavourite, 1);
    EXPECT_EQ(boxes_.Shown.back().message,
              "Désirez-vous ajouter le groupe suivant \"Fiches\" aux favoris ?\r\r"
              "\"Voyages\"");
    // The same group under other letter cases adds nothing.
    TDataSet& favourites = Data("TblFavoritos");
    // Tipo 1 marks the row of the group. Its title is changed to capitals so that the next
    // addition has to match "Voyages" with "VOYAGES".
    ASSERT_TRUE(favourites.Locate("Tipo", Variant(1), {}));
    favourites.Edit();
    favourites.FieldByName("sDescripcion")->SetAsString("VOYAGES");
    favourites.Post();
    SendAppMessage(&window, WM::kAddFavourite, 1);
    // The menu is rebuilt after each confirmed addition, also when the favourite already existed.
    EXPECT_EQ(rebuilt, (std::vector<int>{0, 0, 1, 1}));

    std::vector<std::tuple<int, int, std::string>> rows;
    for (favourites.First(); !favourites.Eof(); favourites.Next())
        rows.emplace_back(favourites.FieldByName("Tipo")->AsInteger(),
                          favourites.FieldByName("pRegistro")->AsInteger(),
                          favourites.FieldByName("sDescripcion")->AsString());
    // Sorting by kind first puts the record's row before the group's, whatever order the table
    // uses.
    std::sort(rows.begin(), rows.end());
    // Four additions leave two rows. The record is recognised by its key and takes the new title;
    // the group has pRegistro 0 and is recognised by its name, which keeps the spelling already
    // stored.
    EXPECT_EQ(rows, (std::vector<std::tuple<int, int, std::string>>{{0, cards_[0], "Alpes du Sud"},
                                                                    {1, 0, "VOYAGES"}}));
}

TEST_F(FormMdiRecordsTest, ExportAndEmbeddedDocumentsNeedRecordsImportDoesNot) {
    std::vector<std::string> opened;
    // The hooks write down their arguments instead of opening dialogs, so the list shows both
    // which command got through and in what order.
    hooks_.ShowExportDialog = [&](int module, int format, const std::string& field, const std::string& name) {
        opened.push_back("export " + std::to_string(module) + " " + std::to_string(format) + " " + field +
                         " " + name);
    };
    hooks_.ShowImportDialog = [&](int module, int format, const std::string&, const std::string&) {
        opened.push_back("import " + std::to_string(module) + " " + std::to_string(format));
    };
    hooks_.ShowOleDocument = [&](TDataSource*, const std::string&, int action, int) {
        opened.push_back("document " + std::to_string(action));
    };
    MakeCommon();
    OpenCards();  // no card
    TCardsWindow window(*data_, &main_);
    // For this message 1 asks for an export and 0 for an import, followed by the format. With an
    // empty query the export and the document are refused, and the import alone reaches its hook.
    SendAppMessage(&window, WM::kImportExport, 1, 1);
    SendAppMessage(&window, WM::kOleDocument, 1, 0);
    SendAppMessage(&window, WM::kImportExport, 0, 1);
    EXPECT_EQ(opened, (std::vector<std::string>{"import 5 1"}));
    ASSERT_EQ(boxes_.Shown.size(), 2u);
    for (const auto& shown : boxes_.Shown)
        EXPECT_EQ(shown.message, "Il n'y a pas d'enregistrement disponible sur cette base de données");

    Insert("BdFichas", {{{"Descripcion", "Alpes"}}});
    // Insert wrote through another dataset, so the query has to be reopened before it sees the
    // card.
    Data("QryFichas").Close();
    Data("QryFichas").Open();
    // The export receives the field name together with its label, which gives "Descripcion
    // Descripción" at the end of the entry.
    SendAppMessage(&window, WM::kImportExport, 1, 2);
    SendAppMessage(&window, WM::kOleDocument, 3, 1);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"import 5 1", "export 5 2 Descripcion Descripción", "document 3"}));
}

TEST_F(FormMdiRecordsTest, TheLinkedContactOpensOrIsReachedOnlyWhenSet) {
    std::vector<std::pair<int, int>> editors;
    hooks_.OpenContactById = [&](std::int32_t id, int mode) { editors.emplace_back(id, mode); };
    AddCards();
    MakeCommon();
    TDataSet& cards = OpenCards();
    // Takes the place of the main window and keeps the requests that arrive with LParam 1.
    // Application messages end here; other events go on to QObject.
    struct TMainWindow : QObject {
        std::vector<TGotoRecordRequest> Requests;
        bool event(QEvent* event) override {
            if (event->type() != TAppMessage::EventType()) return QObject::event(event);
            auto* message = static_cast<TAppMessage*>(event);
            if (message->Request() && message->LParam() == 1) Requests.push_back(*message->Request());
            return true;
        }
    } main;
    TCardsWindow window(*data_, &main);
    // The three commands on the linked contact: 1 opens it in mode 0, 2 opens it in mode 1, and 3
    // asks the main window to go to it.
    SendAppMessage(&window, WM::kLinkedContact, 1);
    SendAppMessage(&window, WM::kLinkedContact, 2);
    SendAppMessage(&window, WM::kLinkedContact, 3);
    EXPECT_EQ(editors, (std::vector<std::pair<int, int>>{{17, 0}, {17, 1}}));
    ASSERT_EQ(main.Requests.size(), 1u);
    // The request names module 2 and the contact's key 17 from the card, with action 0, so the
    // target is shown without starting an action.
    EXPECT_EQ(main.Requests[0].Module, 2);
    EXPECT_EQ(main.Requests[0].RecordId, 17);
    EXPECT_EQ(main.Requests[0].Action, 0);
    cards.Next();  // Bretagne: no contact
    SendAppMessage(&window, WM::kLinkedContact, 1);
    SendAppMessage(&window, WM::kLinkedContact, 3);
    // Both counts are the same as before: with no contact set, neither the editor nor the main
    // window is called.
    EXPECT_EQ(editors.size(), 2u);
    EXPECT_EQ(main.Requests.size(), 1u);
}

TEST_F(FormMdiRecordsTest, AClosedWindowIsFreedAndItsColumnsComeBack) {
    MakeCommon();
    OpenCards();
    // The window frees itself after closing; QPointer turns null at that moment, where a plain
    // pointer would be left dangling.
    QPointer<TCardsWindow> window = CreateForm<TCardsWindow>(*data_, &main_);
    window->show();
    window->DbGrid->setColumnHidden(1, true);  // the date
    window->close();
    // Right after close the object still exists, hidden and marked as closing, because its
    // deletion is deferred.
    EXPECT_TRUE(window->Closing);
    EXPECT_FALSE(window->isVisible());
    // Deferred deletions wait for the event loop, which does not run here, so they are delivered
    // by naming their event type.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    auto* again = CreateForm<TCardsWindow>(*data_, &main_);
    // The stored layout is applied on show and not in the constructor, so the date column is still
    // visible at this point.
    EXPECT_FALSE(again->DbGrid->isColumnHidden(1));
    again->show();
    EXPECT_TRUE(again->DbGrid->isColumnHidden(1));
    // This second window was never closed, so nothing has scheduled its deletion.
    delete again;
}

TEST_F(FormMdiRecordsTest, TheSheetCommandOpensCreatesAndDeletesTheRecordsSheet) {
    std::vector<std::pair<int, std::int32_t>> editors;
    // The answer of the sheet editor: true means that the sheet was saved.
    bool stored = true;
    hooks_.EditarHojaCalcBd = [&](int mode, const std::string&, std::int32_t record, int module) {
        EXPECT_EQ(module, kCards);
        editors.emplace_back(mode, record);
        return stored;
    };
    AddCards();
    // Gives Bretagne a sheet row and Alpes none. The same command 1 therefore reaches the editor
    // as mode 2 for Alpes and as mode 1 for Bretagne.
    Insert("BdBlobs", {{{"TipoBlob", 2}, {"pFuncion", kCards}, {"pRegistro", cards_[1]}, {"sNombre", ""}}});
    TDataSet& cards = OpenCards();
    int scrolled = 0;
    // Connected after the query has opened, so the scrolls of the opening are not counted.
    cards.AfterScroll = [&](TDataSet*) { ++scrolled; };
    Comun::SheetCommand(*data_, hooks_, kCards, 1, cards, "Fiches: Alpes");  // no sheet yet: a new one
    cards.Next();
    Comun::SheetCommand(*data_, hooks_, kCards, 1, cards, "Fiches: Bretagne");
    Comun::SheetCommand(*data_, hooks_, kCards, 0, cards, "Fiches: Bretagne");
    EXPECT_EQ(editors,
              (std::vector<std::pair<int, std::int32_t>>{{2, cards_[0]}, {1, cards_[1]}, {0, cards_[1]}}));
    EXPECT_EQ(scrolled, 3);  // the move and each stored edit; the read-only look changes nothing

    EXPECT_TRUE(Comun::HasBlob(*data_, 2, cards));
    // The first deletion is refused and the sheet must survive it; the second is confirmed.
    boxes_.Answers = {false, true};
    Comun::SheetCommand(*data_, hooks_, kCards, 3, cards, "");
    EXPECT_TRUE(Comun::HasBlob(*data_, 2, cards));
    Comun::SheetCommand(*data_, hooks_, kCards, 3, cards, "");
    EXPECT_EQ(boxes_.Shown.back().message, "Désirez-vous supprimer la feuille de calcul ?");
    EXPECT_FALSE(Comun::HasBlob(*data_, 2, cards));
    EXPECT_FALSE(cards.FieldByName("fHojaCalc")->AsBoolean());  // the record was written again
}

TEST_F(FormMdiRecordsTest, ARecordPictureIsStoredAsJpegAndShown) {
    AddCards();
    TDataSet& cards = OpenCards();
    QLabel image, size;
    // The card has no picture yet, so the hint carries no size and the label reports 0 bytes.
    Comun::ShowRecordImage(cards, image, &size, true);
    EXPECT_EQ(image.toolTip(), QStringLiteral("Image"));
    EXPECT_EQ(size.text(), QStringLiteral("  Taille de l'image : 0 octets"));

    const std::string png = dataFolder_ / "photo.png", jpeg = dataFolder_ / "photo.jpg";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    // The same picture in two formats shows the two ways of storing: the JPEG file goes into the
    // field byte for byte, while the PNG is converted first.
    ASSERT_TRUE(picture.save(QString::fromStdString(jpeg), "JPEG", 90));
    std::ifstream in(jpeg, std::ios::binary);
    const std::string jpegBytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dataFolder_ / "notes.png") << "not a picture";

    std::vector<std::string> asked;
    auto choose = [&](std::string file) {
        // Keeps its own copy of the path, since the parameter is gone once choose has returned;
        // the list of titles is shared by reference.
        return [&asked, file](const std::string& title, const std::string&, const std::string&) {
            asked.push_back(title);
            return file;
        };
    };
    cards.Edit();
    // An empty path stands for a cancelled dialog: the call returns false and the loading stops
    // there.
    EXPECT_FALSE(Comun::LoadRecordImageFromFile(cards, image, &size, choose("")));  // cancelled
    ASSERT_TRUE(Comun::LoadRecordImageFromFile(cards, image, &size, choose(jpeg)));
    EXPECT_EQ(cards.FieldByName("Imagen")->AsString(), jpegBytes);
    ASSERT_TRUE(Comun::LoadRecordImageFromFile(cards, image, &size, choose(png)));
    const std::string stored = cards.FieldByName("Imagen")->AsString();
    // A JPEG stream starts with the bytes FF D8, so this shows that the PNG was converted and not
    // stored as it was.
    EXPECT_EQ(stored.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(size.text().toStdString(),
              "  Taille de l'image : " + std::to_string(stored.size()) + " octets");
    EXPECT_FALSE(image.pixmap().isNull());
    // The name ends in .png but the content is plain text. The call fails with a message, and the
    // field keeps the picture loaded before.
    EXPECT_FALSE(Comun::LoadRecordImageFromFile(cards, image, &size, choose(dataFolder_ / "notes.png")));
    EXPECT_EQ(cards.FieldByName("Imagen")->AsString(), stored);
    ASSERT_FALSE(boxes_.Shown.empty());
    EXPECT_NE(boxes_.Shown.back().message.find("Erreur en lisant un graphique"), std::string::npos);
    EXPECT_EQ(asked.front(), "Sélectionnez un graphique");
    cards.Post();

    QLabel shown;
    // The size label may be null. A new label is used so that the picture must come from the
    // record; its 40 by 30 pixels have survived the conversion.
    Comun::ShowRecordImage(cards, shown, nullptr, true);
    EXPECT_EQ(shown.toolTip().toStdString(), "Image (" + std::to_string(stored.size()) + " bytes)");
    EXPECT_EQ(shown.pixmap().size(), QSize(40, 30));
}

// The commands of the common form on the active module window's record.
class FormComunRecordsTest : public FormMdiRecordsTest {
protected:
    // The parts the picture and document commands look for.
    void AddRecordParts(TCardsWindow& window) {
        // The label and the document widget carry the names of the record's fields. The window
        // becomes the target of the commands through the global, without having to be the active
        // one.
        auto* image = new QLabel(&window);
        image->setObjectName("Imagen");
        auto* document = new QWidget(&window);
        document->setObjectName("mDocRtf");
        Comun::Globals().CommandTargetForm = &window;
    }
    // The window was a local of the test and is already gone here, so the global must not keep
    // pointing to it.
    ~FormComunRecordsTest() override { Comun::Globals().CommandTargetForm = nullptr; }
    // Emitting the signal runs the code that prepares the menu's items without showing the menu on
    // screen.
    void Open(const char* menu) { emit comun_->Menu(menu)->aboutToShow(); }
    bool Enabled(const char* action) { return comun_->Action(action)->isEnabled(); }
};

TEST_F(FormComunRecordsTest, PictureCommandsAddViewPrintAndDeleteTheRecordsPicture) {
    std::vector<std::string> seen;
    hooks_.VerImagenesBd = [&](TDataSource* source, const std::string& caption, const std::string& field) {
        seen.push_back("view " + caption + " " + field +
                       (source == data_->GetModuleDataSource(kCards) ? "" : "?"));
    };
    hooks_.ImprimirImagen = [&](const std::string& jpeg, const std::string& title) {
        seen.push_back("print " + title + " " + std::to_string(jpeg.size()));
    };
    AddCards();
    MakeCommon();
    TDataSet& cards = OpenCards();
    TCardsWindow window(*data_, &main_);
    AddRecordParts(window);
    const std::string png = dataFolder_ / "photo.png";
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    std::vector<QString> dialogs;
    // Replaces the choice of a file and notes which dialog object was passed in.
    comun_->ChooseFile = [&](QFileDialog& dialog, const std::string&, const std::string&,
                             const std::string&) {
        dialogs.push_back(dialog.objectName());
        return png;
    };

    Open("MenuImagen");
    EXPECT_TRUE(Enabled("AccNuevaImagen"));
    EXPECT_FALSE(Enabled("AccEliminarImagen"));
    EXPECT_FALSE(Enabled("AccImprimirImagen"));
    comun_->Action("AccNuevaImagen")->trigger();
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("OpenImgDlg")}) << "the shared picture dialog";
    // The command has posted its change itself; the record is not left in edit mode.
    EXPECT_EQ(cards.State(), dsBrowse);
    // Rereads the record, so the checks that follow look at what was stored.
    cards.Refresh();
    const std::string stored = cards.FieldByName("Imagen")->AsString();
    ASSERT_FALSE(stored.empty());
    Open("MenuImagen");
    EXPECT_FALSE(Enabled("AccNuevaImagen"));
    EXPECT_TRUE(Enabled("AccEliminarImagen"));
    comun_->Action("AccVerImagen")->trigger();
    comun_->Action("AccImprimirImagen")->trigger();
    // The viewer gets the caption with its %s still in place, while the printer gets the finished
    // title "Alpes" and the stored JPEG bytes.
    EXPECT_EQ(seen, (std::vector<std::string>{"view [Fiches: %s] Descripcion",
                                              "print Alpes " + std::to_string(stored.size())}));

    // Refused first, then confirmed; the picture must still be there after the first round.
    boxes_.Answers = {false, true};
    comun_->Action("AccEliminarImagen")->trigger();
    EXPECT_FALSE(cards.FieldByName("Imagen")->IsNull());
    comun_->Action("AccEliminarImagen")->trigger();
    EXPECT_EQ(boxes_.Shown.back().message, "Désirez-vous supprimer l'image de l'enregistrement actuel ?");
    cards.Refresh();
    EXPECT_TRUE(cards.FieldByName("Imagen")->IsNull());
}

TEST_F(FormComunRecordsTest, AnEditedDocumentIsStoredOnlyWhenAccepted) {
    bool accept = false;
    std::vector<std::string> captions;
    hooks_.EditarDocRtfBd = [&](int mode, TDataSource* source, const std::string& field,
                                const std::string& caption, bool) {
        captions.push_back(std::to_string(mode) + " " + caption);
        // Writes the text even when the answer will be a refusal, and calls neither Edit nor Post.
        // The refused case thus checks that the command itself discards a change already made in
        // the record.
        if (mode == 1) source->DataSet()->FieldByName(field)->SetAsString("{\\rtf1 Itinéraire}");
        return accept;
    };
    AddCards();
    MakeCommon();
    TDataSet& cards = OpenCards();
    TCardsWindow window(*data_, &main_);
    AddRecordParts(window);
    Open("MenuDocRtf");
    EXPECT_TRUE(Enabled("AccEditarDocRtf"));
    EXPECT_FALSE(Enabled("AccVerDocRtf"));
    comun_->Action("AccEditarDocRtf")->trigger();  // refused: nothing stored
    EXPECT_EQ(cards.State(), dsBrowse);
    EXPECT_TRUE(cards.FieldByName("mDocRtf")->IsNull());
    // The hook captured this variable by reference, so the change applies from the next call on.
    accept = true;
    comun_->Action("AccEditarDocRtf")->trigger();
    cards.Refresh();
    EXPECT_EQ(cards.FieldByName("mDocRtf")->AsString(), "{\\rtf1 Itinéraire}");
    Open("MenuDocRtf");
    EXPECT_TRUE(Enabled("AccVerDocRtf"));
    comun_->Action("AccVerDocRtf")->trigger();
    // Mode 1 is the refused and then the accepted edit, and mode 0 the final read-only view.
    EXPECT_EQ(captions, (std::vector<std::string>{"1 Fiches: Alpes", "1 Fiches: Alpes", "0 Fiches: Alpes"}));

    boxes_.Answers = {true};
    comun_->Action("AccEliminarDocRtf")->trigger();
    EXPECT_EQ(boxes_.Shown.back().message, "Voulez-vous supprimer le texte du document ?");
    cards.Refresh();
    EXPECT_TRUE(cards.FieldByName("mDocRtf")->IsNull());
}

// A small picture as the bytes a picture field holds.
std::string PngBytes(QColor colour) {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(colour);
    QByteArray bytes;
    // The buffer writes into the byte array above it, which therefore has to outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST_F(FormMdiRecordsTest, EventTypePicturesAreListedInNameOrderAndTheirPlacesStored) {
    // After the shipped event types in name order: a picture stored at a
    // wrong place, none with a stale place, and a picture that cannot be read.
    Insert("BdEventosImg", {{{"sEvento", "Zygote"}, {"Icono", std::string("not a picture")}},
                            {{"sEvento", "Zénith"}, {"Icono", PngBytes(Qt::blue)}, {"IndIcono", 5}},
                            {{"sEvento", "Zoo"}, {"IndIcono", 3}}});
    // The form is made after the rows are in; the pictures themselves are loaded by the explicit
    // call further down.
    MakeCommon();
    // Counts one particular message and reports every event as handled, so nothing reaches the
    // default treatment.
    struct TChild : QObject {
        int Heard = 0;
        bool event(QEvent* event) override {
            if (event->type() == TAppMessage::EventType() &&
                static_cast<TAppMessage*>(event)->Number() == WM::kEventTypesChanged)
                ++Heard;
            return true;
        }
    } child;
    comun_->ActiveChild = [&child] { return &child; };
    comun_->LoadEventTypeIcons(*data_);
    std::vector<std::string> names;
    for (const auto& type : Comun::EventTypes())
        names.push_back(type.Name);
    const int count = static_cast<int>(names.size());
    // Guards the iterator arithmetic below, which would be undefined with fewer than three names.
    ASSERT_GE(count, 3);
    // The accent is ignored in sorting: é counts as e and comes before o and y. A comparison by
    // bytes would put Zénith last, since é starts with a byte above the plain letters.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"Zénith", "Zoo", "Zygote"}));
    // One picture per type, including types that have none, so an index in the list is also an
    // index among the names.
    EXPECT_EQ(comun_->ilEventos.Count(), count);
    // Samples the middle of the 16 by 16 picture, away from its edges.
    EXPECT_EQ(comun_->ilEventos.Image(count - 3).toImage().pixelColor(8, 8), QColor(Qt::blue));
    TDataSet& events = Data("TblEventosImg");
    // Reads the stored place from the table; a NULL is turned into -100, which cannot be mistaken
    // for a place in the list.
    auto place = [&](const char* name) {
        const Variant value = events.Lookup("sEvento", Variant(std::string(name)), "IndIcono");
        return value.IsClear() ? -100 : value.AsInteger();
    };
    // The 5 inserted above has been replaced by the real position; among 10 types, for example,
    // Zénith would be at 7.
    EXPECT_EQ(place("Zénith"), count - 3);
    EXPECT_EQ(place("Zoo"), -100);          // cleared
    EXPECT_EQ(place("Zygote"), count - 1);  // an empty picture keeps the places in step
    EXPECT_EQ(child.Heard, 1);
    // The child is a local and dies before the form, so the callback that returns it is removed
    // first.
    comun_->ActiveChild = nullptr;
}

TEST_F(FormMdiRecordsTest, GroupTreePicturesPointBelowZeroWhenAGroupHasNone) {
    Empty("BdFichasGrupos");  // the groups are the test's own
    Insert("BdFichasGrupos",
           {{{"IdGrupo", 2}, {"Grupo", "Voyages"}},
            {{"IdGrupo", 1}, {"Grupo", "Maison"}, {"Icono", PngBytes(Qt::green)}, {"IndIcono", 1}}});
    MakeCommon();
    TDataSet& groups = Data("TblFichasGrupos");
    groups.Open();
    // Puts the table on its last row, so that a loader which walks through it and forgets to
    // return would be noticed.
    groups.Last();
    const std::string current = groups.FieldByName("Grupo")->AsString();
    // Declared before the window that receives its address, so it is destroyed after it.
    ui::ImageList list;
    int rebuilt = 0;
    TCardsWindow window(*data_, &main_);
    window.ilGrupos = &list;
    window.RebuildGroupTree = [&] { ++rebuilt; };
    window.show();
    // Taken as the baseline, so that the check below counts just the rebuilding caused by
    // painting.
    const int beforePaint = rebuilt;  // the look applied at show rebuilds the tree too
    // grab paints the window at once, without waiting for the event loop.
    window.grab();               // the first paint loads the pictures
    window.grab();               // and only the first
    EXPECT_EQ(list.Count(), 3);  // the empty first place, then one per group
    EXPECT_TRUE(list.Image(0).isNull());
    EXPECT_EQ(rebuilt, beforePaint + 1);
    EXPECT_EQ(groups.FieldByName("Grupo")->AsString(), current);  // the table is back where it was
    EXPECT_EQ(groups.Lookup("IdGrupo", Variant(1), "IndIcono").AsInteger(), 1);
    // Maison has a picture and keeps its place 1. Voyages takes place 2 but has no picture, so the
    // place is stored with a minus sign.
    EXPECT_EQ(groups.Lookup("IdGrupo", Variant(2), "IndIcono").AsInteger(), -2);
}

TEST_F(FormMdiRecordsTest, DocumentAndMemoHintsGiveTheStoredSize) {
    AddCards();
    TDataSet& cards = OpenCards();
    EXPECT_EQ(Comun::DocumentHint(cards), "Document texte");
    cards.Edit();
    cards.FieldByName("mDocRtf")->SetAsString("{\\rtf1 abc}");
    cards.FieldByName("Notas")->SetAsString("Réservé");
    cards.Post();
    // The 11 bytes are the opening brace, the backslash, "rtf1", the space, "abc" and the closing
    // brace: 1 + 1 + 4 + 1 + 3 + 1.
    EXPECT_EQ(Comun::DocumentHint(cards), "Document texte (11 bytes)");
    const TField& notes = *cards.FieldByName("Notas");
    // Counted in bytes, not letters: Réservé has 7 letters, and its two é take two bytes each in
    // UTF-8, which makes 9.
    EXPECT_EQ(Comun::MemoHint(notes), notes.DisplayLabel() + " (9 bytes)");
}

TEST_F(FormMdiRecordsTest, ARecordOpenedByItsIdIsFoundWhateverTheWindowShows) {
    AddCards();
    std::vector<std::string> edited;
    // Reads the name from the query it is given, which proves that the query stands on the
    // requested record while the editor runs.
    const Comun::TRecordEditor editor = [&](int module, TDataSet& query, int mode) {
        edited.push_back(std::to_string(module) + " " + std::to_string(mode) + " " +
                         query.FieldByName("Descripcion")->AsString());
    };
    // The window shows the travel cards and stands on Bretagne.
    TDataSet& cards = OpenCards("PGrupo = 4");
    cards.Next();
    EXPECT_TRUE(Comun::OpenRecordById(*data_, editor, kCards, cards_[2], 1));  // Corse, filtered out here
    // No card has this key: the result is false and the editor is not called, as the single entry
    // in the list shows.
    EXPECT_FALSE(Comun::OpenRecordById(*data_, editor, kCards, 999, 0));
    EXPECT_EQ(edited, (std::vector<std::string>{"5 1 Corse"}));
    // Opening Corse needed a record outside the window's condition, yet the window's own position
    // is unchanged afterwards.
    EXPECT_EQ(Current(), "Bretagne");
    EXPECT_FALSE(cards.Locate("IdRegistro", Variant(cards_[2]), {}));  // the condition is back

    // Without a window the query opens for the editor and closes again.
    cards.Close();
    EXPECT_TRUE(Comun::OpenRecordById(*data_, editor, kCards, cards_[0], 0));
    EXPECT_EQ(edited.back(), "5 0 Alpes");
    // The query was closed before the call and must be closed again after it.
    EXPECT_FALSE(cards.Active());
}

TEST_F(FormComunRecordsTest, TheLinkedContactMenuNamesTheContactAndTheHistoryReportNeedsNotes) {
    // These hooks do nothing, as the test looks at the state of the menus alone; they are set
    // before the form is made.
    hooks_.OpenContactById = [](std::int32_t, int) {};
    hooks_.InformeHistorialRegistro = [](int, std::int32_t, const std::string&) {};
    // The key of the new contact goes into the card below, so the menu has a real name to look up.
    const int contact = Insert("BdDirecc", {{{"NOMBRE", "Martin & Fils"}}})[0];
    Insert("BdFichas", {{{"Descripcion", "Alpes"}, {"pContacto", contact}, {"NumHistoriales", 2}},
                        {{"Descripcion", "Bretagne"}, {"NumHistoriales", 0}}});
    MakeCommon();
    TDataSet& cards = OpenCards();
    TCardsWindow window(*data_, &main_);
    comun_->ActiveChild = [&window] { return &window; };
    Open("MenuContacto");
    // In the text of a Qt action a single & marks the shortcut letter, so the one in the name has
    // to be doubled to be displayed.
    EXPECT_EQ(comun_->Action("AccNombreContactoAsociado")->text(), QStringLiteral("Martin && Fils"));
    EXPECT_TRUE(comun_->Action("AccNombreContactoAsociado")->isVisible());
    EXPECT_TRUE(Enabled("AccVerContactoAsociado"));
    EXPECT_TRUE(comun_->Action("AccVisitarContactoAsociado")->isVisible());
    SendAppMessage(&window, WM::kHistoryMenu, 1);
    // The report depends on the counter in the card, NumHistoriales: it is 2 here although the
    // test inserts no history rows.
    EXPECT_TRUE(Enabled("AccInformeHistorial"));

    cards.Next();  // Bretagne: no contact, no note
    Open("MenuContacto");
    EXPECT_TRUE(comun_->Action("AccNombreContactoAsociado")->text().isEmpty());
    EXPECT_FALSE(comun_->Action("AccNombreContactoAsociado")->isVisible()) << "no blank line heads the menu";
    EXPECT_FALSE(Enabled("AccVerContactoAsociado"));
    EXPECT_FALSE(comun_->Action("AccVisitarContactoAsociado")->isVisible());
    SendAppMessage(&window, WM::kHistoryMenu, 1);
    EXPECT_FALSE(Enabled("AccInformeHistorial"));
    // Removes the callback before the window it refers to goes out of scope; the form lives on
    // until the fixture ends.
    comun_->ActiveChild = nullptr;
}

TEST_F(FormMdiRecordsTest, TheRecordGridGetsItsCompanionAndCountsItsRecords) {
    AddCards();
    MakeCommon();
    TDataSet& cards = OpenCards("PGrupo = 4");
    // A window whose records show in a grid of the grid library.
    class TGridWindow : public tFormMdi {
    public:
        // Follows the same order as the cards window: grid, view and count label are complete
        // before SetupModuleWindow runs.
        TGridWindow(TFormModuloDatos& data, QObject* main) : tFormMdi(nullptr, kCards) {
            MainWindow = main;
            DataModule = &data;
            Grid = new grid::TGrid(this);
            Grid->setObjectName("cxGrid");
            grid::TGridTableView* view = Grid->CreateView("cxGridView");
            for (const char* field : {"Descripcion", "Fecha"})
                view->CreateColumn(field)->FieldName = field;
            Grid->AddLevel(view);
            view->SetDataSource(data.GetModuleDataSource(kCards));
            Count = new QLabel(this);
            Count->setObjectName("PanelNumReg");
            SetupModuleWindow();
        }
        grid::TGrid* Grid;
        QLabel* Count;
    } window(*data_, &main_);
    // The title given to the grid is the module's name, although the window sets none itself.
    EXPECT_EQ(UtilDevExpress::GetGridTitle(*window.Grid), "Fiches");
    // Reopens the query with the window already attached; the label must then show 2, for Alpes
    // and Bretagne, the cards in group 4.
    cards.Close();
    cards.Open();
    EXPECT_EQ(window.Count->text(), QStringLiteral("2"));
}

TEST_F(FormMdiRecordsTest, GoToAFavouriteGroupRunsTheTreesClickOnThatGroup) {
    AddCards();
    Insert("BdFichasGrupos", {{{"IdGrupo", 7}, {"Grupo", "Maison"}}});
    // The first favourite is spelled in lower case while the group is "Voyages", so finding it
    // must disregard case. The second names a group that does not exist.
    const std::vector<int> favourites =
        Insert("BdFavoritos", {{{"Tipo", 1}, {"pFuncion", kCards}, {"sDescripcion", "voyages"}},
                               {{"Tipo", 1}, {"pFuncion", kCards}, {"sDescripcion", "Jardin"}}});
    MakeCommon();
    OpenCards();
    TCardsWindow window(*data_, &main_);
    TDataSet& groups = Data("TblFichasGrupos");
    // Starts from the first row so that the later position is the work of the jump.
    groups.First();
    // With 1 as the last argument, RecordId is the key of a favourite and not of a card; the group
    // is found through the name stored there.
    SendGotoRecord(&window, {.Module = kCards, .RecordId = favourites[0], .Action = 0}, 1);
    EXPECT_EQ(window.Ran, (std::vector<std::string>{"group located"}));
    // The flag is raised just for the click and lowered again, so a later click of the user counts
    // as an ordinary one.
    EXPECT_FALSE(window.LocatingGroup);
    EXPECT_EQ(groups.FieldByName("Grupo")->AsString(), "Voyages");
    SendGotoRecord(&window, {.Module = kCards, .RecordId = favourites[1], .Action = 0}, 1);
    // Still the one entry from before: a group that is not found leads to the message and to no
    // click.
    EXPECT_EQ(window.Ran.size(), 1u);
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].message, "Le groupe demandé n'existe pas");
}

TEST_F(FormMdiRecordsTest, ActivationBringsTheEmbeddedDocumentActionsToTheRecord) {
    hooks_.ShowOleDocument = [](TDataSource*, const std::string&, int, int) {};
    // The card has both the document and the flag fBlobOle set, as a stored document would leave
    // it.
    Insert("BdFichas",
           {{{"Descripcion", "Alpes"}, {"BlobOle", std::string("document")}, {"fBlobOle", true}}});
    MakeCommon();
    TDataSet& cards = OpenCards();
    int scrolled = 0;
    // Attached after the query has opened and before the window is made, so the count covers
    // showing and activating the window.
    cards.AfterScroll = [&](TDataSet*) { ++scrolled; };
    TCardsWindow window(*data_, &main_);
    window.show();
    QApplication::setActiveWindow(&window);
    // The checks below mean nothing unless the activation took effect, so the test stops here
    // otherwise.
    ASSERT_TRUE(window.isActiveWindow());
    // A document is already there: inserting is off and viewing is on.
    EXPECT_FALSE(comun_->Action("AccInsertarOle")->isEnabled());
    EXPECT_TRUE(comun_->Action("AccVerOle")->isEnabled());
    EXPECT_EQ(scrolled, 1);
}

// The general filter of every module window searches "Sur tous les champs"
// through the fields its table stores: a calculated or looked-up field has no
// column for the statement to name.
TEST_F(FormMdiRecordsTest, TheGeneralFilterListsOnlyStoredFieldsOfEveryModule) {
    // Not named again below, but it lives until the end of the test and so spans the dialog calls
    // in the loop.
    const TModuleWindowServices services(*data_);
    auto dialog = MakeForm<TFormPedirFiltro>();
    int modules = 0;
    for (int module = 0; module <= 12; ++module) {
        TDataSet* query = data_->GetModuleQuery(module);
        // Not every number in the range has a query; those without one are skipped and not
        // counted.
        if (query == nullptr) continue;
        ++modules;
        // Queued anew for each module, since Execute opens the dialog every time. Rejecting it is
        // enough, because the field names stay readable afterwards.
        ui::testing::Fakes().Dialogs.ExpectDialog("FormPedirFiltro", [](QDialog& d) { d.reject(); });
        std::string condition;
        dialog->Execute(query, condition);
        const auto& names = dialog->FieldNames();
        EXPECT_GT(names.size(), 2u) << query->Name();
        // Starts at 1: entry 0 is not checked as a field of the query, while the names after it
        // must each be found and be of the stored kind.
        for (std::size_t i = 1; i < names.size(); ++i) {
            const TField* field = query->FindField(names[i]);
            ASSERT_NE(field, nullptr) << query->Name() << "." << names[i];
            EXPECT_EQ(field->FieldKind(), fkData) << query->Name() << "." << names[i];
        }
    }
    // Keeps the test from passing with nothing checked, as it would if the module numbers returned
    // no queries.
    EXPECT_GE(modules, 5);
}

}  // namespace
}  // namespace vesora
