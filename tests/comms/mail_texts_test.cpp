// The wildcard windows and the message preview are designed in Spanish and
// shown in French: each takes its captions, labels, items and menu texts from
// the program's translation table as it is created (every test here runs
// with the shipped table). The texts the windows set while they run, by mode
// or by state, are not the table's.
#include <gtest/gtest.h>

#include <QComboBox>
#include <functional>
#include <memory>

#include "comms/mail_bulk_wizard.h"
#include "comms/mail_preview.h"
#include "comms/mail_records_window.h"
#include "comms/mail_wildcard_windows.h"
#include "foundation/options/comun.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/comms/shown_texts.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::comms {
namespace {

// Builds the mail windows over a small wildcard table and compares the texts they show with the
// French ones expected. The fixture resets the shared options and stores one row, and the tests
// hand that table, the merge fields and the placement to the windows that take them. The first
// test is a list of cases, each with a name, a function that creates the window, and pairs of
// control name and text. The second opens the wildcard list itself and follows its filter from no
// choice to a choice that leaves no rows.
class MailTexts : public ui::testing::UiTest {
protected:
    MailTexts() {
        // The options are one shared record, so a value set by an earlier test would otherwise
        // still be in force when these windows are created.
        Comun::Options() = TOptionRecord{};
        // The structure is set before Open, and the row is appended only once the table is open.
        // IdRegistro is an auto-increment field, so the row below leaves it unset.
        Wildcards.Structure = {{"IdRegistro", ftAutoInc},
                               {"sComodin", ftString, 20},
                               {"mValor", ftMemo},
                               {"fPredefinido", ftBoolean}};
        Wildcards.Open();
        Wildcards.Append();
        Wildcards.FieldByName("sComodin")->SetAsString("SIGN");
        Wildcards.FieldByName("mValor")->SetAsString("L'équipe");
        // The only row is a user's wildcard, not a predefined one. The filter test depends on
        // this: choosing the predefined kind has to leave 0 records.
        Wildcards.FieldByName("fPredefinido")->SetAsBoolean(false);
        Wildcards.Post();
    }
    testing::TMemoryDataSet Wildcards;
    std::vector<TMergeField> Fields{{"Nom", "Nombre"}};
    TFormPlacement Placement;
};

TEST_F(MailTexts, EachWindowShowsItsFrenchTexts) {
    // Each window is created by a function, and those that need the fixture's data capture this.
    // The wildcard editor appears twice because the number passed to it changes its texts: with 1
    // the accept button reads "&Valider", with 3 it reads "&Supprimer". The ampersands are part of
    // the expected texts, since Qt takes the letter after one as the shortcut key. The two filter
    // items are written in one string with a bar between them, so their order counts too.
    ExpectShownTexts({
        {"wildcard list",
         [this] { return std::make_unique<TFormComodinesEmail>(Wildcards, Fields); },
         {{"title", "Jokers pour les messages de courrier électronique"},
          {"LblInfo",
           "Un joker écrit « <<NOM>> » dans un message est remplacé, pour chaque destinataire, "
           "par la valeur que lui donne cette liste."},
          {"AccCrear", "&Nouveau"},
          {"AccEditar", "É&diter"},
          {"AccBorrar", "&Supprimer"},
          {"AccSuprimirFiltro", "S&upprimer le filtre"},
          {"AccCerrar", "&Fermer"},
          {"cbFiltro", "Jokers prédéfinis|Jokers de l'utilisateur"}}},
        {"wildcard editor, editing",
         [this] { return std::make_unique<TFormEditarComodin>(Wildcards, Fields, 1); },
         {{"title", "Éditer joker d'e-mail"},
          {"LblComodin", "&Joker :"},
          {"LblDelimitadores", "(sans les délimiteurs << et >>)"},
          {"LblValor", "&Valeur :"},
          {"LblCampo", "Valeur d'un &champ :"},
          {"BtnFich", "Depuis un &fichier..."},
          {"BtnAceptar", "&Valider"},
          {"BtnCancelar", "&Annuler"}}},
        {"wildcard editor, deleting",
         [this] { return std::make_unique<TFormEditarComodin>(Wildcards, Fields, 3); },
         {{"title", "Supprimer joker d'e-mail"}, {"BtnAceptar", "&Supprimer"}, {"LblComodin", "&Joker :"}}},
        {"bulk e-mail wizard",
         [] { return std::make_unique<TFormEnviarEmailContactos>(1, TBulkMailSource{}); },
         {{"title", "Envoyer un e-mail à une liste d'adresses de courrier"},
          {"rbSoloDirecciones", "Seulement des a&dresses de courrier électronique"},
          {"rbNombresDirecciones", "&Noms et adresses séparés par ce caractère"},
          {"BtnFich", "&Ouvrir..."},
          {"rbMismoMensaje", "&Envoyer le même message à tous les contacts (très rapide)"},
          {"rbPersonalizado", "E&nvoyer un message personnalisé à chaque contact (plus lent)"},
          {"AccComodines", "Éditer les jokers"},
          {"AccNuevoAttach", "Ajouter des fichiers joints"},
          {"LblAsunto", "&Objet :"},
          {"LblHost", "Serveur &SMTP :"},
          {"LblTimeout", "&Délai d'attente (secondes) :"},
          {"chbVerPassword", "&Voir le mot de passe"},
          {"chbIgnorarErrores", "&Ignorer les erreurs de transmission"},
          {"LblNumRegIni", "Me&ssage initial :"},
          {"BtnAnterior", "&Précédent"},
          {"BtnSiguiente", "&Suivant"},
          {"BtnAceptar", "En&voyer le message"},
          {"BtnCancelar", "&Annuler"}}},
        {"send-records window",
         [] {
             TSendRecordsSource source;
             // The module name ends up inside the window's title, between quotation marks:
             // "Fiches" gives the title expected below. A changed name here needs the same change
             // there.
             source.ModuleName = "Fiches";
             return std::make_unique<TFormEnviarEmail>(4, std::move(source));
         },
         {{"title", "Envoyer par e-mail des données de \"Fiches\""},
          {"LblDescripcion", "Enregistrement :"},
          {"chbAsunto", "&Objet depuis le champ :"},
          {"LblCuerpo", "Te&xte :"},
          {"GroupOle", "Document inséré"},
          {"chbAdjuntarOle", "&Joindre le document inséré"},
          {"BtnSelecDestinatario", "&Chercher un contact..."},
          {"BtnTo", "À"},
          {"BtnBcc", "Cci"},
          {"LblMail", "&Adresse :"},
          {"OpcEliminarCc", "&Supprimer la ligne choisie"},
          {"chbIncluirNombres", "&Inclure dans le message les noms en plus des adresses de courrier"},
          {"rbTabulador", "&Tabulation"},
          {"chbNombresCampos", "&Noms des champs sur la première ligne"},
          {"BtnTodos", "T&ous"},
          {"LblFich", "&Nom du fichier joint :"},
          {"chbExportarHistorial", "E&xporter l'historique des enregistrements choisis"},
          {"BtnSiguiente", "&Suivant >"},
          {"BtnAceptar", "&Préparer le message"}}},
        {"preview",
         [this] {
             return std::make_unique<TFormVerDoc>(std::vector<std::string>{"x"}, Placement, false, "Test");
         },
         {{"title", "Courrier électronique"},
          {"AccVerTexto", "&Texte"},
          {"AccVerHtml", "&Html"},
          {"AccCerrar", "Fermer"},
          {"AccBuscar", "Chercher texte"},
          {"?AccBuscar", "Chercher lignes avec un texte concret"},
          {"OpcMemoCopiar", "&Copier"},
          {"OpcMemoSeleccionar", "&Sélectionner tout"}}},
    });
}

// The filter's items come from the table after the list was built: shown,
// the list still has no filter chosen, and a choice filters as before.
TEST_F(MailTexts, TheTranslatedFilterListOpensWithoutAChoice) {
    TFormComodinesEmail list(Wildcards, Fields);
    list.show();
    // Qt uses -1 for no current item. A combo box that is empty makes the first item it receives
    // current, so filling in the translated items could leave 0 here, with the list looking
    // filtered although the table is not.
    EXPECT_EQ(list.cbFiltro->currentIndex(), -1);
    EXPECT_FALSE(Wildcards.Filtered());
    EXPECT_FALSE(list.AccSuprimirFiltro->isEnabled());
    // Item 0 is the predefined kind. The single stored row, SIGN, has fPredefinido false, so the
    // filter drops it and the count goes from one record to 0.
    list.SetFilterChoice(0);
    EXPECT_EQ(list.cbFiltro->currentText().toStdString(), "Jokers prédéfinis");
    EXPECT_EQ(list.PanelNumReg->text().toStdString(), "0 enregistrement(s)");
    list.close();
}

}  // namespace
}  // namespace vesora::comms
