// The access guard, group filter, orders, label text and editor rules of the cards.
#include "modules/notes/cards_rules.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "foundation/options/comun.h"
#include "modules/contacts/contact_addresses.h"
#include "foundation/options/option_record.h"

namespace vesora::Fichas {

namespace {

constexpr std::int64_t kMsPerMinute = 60'000;

// Empty text counts as blank too, since all_of is true over no characters. The unsigned char
// parameter matters: isspace is undefined for negative values, which bytes of accented letters can
// be in a plain char.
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

// When the opening was guarded by the password, the grace period starts now. In the other cases,
// or without a clock, any earlier grant is forgotten and the next password check has to ask.
void TConfidentialAccessGuard::WindowShown(const TAccessOptions& options) {
    if (options.PasswordDefined && options.CardsProtected && MonotonicMs)
        lastGranted_ = MonotonicMs();
    else
        lastGranted_.reset();
}

// Password protection goes before the notice, and with neither switched on access is granted at
// once. An AskPassword or ShowNotice callback that is needed but not set means refusal.
bool TConfidentialAccessGuard::Check(TAccessOptions& options) {
    bool granted = true;
    const std::int64_t now = MonotonicMs ? MonotonicMs() : 0;
    if (options.ProtectWithPassword) {
        const int minutes = std::max(1, options.Minutes);
        // The division drops part minutes: with 10 minutes, 599,999 ms gives 9 and still passes,
        // while 600,000 ms gives 10 and asks again.
        const bool expired = !lastGranted_ || (now - *lastGranted_) / kMsPerMinute >= minutes;
        if (expired) granted = AskPassword && AskPassword(kAccessCaption);
    } else if (options.NoticeEnabled) {
        bool showAgain = true;
        granted = ShowNotice && ShowNotice(showAgain);
        if (!showAgain) {
            // Changed in the caller's own options, so the next Check skips the notice. This
            // happens even when the user declined the edit.
            options.NoticeEnabled = false;
            if (NoticeSwitchedOff) NoticeSwitchedOff();
        }
    }
    // A grant restarts the period, so steady use extends it: with 10 minutes, grants at minutes 0
    // and 9 last until minute 19. A refusal leaves the earlier time as it was.
    if (granted) lastGranted_ = now;
    return granted;
}

// For the single group 7 the filter is "pGrupo = 7" and the group column is hidden; a subtree may
// mix groups, so there the column stays.
TGroupFilter CardGroupFilter(bool hierarchical, int groupId, const std::string& subtreeFilter) {
    if (hierarchical) return {subtreeFilter, false};
    return {"pGrupo = " + std::to_string(groupId), true};
}

// Steps round the orders 0, 1, 2 and back to 0.
int NextCardOrder(int order) { return (order + 1) % kCardOrders; }

std::optional<int> CardOrderOfColumn(const std::string& fieldName) {
    if (fieldName == "sGrupo") return 0;
    if (fieldName == "Descripcion") return 1;
    if (fieldName == "Fecha") return 2;
    return std::nullopt;
}

// The reverse of CardOrderOfColumn; the two must name the same fields. An order other than 1 or 2
// falls back to the group column.
std::string SortColumnOfOrder(int order) {
    switch (order) {
        case 1: return "Descripcion";
        case 2: return "Fecha";
        default: return "sGrupo";
    }
}

std::array<bool, kCardInfoPages> MarkedCardPages(const TCardContent& content) {
    // The braces set each mark to false, so the pages not assigned below (cpTodos, cpValor,
    // cpNinguna) stay unmarked.
    std::array<bool, kCardInfoPages> marks{};
    marks[cpSeguridad] = content.Confidential;
    marks[cpNotas] = content.Notes;
    marks[cpHistorial] = content.HistoryCount != 0;
    marks[cpDocRtf] = content.Document;
    marks[cpHojaCalc] = content.Sheet;
    marks[cpDocumento] = content.Embedded;
    marks[cpImagen] = content.Picture;
    return marks;
}

namespace {
constexpr int kMaxSavedExtent = 8192;
// Both bounds are allowed values: for 0 to 2, a 2 is kept and a 3 gives the fallback.
int Checked(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }
}  // namespace

TCardsWindowState ReadCardsWindowState(const TOptionRecord& options) {
    TCardsWindowState state;
    // Just the exact value 255 counts as saved here, so a damaged flag such as 7 gives the
    // defaults.
    if (!options.chbParamVentanas || options.CardsSaved != 255) return state;
    state.Order = Checked(options.CardsOrder, 0, kCardOrders - 1, 0);
    state.Page = Checked(options.CardsPage, 0, kCardInfoPages - 1, cpTodos);
    state.InfoHeight = Checked(options.CardsInfoHeight, 0, kMaxSavedExtent, 0);
    state.GroupsVisible = options.CardsGroupsVisible;
    state.GroupsWidth = Checked(options.CardsGroupsWidth, 0, kMaxSavedExtent, 0);
    return state;
}

// The values pass the same checks as on reading, before they are narrowed. Without them a height
// of 70000 would wrap to 4464 and look valid at the next opening; as it is, 0 is stored.
void WriteCardsWindowState(TOptionRecord& options, const TCardsWindowState& state) {
    options.CardsSaved = 255;
    options.CardsOrder = static_cast<std::uint8_t>(Checked(state.Order, 0, kCardOrders - 1, 0));
    options.CardsPage = static_cast<std::uint8_t>(Checked(state.Page, 0, kCardInfoPages - 1, cpTodos));
    options.CardsInfoHeight = static_cast<std::uint16_t>(Checked(state.InfoHeight, 0, kMaxSavedExtent, 0));
    options.CardsGroupsVisible = state.GroupsVisible;
    options.CardsGroupsWidth = static_cast<std::uint16_t>(Checked(state.GroupsWidth, 0, kMaxSavedExtent, 0));
}

namespace {
// Percent-encodes what a URI part may not hold as it is; keep lists the
// punctuation left alone.
std::string PercentEncoded(std::string_view text, std::string_view keep) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || keep.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            // High half of the byte first, then the low half: a space, 0x20, becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
}  // namespace

// The kinds are tried in the order mail, web, file, and the first that fits decides. Text that
// looks like mail but fails MailAddress gives an empty result and is not tried as anything else.
std::string LinkUri(const std::string& link) {
    const auto first = link.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::string text = link.substr(first, link.find_last_not_of(" \t\r\n") - first + 1);
    // An '@' alone does not make a mail address: a path such as "/home/a@b" and an address with
    // "://" may hold one too, so both are left to the tests below.
    if (text.find('@') != std::string::npos && text[0] != '/' && text.find("://") == std::string::npos) {
        const auto mail = Direcciones::MailAddress(text);
        return mail ? "mailto:" + PercentEncoded(*mail, "@.-_+~") : std::string();
    }
    if (const auto web = Direcciones::WebAddress(text)) return *web;
    std::string path = text;
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    if (path.empty() || path[0] != '/') return {};
    return "file://" + PercentEncoded(path, "/-._~");
}

std::vector<std::string> CardLabelLines(const std::string& description, const std::string& link, int vertical,
                                        int horizontal) {
    // Negative counts are taken as 0, as the cast to an unsigned size would make them huge. With
    // vertical 2 and horizontal 3 the result has four lines: two empty, then two that start with
    // three spaces.
    std::vector<std::string> lines(static_cast<std::size_t>(std::max(0, vertical)));
    const std::string indent(static_cast<std::size_t>(std::max(0, horizontal)), ' ');
    lines.push_back(indent + description);
    lines.push_back(indent + link);
    return lines;
}

// Mode 0 shows the list and takes the plural name, the others the singular. copying matters in
// mode 2 alone, and a mode outside 0 to 2 gets the delete caption.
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

// The group is tested first, so when both values are missing its control is the one named.
std::string FirstFailedCardCheck(bool groupChosen, const std::string& description) {
    if (!groupChosen) return "luGrupo";
    if (Blank(description)) return "edDescripcion";
    return {};
}

}  // namespace vesora::Fichas
