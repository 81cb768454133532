// Standard questions of editors.
#include "foundation/standard_questions.h"

#include "foundation/message_boxes.h"
#include "platform/db/dataset.h"

namespace vesora::UtilSistema {
namespace {

// Gives the questions below the same buttons and icon, so a change here reaches all three.
bool Confirm(const std::string& title, const std::string& text) {
    return Avisos::AskQuestion(title, text, true, Avisos::mkConfirmation, Avisos::bsYesNo);
}

}  // namespace

bool ConfirmCancelChanges() {
    return Confirm("Annuler modifications",
                   "Voulez-vous ANNULER les modifications effectu\u00E9es pour cet enregistrement ?");
}

bool ConfirmDeleteRecord(const std::string& description) {
    std::string text = "Voulez-vous SUPPRIMER cet enregistrement ?";
    // For "Dupont" the name follows in double quotes after a blank line.
    if (!description.empty()) text += "\r\r\"" + description + "\"";
    return Confirm("Supprimer enregistrement", text);
}

bool ConfirmPrint(const std::string& what) {
    // The text is inserted as it stands, so it needs its article: "la liste" gives "Voulez-vous
    // imprimer la liste ?".
    return Confirm("Imprimer", "Voulez-vous imprimer " + (what.empty() ? std::string("le rapport") : what) + " ?");
}

bool HasRecords(TDataSet* dataSet) {
    // The order matters: IsEmpty is asked only of an open dataset. A null or closed one gets the
    // same warning as an empty one.
    if (dataSet && dataSet->Active() && !dataSet->IsEmpty()) return true;
    Avisos::ShowMessageBox("", "Il n'y a pas d'enregistrement disponible sur cette base de donn\u00E9es",
                           Avisos::mkWarning);
    return false;
}

}  // namespace vesora::UtilSistema
