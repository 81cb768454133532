// The program's join: each slot that the notes module, the exchange or the
// communications answer opens its window over the running program's data.
#include "shell/program/program_joins.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>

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
        JoinHigherParts(Parts, Program());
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

    ExpectClosed("FormBdAux");
    EXPECT_FALSE(hooks.EditLookupTable(Program().DataModule()->Dataset("TblPaises")));
    ExpectClosed("FormBdAuxTree");
    EXPECT_EQ(hooks.EditGroupTree(Program().DataModule()->Dataset("TblGrupos")), 0);

    EXPECT_EQ(Titles.size(), 11u);
    EXPECT_EQ(Titles[9], "Pays");
    EXPECT_EQ(Titles[10], "Groupes de adresses");
    Fakes().Dialogs.Verify();
}

TEST_F(ProgramJoins, APictureThatIsNoJpegPrintsNothing) {
    Parts.Common.ImprimirImagen("not a picture", "Portrait");
    EXPECT_TRUE(Fakes().Dialogs.Dialogs().empty());
}

}  // namespace
}  // namespace vesora
