// The SMS windows are designed in Spanish and shown in French: each takes its
// captions, page names and hints from the program's translation table as it
// is created (every test here runs with the shipped table). The texts the
// windows set while they run are not the table's.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "comms/sms_gateway_browser.h"
#include "comms/sms_gateways.h"
#include "comms/sms_phone_dialog.h"
#include "controls/db_grid.h"
#include "foundation/translation.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/comms/shown_texts.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::comms {
namespace {

class SmsTexts : public ui::testing::UiTest {
protected:
    SmsTexts() {
        Gateways.Structure = {{"IdRegistro", ftInteger}, {"sNombre", ftString, 40}, {"mWeb", ftMemo},
                              {"sUsuario", ftString, 40}, {"sPassword", ftString, 40}, {"NumaxCar", ftInteger},
                              {"mNotas", ftMemo},         {"NumMensajes", ftInteger}};
        Gateways.Open();
    }
    testing::TMemoryDataSet Gateways;
};

TEST_F(SmsTexts, EachWindowShowsItsFrenchTexts) {
    ExpectShownTexts({
        {"phone",
         [] { return std::make_unique<TFormEnviarSms>(TSmsPhoneHooks{}); },
         {{"title", "Envoyer un message SMS depuis le téléphone portable"},
          {"PageControl", "Message SMS|Configuration"},
          {"LblPuerto", "&Port :"},
          {"LblBaudios", "&Vitesse (bauds) :"},
          {"LblPIN", "Code P&IN :"},
          {"LblNumaxCarMsg", "Caractères &maximum :"},
          {"LblDestinatario", "&Destinataire :"},
          {"LblCarPtes", "Caractères restants :"},
          {"AccLeerFich", "Lire depuis un fichier"},
          {"?BtnSelecDestinatario", "Chercher le destinataire dans les adresses"},
          {"BtnAceptar", "&Envoyer"},
          {"BtnCancelar", "&Fermer"}}},
        {"gateway send",
         [this] { return std::make_unique<TFormEnviarSmsWeb>(Gateways, TSmsPhoneHooks{}); },
         {{"title", "Envoyer un message SMS via Internet"},
          {"LblWebsSms", "&Serveur :"},
          {"LblMensaje", "&Message :"},
          {"AccGrabarFich", "Enregistrer le message"},
          {"BtnEditarWebsSms", "Ser&veurs..."},
          {"?BtnEditarWebsSms", "Éditer la base de données des serveurs SMS sur Internet"},
          {"?BtnAceptar", "Aller à la page web du serveur de messages SMS"}}},
        {"gateway list",
         [this] { return std::make_unique<TFormWebsSms>(Gateways); },
         {{"title", "Serveurs de messages SMS sur Internet"},
          {"AccEditar", "É&diter"},
          {"AccBorrar", "&Supprimer"},
          {"AccCerrar", "&Fermer"}}},
        {"gateway editor",
         [this] { return std::make_unique<TFormEditarWebsSms>(Gateways, 2); },
         {{"title", "Ajouter serveur SMS"},
          {"LblWeb", "&Adresse :"},
          {"LblPassword", "&Mot de passe :"},
          {"LblNotas", "N&otes :"},
          {"BtnCancelar", "&Annuler"}}},
        {"gateway browser",
         [this] { return std::make_unique<TFormNavWebsSms>(Gateways); },
         {{"title", "Envoyer un message SMS via un serveur sur Internet"},
          {"?luWebsSms", "Serveur de messages SMS"},
          {"AccPegarUsuario", "&Utilisateur"},
          {"AccPegarMensaje", "M&essage"},
          {"AccMensajeOk", "E&nvoyé"}}},
        {"browser",
         [] { return std::make_unique<TFormNavegador>(); },
         {{"title", "Navigateur"},
          {"BackBtn", "Précédente"},
          {"StopBtn", "Arrêter"},
          {"?Animacion", "Chargement de la page"}}},
    });
}

// The gateway list titles its columns with the gateway table's display
// labels: Spanish as the data module defines them, French once the program
// has translated the data module with the shipped table. The address column
// shows the address memo under its label.
class SmsGatewayTitles : public vesora::testing::TEngineModuleTest {
protected:
    std::vector<std::string> Titles() {
        TFormWebsSms list(Data("TblWebsSms"));
        list.FinishCreation();
        std::vector<std::string> titles;
        for (int i = 0; i < list.Grid->model()->columnCount(); ++i)
            titles.push_back(list.Grid->model()->headerData(i, Qt::Horizontal).toString().toStdString());
        return titles;
    }
};

TEST_F(SmsGatewayTitles, TheListReadsItsColumnTitlesFromTheTranslatedFields) {
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Nombre", "Mensajes", "Dirección", "Usuario", "Password",
                                                  "Caracteres"}));
    TDataModuleTranslation module(*Module, "TFormModuloDatos");
    Leer_Idioma(module);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Nom", "Messages", "Adresse", "Utilisateur", "Mot de passe",
                                                  "Caractères"}));
    EXPECT_FALSE(Data("TblWebsSms").Active()) << "the list closes the table it opened";
}

}  // namespace
}  // namespace vesora::comms
