// The program's join: each slot that the notes module, the exchange or the
// communications answer opens its window over the running program's data.
#include "app/program/program_joins.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QBuffer>
#include <QDialog>
#include <QFileDialog>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QUdpSocket>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "controls/form_menucx_grid.h"
#include "controls/grid_printing.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "engine/components/query_component.h"
#include "foundation/program_constants.h"
#include "controls/form_config.h"
#include "foundation/windows/report_preview.h"
#include "modules/calendar/alarms/form_alarmas.h"
#include "modules/calendar/tasks/form_objetivos.h"
#include "modules/calendar/planners/tasks_planner_page.h"
#include "modules/calendar/planners/form_planner_diario.h"
#include "modules/calendar/planners/form_planner_mensual.h"
#include "modules/calendar/planners/planner_services.h"
#include "modules/calendar/calendar_window/form_calendario.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/ui/qt_paint.h"
#include "controls/db_grid.h"
#include "controls/planner/planner_view.h"
#include "foundation/recurrence/recurrence_pattern.h"
#include "platform/db/data_source.h"
#include "platform/os/formatting.h"
#include "modules/calendar/reports/calendar_report_chooser.h"
#include "modules/calendar/reports/report_choosers.h"
#include "modules/calendar/diary/form_diario.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/notes/event_type_icon.h"
#include "modules/notes/form_editar_doc_rtf.h"
#include "modules/notes/form_editar_fichas.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/form_editar_hoja_calc.h"
#include "modules/notes/news_window.h"
#include "modules/notes/spreadsheet_storage.h"
#include "modules/notes/workbook_book.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/grid.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "program_fixture.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "app/form_opciones.h"
#include "tests/support/french_forms.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// The program runs on the engine's components and with the shipped texts
// (the binary's environment starts both), as it does started from its file.
class ProgramJoins : public testing::ProgramTest {
protected:
    // The order matters: the data directory has to exist before the program starts on it, the
    // start-up has to be over before the joins are made, and JoinHigherParts then fills the hooks
    // in Parts that the tests call. A failed ASSERT here makes gtest skip the test body, so no
    // test runs on a program that did not start.
    void SetUp() override {
        Install();
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        TJoinSettings settings;
        // This is the broadcast address of the loopback network, so the messages that the
        // messaging test causes to be sent stay on this machine.
        settings.LanBroadcastAddress = "127.255.255.255";
        JoinHigherParts(Parts, Program(), settings);
    }
    // Expects the window named once, notes its title and closes it.
    void ExpectClosed(const char* objectName) {
        // Has to be called before the command that opens the window, because the handler runs
        // while that window is shown, inside the command. The title is read first, then reject()
        // ends the window as a cancel, so the command returns what it gives for a cancelled
        // window.
        Fakes().Dialogs.ExpectDialog(objectName, [this](QDialog& dialog) {
            Titles.push_back(dialog.windowTitle().toStdString());
            dialog.reject();
        });
    }
    // Titles in the order in which the windows were shown. Tests compare the whole list or use
    // fixed positions, so the order of the calls in a test is part of what it checks.
    std::vector<std::string> Titles;
};

// Each hook is called right after the expectation for its window, and the closing Verify covers
// expected windows that did not come. The editors and choosers are all cancelled, so the calls do
// not depend on one another except for the contact added on the way.
TEST_F(ProgramJoins, EverySlotOpensItsWindow) {
    const TCommonHooks& hooks = Parts.Common;
    ASSERT_TRUE(hooks.HasSheetEditor());
    ASSERT_TRUE(hooks.VerImagenesBd);
    // The common form dials through the telephone the alarms use.
    ASSERT_NE(hooks.Dialler, nullptr);
    // The two pointers are compared, not just checked for null: a second dialler made for the
    // common form would get past the fixture's fake, which fails the test when something is
    // dialled.
    EXPECT_EQ(hooks.Dialler, Parts.AlarmActions.Dialler);

    ExpectClosed("FormEditarHojaCalc");
    hooks.EditarHojaCalcBd(2, "Feuille de calcul", 0, 0);
    ASSERT_TRUE(hooks.HasDocumentEditor());
    ExpectClosed("FormEditarDocRtf");
    hooks.OpenDocumentEditor();

    // The contacts' query, as their window holds it open.
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    ASSERT_NE(contacts, nullptr);
    contacts->Open();
    // The contact editor further down opens this row by its number, which is read back from the
    // query after Post. The query stays on the new row, so no search is needed before reading it.
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Durand");
    contacts->Post();

    ExpectClosed("FormExportarDatos");
    hooks.ShowExportDialog(2, 1, "Nombre", "Nom");
    ExpectClosed("FormImportarDatos");
    hooks.ShowImportDialog(2, 1, "Nombre", "Nom");
    ExpectClosed("FormExportarHtml");
    hooks.ShowExportDialog(2, 2, "Nombre", "Nom");
    ExpectClosed("FormEnviarEmail");
    hooks.EnviarRegistrosEmail(3, 2, "Nom", "Nombre");

    // The print command takes the encoded picture as a string of bytes, so a small image is
    // written as JPEG into memory. The conversion to std::string keeps the full length of the
    // array, which matters because JPEG data contains zero bytes.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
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

    ExpectClosed("FormEditarDireccion");
    hooks.NewRecordEditor(2, *contacts, -1, -1);
    ExpectClosed("FormEditarDireccion");
    hooks.OpenContactById(contacts->FieldByName("IdRegistro")->AsInteger(), 0);

    ExpectClosed("FormBdAux");
    // A cancelled lookup editor reports false, meaning that nothing was changed or chosen, and a
    // cancelled group tree reports 0 in the same way.
    EXPECT_FALSE(hooks.EditLookupTable(Program().DataModule()->Dataset("TblPaises")));
    ExpectClosed("FormBdAuxTree");
    EXPECT_EQ(hooks.EditGroupTree(Program().DataModule()->Dataset("TblGrupos")), 0);
    ExpectClosed("FormEventosImg");
    hooks.ShowEventTypes();
    ExpectClosed("FormFavoritosGrupos");
    hooks.ShowFavouriteGroups();
    ExpectClosed("FormFiestas");
    hooks.ShowHolidays();

    // The positions follow the calls above, counted from 0: the mail window is the sixth to open,
    // so its title is at 5, and 11 and 12 are the two openings of the contact editor, whose title
    // tells a new contact from an existing one. A window inserted between them shifts the later
    // positions and the total.
    EXPECT_EQ(Titles.size(), 18u);
    EXPECT_EQ(Titles[5], "Envoyer par e-mail des données de \"Adresses\"");
    EXPECT_EQ(Titles[11], "Ajouter adresse");
    EXPECT_EQ(Titles[12], "Afficher adresses");
    EXPECT_EQ(Titles[13], "Pays");
    EXPECT_EQ(Titles[14], "Groupes d'adresses");
    EXPECT_EQ(Titles[15], "Types d'événements");
    EXPECT_EQ(Titles[16], "Groupes de favoris");
    EXPECT_EQ(Titles[17], "Jours fériés");
    Fakes().Dialogs.Verify();
}

// Runs a shell command and returns what it writes to standard output, read in chunks until fread
// delivers nothing more. Error output is not collected. The result is empty when the pipe cannot
// be opened or the command prints nothing, which the callers notice as a text they cannot find.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// The sheet editor's preview goes to the preview window with the shown
// sheet, only its print area; printing asks for the printer first.
// While the saved-layouts dialog shows, the common delete command reaches
// it and deletes its current layout after the deletion question; the target
// before it comes back when it closes.
// The word processor's "Créer PDF" writes the file and hands it to the
// desktop's opener (a script on PATH standing in for it): the user is told
// where the file went, and told that nothing opened it when the opener gives
// up at once, as it does with no viewer installed.
TEST_F(ProgramJoins, TheWordProcessorsPdfSaysWhereItWentAndWhetherItOpened) {
    // Three ways an opener can behave: it fails at once, it succeeds at once, or it is still
    // running a while later, as a viewer that stays open would be. The last two count as opened.
    struct Case {
        const char* opener;  // the opener's last line
        bool opened;
    } cases[] = {{"exit 3", false}, {"exit 0", true}, {"exec sleep 2", true}};
    const std::string bin = Folder / "bin";
    std::filesystem::create_directories(bin);
    const char* path = std::getenv("PATH");
    // The folder with the script comes first, so a lookup of xdg-open finds it before an installed
    // one. The old search path stays behind it because the script still needs sleep from there.
    // Its text is copied into the new value before the variable changes.
    testing::TScopedEnv withOpener("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    int n = 0;
    for (const Case& c : cases) {
        const std::string handed = Folder / "handed";
        // Removes what the previous round recorded, so that an opener which is not run in this
        // round cannot pass on the old file.
        std::filesystem::remove(handed);
        // The script writes its first argument to the handed file and then runs the last line of
        // the case. With exec the shell is replaced by sleep, so the very process that was started
        // stays alive for two seconds.
        const std::string opener =
            Folder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + handed + "\n" + c.opener + "\n");
        // The script has to be executable, or the search along PATH passes over it.
        chmod(opener.c_str(), 0755);
        // Each round writes a file of its own, lettre1.pdf to lettre3.pdf, so the existence check
        // cannot be met by the file of an earlier round.
        const std::string pdf = Folder / ("lettre" + std::to_string(++n) + ".pdf");
        // The number of boxes shown so far is also the index of the next one: after two boxes the
        // new one is at 2. The check below uses it to pick out the box of this round.
        const std::size_t boxes = Fakes().Dialogs.Boxes().size();
        // The editor is modal, so the whole exchange happens inside its handler. The file dialog
        // and the message box are expected there before the menu item is triggered, because
        // trigger() brings up both before it returns; after that the editor can be closed.
        Fakes().Dialogs.ExpectDialog("FormEditarDocRtf", [&](QDialog& dialog) {
            auto& editor = static_cast<notes::TFormEditarDocRtf&>(dialog);
            Fakes().Dialogs.ExpectDialog("DlgCrearPdf", [&pdf](QDialog& d) {
                static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(pdf));
                d.accept();
            });
            Fakes().Dialogs.Expect("Le fichier a été enregistré");
            editor.CreatePDFMenu->trigger();
            dialog.reject();
        });
        Parts.Common.OpenDocumentEditor();
        Fakes().Dialogs.Verify();
        EXPECT_TRUE(std::filesystem::exists(pdf)) << c.opener;
        std::string argument;
        std::getline(std::ifstream(handed), argument);
        EXPECT_EQ(argument, pdf) << c.opener;
        ASSERT_GT(Fakes().Dialogs.Boxes().size(), boxes) << c.opener;
        const ui::MessageBoxRequest& box = Fakes().Dialogs.Boxes()[boxes];
        // A carriage return is the line break in the box's text. The failure case adds two of
        // them, which leaves an empty line before the extra sentence, and changes the box from
        // information to warning.
        const std::string told = "Le fichier a été enregistré :\r" + pdf;
        EXPECT_EQ(box.Message, c.opened ? told : told + "\r\rAucun programme n'a pu l'ouvrir.") << c.opener;
        EXPECT_EQ(box.Kind, c.opened ? ui::kBoxInformation : ui::kBoxWarning) << c.opener;
    }
}

TEST_F(ProgramJoins, TheSavedLayoutsDialogIsTheCommonCommandsTargetWhileShown) {
    // The dialog is built here directly instead of through a hook, so the test can compare its
    // address with the command target and look into its table from inside the handler.
    TFormConfig dialog(nullptr, 0);
    dialog.FinishCreation();
    TDataSet& table = dialog.Table();
    if (!table.Active()) table.Open();
    // After Post the new row is the table's current one, and the delete command works on the
    // current layout.
    table.Append();
    table.FieldByName("pUsuario")->SetAsInteger(0);
    table.FieldByName("sForm")->SetAsString("FormDirecciones");
    table.FieldByName("sComponente")->SetAsString("cxGrid.tvDirecciones");
    table.FieldByName("fUsuario")->SetAsBoolean(true);
    table.FieldByName("sNombre")->SetAsString("Par ville");
    table.Post();
    // The deletion question has to appear for this test, so the options that govern it are set
    // here and not left to the option file.
    Comun::Options().chbConfirmarBorrar = true;
    Comun::Options().chbVerRegBorrar = false;
    // Noted before the dialog is shown, since the rule checked at the end is that the earlier
    // target is put back, whatever it was, and not that it becomes null.
    QWidget* const before = Comun::Globals().CommandTargetForm;
    Fakes().Dialogs.ExpectDialog("FormConfig", [&](QDialog&) {
        EXPECT_EQ(Comun::Globals().CommandTargetForm, &dialog);
        // The text has to contain the layout's name, which shows that the command took the right
        // row. The first answer is the one that confirms, as the missing row afterwards proves.
        Fakes().Dialogs.Expect("\"Par ville\"", ui::testing::Answer::First);
        FormComun()->Action("AccEliminar")->trigger();
        // Runs whatever the command left in the event queue before the table is searched.
        QApplication::processEvents();
        EXPECT_FALSE(table.Locate("sNombre", Variant("Par ville"), {}));
        dialog.reject();
    });
    // The dialog ends through reject(), hence false. The handler above runs inside this call, so
    // the target is compared again only after the dialog has closed.
    EXPECT_FALSE(dialog.ShowModal());
    EXPECT_EQ(Comun::Globals().CommandTargetForm, before);
}

// The last argument of PrintOrPreview chooses the path. With true the report goes to a preview
// window, whose pages are written to a PDF and read back as text; with false the printer setup
// comes up first, and cancelling it ends the command.
TEST_F(ProgramJoins, TheSheetEditorPreviewsItsPrintAreaAndAsksBeforePrinting) {
    ASSERT_TRUE(Parts.Common.ImprimirHojaCalc);
    const notes::TSpreadsheetPrinting& printing = notes::SpreadsheetPrinting();
    ASSERT_TRUE(printing.PrintOrPreview);
    QWidget form;
    notes::TWorkbookBook book;
    book.Widget()->setParent(&form);
    // Fills five rows, "Ligne 0" to "Ligne 4", so that the print area has rows on both sides that
    // must stay out of the preview.
    for (int r = 0; r < 5; ++r)
        book.Book().Sheet(0).At(r, 0).Value = sheet::TValue::Of("Ligne " + std::to_string(r));
    UtilDevExpress::SetupSpreadsheet(book, form,
                                     {.Title = "Budget", .Printer = new UtilDevExpress::TComponentPrinter(&form)});

    report::TQRPage landscape;
    landscape.Orientation = report::TQROrientation::poLandscape;
    // The range runs from row 1 to row 2 in column 0, counted from 0, so the PDF must hold "Ligne
    // 1" and "Ligne 2" but neither "Ligne 0" nor "Ligne 3".
    printing.PrintOrPreview(book, "Feuille de Calcul en BD [Budget]", sheet::TRange{1, 0, 2, 0}, landscape, true);
    // The call does not hand back the window it opens, so the preview is looked up by its type
    // among the visible top-level windows.
    TFormQRepPreview* preview = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TFormQRepPreview*>(top); found != nullptr && found->isVisible()) preview = found;
    ASSERT_NE(preview, nullptr);
    const std::filesystem::path pdf = std::filesystem::path(Constantes::GetTempFolder()) / "zone.pdf";
    // The program's temporary folder may not exist yet at this point, and the PDF is written into
    // it.
    std::filesystem::create_directories(pdf.parent_path());
    report::WritePdf(preview->Report->QRPrinter(), pdf.string());
    // The final dash makes pdftotext write to standard output, where Output collects it; the
    // quotes keep a path with spaces in one piece for the shell.
    const std::string text = Output("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_NE(text.find("Feuille de Calcul en BD [Budget]"), std::string::npos);
    EXPECT_NE(text.find("Ligne 1"), std::string::npos);
    EXPECT_NE(text.find("Ligne 2"), std::string::npos);
    EXPECT_EQ(text.find("Ligne 0"), std::string::npos);
    EXPECT_EQ(text.find("Ligne 3"), std::string::npos);
    EXPECT_EQ(preview->Report->Page.Orientation, report::TQROrientation::poLandscape);
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    // A4 measures 595 by 842 points, so the larger number first shows that the landscape setting
    // reached the pages themselves and not just the report's properties.
    EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
    preview->close();

    Fakes().Dialogs.ExpectDialog("PrinterSetup", [](QDialog& dialog) { dialog.reject(); });
    // No range is given here, and the page settings are the defaults. The expectation was set
    // beforehand because the setup dialog opens inside this call; Verify then confirms that it was
    // asked for.
    printing.PrintOrPreview(book, "Budget", std::nullopt, report::TQRPage{}, false);
    Fakes().Dialogs.Verify();
}

// The common sheet-print command previews the sheet page of every module
// window that has one, under the record's title, on the window's paper.
TEST_F(ProgramJoins, TheSheetPrintCommandPreviewsEveryModuleWindowsSheetOnLetterPaper) {
    // The title is used three times: as the record's title, in the sheet's first cell and in the
    // expected heading. As the five titles differ, a preview left over from another module cannot
    // satisfy the checks.
    struct TCase {
        int Module;
        const char* Title;
    };
    TFormModuloDatos& data = *Program().DataModule();
    TFormPrincipal& main = *Program().MainForm();
    TFormComun* comun = FormComun();
    ASSERT_NE(comun, nullptr);
    main.show();
    for (const TCase& c : {TCase{2, "Durand"}, TCase{3, "Dentiste"}, TCase{4, "Inventaire"}, TCase{5, "Recette"},
                           TCase{6, "Vacances"}}) {
        SCOPED_TRACE(c.Module);
        main.OpenModule(c.Module, true, true);
        QApplication::processEvents();
        // The window is taken as tFormMdi, the base that carries the spreadsheet book, so one loop
        // body can serve the different module windows.
        auto* window = qobject_cast<tFormMdi*>(main.FindModuleWindow(c.Module));
        ASSERT_NE(window, nullptr);
        // The member has a more general type, while storing and loading need the program's own
        // workbook class, so the cast also checks that the window was given such a book.
        auto* book = dynamic_cast<notes::TWorkbookBook*>(window->cxSSBook);
        ASSERT_NE(book, nullptr);
        TDataSet* query = data.GetModuleQuery(c.Module);
        ASSERT_TRUE(query != nullptr && query->Active());
        // The heading is built from the record's title, and the field that holds it depends on the
        // module, so its name is asked for instead of being written out here.
        query->Append();
        query->FieldByName(TFormModuloDatos::GetTitleFieldName(c.Module))->SetAsString(c.Title);
        query->Post();
        const int record = query->FieldByName("IdRegistro")->AsInteger();
        // The cell is put into a separate workbook, saved under the module and record numbers, and
        // then loaded into the window's book. What gets printed has therefore been through the
        // stored form, and a loss on the way would show as a missing "Total" line.
        notes::TWorkbookBook stored;
        stored.Book().Sheet(0).At(0, 0).Value = sheet::TValue::Of(std::string("Total ") + c.Title);
        ASSERT_TRUE(notes::SaveWorkbookToRecord(stored, *data.DataSet("TblBlobs"), true, c.Module, record));
        ASSERT_EQ(notes::LoadWorkbookFromRecord(*book, data.DataSet("TblBlobs"), c.Module, record),
                  notes::TStoredBook::Loaded);

        // The common form's commands act on the form registered as their target, so the window
        // under test is registered by hand before the menu is used.
        Comun::Globals().CommandTargetForm = window;
        // Sends the signal that opening the menu would send, so that the commands' enabled state
        // is worked out for this window before it is read.
        emit comun->Menu("MenuHojaCalc")->aboutToShow();
        ASSERT_TRUE(comun->Action("AccImprimirHojaCalc")->isEnabled());
        comun->Action("AccImprimirHojaCalc")->trigger();
        // Taken back at once, so that this window does not remain the target while the next module
        // is opened.
        Comun::Globals().CommandTargetForm = nullptr;
        TFormQRepPreview* preview = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFormQRepPreview*>(top); found != nullptr && found->isVisible())
                preview = found;
        ASSERT_NE(preview, nullptr) << "nothing previewed";
        const std::filesystem::path pdf = std::filesystem::path(Constantes::GetTempFolder()) / "feuille.pdf";
        std::filesystem::create_directories(pdf.parent_path());
        report::WritePdf(preview->Report->QRPrinter(), pdf.string());
        // Has to be closed within the round: the search above takes a visible preview, and one
        // left open could be mistaken for that of the next module.
        preview->close();
        const std::string text = Output("pdftotext -layout '" + pdf.string() + "' -");
        EXPECT_NE(text.find("Feuille de Calcul en BD [" + Comun::ModuleNames()[c.Module] + ": " + c.Title + "]"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("Total ") + c.Title), std::string::npos) << text;
        const std::string info = Output("pdfinfo '" + pdf.string() + "'");
        // US letter paper is 8.5 by 11 inches at 72 points to the inch, which gives 612 by 792.
        EXPECT_NE(info.find("612 x 792"), std::string::npos) << info;
    }
    // Closes the five module windows and runs the events this leaves behind while the program and
    // its data are still up.
    main.CloseAllChildWindows();
    QApplication::processEvents();
}

// The module windows' add-history command opens the entry editor on the
// record, the history command the record's window; the main window's
// whole-history command its window.
TEST_F(ProgramJoins, TheHistoryCommandsOpenTheEntryEditorAndTheWholeHistory) {
    // An empty std::function throws when it is called, so the hook is checked first and a missing
    // join shows as a clear failure.
    ASSERT_TRUE(Parts.Common.AddHistoryEntry);
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    contacts->Open();
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Durand");
    contacts->Post();
    ExpectClosed("FormEditarHistorial");
    // The commands take the module number, the record's number and its name. The number is read
    // from the query, which still stands on the row just posted; the name is what appears in the
    // editor's title.
    Parts.Common.AddHistoryEntry(2, contacts->FieldByName("IdRegistro")->AsInteger(), "Durand");
    ExpectClosed("FormHistorial");
    Parts.Common.VerHistorialRegistro(2, contacts->FieldByName("IdRegistro")->AsInteger(), "Durand");
    ExpectClosed("FormSelecInformeHistorial");
    Parts.Common.InformeHistorialRegistro(2, contacts->FieldByName("IdRegistro")->AsInteger(), "Durand");
    ASSERT_TRUE(Parts.Common.VerHistorialCompleto);
    ExpectClosed("FormHistorialCompleto");
    Parts.Common.VerHistorialCompleto();
    // Comparing the whole list checks the number of windows and their order as well as the texts.
    EXPECT_EQ(Titles, (std::vector<std::string>{"Ajouter historique de \"Durand\"",
                                        "Historique associé a un enregistrement dans le module \"Adresses\"",
                                        "Rapports de l'historique", "Historique complet"}));
    Fakes().Dialogs.Verify();
}

// The cards module has its window, and its new-card command the card editor
// while the cards window is closed.
TEST_F(ProgramJoins, TheCardsModuleHasItsWindowAndItsNewCardEditor) {
    // The entry is counted before it is used, because operator[] on a map would add an empty one
    // for a module that has no window.
    ASSERT_EQ(Parts.ModuleWindows.count(5), 1u);
    // The function gets the module number and no parent, so nothing else would free the window;
    // the unique_ptr takes that on.
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[5](5, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormFichas");
    // The window goes before the second half, which is about the editor being called while the
    // cards window is closed and its query with it.
    window.reset();

    ASSERT_TRUE(Parts.Common.NewRecordModules.contains(5));
    TDataSet& cards = Program().DataModule()->Dataset("QryFichas");
    ASSERT_FALSE(cards.Active());
    ExpectClosed("FormEditarFichas");
    // The query is handed over closed. The command opens it for the editor and has to close it
    // again, even though the editor was cancelled.
    Parts.Common.NewRecordEditor(5, cards, -1, -1);
    EXPECT_EQ(Titles, std::vector<std::string>{"Ajouter fiche"});
    EXPECT_FALSE(cards.Active()) << "the query opened for it is closed again";
    Fakes().Dialogs.Verify();
}

// A fresh data directory has a group for history notes and one for cards:
// the user picks it, types a description, and Valider saves the row.
TEST_F(ProgramJoins, OnAFreshDataDirectoryAHistoryNoteAndACardAreSaved) {
    TFormModuloDatos& data = *Program().DataModule();
    TDataSet* contacts = data.GetModuleQuery(2);
    contacts->Open();
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Durand");
    contacts->Post();
    // Both editors have the same three controls, so one function fills either of them. Choosing
    // the group and typing a description are what enable the accept button, and clicking it saves
    // the row and ends the dialog.
    auto fill = [](QComboBox& group, QLineEdit& description, QPushButton& accept) {
        ASSERT_EQ(group.count(), 2) << "a blank choice and the installed group";
        EXPECT_EQ(group.itemText(1).toStdString(), "G\u00E9n\u00E9ral");
        group.setCurrentIndex(1);
        description.setText("Appel du 3 mars");
        ASSERT_TRUE(accept.isEnabled());
        accept.click();
    };
    // The cast relies on the object name: the handler runs for the window of that name, and that
    // window is this form class.
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        fill(*form.luGrupo, *form.edDescripcion, *form.BtnAceptar);
    });
    Parts.Common.AddHistoryEntry(2, contacts->FieldByName("IdRegistro")->AsInteger(), "Durand");
    TDataSet& cards = data.Dataset("QryFichas");
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        fill(*form.luGrupo, *form.edDescripcion, *form.BtnAceptar);
    });
    Parts.Common.NewRecordEditor(5, cards, -1, -1);
    Fakes().Dialogs.Verify();
    // Counts the rows with a query of its own instead of asking the datasets the editors used, so
    // it sees what was stored. One note and one card were entered, each in the installed group,
    // whose number is 1.
    for (const char* table : {"BdHistorial", "BdFichas"}) {
        // The query belongs to no form, so it is told by name which session and database to use
        // before it is opened.
        TVdbQuery count(nullptr);
        count.SetSessionName(data.SesionBds->SessionName());
        count.SetDatabaseName(data.DbVesoraBds->DatabaseName());
        count.SetSQL(std::string("SELECT COUNT(*) FROM ") + table + " WHERE pGrupo = 1");
        count.Open();
        EXPECT_EQ(count.Fields()->Fields(0)->AsInteger(), 1) << table;
    }
}

// Network messages start with the main window's switch, over the data
// module's users table; the main window's menu then shows the users
// window's items, and the program's end frees messaging before the data.
TEST_F(ProgramJoins, TheSwitchStartsMessagingAndTheMenuShowsItsItems) {
    // Binding to port 0 lets the system pick a free UDP port. The test reads its number into the
    // options, which avoids a fixed port that another process might hold.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    TOptionRecord& options = Comun::Options();
    // Both options are on for the start. Further down the second one is cleared and the same call
    // takes the user offline.
    options.chbMensajesRed = true;
    options.chbMsgActivos = true;
    options.edPuertoUDP = probe.localPort();
    options.edUsrRed.Set("Accueil");
    // The probe has to give the port up before messaging is switched on, which then binds it.
    probe.close();

    TFormPrincipal& main = *Program().MainForm();
    ASSERT_TRUE(Parts.Lan.Switch);
    main.SwitchLanMessaging(true);
    TDataSet& users = Program().DataModule()->Dataset("TblMsgUsr");
    // Messaging has written the own user's row in the meantime, so the table is read again before
    // it is counted.
    users.Refresh();
    ASSERT_EQ(users.RecordCount(), 1);
    EXPECT_EQ(users.FieldByName("sNombre")->AsString(), "Accueil");
    EXPECT_TRUE(users.FieldByName("fOnline")->AsBoolean());
    EXPECT_FALSE(Parts.Lan.UsersWindowVisible());

    auto* menu = main.findChild<QMenu*>("OpcMsgUsr");
    ASSERT_NE(menu, nullptr);
    // Stands for the user opening the menu, whose items are put in at that moment; their names can
    // be read only afterwards.
    Q_EMIT menu->aboutToShow();
    std::vector<std::string> names;
    for (QAction* action : menu->actions()) names.push_back(action->objectName().toStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "AccVerMensajes"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "AccEnviarBroad"), names.end());

    // The messages' options command opens the options dialog on its messages page.
    const auto item = [menu](const char* name) {
        // The item is looked up anew on each use, so no pointer is kept across an opening of the
        // menu that may replace its actions. Object names are compared because captions are
        // translated.
        for (QAction* action : menu->actions())
            if (action->objectName() == name) return action;
        // The cast gives this return the same type as the one in the loop, which a lambda without
        // a declared return type requires.
        return static_cast<QAction*>(nullptr);
    };
    // (The test's main window has no options dialog of its own, so its
    // command stays disabled: the dialog is shown here when it runs.)
    std::string page;
    TOptionsDialogServices services;
    // The dialog asks for the list of countries through this service; an empty list is enough
    // here, since the test looks at another page.
    services.Countries = [] { return std::vector<TCountry>{}; };
    QAction* mainOptions = main.Action("AccOpciones");
    ASSERT_NE(mainOptions, nullptr);
    QObject::connect(mainOptions, &QAction::triggered, &main, [&] {
        Fakes().Dialogs.ExpectDialog("FormOpciones", [&page](QDialog& dialog) {
            // Lets the work queued while the dialog opens run before its page is read.
            QApplication::processEvents();
            auto& options = static_cast<TFormOpciones&>(dialog);
            page = options.ShownPage(options.PageControl);
            dialog.reject();
        });
        ShowOptionsDialog(services);
    });
    // Forgets the pages chosen in earlier showings, so that the messages page can only come from
    // the command under test.
    TFormOpciones::RememberedPages() = {};
    // Triggering a disabled QAction does nothing, so the main window's command is enabled before
    // the messages' item passes on to it.
    mainOptions->setEnabled(true);
    ASSERT_NE(item("AccOpciones"), nullptr);
    item("AccOpciones")->trigger();
    EXPECT_EQ(page, "tsMensajes");

    // The folders window the user closes is freed by the main window.
    const auto folders = [] {
        int count = 0;
        // The comparison yields true or false and is added as 1 or 0, which counts the windows of
        // that name.
        for (QWidget* widget : QApplication::topLevelWidgets()) count += widget->objectName() == "FormMensajes";
        return count;
    };
    ASSERT_NE(item("AccVerMensajes"), nullptr);
    item("AccVerMensajes")->trigger();
    ASSERT_EQ(folders(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "FormMensajes") widget->close();
    // The closed window is freed by way of posted events, so these are delivered before the
    // windows are counted again.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(folders(), 0);

    // Switched off, the own row goes offline.
    options.chbMsgActivos = false;
    // The argument is true as before: what differs is the option cleared just above, which the
    // switch reads on this call.
    main.SwitchLanMessaging(true);
    users.Refresh();
    EXPECT_FALSE(users.FieldByName("fOnline")->AsBoolean());
}

// The attachments an earlier run handed to the mail program go at the next
// start; other folders and files of the temporary folder stay.
TEST_F(ProgramJoins, TheMailProgramsLeftoversGoAtStart) {
    namespace fs = std::filesystem;
    const fs::path temp = Constantes::GetTempFolder();
    // The inner folder makes the leftover non-empty, so it takes a recursive removal to get rid of
    // it. The second folder lacks the "courrier-" prefix and is therefore not a leftover.
    fs::create_directories(temp / "courrier-Ab12Cd" / "inner");
    fs::create_directories(temp / "autre");
    ASSERT_TRUE(Parts.RemoveLeftovers);
    Parts.RemoveLeftovers();
    EXPECT_FALSE(fs::exists(temp / "courrier-Ab12Cd"));
    EXPECT_TRUE(fs::exists(temp / "autre"));
    // The command leaves this folder alone, so the test clears it away itself.
    fs::remove_all(temp / "autre");
}

// The main window's Contacts command makes the contacts window over the
// data module's contacts query.
TEST_F(ProgramJoins, TheContactsModuleOpensItsWindowOnTheContactsQuery) {
    ASSERT_EQ(Parts.ModuleWindows.count(2), 1u);
    // The window is made with no client area or main window around it and belongs to the test,
    // which frees it at the end of the scope while the data module still exists.
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[2](2, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormDirecciones");
    EXPECT_TRUE(Program().DataModule()->GetModuleQuery(2)->Active());
    // The spreadsheet page shows the program's workbook.
    auto* mdi = qobject_cast<tFormMdi*>(window.get());
    ASSERT_NE(mdi, nullptr);
    ASSERT_NE(mdi->cxSSBook, nullptr);
    EXPECT_EQ(mdi->cxSSBook->Widget()->parentWidget()->objectName(), "HojaCalcPage");
}

// The main window's favourites menu lists the favourites table by kind.
TEST_F(ProgramJoins, TheMainMenuListsTheFavourites) {
    // The helper posts the row and fills the menu again, so the entry is there without the menu
    // being opened.
    AddDocumentFavourite("Rapport annuel", "/tmp/rapport.odt");
    QMenu* menu = Program().MainForm()->Menu("OpcFavPpal");
    ASSERT_NE(menu, nullptr);
    QStringList documents;
    for (QAction* action : menu->actions())
        if (action->objectName() == "OpcFavDocumentos" && action->menu() != nullptr)
            for (QAction* item : action->menu()->actions()) documents << item->text();
    EXPECT_EQ(documents, QStringList{"Rapport annuel"});

    // "Organiser" opens the favourites window; the groups window opened
    // meanwhile (the main window filters the groups on the kind shown) names
    // that kind.
    const auto item = [menu](const char* name) {
        // Unlike actions(), findChildren also goes down into the submenus, where the commands for
        // new favourites stand.
        for (QAction* action : menu->findChildren<QAction*>())
            if (action->objectName() == name) return action;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(item("Organizarfavoritos1"), nullptr);
    EXPECT_TRUE(item("Organizarfavoritos1")->isEnabled());
    // The nested handlers all run inside the trigger() call at the end, while the favourites
    // window is open. That is the state the kind in the groups window's title depends on.
    Fakes().Dialogs.ExpectDialog("FormFavoritos", [this](QDialog& window) {
        auto* grid = window.findChild<QTableWidget*>("DbGrid");
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Rapport annuel"));
        // Setting the combo's index from code would not send activated, which Qt reserves for the
        // user's choice, so the signal is emitted directly. 4 is the kind AddDocumentFavourite
        // gives to a document.
        emit window.findChild<QComboBox*>("cbFiltroFavoritos")->activated(4);
        ASSERT_EQ(Parts.Common.FavouriteKindShown(), 4);
        TDataSet& groups = Program().DataModule()->Dataset("TblFavGrupos");
        // Does by hand what the main window does for the kind shown, so the groups window opens on
        // a table that is already filtered.
        groups.SetFilter("Tipo = 4");
        groups.SetFiltered(true);
        Fakes().Dialogs.ExpectDialog("FormFavoritosGrupos", [](QDialog& groupsWindow) {
            EXPECT_EQ(groupsWindow.windowTitle(), QStringLiteral("Groupes de favoris (Documents)"));
            groupsWindow.reject();
        });
        Parts.Common.ShowFavouriteGroups();
        // The dataset is shared with the rest of the program, so the filter is switched off again
        // once the groups window has closed.
        groups.SetFiltered(false);
        window.findChild<QAction*>("AccCerrar")->trigger();
    });
    item("Organizarfavoritos1")->trigger();
    // A new favourite from the menu, with the window closed.
    ASSERT_NE(item("OpcNuevoDocumento"), nullptr);
    // With the favourites window closed the kind comes from the menu command instead, and the
    // title still has to name the documents.
    Fakes().Dialogs.ExpectDialog("FormEditarFavoritos", [](QDialog& editor) {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Ajouter favoris (Documents)"));
        editor.reject();
    });
    item("OpcNuevoDocumento")->trigger();
    Fakes().Dialogs.Verify();
}

// A web favourite takes a contact's web addresses: the main one, then the
// others, a line each.
TEST_F(ProgramJoins, AWebFavouriteOffersTheContactsWebAddresses) {
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    ASSERT_NE(contacts, nullptr);
    contacts->Open();
    contacts->Append();
    contacts->FieldByName("Nombre")->SetAsString("Petit");
    contacts->FieldByName("sWebPpal")->SetAsString("https://petit.fr");
    // The text has three lines, of which the middle one is empty and must be dropped. With the
    // main address in front that leaves three entries, and the labels before the addresses stay.
    contacts->FieldByName("mWeb")->SetAsString("Blog: https://blog.petit.fr\r\n\r\nBoutique: https://boutique.petit.fr");
    contacts->Post();
    // Filling the menu puts in its commands, among them the one for a new web favourite that is
    // looked up next.
    Parts.Common.FillFavouritesMenu();
    QMenu* menu = Program().MainForm()->Menu("OpcFavPpal");
    ASSERT_NE(menu, nullptr);
    QAction* addWeb = nullptr;
    for (QAction* action : menu->findChildren<QAction*>())
        if (action->objectName() == "OpcNuevaWeb") addWeb = action;
    ASSERT_NE(addWeb, nullptr);
    // Two dialogs are nested here: the editor's contact button opens the search window, which is
    // accepted on the contact added above. Only when that click returns does the editor hold the
    // addresses and the description taken from the contact.
    Fakes().Dialogs.ExpectDialog("FormEditarFavoritos", [](QDialog& editor) {
        Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro", [](QDialog& locate) {
            locate.findChild<QPushButton*>("BtnAceptar")->click();
        });
        editor.findChild<QPushButton*>("BtnSelecContacto")->click();
        auto* addresses = editor.findChild<QComboBox*>("cbWeb");
        QStringList offered;
        for (int i = 0; i < addresses->count(); ++i) offered << addresses->itemText(i);
        EXPECT_EQ(offered, (QStringList{"https://petit.fr", "Blog: https://blog.petit.fr",
                                        "Boutique: https://boutique.petit.fr"}));
        EXPECT_EQ(editor.findChild<QLineEdit*>("edDescripcion")->text(), QStringLiteral("Petit"));
        editor.findChild<QPushButton*>("BtnAceptar")->click();
    });
    addWeb->trigger();
    Fakes().Dialogs.Verify();
    TDataSet& favourites = Program().DataModule()->Dataset("TblFavoritos");
    // A filter left on the table could hide the new row from the search.
    favourites.SetFiltered(false);
    ASSERT_TRUE(favourites.Locate("sDescripcion", Variant("Petit"), {}));
    // No address was picked from the list, so the first one, the contact's main address, is saved.
    // Web favourites have the kind 6, where documents have 4.
    EXPECT_EQ(favourites.FieldByName("mValor")->AsString(), "https://petit.fr");
    EXPECT_EQ(favourites.FieldByName("Tipo")->AsInteger(), 6);
}

// The news window opens over the news table.
TEST_F(ProgramJoins, TheNewsWindowOpens) {
    // The window is not modal: the call returns while it is open, so it is looked up among the
    // top-level windows instead of being answered through the dialog service.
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
    // Closing may free the window or merely hide it. The QPointer becomes null in the first case,
    // so the widget is touched only while it still exists.
    EXPECT_TRUE(news.isNull() || !news->isVisible());

    // An event type's icon reaches the news grid and report as a picture.
    TDataSet& events = Program().DataModule()->Dataset("TblEventosImg");
    if (!events.Active()) events.Open();
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    events.Append();
    events.FieldByName("sEvento")->SetAsString("Réunion");
    // The picture is stored in the form IconBitmap produces, at the size it is given, and has to
    // come back from the service as something an image can be loaded from.
    events.FieldByName("Icono")->SetAsString(IconBitmap(picture, 16, 16));
    events.Post();
    const std::int32_t withIcon = events.FieldByName("IdRegistro")->AsInteger();
    // The icon is asked for by the number of the event type's row, which is read back after Post.
    const std::string png = notes::NewsServices().EventIcon(withIcon);
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size())));
    EXPECT_EQ(icon.size(), QSize(16, 16));
    // No row has this number, and the service answers with an empty string instead of failing.
    EXPECT_EQ(notes::NewsServices().EventIcon(withIcon + 100), "");

    // The news editor's full-screen button reaches the document editor on the body.
    const auto documentEditor = Parts.Common.EditarDocRtfBd;
    std::string opened;
    // Puts a recorder in place of the editor hook. The joins were made in SetUp, so this works
    // only because the news service looks the hook up when it is called and keeps no copy of it.
    Parts.Common.EditarDocRtfBd = [&](int mode, TDataSource* source, const std::string& field, const std::string&,
                                      bool) {
        opened = std::to_string(mode) + " " + field;
        return source != nullptr;
    };
    TDataSource body(nullptr);
    // The mode and the field name must arrive unchanged, which makes the record "1 mDocRtf"; the
    // result is true because a data source was passed.
    EXPECT_TRUE(notes::NewsServices().OpenDocumentEditor(1, body, "mDocRtf"));
    EXPECT_EQ(opened, "1 mDocRtf");
    // The recorder refers to a local variable of this test, while Parts lives on until the fixture
    // goes, so the real hook is put back before the body ends.
    Parts.Common.EditarDocRtfBd = documentEditor;
}

// The calendar module: its window.
TEST_F(ProgramJoins, TheCalendarModuleOpensItsWindow) {
    ASSERT_EQ(Parts.ModuleWindows.count(1), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[1](1, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormCalendarioVesora");
    // Its day, week and month pages are the planners, on their pages.
    auto& calendar = static_cast<TFormCalendarioVesora&>(*window);
    // Pages 1, 2 and 3 are the day, the week and the month. The parent is checked too, since a
    // planner that exists but sits on another page would not be seen where it belongs.
    for (int page = 1; page <= 3; ++page) {
        ASSERT_NE(calendar.Planner(page), nullptr) << page;
        EXPECT_EQ(calendar.Planner(page)->Widget()->parentWidget(), calendar.Pages[page]) << page;
    }
    auto* month = dynamic_cast<planners::TFormPlannerMensual*>(calendar.Planner(3)->Widget());
    ASSERT_NE(month, nullptr);
    // A date far from the present makes sure that the year and month read next come from this call
    // and not from today's date.
    calendar.Planner(3)->GoToDate(EncodeDate(2031, 5, 14));
    EXPECT_EQ(month->Botonera()->ShownYear(), 2031);
    EXPECT_EQ(month->Botonera()->ShownMonth(), 5);
    auto* week = dynamic_cast<planners::TFormPlannerDiario*>(calendar.Planner(2)->Widget());
    ASSERT_NE(week, nullptr);
    // The day and the week page share one form class, so the flag is what tells them apart.
    EXPECT_TRUE(week->Week());
    EXPECT_EQ(calendar.Planner(2)->SelectedKind(), 0) << "nothing selected yet";
}

// The end of a session that cuts the start-up short leaves the module
// windows open when the program ends: they go before the data module whose
// datasets they hold (the calendar window closes its own on the way out).
TEST_F(ProgramJoins, TheProgramsEndTakesItsOpenModuleWindowsBeforeTheirData) {
    TFormPrincipal& main = *Program().MainForm();
    main.show();
    // Collects the modules whose window was destroyed while the data module was still there. A
    // window that goes later is not added, so the comparison at the end fails for it.
    std::vector<int> goneWithTheirData;
    for (int module : {1, 2, 3}) {
        main.OpenModule(module, true, true);
        QApplication::processEvents();
        QWidget* window = main.FindModuleWindow(module);
        ASSERT_NE(window, nullptr) << module;
        QObject::connect(window, &QObject::destroyed, [this, module, &goneWithTheirData] {
            // Asked at the moment of destruction: once the data module is gone the pointer is
            // null.
            if (Program().DataModule() != nullptr) goneWithTheirData.push_back(module);
        });
    }
    // Ends the program explicitly instead of leaving it to the fixture's destructor, because the
    // list has to be complete while the test can still check it.
    Program().Finish();
    // The order among the windows is not part of the rule, so the list is sorted before it is
    // compared.
    std::sort(goneWithTheirData.begin(), goneWithTheirData.end());
    EXPECT_EQ(goneWithTheirData, (std::vector<int>{1, 2, 3}));
}

// The calendar's appearance reaches its planners: each toolbar's date label
// follows the highlight option in the highlighted-text colour.
TEST_F(ProgramJoins, TheCalendarAppearanceReachesThePlannerToolbars) {
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[1](1, nullptr));
    auto& calendar = static_cast<TFormCalendarioVesora&>(*window);
    auto* day = dynamic_cast<planners::TFormPlannerDiario*>(calendar.Planner(1)->Widget());
    auto* month = dynamic_cast<planners::TFormPlannerMensual*>(calendar.Planner(3)->Widget());
    ASSERT_NE(day, nullptr);
    ASSERT_NE(month, nullptr);
    TOptionRecord& options = Comun::Options();
    options.edColorTextoResaltado = 0x0000FF;
    // Goes through bold first and then plain, so the second round shows that the appearance is
    // also taken back when the option is switched off.
    for (const bool bold : {true, false}) {
        options.chbGridsBold = bold;
        calendar.ApplyAppearance();
        for (const QLabel* label : {day->Botonera()->LblInfoFecha, month->Botonera()->LblInfoFecha}) {
            EXPECT_EQ(label->font().bold(), bold);
            // The expected colour goes through the program's own conversion, so the check does not
            // depend on the order of the colour parts in the number.
            EXPECT_EQ(label->palette().color(label->foregroundRole()), ui::ColorValueToQColor(0x0000FF));
        }
    }
}

// The calendar's reports command opens the calendar report's chooser once
// the calendar holds a task.
TEST_F(ProgramJoins, TheCalendarReportsOpenTheirChooser) {
    TDataSet& tasks = Program().DataModule()->Dataset("QryTareas");
    tasks.Open();
    tasks.Append();
    tasks.FieldByName("Descripcion")->SetAsString("Inventaire");
    // The whole part of a date value is the day and the fraction its time: 0.5 is noon and 0.6 is
    // 14:24, so the task lies within today.
    tasks.FieldByName("FechaEspIni")->SetAsDateTime(std::floor(double(Now())) + 0.5);
    tasks.FieldByName("FechaEspFin")->SetAsDateTime(std::floor(double(Now())) + 0.6);
    tasks.FieldByName("Estado")->SetAsInteger(0);
    tasks.FieldByName("Prioridad")->SetAsInteger(1);
    tasks.Post();
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[1](1, nullptr));
    auto& calendar = static_cast<TFormCalendarioVesora&>(*window);
    // The command's state is worked out in this call, so it is made by hand after the task has
    // been posted and before the state is read.
    calendar.UpdateActions();
    ASSERT_TRUE(calendar.AccInformes->isEnabled());
    ExpectClosed("FormSelecInformeCalendario");
    calendar.AccInformes->trigger();
    EXPECT_EQ(Titles, std::vector<std::string>{"Rapports du calendrier"});
    Fakes().Dialogs.Verify();
}

// The calendar report's Today tab previews the window's Today list: its
// title, the list's column titles and its rows.
TEST_F(ProgramJoins, TheCalendarTodayTabPreviewsTheTodayList) {
    TDataSet& tasks = Program().DataModule()->Dataset("QryTareas");
    tasks.Open();
    tasks.Append();
    tasks.FieldByName("Descripcion")->SetAsString("Inventaire du stock");
    // The day is taken from the planners' clock, so that the task falls on the date the calendar
    // counts as today.
    tasks.FieldByName("FechaEspIni")->SetAsDateTime(std::floor(double(planners::ClockNow())) + 0.5);
    tasks.FieldByName("FechaEspFin")->SetAsDateTime(std::floor(double(planners::ClockNow())) + 0.6);
    tasks.FieldByName("Estado")->SetAsInteger(0);
    tasks.FieldByName("Tipo")->SetAsInteger(0);
    tasks.FieldByName("Prioridad")->SetAsInteger(1);
    tasks.Post();
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[1](1, nullptr));
    auto& calendar = static_cast<TFormCalendarioVesora&>(*window);
    calendar.ShowPage(0);
    // Confirms that the list holds the task before a report is made of it, so an empty preview
    // cannot be blamed on missing data.
    ASSERT_GT(calendar.tvHoy->RecordCount(), 0);
    std::string text;
    Fakes().Dialogs.ExpectDialog("FormSelecInformeCalendario", [&text](QDialog& dialog) {
        auto& chooser = static_cast<InformesCalendario::TFormSelecInformeCalendario&>(dialog);
        chooser.TabControl->setCurrentIndex(0);
        // The preview opens while the chooser is still shown, so it is found, written out and
        // closed inside this handler, and the chooser goes last.
        chooser.BtnVisualizar->click();
        TFormQRepPreview* preview = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFormQRepPreview*>(top); found != nullptr && found->isVisible())
                preview = found;
        // Without a preview the text stays empty and the chooser is still closed; the failure is
        // reported by the check after the command has returned.
        if (preview != nullptr) {
            const std::filesystem::path pdf = std::filesystem::path(Constantes::GetTempFolder()) / "aujourdhui.pdf";
            std::filesystem::create_directories(pdf.parent_path());
            report::WritePdf(preview->Report->QRPrinter(), pdf.string());
            text = Output("pdftotext -layout '" + pdf.string() + "' -");
            preview->close();
        }
        dialog.reject();
    });
    calendar.AccInformes->trigger();
    Fakes().Dialogs.Verify();
    ASSERT_FALSE(text.empty()) << "no preview";
    EXPECT_NE(text.find("Calendrier - Aujourd'hui"), std::string::npos) << text;
    EXPECT_NE(text.find("Description"), std::string::npos) << text;
    EXPECT_NE(text.find("Date de l'événement"), std::string::npos) << text;
    EXPECT_NE(text.find("Inventaire du stock"), std::string::npos) << text;
    EXPECT_NE(text.find("Tâche"), std::string::npos) << text;
    // The task of today prints under its group's caption.
    EXPECT_NE(text.find("Aujourd'hui"), std::string::npos) << text;
    EXPECT_LT(text.find("Aujourd'hui"), text.find("Inventaire du stock")) << text;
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
    // The reports command opens the chooser made with the window.
    EXPECT_TRUE(alarmsWindow.AccInformes->isEnabled());
    // The chooser is a child of the window and goes with it, so it is used before the window is
    // reset.
    auto* chooser = window->findChild<InformesCalendario::TFormSelecInformeAlarmas*>();
    ASSERT_NE(chooser, nullptr);
    ExpectClosed("FormSelecInformeAlarmas");
    chooser->ShowChooser("");
    window.reset();

    TDataSet& alarms = Program().DataModule()->Dataset("QryAvisos");
    alarms.Open();
    ExpectClosed("FormEditarAlarma");
    // The value 46000.5 is a day at noon, passed as the start of the new alarm, and -1 stands
    // where an end would be.
    Parts.Common.NewRecordEditor(3, alarms, 46000.5, -1);
    EXPECT_EQ(Titles, (std::vector<std::string>{"Rapport des alarmes", "Ajouter alarme"}));
    Fakes().Dialogs.Verify();
}

// The alarms window opened in the program stands in the main menu bar with
// its own entry, whose copy of the information pages chooses the page.
TEST_F(ProgramJoins, TheAlarmsWindowsEntryStandsInTheMainMenu) {
    TFormPrincipal& main = *Program().MainForm();
    main.show();
    main.OpenModule(3, true, true);
    QApplication::processEvents();
    auto* window = qobject_cast<TFormAlarmas*>(main.FindModuleWindow(3));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->MainMenuEntry, nullptr);
    const QList<QAction*> entries = main.MainMenu->actions();
    // Finds the place of the view menu among the bar's entries; the alarms entry has to stand
    // directly after it.
    const auto view = entries.indexOf(main.findChild<QMenu*>("Ver1")->menuAction());
    // indexOf gives -1 when the entry is missing, and the next position has to exist too, so both
    // are checked before the list is indexed.
    ASSERT_GE(view, 0);
    ASSERT_LT(view + 1, entries.size());
    EXPECT_EQ(entries[view + 1], window->MainMenuEntry->menuAction());
    EXPECT_EQ(window->MainMenuEntry->title(), "&Alarmes");
    const QList<QAction*> pages = window->OpcVentanaInfo->actions();
    ASSERT_EQ(pages.size(), AlarmsWindow::PageCount);
    // The third entry stands for the page with index 2. Both the panel and the tick in the
    // window's own menu have to follow, which shows that the copy in the menu bar and that menu
    // stay in step.
    pages[2]->trigger();
    EXPECT_EQ(window->InfoPanel().Page, 2);
    EXPECT_TRUE(window->MenuInfo->actions()[2]->isChecked());
    main.CloseAllChildWindows();
    QApplication::processEvents();
}

// The tasks module's window, with its spreadsheet book in its page.
TEST_F(ProgramJoins, TheTasksModuleHasItsWindow) {
    ASSERT_EQ(Parts.ModuleWindows.count(4), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[4](4, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormObjetivos");
    auto& tasksWindow = static_cast<TFormObjetivos&>(*window);
    ASSERT_NE(tasksWindow.cxSSBook, nullptr);
    EXPECT_EQ(tasksWindow.cxSSBook->Widget()->parentWidget(), tasksWindow.HojaCalcPage);
    // Creating the window opens its query, so the test does not open it first.
    EXPECT_TRUE(tasksWindow.QryTareas().Active());
    // The reports go through their chooser.
    ASSERT_TRUE(tasksWindow.AccInformes->isEnabled());
}

// The tasks window's planner page shows a weekly task's later occurrences;
// the item popup over one of them deletes that occurrence alone.
TEST_F(ProgramJoins, TheTasksPlannerPageDeletesOneOccurrenceFromItsItemPopup) {
    TDataSet& tasks = Program().DataModule()->Dataset("QryTareas");
    tasks.Open();
    // Today at nine in the morning, as 9/24 of a day; the end is set one hour later.
    const TDateTime start = std::floor(double(Now())) + 9.0 / 24;
    tasks.Append();
    tasks.FieldByName("Descripcion")->SetAsString("Relever le courrier");
    tasks.FieldByName("FechaEspIni")->SetAsDateTime(start);
    tasks.FieldByName("FechaEspFin")->SetAsDateTime(start + 1.0 / 24);
    tasks.FieldByName("Estado")->SetAsInteger(0);
    tasks.FieldByName("Prioridad")->SetAsInteger(1);
    tasks.FieldByName("Tipo")->SetAsInteger(1);
    // The rule repeats every day, so from tomorrow on there are occurrences besides the stored
    // one.
    tasks.FieldByName("mRecurrencia")->SetAsString("RRULE:FREQ=DAILY");
    tasks.Post();
    const std::int32_t id = tasks.FieldByName("IdRegistro")->AsInteger();

    std::unique_ptr<QWidget> window(Parts.ModuleWindows[4](4, nullptr));
    auto& tasksWindow = static_cast<TFormObjetivos&>(*window);
    ASSERT_NE(tasksWindow.Planner(), nullptr);
    auto* page = dynamic_cast<planners::TTasksPlannerPage*>(tasksWindow.Planner()->Widget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), tasksWindow.PanelPlanner);
    ASSERT_TRUE(tasksWindow.QryTareas().Locate("IdRegistro", Variant(id), {}));
    // Has the planner work out its items for the months shown, with the window's query standing on
    // the new task; they are read right after.
    page->RefreshPlannerMonths();
    const auto& items = page->Planificador->Items();
    // Takes an item that is not the current one and starts after tomorrow's midnight. Today's nine
    // o'clock is ruled out by that, while tomorrow's fits. The item times are in milliseconds,
    // hence the conversion.
    const auto later = std::find_if(items.begin(), items.end(), [](const planner::TPlannerItem& item) {
        return !item.Current && item.Start > recurrence::ToMs(std::floor(double(Now())) + 1);
    });
    ASSERT_NE(later, items.end()) << "a later occurrence in the month shown";
    // The moment is copied now, because the deletion below can rebuild the items and leave the
    // iterator without a target.
    const TDateTime occurrence = recurrence::FromMs(later->Start);

    // Over the grid the occurrence commands are off; over the later item on.
    QContextMenuEvent overGrid(QContextMenuEvent::Mouse, QPoint(1, 1), tasksWindow.DbGrid->viewport()->mapToGlobal(QPoint(1, 1)));
    // The event is built by hand and sent straight to the grid's viewport, where a right click
    // would arrive.
    QApplication::sendEvent(tasksWindow.DbGrid->viewport(), &overGrid);
    EXPECT_FALSE(tasksWindow.AccEliminarRecurrencia->isEnabled());
    // The same popup serves the grid and the planner, so it is put away before it is opened for
    // the planner's item.
    tasksWindow.MenuGrid->hide();
    // The handler expects the item's position in the list, which is its distance from the
    // beginning.
    page->Planificador->OnPopup(std::size_t(later - items.begin()), QPoint(1, 1));
    EXPECT_TRUE(tasksWindow.AccEliminarRecurrencia->isEnabled());
    tasksWindow.MenuGrid->hide();
    Fakes().Dialogs.Expect("Voulez-vous effacer cette occurrence de la tâche périodique ?", ui::testing::Answer::First);
    tasksWindow.AccEliminarRecurrencia->trigger();
    auto table = Program().DataModule()->Dataset("QryTareas").FieldByName("mRecurrencia")->AsString();
    // The task's row stays and its recurrence text gains an excluded moment: an occurrence on 14
    // May 2031 would add "#EXDATES:20310514T090000". The time is the task's own start, nine
    // o'clock.
    EXPECT_NE(table.find("#EXDATES:" + FormatDateTime("yyyymmdd", occurrence) + "T090000"), std::string::npos) << table;
}

// The tasks module's editor for the new-task command.
TEST_F(ProgramJoins, TheNewTaskCommandOpensTheTaskEditor) {
    TDataSet& tasks = Program().DataModule()->Dataset("QryTareas");
    tasks.Open();
    ExpectClosed("FormEditarObjetivo");
    // The planner's range is a change: closing asks before it is dropped.
    Fakes().Dialogs.Expect("ANNULER les modifications");
    // The fractions are times of day: 0.5 is 12:00 and 0.625 is 15:00, so the editor opens on a
    // range of three hours.
    Parts.Common.NewRecordEditor(4, tasks, 46000.5, 46000.625);
    EXPECT_EQ(Titles, std::vector<std::string>{"Ajouter tâche"});
    Fakes().Dialogs.Verify();
}

TEST_F(ProgramJoins, TheDiaryModuleOpensItsWindowOnTheDiaryQuery) {
    ASSERT_EQ(Parts.ModuleWindows.count(6), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[6](6, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormDiario");
    auto& diaryWindow = static_cast<TFormDiario&>(*window);
    // Compares addresses: the window has to work on the data module's own dataset, since a second
    // one on the same table would not share its current row and filter.
    EXPECT_EQ(&diaryWindow.QryDiario(), &Program().DataModule()->Dataset("QryDiario"));
    EXPECT_TRUE(diaryWindow.QryDiario().Active());
    ASSERT_NE(diaryWindow.cxSSBook, nullptr);
    EXPECT_EQ(diaryWindow.cxSSBook->Widget()->parentWidget(), diaryWindow.HojaCalcPage);
}

// The diary's editor for the new-entry command.
TEST_F(ProgramJoins, TheNewDiaryEntryCommandOpensTheDiaryEditor) {
    TDataSet& diary = Program().DataModule()->Dataset("QryDiario");
    diary.Open();
    ExpectClosed("FormEditarDiario");
    // A whole number is a day without a time, which is all that is passed for the diary entry; the
    // cancel brings no question here, so none is expected.
    Parts.Common.NewRecordEditor(6, diary, 46000, -1);
    EXPECT_EQ(Titles, std::vector<std::string>{"Ajouter journal"});
    Fakes().Dialogs.Verify();
}

// The spelling options of the tools menu and of the document editor.
TEST_F(ProgramJoins, TheSpellingOptionsOpenTheirDialog) {
    Program();
    ASSERT_TRUE(Parts.Common.SpellingOptions);
    ExpectClosed("FormOpcionesOrtografia");
    Parts.Common.SpellingOptions();
    EXPECT_EQ(Titles, std::vector<std::string>{"Options d'orthographe"});
    Fakes().Dialogs.Verify();
}

TEST_F(ProgramJoins, APictureThatIsNoJpegPrintsNothing) {
    // The bytes cannot be read as an image, so the command must stop before its print dialog. No
    // window is scripted, and the list of dialogs shown has to be empty.
    Parts.Common.ImprimirImagen("not a picture", "Portrait");
    EXPECT_TRUE(Fakes().Dialogs.Dialogs().empty());
}

// A grid made by a window gets its context menu, and a grid's report opens
// in the preview window.
TEST_F(ProgramJoins, GridsGetTheirMenuAndTheirReportsThePreview) {
    QWidget form;
    form.setObjectName("FormPrueba");
    grid::TGrid grid(&form);
    grid.setObjectName("cxGrid");
    // The grid gets its view and level before it is set up, in the order a window follows when it
    // builds one.
    grid.AddLevel(grid.CreateView("gvPrueba"));
    UtilDevExpress::SetupGrid(grid, form, {});
    EXPECT_NE(MenucxGrid::GridMenuOf(grid), nullptr);

    auto rep = std::make_shared<report::TQuickRep>();
    rep->ReportTitle = "Essai";
    // Goes through the same hook the grids' print command uses. The report is held by a shared
    // pointer, and the address compared below shows that the preview displays this very object and
    // not a copy.
    UtilDevExpress::PrintSettings().ShowPreview(rep);
    auto* preview = qobject_cast<TFormQRepPreview*>(QApplication::activeWindow());
    // The active window can be null or another one where the windowing platform gives no focus, so
    // the preview is then searched for among the top-level windows.
    if (preview == nullptr)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFormQRepPreview*>(top)) preview = found;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Report, rep.get());
    preview->close();
}

}  // namespace
}  // namespace vesora
