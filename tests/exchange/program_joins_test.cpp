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
#include <QUdpSocket>

#include <filesystem>
#include <memory>

#include "controls/form_menucx_grid.h"
#include "controls/grid_printing.h"
#include "controls/util_dev_express.h"
#include "foundation/program_constants.h"
#include "foundation/windows/report_preview.h"
#include "platform/grid/grid.h"
#include "platform/report/quick_report.h"
#include "program_fixture.h"
#include "tests/support/french_forms.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// The program runs on the engine's components and with the shipped texts,
// as it does started from its file.
class ProgramJoins : public testing::ProgramTest {
protected:
    static void SetUpTestSuite() {
        engine_.SetUp();
        TranslationTable().Adopt(testing::ShippedTranslationTable());
    }
    static void TearDownTestSuite() { engine_.TearDown(); }
    void SetUp() override {
        Install();
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        TJoinSettings settings;
        settings.LanBroadcastAddress = "127.255.255.255";
        JoinHigherParts(Parts, Program(), settings);
    }
    // Expects the window named once, notes its title and closes it.
    void ExpectClosed(const char* objectName) {
        Fakes().Dialogs.ExpectDialog(objectName, [this](QDialog& dialog) {
            Titles.push_back(dialog.windowTitle().toStdString());
            dialog.reject();
        });
    }
    std::vector<std::string> Titles;
    static inline testing::TEngineComponentsEnvironment engine_;
};

TEST_F(ProgramJoins, EverySlotOpensItsWindow) {
    const TCommonHooks& hooks = Parts.Common;
    ASSERT_TRUE(hooks.HasSheetEditor());
    ASSERT_TRUE(hooks.VerImagenesBd);

    ExpectClosed("FormEditarHojaCalc");
    hooks.EditarHojaCalcBd(2, "Feuille de calcul", 0, 0);
    ASSERT_TRUE(hooks.HasDocumentEditor());
    ExpectClosed("FormEditarDocRtf");
    hooks.OpenDocumentEditor();

    // The contacts' query, as their window holds it open.
    TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    ASSERT_NE(contacts, nullptr);
    contacts->Open();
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
    EXPECT_FALSE(hooks.EditLookupTable(Program().DataModule()->Dataset("TblPaises")));
    ExpectClosed("FormBdAuxTree");
    EXPECT_EQ(hooks.EditGroupTree(Program().DataModule()->Dataset("TblGrupos")), 0);

    EXPECT_EQ(Titles.size(), 15u);
    EXPECT_EQ(Titles[5], "Envoyer par email des données de \"Adresses\"");
    EXPECT_EQ(Titles[11], "Ajouter adresse");
    EXPECT_EQ(Titles[12], "Afficher adresses");
    EXPECT_EQ(Titles[13], "Pays");
    EXPECT_EQ(Titles[14], "Groupes de adresses");
    Fakes().Dialogs.Verify();
}

// Network messages start with the main window's switch, over the data
// module's users table; the main window's menu then shows the users
// window's items, and the program's end frees messaging before the data.
TEST_F(ProgramJoins, TheSwitchStartsMessagingAndTheMenuShowsItsItems) {
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    TOptionRecord& options = Comun::Options();
    options.chbMensajesRed = true;
    options.chbMsgActivos = true;
    options.edPuertoUDP = probe.localPort();
    options.edUsrRed.Set("Accueil");
    probe.close();

    TFormPrincipal& main = *Program().MainForm();
    ASSERT_TRUE(Parts.Lan.Switch);
    main.SwitchLanMessaging(true);
    TDataSet& users = Program().DataModule()->Dataset("TblMsgUsr");
    users.Refresh();
    ASSERT_EQ(users.RecordCount(), 1);
    EXPECT_EQ(users.FieldByName("sNombre")->AsString(), "Accueil");
    EXPECT_TRUE(users.FieldByName("fOnline")->AsBoolean());
    EXPECT_FALSE(Parts.Lan.UsersWindowVisible());

    auto* menu = main.findChild<QMenu*>("OpcMsgUsr");
    ASSERT_NE(menu, nullptr);
    Q_EMIT menu->aboutToShow();
    std::vector<std::string> names;
    for (QAction* action : menu->actions()) names.push_back(action->objectName().toStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "AccVerMensajes"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "AccEnviarBroad"), names.end());

    // Switched off, the own row goes offline.
    options.chbMsgActivos = false;
    main.SwitchLanMessaging(true);
    users.Refresh();
    EXPECT_FALSE(users.FieldByName("fOnline")->AsBoolean());
}

// The attachments an earlier run handed to the mail program go at the next
// start; other folders and files of the temporary folder stay.
TEST_F(ProgramJoins, TheMailProgramsLeftoversGoAtStart) {
    namespace fs = std::filesystem;
    const fs::path temp = Constantes::GetTempFolder();
    fs::create_directories(temp / "courrier-Ab12Cd" / "inner");
    fs::create_directories(temp / "autre");
    ASSERT_TRUE(Parts.RemoveLeftovers);
    Parts.RemoveLeftovers();
    EXPECT_FALSE(fs::exists(temp / "courrier-Ab12Cd"));
    EXPECT_TRUE(fs::exists(temp / "autre"));
    fs::remove_all(temp / "autre");
}

// The main window's Contacts command makes the contacts window over the
// data module's contacts query.
TEST_F(ProgramJoins, TheContactsModuleOpensItsWindowOnTheContactsQuery) {
    ASSERT_EQ(Parts.ModuleWindows.count(2), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[2](2, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormDirecciones");
    EXPECT_TRUE(Program().DataModule()->GetModuleQuery(2)->Active());
}

// The alarms module: its window, and the new-alarm command's editor.
TEST_F(ProgramJoins, TheAlarmsModuleHasItsWindowAndItsNewAlarmEditor) {
    ASSERT_EQ(Parts.ModuleWindows.count(3), 1u);
    std::unique_ptr<QWidget> window(Parts.ModuleWindows[3](3, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "FormAlarmas");
    window.reset();

    TDataSet& alarms = Program().DataModule()->Dataset("QryAvisos");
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
    auto* preview = qobject_cast<TFormQRepPreview*>(QApplication::activeWindow());
    if (preview == nullptr)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFormQRepPreview*>(top)) preview = found;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Report, rep.get());
    preview->close();
}

}  // namespace
}  // namespace vesora
