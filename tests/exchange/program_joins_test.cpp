// The program's join: each slot that the notes module, the exchange or the
// communications answer opens its window over the running program's data.
#include "shell/program/program_joins.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QHostAddress>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QUdpSocket>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "controls/form_menucx_grid.h"
#include "controls/grid_printing.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "foundation/program_constants.h"
#include "foundation/windows/report_preview.h"
#include "modules/calendar/alarms/form_alarmas.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/notes/event_type_icon.h"
#include "modules/notes/form_editar_hoja_calc.h"
#include "modules/notes/news_window.h"
#include "modules/notes/workbook_book.h"
#include "platform/grid/grid.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "program_fixture.h"
#include "shell/form_mdi.h"
#include "shell/form_opciones.h"
#include "tests/support/french_forms.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// The program runs on the engine's components and with the shipped texts,
// as it does started from its file.
class ProgramJoins : public testing::ProgramTest {
protected:
    // The engine and the shipped texts are prepared once for the suite, before the first program
    // starts. The French window titles that the tests compare depend on this table, so adopting it
    // later, or not at all, would break those comparisons.
    static void SetUpTestSuite() {
        engine_.SetUp();
        TranslationTable().Adopt(testing::ShippedTranslationTable());
    }
    static void TearDownTestSuite() { engine_.TearDown(); }
    // Each test gets a freshly installed and started program. The order matters: the join takes
    // the running program, so it comes after the start and the startup work. A start that does not
    // reach Running fails the assertion, and the test body is then skipped.
    void SetUp() override {
        Install();
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        TJoinSettings settings;
        // This is the broadcast address of the loopback network, so a message sent to everyone
        // stays on the machine that runs the tests.
        settings.LanBroadcastAddress = "127.255.255.255";
        // The join fills Parts, and the tests reach the slots through it: the hooks in Common, the
        // makers in ModuleWindows, the switch in Lan and the cleaning in RemoveLeftovers.
        JoinHigherParts(Parts, Program(), settings);
    }
    // Expects the window named once, notes its title and closes it.
    void ExpectClosed(const char* objectName) {
        // The expectation must be registered before the slot that opens the dialog is called,
        // because the handler is what closes it. It rejects the dialog, so a slot that returns a
        // result gives its answer for a cancelled window.
        Fakes().Dialogs.ExpectDialog(objectName, [this](QDialog& dialog) {
            Titles.push_back(dialog.windowTitle().toStdString());
            dialog.reject();
        });
    }
    // Titles are kept in the order in which the windows opened, so an index here is the position
    // of the ExpectClosed call in its test. The fixture is made anew for each test, so the list
    // starts empty.
    std::vector<std::string> Titles;
    // One engine serves all the tests of the suite, which is why it is static; SetUpTestSuite and
    // TearDownTestSuite are static too and could not reach an ordinary member.
    static inline testing::TEngineComponentsEnvironment engine_;
};

// Each ExpectClosed is paired with the call that follows it, and the titles are compared at the
// end by their position. Adding or moving a pair shifts the indexes used there.
TEST_F(ProgramJoins, EverySlotOpensItsWindow) {
    const TCommonHooks& hooks = Parts.Common;
    ASSERT_TRUE(hooks.HasSheetEditor());
    ASSERT_TRUE(hooks.VerImagenesBd);

    // This window gives Titles[0]; the pairs below count on from it.
    ExpectClosed("FormEditarHojaCalc");
    hooks.EditarHojaCalcBd(2, "Feuille de calcul", 0, 0);
    ASSERT_TRUE(hooks.HasDocumentEditor());
    ExpectClosed("FormEditarDocRtf");
    hooks.OpenDocumentEditor();

    // The contacts' query, as their window holds it open.
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    // The test stops here on a null query, since the next lines use the pointer.
    ASSERT_NE(contacts, nullptr);
    contacts->Open();
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Durand");
    // After the post the new record is the current one. The later calls rely on that when they
    // hand over the query or read its IdRegistro.
    contacts->Post();

    ExpectClosed("FormExportarDatos");
    hooks.ShowExportDialog(2, 1, "Nombre", "Nom");
    ExpectClosed("FormImportarDatos");
    hooks.ShowImportDialog(2, 1, "Nombre", "Nom");
    // The second argument picks the export window: 1 opened FormExportarDatos above, while 2 opens
    // the HTML one.
    ExpectClosed("FormExportarHtml");
    hooks.ShowExportDialog(2, 2, "Nombre", "Nom");
    ExpectClosed("FormEnviarEmail");
    hooks.EnviarRegistrosEmail(3, 2, "Nom", "Nombre");

    // The picture is encoded as a real JPEG, because the slot opens no dialog for bytes that are
    // not one, as APictureThatIsNoJpegPrintsNothing shows.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The buffer writes into the byte array and has to be open for writing before the image is
    // saved to it.
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    ExpectClosed("FormVerImagenesPrintDlg");
    hooks.ImprimirImagen(jpeg.toStdString(), "Portrait");

    ExpectClosed("FormSincronizarPDA");
    hooks.ShowSyncDialog();
    ExpectClosed("FormEnviarSms");
    hooks.ShowSmsByPhoneDialog();
    ExpectClosed("FormEnviarSmsWeb");
    hooks.ShowSmsByWebDialog();

    ExpectClosed("FormWebsSms");
    hooks.EditSmsGateways();

    // The same window is expected twice, once for a new record and once for an existing one. Only
    // the title tells them apart: Titles[11] reads "Ajouter adresse" and Titles[12] "Afficher
    // adresses".
    ExpectClosed("FormEditarDireccion");
    hooks.NewRecordEditor(2, *contacts, -1, -1);
    ExpectClosed("FormEditarDireccion");
    // The number is read from the query's current row, which is expected to be Durand's record
    // still, as the editor before it was rejected.
    hooks.OpenContactById(contacts->FieldByName("IdRegistro")->AsInteger(), 0);

    ExpectClosed("FormBdAux");
    // A rejected table window gives false, and the rejected group tree below gives 0, so neither
    // call reports a choice.
    EXPECT_FALSE(hooks.EditLookupTable(Program().DataModule()->Dataset("TblPaises")));
    ExpectClosed("FormBdAuxTree");
    EXPECT_EQ(hooks.EditGroupTree(Program().DataModule()->Dataset("TblGrupos")), 0);
    ExpectClosed("FormEventosImg");
    hooks.ShowEventTypes();
    ExpectClosed("FormFiestas");
    hooks.ShowHolidays();

    // There are 17 pairs above, from index 0 for the sheet editor to index 16 for the holidays.
    // The count is checked first, as the indexes below mean nothing if a window is missing.
    EXPECT_EQ(Titles.size(), 17u);
    EXPECT_EQ(Titles[5], "Envoyer par email des données de \"Adresses\"");
    EXPECT_EQ(Titles[11], "Ajouter adresse");
    EXPECT_EQ(Titles[12], "Afficher adresses");
    EXPECT_EQ(Titles[13], "Pays");
    EXPECT_EQ(Titles[14], "Groupes de adresses");
    EXPECT_EQ(Titles[15], "Types d´événements");
    EXPECT_EQ(Titles[16], "Jours fériés");
    // Verify settles the expectations at the end, so that a window that was announced but never
    // opened does not go unnoticed.
    Fakes().Dialogs.Verify();
}

// Runs the command through the shell and returns what it wrote to standard output. The result is
// empty if the pipe cannot be opened or the command prints nothing there, so callers should look
// for text that must be present as well as for text that must be absent.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        // The chunk has no terminating zero, so exactly the n bytes read are appended. Reading
        // ends when fread returns 0.
        for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// The sheet editor's preview goes to the preview window with the shown
// sheet, only its print area; printing asks for the printer first.
TEST_F(ProgramJoins, TheSheetEditorPreviewsItsPrintAreaAndAsksBeforePrinting) {
    ASSERT_TRUE(Parts.Common.ImprimirHojaCalc);
    const notes::TSpreadsheetPrinting& printing = notes::SpreadsheetPrinting();
    ASSERT_TRUE(printing.PrintOrPreview);
    // The form is declared before the book and so is destroyed after it. The other way round, the
    // form would delete the book's widget, its child, while the book still existed.
    QWidget form;
    notes::TWorkbookBook book;
    book.Widget()->setParent(&form);
    // Rows count from 0, so the column holds "Ligne 0" to "Ligne 4", and the number in a text is
    // the row's index.
    for (int r = 0; r < 5; ++r)
        book.Book().Sheet(0).At(r, 0).Value = sheet::TValue::Of("Ligne " + std::to_string(r));
    UtilDevExpress::SetupSpreadsheet(book, form,
                                     {.Title = "Budget", .Printer = new UtilDevExpress::TComponentPrinter(&form)});

    report::TQRPage landscape;
    landscape.Orientation = report::TQROrientation::poLandscape;
    // The range covers rows 1 to 2 of column 0, so "Ligne 1" and "Ligne 2" must be in the report
    // and "Ligne 0" and "Ligne 3" must not. The final true asks for the preview; the call further
    // down passes false and gets the printer dialog.
    printing.PrintOrPreview(book, "Feuille de Calcul en BD [Budget]", sheet::TRange{1, 0, 2, 0}, landscape, true);
    TFormQRepPreview* preview = nullptr;
    // The call returns no window, so the preview is looked for among the top-level widgets. Hidden
    // ones are passed over, which keeps a preview that was closed but not yet freed from being
    // taken for the new one.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TFormQRepPreview*>(top); found != nullptr && found->isVisible()) preview = found;
    ASSERT_NE(preview, nullptr);
    const std::filesystem::path pdf = std::filesystem::path(Constantes::GetTempFolder()) / "zone.pdf";
    // The temporary folder may not exist yet, and writing the PDF needs it.
    std::filesystem::create_directories(pdf.parent_path());
    report::WritePdf(preview->Report->QRPrinter(), pdf.string());
    const std::string text = Output("pdftotext -layout '" + pdf.string() + "' -");
    // The texts that must be found also guard the two absences below: if the tool gave no output,
    // these checks would fail, while the absences alone would pass.
    EXPECT_NE(text.find("Feuille de Calcul en BD [Budget]"), std::string::npos);
    EXPECT_NE(text.find("Ligne 1"), std::string::npos);
    EXPECT_NE(text.find("Ligne 2"), std::string::npos);
    EXPECT_EQ(text.find("Ligne 0"), std::string::npos);
    EXPECT_EQ(text.find("Ligne 3"), std::string::npos);
    EXPECT_EQ(preview->Report->Page.Orientation, report::TQROrientation::poLandscape);
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    // The tool gives the page size in points, 72 to the inch. A landscape A4 page of 297 by 210 mm
    // is 297 / 25.4 * 72 = 842 by 210 / 25.4 * 72 = 595; a portrait page would show the two
    // numbers swapped.
    EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
    preview->close();

    // Rejecting the printer dialog ends the command before anything is printed, so the test needs
    // no printer.
    Fakes().Dialogs.ExpectDialog("PrinterSetup", [](QDialog& dialog) { dialog.reject(); });
    printing.PrintOrPreview(book, "Budget", std::nullopt, report::TQRPage{}, false);
    Fakes().Dialogs.Verify();
}

// The module windows' add-history command opens the entry editor on the
// record, the history command the record's window; the main window's
// whole-history command its window.
TEST_F(ProgramJoins, TheHistoryCommandsOpenTheEntryEditorAndTheWholeHistory) {
    ASSERT_TRUE(Parts.Common.AddHistoryEntry);
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    contacts->Open();
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Durand");
    contacts->Post();
    ExpectClosed("FormEditarHistorial");
    // The three record commands take the same arguments: the module's number, the record's
    // IdRegistro and the name that the editor puts in its title.
    Parts.Common.AddHistoryEntry(2, contacts->FieldByName("IdRegistro")->AsInteger(), "Durand");
    ExpectClosed("FormHistorial");
    Parts.Common.VerHistorialRegistro(2, contacts->FieldByName("IdRegistro")->AsInteger(), "Durand");
    ExpectClosed("FormSelecInformeHistorial");
    Parts.Common.InformeHistorialRegistro(2, contacts->FieldByName("IdRegistro")->AsInteger(), "Durand");
    ASSERT_TRUE(Parts.Common.VerHistorialCompleto);
    ExpectClosed("FormHistorialCompleto");
    Parts.Common.VerHistorialCompleto();
    // The whole list is compared, so the order of the four windows counts as well as their titles.
    EXPECT_EQ(Titles, (std::vector<std::string>{"Ajouter historique de \"Durand\"",
                                        "Historique associé a un enregistrement dans le module \"Adresses\"",
                                        "Rapports de l'historique", "Historique entier"}));
    Fakes().Dialogs.Verify();
}

// The cards module has its window, and its new-card command the card editor
// while the cards window is closed.
TEST_F(ProgramJoins, TheCardsModuleHasItsWindowAndItsNewCardEditor) {
    // The key is checked before the subscript below, which on a map would add an empty entry for a
    // missing module.
    ASSERT_EQ(Parts.ModuleWindows.count(5), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[5](5, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormFichas");
    // The window has to be gone before the new-card command runs, because the test is about the
    // case in which no cards window is there to hold the query open.
    window.reset();

    ASSERT_TRUE(Parts.Common.NewRecordModules.contains(5));
    TDataSet& cards = Program().DataModule()->Dataset("QryFichas");
    // The query must start closed. Otherwise the last check, that it is closed again, would say
    // nothing about who closed it.
    ASSERT_FALSE(cards.Active());
    ExpectClosed("FormEditarFichas");
    Parts.Common.NewRecordEditor(5, cards, -1, -1);
    EXPECT_EQ(Titles, std::vector<std::string>{"Ajouter fiche"});
    EXPECT_FALSE(cards.Active()) << "the query opened for it is closed again";
    Fakes().Dialogs.Verify();
}

// Network messages start with the main window's switch, over the data
// module's users table; the main window's menu then shows the users
// window's items, and the program's end frees messaging before the data.
TEST_F(ProgramJoins, TheSwitchStartsMessagingAndTheMenuShowsItsItems) {
    QUdpSocket probe;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed one. The
    // number is read while the socket is bound, and the socket is closed below so that messaging
    // can take the port.
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    TOptionRecord& options = Comun::Options();
    // The options have to be filled in before the switch is called, since messaging starts from
    // them.
    options.chbMensajesRed = true;
    options.chbMsgActivos = true;
    options.edPuertoUDP = probe.localPort();
    options.edUsrRed.Set("Accueil");
    probe.close();

    TFormPrincipal& main = *Program().MainForm();
    ASSERT_TRUE(Parts.Lan.Switch);
    main.SwitchLanMessaging(true);
    TDataSet& users = Program().DataModule()->Dataset("TblMsgUsr");
    // The switch writes the user's own row, and the refresh reads the table again so that this
    // data set sees it. The name comes from edUsrRed.
    users.Refresh();
    ASSERT_EQ(users.RecordCount(), 1);
    EXPECT_EQ(users.FieldByName("sNombre")->AsString(), "Accueil");
    EXPECT_TRUE(users.FieldByName("fOnline")->AsBoolean());
    // Starting messaging leaves the users window hidden; the menu must offer its items all the
    // same.
    EXPECT_FALSE(Parts.Lan.UsersWindowVisible());

    auto* menu = main.findChild<QMenu*>("OpcMsgUsr");
    ASSERT_NE(menu, nullptr);
    // The menu gets its items when it is about to show. The test never pops it up, so it sends the
    // signal itself before reading the actions.
    Q_EMIT menu->aboutToShow();
    std::vector<std::string> names;
    for (QAction* action : menu->actions()) names.push_back(action->objectName().toStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "AccVerMensajes"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "AccEnviarBroad"), names.end());

    // The messages' options command opens the options dialog on its messages page.
    const auto item = [menu](const char* name) {
        for (QAction* action : menu->actions())
            if (action->objectName() == name) return action;
        // Both returns of the lambda must have the same type for it to be deduced, and a bare
        // nullptr would not be a QAction pointer.
        return static_cast<QAction*>(nullptr);
    };
    // (The test's main window has no options dialog of its own, so its
    // command stays disabled: the dialog is shown here when it runs.)
    std::string page;
    TOptionsDialogServices services;
    services.Countries = [] { return std::vector<TCountry>{}; };
    QAction* mainOptions = main.Action("AccOpciones");
    ASSERT_NE(mainOptions, nullptr);
    QObject::connect(mainOptions, &QAction::triggered, &main, [&] {
        // The expectation is set inside the handler, just before the dialog is shown, so it exists
        // only if the command really reaches the main window's action.
        Fakes().Dialogs.ExpectDialog("FormOpciones", [&page](QDialog& dialog) {
            // Events queued while the dialog opened are handled first, so the page is read in its
            // settled state.
            QApplication::processEvents();
            auto& options = static_cast<TFormOpciones&>(dialog);
            page = options.ShownPage(options.PageControl);
            dialog.reject();
        });
        ShowOptionsDialog(services);
    });
    // Remembered pages are cleared, so the page found can only come from the command and not from
    // an earlier visit.
    TFormOpciones::RememberedPages() = {};
    // Triggering a disabled action emits nothing, and the handler above hangs on that signal.
    mainOptions->setEnabled(true);
    ASSERT_NE(item("AccOpciones"), nullptr);
    item("AccOpciones")->trigger();
    // The variable starts empty and is set only inside the dialog, so this also fails if the
    // dialog never opened.
    EXPECT_EQ(page, "tsMensajes");

    // The folders window the user closes is freed by the main window.
    const auto folders = [] {
        // Each comparison adds 1 or 0, which gives the number of folders windows among the
        // top-level widgets.
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) count += widget->objectName() == "FormMensajes";
        return count;
    };
    ASSERT_NE(item("AccVerMensajes"), nullptr);
    item("AccVerMensajes")->trigger();
    ASSERT_EQ(folders(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "FormMensajes") widget->close();
    // No event loop runs in the test body, so what the close posted, a deferred deletion included,
    // is delivered by hand before counting again.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(folders(), 0);

    // Switched off, the own row goes offline.
    options.chbMsgActivos = false;
    // The argument is still true; it is the option just cleared that makes the switch take the
    // user offline. The row stays in the table and only fOnline changes.
    main.SwitchLanMessaging(true);
    users.Refresh();
    EXPECT_FALSE(users.FieldByName("fOnline")->AsBoolean());
}

// The attachments an earlier run handed to the mail program go at the next
// start; other folders and files of the temporary folder stay.
TEST_F(ProgramJoins, TheMailProgramsLeftoversGoAtStart) {
    namespace fs = std::filesystem;
    const fs::path temp = Constantes::GetTempFolder();
    // The inner folder makes the leftover a folder that is not empty, so the removal has to go
    // down into it.
    fs::create_directories(temp / "courrier-Ab12Cd" / "inner");
    fs::create_directories(temp / "autre");
    ASSERT_TRUE(Parts.RemoveLeftovers);
    Parts.RemoveLeftovers();
    EXPECT_FALSE(fs::exists(temp / "courrier-Ab12Cd"));
    EXPECT_TRUE(fs::exists(temp / "autre"));
    // The folder that had to survive is the test's own and is removed here, so that it does not
    // stay behind for other runs.
    fs::remove_all(temp / "autre");
}

// The main window's Contacts command makes the contacts window over the
// data module's contacts query.
TEST_F(ProgramJoins, TheContactsModuleOpensItsWindowOnTheContactsQuery) {
    ASSERT_EQ(Parts.ModuleWindows.count(2), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[2](2, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormDirecciones");
    // The test has not opened the query itself, so this checks that it is open once the window is
    // there.
    EXPECT_TRUE(Program().DataModule()->GetModuleQuery(2)->Active());
    // The spreadsheet page shows the program's workbook.
    auto* mdi = qobject_cast<tFormMdi*>(window.get());
    ASSERT_NE(mdi, nullptr);
    ASSERT_NE(mdi->cxSSBook, nullptr);
    EXPECT_EQ(mdi->cxSSBook->Widget()->parentWidget()->objectName(), "HojaCalcPage");
}

// The main window's favourites menu lists the favourites table by kind.
TEST_F(ProgramJoins, TheMainMenuListsTheFavourites) {
    TDataSet& favourites = Program().DataModule()->Dataset("TblFavoritos");
    // The table may already be open, so it is opened only when it is not.
    if (!favourites.Active()) favourites.Open();
    favourites.Append();
    // Kind 4 belongs to the documents, so the entry must turn up in the OpcFavDocumentos submenu
    // searched below.
    favourites.FieldByName("Tipo")->SetAsInteger(4);
    favourites.FieldByName("sDescripcion")->SetAsString("Rapport annuel");
    favourites.FieldByName("mValor")->SetAsString("/tmp/rapport.odt");
    favourites.FieldByName("fRed")->SetAsBoolean(false);
    favourites.Post();
    // The menu is filled from the table, so this comes after the post.
    Parts.Common.FillFavouritesMenu();
    QMenu* menu = Program().MainForm()->Menu("OpcFavPpal");
    ASSERT_NE(menu, nullptr);
    QStringList documents;
    for (QAction* action : menu->actions())
        if (action->objectName() == "OpcFavDocumentos" && action->menu() != nullptr)
            for (QAction* item : action->menu()->actions()) documents << item->text();
    // Comparing the whole list also shows that the submenu holds nothing besides this entry.
    EXPECT_EQ(documents, QStringList{"Rapport annuel"});
}

// The news window opens over the news table.
TEST_F(ProgramJoins, TheNewsWindowOpens) {
    Parts.Common.VerNoticias();
    QWidget* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "FormNoticias" && widget->isVisible()) shown = widget;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(Program().DataModule()->Dataset("TblNoticias").Active());
    // Closing the child windows closes the news window too.
    QPointer<QWidget> news(shown);
    ASSERT_TRUE(Parts.Common.CloseNewsWindow);
    Program().MainForm()->CloseAllChildWindows();
    QApplication::processEvents();
    EXPECT_TRUE(news.isNull() || !news->isVisible());

    // An event type's icon reaches the news grid and report as a picture.
    TDataSet& events = Program().DataModule()->Dataset("TblEventosImg");
    if (!events.Active()) events.Open();
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    events.Append();
    events.FieldByName("sEvento")->SetAsString("Réunion");
    // The icon is stored as bytes in a string field. EventIcon is then asked for it by the
    // record's number and must return bytes that Qt can load as a 16 by 16 picture.
    events.FieldByName("Icono")->SetAsString(IconBitmap(picture, 16, 16));
    events.Post();
    const std::int32_t withIcon = events.FieldByName("IdRegistro")->AsInteger();
    const std::string png = notes::NewsServices().EventIcon(withIcon);
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size())));
    EXPECT_EQ(icon.size(), QSize(16, 16));
    // A number that belongs to no event type gives an empty string, which callers can take as no
    // icon.
    EXPECT_EQ(notes::NewsServices().EventIcon(withIcon + 100), "");
}

// The calendar module: its window.
TEST_F(ProgramJoins, TheCalendarModuleOpensItsWindow) {
    ASSERT_EQ(Parts.ModuleWindows.count(1), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[1](1, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormCalendarioVesora");
}

// The alarms module: its window, and the new-alarm command's editor.
TEST_F(ProgramJoins, TheAlarmsModuleHasItsWindowAndItsNewAlarmEditor) {
    ASSERT_EQ(Parts.ModuleWindows.count(3), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[3](3, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormAlarmas");
    auto& alarmsWindow = static_cast<TFormAlarmas&>(*window);
    ASSERT_NE(alarmsWindow.cxSSBook, nullptr);
    EXPECT_EQ(alarmsWindow.cxSSBook->Widget()->parentWidget(), alarmsWindow.HojaCalcPage);
    EXPECT_TRUE(alarmsWindow.Editor().OpenDocumentEditor) << "the document page's full-screen editor";
    // The window is freed before the command is tried, so the editor is tested without an alarms
    // window.
    window.reset();

    TDataSet& alarms = Program().DataModule()->Dataset("QryAvisos");
    // The test opens the query itself here, unlike the cards test, where the command had to open
    // and close it.
    alarms.Open();
    ExpectClosed("FormEditarAlarma");
    Parts.Common.NewRecordEditor(3, alarms, 46000.5, -1);
    EXPECT_EQ(Titles, std::vector<std::string>{"Ajouter alarme"});
    Fakes().Dialogs.Verify();
}

// The tasks module's editor for the new-task command.
TEST_F(ProgramJoins, TheNewTaskCommandOpensTheTaskEditor) {
    TDataSet& tasks = Program().DataModule()->Dataset("QryTareas");
    tasks.Open();
    ExpectClosed("FormEditarObjetivo");
    // The task command is given two different values, where the alarm and diary tests pass -1 as
    // the last one.
    Parts.Common.NewRecordEditor(4, tasks, 46000.5, 46000.625);
    EXPECT_EQ(Titles, std::vector<std::string>{"Ajouter tâche"});
    Fakes().Dialogs.Verify();
}

// The diary's editor for the new-entry command.
TEST_F(ProgramJoins, TheNewDiaryEntryCommandOpensTheDiaryEditor) {
    TDataSet& diary = Program().DataModule()->Dataset("QryDiario");
    diary.Open();
    ExpectClosed("FormEditarDiario");
    Parts.Common.NewRecordEditor(6, diary, 46000, -1);
    EXPECT_EQ(Titles, std::vector<std::string>{"Ajouter journal"});
    Fakes().Dialogs.Verify();
}

TEST_F(ProgramJoins, APictureThatIsNoJpegPrintsNothing) {
    Parts.Common.ImprimirImagen("not a picture", "Portrait");
    // No expectation is set, and the record of dialogs must stay empty: the slot gives up on
    // unreadable bytes before it asks anything.
    EXPECT_TRUE(Fakes().Dialogs.Dialogs().empty());
}

// A grid made by a window gets its context menu, and a grid's report opens
// in the preview window.
TEST_F(ProgramJoins, GridsGetTheirMenuAndTheirReportsThePreview) {
    QWidget form;
    form.setObjectName("FormPrueba");
    grid::TGrid grid(&form);
    grid.setObjectName("cxGrid");
    grid.AddLevel(grid.CreateView("gvPrueba"));
    UtilDevExpress::SetupGrid(grid, form, {});
    EXPECT_NE(MenucxGrid::GridMenuOf(grid), nullptr);

    auto rep = std::make_shared<report::TQuickRep>();
    rep->ReportTitle = "Essai";
    UtilDevExpress::PrintSettings().ShowPreview(rep);
    // There may be no active window, for instance on a platform without a window manager, so the
    // top-level widgets are searched when this gives null.
    auto* preview = qobject_cast<TFormQRepPreview*>(QApplication::activeWindow());
    if (preview == nullptr)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFormQRepPreview*>(top)) preview = found;
    ASSERT_NE(preview, nullptr);
    // The preview must show the very report it was handed, so the addresses are compared. The
    // test's own shared pointer keeps the report alive meanwhile.
    EXPECT_EQ(preview->Report, rep.get());
    preview->close();
}

}  // namespace
}  // namespace vesora
