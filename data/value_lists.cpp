// The value lists' French texts.
#include "data/value_lists.h"

namespace vesora {

// Built on the first call and kept until the program ends, so callers may hold the reference.
// Positions are the stored numbers, so new texts belong at the end of a list.
const TValueLists& ValueLists() {
    static const TValueLists lists{
        .AlarmKinds = {"Unique", "Périodique"},
        .TaskKinds = {"Unique", "Périodique"},
        .TaskStates = {"En attente", "Avancée", "Finie", "Suspendue", "Annulée"},
        .Priorities = {"Urgente", "Normale", "Basse"},
        .DurationUnits = {"Heure", "Jour", "Semaine", "Mois", "Année"},
        .DurationUnitsPlural = {"Heures", "Jours", "Semaines", "Mois", "Années"},
    };
    return lists;
}

// The sign is tested before the cast, which would turn -1 into a huge index.
std::string ValueListItem(const std::vector<std::string>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : std::string();
}

std::string AlarmActionText(int action, bool notified) {
    static const std::vector<std::string> actions = {"Message",  "Programme",           "Téléphone",
                                                     "Courrier", "Fermer le programme", "Éteindre le PC"};
    std::string text = ValueListItem(actions, action);
    // Action 2 with a notice gives "Téléphone (v)"; action 0 never gets the mark, and the range
    // test keeps unknown actions empty.
    if (action >= 1 && action <= 5 && notified) text += " (v)";
    return text;
}

}  // namespace vesora
