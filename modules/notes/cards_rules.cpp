// The access guard, group filter, orders, label text and editor rules of the cards.
#include "modules/notes/cards_rules.h"

#include <algorithm>
#include <cctype>

#include "foundation/options/comun.h"

namespace vesora::Fichas {

namespace {

constexpr std::int64_t kMsPerMinute = 60'000;

bool Blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string Lower(const std::string& text) {
    // The module names are French words whose first letter alone is upper case.
    if (text.empty() || !std::isupper(static_cast<unsigned char>(text[0]))) return text;
    std::string lowered = text;
    lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    return lowered;
}

}  // namespace

void TConfidentialAccessGuard::WindowShown(const TAccessOptions& options) {
    if (options.PasswordDefined && options.CardsProtected && MonotonicMs)
        lastGranted_ = MonotonicMs();
    else
        lastGranted_.reset();
}

bool TConfidentialAccessGuard::Check(TAccessOptions& options) {
    bool granted = true;
    const std::int64_t now = MonotonicMs ? MonotonicMs() : 0;
    if (options.ProtectWithPassword) {
        const int minutes = std::max(1, options.Minutes);
        const bool expired = !lastGranted_ || (now - *lastGranted_) / kMsPerMinute >= minutes;
        if (expired) granted = AskPassword && AskPassword(kAccessCaption);
    } else if (options.NoticeEnabled) {
        bool showAgain = true;
        granted = ShowNotice && ShowNotice(showAgain);
        if (!showAgain) {
            options.NoticeEnabled = false;
            if (NoticeSwitchedOff) NoticeSwitchedOff();
        }
    }
    if (granted) lastGranted_ = now;
    return granted;
}

TGroupFilter CardGroupFilter(bool hierarchical, int groupId, const std::string& subtreeFilter) {
    if (hierarchical) return {subtreeFilter, false};
    return {"pGrupo = " + std::to_string(groupId), true};
}

int NextCardOrder(int order) { return (order + 1) % kCardOrders; }

std::optional<int> CardOrderOfColumn(const std::string& fieldName) {
    if (fieldName == "sGrupo") return 0;
    if (fieldName == "Descripcion") return 1;
    if (fieldName == "Fecha") return 2;
    return std::nullopt;
}

std::string SortColumnOfOrder(int order) {
    switch (order) {
        case 1: return "Descripcion";
        case 2: return "Fecha";
        default: return "sGrupo";
    }
}

std::vector<std::string> CardLabelLines(const std::string& description, const std::string& link, int vertical,
                                        int horizontal) {
    std::vector<std::string> lines(static_cast<std::size_t>(std::max(0, vertical)));
    const std::string indent(static_cast<std::size_t>(std::max(0, horizontal)), ' ');
    lines.push_back(indent + description);
    lines.push_back(indent + link);
    return lines;
}

std::string CardEditorCaption(int mode, bool copying) {
    const auto& plural = Comun::ModuleNames();
    const auto& singular = Comun::ModuleNamesSingular();
    switch (mode) {
        case 0: return "Afficher " + Lower(plural[kCardsModule]);
        case 1: return "Éditer " + Lower(singular[kCardsModule]);
        case 2: return (copying ? "Copier " : "Ajouter ") + Lower(singular[kCardsModule]);
        default: return "Supprimer " + Lower(singular[kCardsModule]);
    }
}

std::string FirstFailedCardCheck(bool groupChosen, const std::string& description) {
    if (!groupChosen) return "luGrupo";
    if (Blank(description)) return "edDescripcion";
    return {};
}

}  // namespace vesora::Fichas
