// The export and import wizards as the user meets them: the pages in their
// order, each refusal keeping the dialog on its page, the files written, and
// the module query left as the dialog found it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/export_dialog.h"
#include "foundation/cipher_envelope.h"
#include "foundation/forms/radio_group.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_store.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/exchange/exchange_fixture.h"

namespace vesora::testing {
namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TExchangeDialogsTest : public TExchangeTest {
protected:
    TExchangeDialogsTest() {
        Insert("BdDirecc", {{{"NOMBRE", Variant("Émile Durand")}, {"Empresa", Variant("Le \"Petit\" Café")}},
                            {{"NOMBRE", Variant("Zoé Martin")}, {"mDireccion", Variant("ligne 1\nligne 2")}}});
        Out = Folder / "Sorties";
        std::filesystem::create_directories(Out);
    }
    void TearDown() override { ui::testing::Fakes().Dialogs.Verify(); }

    std::unique_ptr<TFormExportarDatos> Export(int format) {
        auto form = MakeForm<TFormExportarDatos>(format, 2, "Nom", "Nombre", *Module, Boxes);
        form->SetSecurity(Security);
        form->show();
        form->edDir->setText(QString::fromStdString(Out));
        return form;
    }
    std::string LastBox() const { return Boxes.Shown.empty() ? "" : Boxes.Shown.back().message; }

    Exchange::TAccessSecurity Security{.PasswordSet = false, .Token = "", .Key = GetPasswordKey()};
    std::string Out;
};

TEST_F(TExchangeDialogsTest, OwnFormatWalksToTheFolderAndWritesTheArchive) {
    TDataSet& query = Data("QryDireccion");
    ASSERT_FALSE(query.Active());
    auto form = Export(0);
    EXPECT_EQ(form->windowTitle().toStdString(), "Exporter des données \"Adresses\"");
    EXPECT_NE(form->LblInfo->text().toStdString().find("les 2 enregistrements"), std::string::npos);
    EXPECT_NE(form->LblInfo->text().toStdString().find("au format du programme."), std::string::npos);
    const std::string proposed = form->edFich->text().toStdString();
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
    form->edFich->clear();
    EXPECT_FALSE(form->BtnAceptar->isEnabled()) << "no file name";

    form->edFich->setText("contacts.txt");
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "L´extention d´un fichier exporté en format propriétaire doit être \".exp\"");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(std::filesystem::exists(Out + "/contacts.txt"));

    form->edFich->setText("contacts.exp");
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "La base de données de \"Adresses\" a été parfaitement exportée vers le fichier suivant "
                         ":\r\r" + Out + "/contacts.exp");
    EXPECT_TRUE(std::filesystem::exists(Out + "/contacts.exp"));
    EXPECT_EQ(Comun::Options().ExchangeLastFolder.Get(), Out) << "the folder is remembered";
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the dialog closes after the export";
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(query.Active()) << "the query closed before the dialog is closed again";
}

TEST_F(TExchangeDialogsTest, ProtectionIsOfferedOnlyForTheOwnFormatWithAPassword) {
    Security.PasswordSet = true;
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
    form->BtnSiguiente->click();
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsDirectorio);
    const std::string missing = Out + "/Nouveau";
    form->edDir->setText(QString::fromStdString(missing));
    form->edFich->setText("liste.csv");
    Boxes.Answers.push_back(false);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "Le répertoire suivant n´existe pas :\r" + missing + "\r\rDésirez vous le créer?");
    EXPECT_TRUE(Boxes.LastDefaultSecond) << "Non is the default";
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(form->isVisible());

    std::ofstream(missing + "x") << "";
    form->edDir->setText(QString::fromStdString(missing + "x/sous"));
    Boxes.Answers.push_back(true);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "On ne peut pas créer le répertoire suivant :\r\r" + missing + "x/sous");
    EXPECT_TRUE(form->isVisible());

    form->edDir->setText(QString::fromStdString(missing));
    std::filesystem::create_directories(missing);
    std::ofstream(missing + "/liste.csv") << "ancien";
    Boxes.Answers.push_back(false);
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(), "Le fichier suivant existe déja :\r" + missing + "/liste.csv\r\rDésirez-vous l´écraser ?");
    EXPECT_EQ(ReadWhole(missing + "/liste.csv"), "ancien") << "a text export accepts any name; Non keeps the file";
    Boxes.Answers.push_back(true);
    form->BtnAceptar->click();
    EXPECT_NE(ReadWhole(missing + "/liste.csv"), "ancien");
}

TEST_F(TExchangeDialogsTest, TextExportWritesTheCheckedFieldsWithTheChosenSeparator) {
    TDataSet& query = Data("QryDireccion");
    query.Open();
    query.Last();
    const std::string current = query.FieldByName("Nombre")->AsString();
    auto form = Export(1);
    EXPECT_TRUE(form->edFich->text().endsWith(".txt"));
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsFormatoTexto);
    EXPECT_EQ(form->PanelNumCampos->text().toInt(), form->lbCampos->count()) << "every field starts checked";
    form->BtnNinguno->click();
    EXPECT_EQ(form->PanelNumCampos->text(), "0");
    form->BtnSiguiente->click();
    EXPECT_EQ(LastBox(), "Il faut sélectionner des champs de la base de données");
    EXPECT_EQ(form->PageControl->currentWidget(), form->tsFormatoTexto);

    int nombre = -1, empresa = -1;
    for (int i = 0; i < form->lbCampos->count(); ++i) {
        // The display names of the data module (untranslated here).
        if (form->lbCampos->item(i)->text() == "Nombre completo") nombre = i;
        if (form->lbCampos->item(i)->text() == "Empresa") empresa = i;
    }
    ASSERT_GE(nombre, 0);
    ASSERT_GE(empresa, 0);
    form->lbCampos->item(nombre)->setCheckState(Qt::Checked);
    form->lbCampos->item(empresa)->setCheckState(Qt::Checked);
    EXPECT_EQ(form->PanelNumCampos->text(), "2");

    // A separator equal to the delimiter is refused before anything is written.
    form->rgSeparador->SetItemIndex(2);
    form->rgSeparador->OnClick();
    EXPECT_FALSE(form->edSeparador->isReadOnly());
    form->edSeparador->setText("\"");
    form->BtnSiguiente->click();
    form->edFich->setText("contacts.txt");
    form->BtnAceptar->click();
    EXPECT_NE(LastBox().find("séparateur"), std::string::npos) << LastBox();
    EXPECT_FALSE(std::filesystem::exists(Out + "/contacts.txt"));
    EXPECT_TRUE(form->isVisible());

    form->edSeparador->setText("|");
    form->BtnAceptar->click();
    EXPECT_EQ(ReadWhole(Out + "/contacts.txt"),
              "Nombre completo|Empresa\r\n\"Émile Durand\"|\"Le \"\"Petit\"\" Café\"\r\n\"Zoé Martin\"|\"\"\r\n");
    QCoreApplication::processEvents();
    EXPECT_TRUE(query.Active()) << "an open query stays open";
    EXPECT_EQ(query.FieldByName("Nombre")->AsString(), current) << "and comes back to its record";
}

}  // namespace
}  // namespace vesora::testing
