// The rules of the cards window and the card editor apart from any widget:
// the guard in front of the confidential cells, the group filter, the three
// orders, the text a card gives to labels, envelopes and letters, and the
// editor's caption and checks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesora {
struct TOptionRecord;
}

namespace vesora::Fichas {

constexpr int kCardsModule = 5;

// --- Access to the confidential cells -----------------------------------------------------------

struct TAccessOptions {
    bool ProtectWithPassword = false;  // protect confidential fields with the access password
    int Minutes = 10;                  // grace period; 0 counts as 1
    bool PasswordDefined = false;
    bool CardsProtected = false;       // the cards are among the modules the password protects
    bool NoticeEnabled = true;         // the unprotected-field notice is still shown
};

// Asked before a protected cell is edited, copied or pasted. The grace
// period counts on a monotonic clock, so a wall clock set back (the autumn
// change) neither shortens nor stretches it. The last granted access lives
// in memory only.
class TConfidentialAccessGuard {
public:
    // Milliseconds of a clock that never goes back.
    std::function<std::int64_t()> MonotonicMs;
    // The access-code dialog captioned "Accès à un champ confidentiel";
    // whether the right password was given.
    std::function<bool(const std::string& caption)> AskPassword;
    // The unprotected-field notice; true for "É&diter le champ". showAgain
    // comes back false when the user ticked the do-not-show-again box.
    std::function<bool(bool& showAgain)> ShowNotice;
    // The notice was switched off: the option record keeps it.
    std::function<void()> NoticeSwitchedOff;

    // When the window shows: already granted when the access password
    // guarded the opening of the module, else the first access asks.
    void WindowShown(const TAccessOptions& options);
    bool Check(TAccessOptions& options);

private:
    std::optional<std::int64_t> lastGranted_;
};

constexpr const char* kAccessCaption = "Accès à un champ confidentiel";
constexpr const char* kNoticeTitle = "Avis de sécurité";
constexpr const char* kNoticeGroup = "Champs confidentiels non protégés";
constexpr const char* kNoticeEdit = "É&diter le champ";
constexpr const char* kNoticeDontEdit = "&Ne pas éditer le champ";
constexpr const char* kNoticeText =
    "Un champ confidentiel va être édité sans un mot de passe pour le protéger.\r\rSi vous voulez contrôler "
    "l'accès aux champs confidentiels il est nécessaire de définir une mot de passe pour ce programme et "
    "d'activer la protection de champs confidentiels depuis la page \"Sécurité\" des Options du programme.";

// --- Group filter and orders --------------------------------------------------------------------

struct TGroupFilter {
    std::string Filter;
    bool HideGroupColumn = false;  // a single group: its column says nothing
};
// The filter for a group chosen in the combo: the subtree filter the group
// tree gives (the group and its descendants) when hierarchical, else that
// group alone.
TGroupFilter CardGroupFilter(bool hierarchical, int groupId, const std::string& subtreeFilter);

// 0 by group, 1 by description, 2 by date.
constexpr int kCardOrders = 3;
int NextCardOrder(int order);
// The order a click on a column title asks for, nothing for other columns.
std::optional<int> CardOrderOfColumn(const std::string& fieldName);
// The column whose title is bold in an order.
std::string SortColumnOfOrder(int order);

// --- Information panel and saved state -----------------------------------------------------------

// The information pages under the cards list, in menu order.
enum TCardInfoPage : int {
    cpTodos = 0,
    cpValor = 1,
    cpSeguridad = 2,
    cpNotas = 3,
    cpHistorial = 4,
    cpDocRtf = 5,
    cpHojaCalc = 6,
    cpDocumento = 7,
    cpImagen = 8,
    cpNinguna = 9,
};
constexpr int kCardInfoPages = 10;

// What the current card holds, for the marks on the page tabs.
struct TCardContent {
    bool Confidential = false;
    bool Notes = false;
    int HistoryCount = 0;
    bool Document = false;
    bool Sheet = false;
    bool Embedded = false;
    bool Picture = false;
};
std::array<bool, kCardInfoPages> MarkedCardPages(const TCardContent& content);

// What the window keeps in the option record between two openings. The
// file may be damaged or come from another version, so each value read back
// is checked; one out of range takes its default.
struct TCardsWindowState {
    int Order = 0;
    int Page = cpTodos;
    int InfoHeight = 0;  // 0: the design height
    bool GroupsVisible = false;
    int GroupsWidth = 0;  // 0: the design width
};
// The saved state while the save-layouts option is on and the window was
// closed before, else the defaults.
TCardsWindowState ReadCardsWindowState(const TOptionRecord& options);
void WriteCardsWindowState(TOptionRecord& options, const TCardsWindowState& state);

// --- Links -------------------------------------------------------------------------------------

// The URI the desktop's opener gets for a card's link: a web address as the
// contacts take it, one mail address as "mailto:" (percent-encoded, so it
// never carries headers), an absolute file or folder (or a "file://" one) as
// a file URI; empty for what cannot be opened (blank, a relative name, a
// broken address). A link is never a command line.
std::string LinkUri(const std::string& link);

// --- Labels, envelopes and letters ----------------------------------------------------------------

// The address lines a card gives: vertical empty lines, then the
// description and the link, each after horizontal spaces.
std::vector<std::string> CardLabelLines(const std::string& description, const std::string& link, int vertical,
                                        int horizontal);

// --- Card editor ------------------------------------------------------------------------------------

// "Afficher fiches", "Éditer fiche", "Copier fiche", "Ajouter fiche", "Supprimer fiche".
std::string CardEditorCaption(int mode, bool copying);
// The first control whose value is missing ("luGrupo", "edDescripcion"), empty when both are given.
std::string FirstFailedCardCheck(bool groupChosen, const std::string& description);

}  // namespace vesora::Fichas
