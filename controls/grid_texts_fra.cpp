// The French texts of the grid library.
#include "controls/grid_texts_fra.h"

#include <QCoreApplication>
#include <utility>

#include "platform/grid/grid_texts.h"
#include "platform/ui/french_toolkit.h"

namespace vesora::ConstantesDevExpress_Fra {

namespace {

using grid::TGridText;

// Gives the grid library its French wording and asks Qt for its own. Register walks the table
// below and hands every id and text to grid::SetGridText on its first call, then tries to install
// Qt's translation on the running application. The two halves keep separate state in
// function-local statics, a call counter and a success flag. A call made before the application
// object exists therefore still registers the texts, and a later call can add the Qt half. The
// counter and the flag have no lock, so calls are expected one at a time.
constexpr std::pair<TGridText, const char*> kFrench[] = {
    // Grid messages.
    {TGridText::ConfirmCaption, "Confirmation"},
    {TGridText::DeleteRecordQuestion, "Voulez-vous supprimer le registre ?"},
    {TGridText::NoDataToDisplay, "<Il n'y a pas de données disponibles>"},
    {TGridText::FilterIsEmpty, "<Filtre vide>"},
    {TGridText::CustomizationCaption, "Configuration"},
    {TGridText::CustomizationColumns, "Colonnes"},
    {TGridText::GroupByBoxCaption, "Amenez ici l'en-tête des colonnes dont vous voulez regrouper les données"},
    {TGridText::FilterCustomizeButton, "Configurer..."},
    {TGridText::ColumnsQuickCustomizationHint, "Cliquez ici pour sélectionner les colonnes visibles"},
    {TGridText::CannotCreateExportFile, "Le fichier d'exportation n'a pas pu être créé"},
    {TGridText::SummaryHint, "%s pour %s est %s"},
    // The column header's menu.
    {TGridText::MenuNoneAlignment, "Aucun"},
    {TGridText::MenuSortAscending, "Ordre ascendant"},
    {TGridText::MenuSortDescending, "Ordre descendant"},
    {TGridText::MenuClearSorting, "Supprimer ordre"},
    {TGridText::MenuGroupByThisField, "Regrouper avec ce champ"},
    {TGridText::MenuRemoveFromGrouping, "Supprimer le regroupement avec ce champ"},
    {TGridText::MenuGroupByBox, "Bande de regroupement"},
    {TGridText::MenuAlignment, "Alignement"},
    {TGridText::MenuAlignLeft, "Aligner à gauche"},
    {TGridText::MenuAlignRight, "Aligner à droite"},
    {TGridText::MenuAlignCenter, "Aligner au centre"},
    {TGridText::MenuRemoveThisColumn, "Cacher cette colonne"},
    {TGridText::MenuFieldChooser, "Dialogue de selection de colonnes"},
    {TGridText::MenuBestFit, "Ajuster la largeur de cette colonne"},
    {TGridText::MenuBestFitAllColumns, "Ajuster la largeur de toutes les colonnes"},
    {TGridText::MenuFooter, "Pied de page"},
    {TGridText::MenuGroupFooters, "Pied de groupes"},
    {TGridText::MenuNoneSummary, "Aucun"},
    {TGridText::MenuSum, "Somme"},
    {TGridText::MenuMin, "Minimum"},
    {TGridText::MenuMax, "Maximum"},
    {TGridText::MenuCount, "Compte"},
    {TGridText::MenuAverage, "Moyen"},
    // Filter operators and value items.
    {TGridText::OperatorEqual, "est égal à"},
    {TGridText::OperatorNotEqual, "est différent de"},
    {TGridText::OperatorLess, "est plus petit que"},
    {TGridText::OperatorLessEqual, "est plus petit ou égal à"},
    {TGridText::OperatorGreater, "est plus grand que"},
    {TGridText::OperatorGreaterEqual, "est plus grand ou égal à"},
    {TGridText::OperatorLike, "contient"},
    {TGridText::OperatorNotLike, "ne contient pas"},
    {TGridText::OperatorBetween, "est dans ce rang"},
    {TGridText::OperatorNotBetween, "n'est pas dans ce rang"},
    {TGridText::OperatorInList, "est contenu dans"},
    {TGridText::OperatorNotInList, "n'est pas contenu dans"},
    {TGridText::OperatorYesterday, "c'est hier"},
    {TGridText::OperatorToday, "c'est aujourd'hui"},
    {TGridText::OperatorTomorrow, "c'est demain"},
    {TGridText::OperatorLast7Days, "ce sont les 7 derniers jours"},
    {TGridText::OperatorNext7Days, "ce sont les 7 prochains jours"},
    {TGridText::OperatorPast, "c'est passé"},
    {TGridText::OperatorFuture, "c'est le futur"},
    {TGridText::OperatorBlank, "est vide"},
    {TGridText::OperatorNonBlank, "n'est pas vide"},
    {TGridText::OperatorBeginsWith, "commence par"},
    {TGridText::OperatorEndsWith, "termine par"},
    {TGridText::OperatorContains, "contient"},
    {TGridText::OperatorNotContains, "ne contient pas"},
    {TGridText::FilterAnd, "Et"},
    {TGridText::FilterOr, "Ou"},
    {TGridText::FilterNot, "Non"},
    {TGridText::FilterBlankValue, "Vide"},
    {TGridText::FilterItemAll, "(Tous)"},
    {TGridText::FilterItemCustom, "(Personnaliser...)"},
    {TGridText::FilterItemBlanks, "(Vides)"},
    {TGridText::FilterItemNonBlanks, "(Pas vides)"},
    // The filter dialogs.
    {TGridText::FilterBuilderAnd, "ET"},
    {TGridText::FilterBuilderOr, "OU"},
    {TGridText::FilterBuilderFilter, "Filtre"},
    {TGridText::FilterBuilderAddCondition, "Ajouter &Condition"},
    {TGridText::FilterBuilderRemoveRow, "&Supprimer la ligne"},
    {TGridText::FilterBuilderShowRowsWhere, "Montrer les registres où :"},
    {TGridText::FilterBuilderCaption, "Constructeur de filtres"},
    {TGridText::FilterBuilderApply, "&Appliquer"},
    {TGridText::CustomFilterCaption, "Filtre personnalisé"},
    {TGridText::DialogOk, "Accepter"},
    {TGridText::DialogCancel, "Annuler"},
    // The navigator.
    {TGridText::NavigatorFirst, "Premier enregistrement"},
    {TGridText::NavigatorPriorPage, "Page précédente"},
    {TGridText::NavigatorPrior, "Enregistrement précédent"},
    {TGridText::NavigatorNext, "Enregistrement suivant"},
    {TGridText::NavigatorNextPage, "Page suivante"},
    {TGridText::NavigatorLast, "Dernier enregistrement"},
    {TGridText::NavigatorInsert, "Insérer un enregistrement"},
    {TGridText::NavigatorAppend, "Ajouter un enregistrement"},
    {TGridText::NavigatorDelete, "Supprimer l'enregistrement"},
    {TGridText::NavigatorEdit, "Modifier l'enregistrement"},
    {TGridText::NavigatorPost, "Valider les modifications"},
    {TGridText::NavigatorCancel, "Annuler les modifications"},
    {TGridText::NavigatorRefresh, "Rafraîchir"},
    {TGridText::NavigatorSaveBookmark, "Marquer l'enregistrement"},
    {TGridText::NavigatorGotoBookmark, "Aller à l'enregistrement marqué"},
    {TGridText::NavigatorFilter, "Personnaliser le filtre"},
    {TGridText::NavigatorRecordOf, "Enregistrement %d de %d"},
    // Page fields of printed grids.
    {TGridText::PageOfPages, "Page # de #"},
    {TGridText::PageNumber, "Num. page"},
    {TGridText::TotalPages, "Pages totales"},
    {TGridText::DateTimePrinted, "Date et heure imprimées"},
    {TGridText::DatePrinted, "Date imprimée"},
    {TGridText::TimePrinted, "Heure imprimée"},
    {TGridText::UserName, "Utilisateur"},
    {TGridText::MachineName, "Machine"},
};

// Counts the calls of Register over the whole run. It is handed out by reference so that Register
// can test and raise it in one expression. As a static that starts from a constant it is already 0
// at the first call, even one made while other globals are still being set up.
int& Registrations() {
    static int count = 0;
    return count;
}

// Holds the last answer of ui::SpeakFrench, and false until it has been asked. Once true it stays
// true, because Register returns before asking again.
bool& QtInstalled() {
    static bool installed = false;
    return installed;
}

}  // namespace

// May be called more than once. Called first without an application, it raises the count from 0 to
// 1, sets the texts and returns at the application test. Called again once the application exists,
// it raises the count to 2, skips the texts and goes on to Qt's translation.
void Register() {
    // The comparison uses the count from before the increment, so only the call that finds 0 runs
    // the loop. A text replaced through SetGridText after that is not put back to the table's
    // wording by a later Register.
    if (Registrations()++ == 0)
        for (const auto& [id, text] : kFrench) grid::SetGridText(id, text);
    // QCoreApplication::instance() is null until an application object has been constructed, and
    // the next line dereferences it. Returning here leaves the flag false, which is what lets a
    // later call try again.
    if (QtInstalled() || QCoreApplication::instance() == nullptr) return;
    // The answer is stored, not assumed: when the translation could not be installed the flag
    // stays false and the next Register makes another attempt.
    QtInstalled() = ui::SpeakFrench(*QCoreApplication::instance());
}

// False has two meanings here: the installation was tried and failed, or it has not been tried yet
// because Register has not run with an application present.
bool QtTranslationInstalled() { return QtInstalled(); }

}  // namespace vesora::ConstantesDevExpress_Fra
