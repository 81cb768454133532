/*
 * Turns a page number into a tab and sub-tab, works out the action button's state, and picks what
 * a row's action does. ActionButton and RowAction are both fed the current row's key, mobile and
 * e-mail, so what the button offers and what a click does have to stay in step. Nothing here keeps
 * state: each result depends on the arguments and the constant tables.
 */
#include "modules/contacts/communicate_dialog_rules.h"

namespace vesora::Direcciones {
namespace {

constexpr int kCompanyContactsPage = 6;

struct TPageInfo {
    const char* Hint;
    int Glyph;
};
// By tab: the action of the page in view mode.
constexpr TPageInfo kTabs[] = {
    {kHintCall, 72}, {kHintMail, 74}, {kHintWeb, 73}, {kHintCall, 72}, {kHintProtectedWeb, 124}};

}  // namespace

TCommunicatePage CommunicatePage(int number, bool company) {
    if (number < 0 || number > 7 || (number == kCompanyContactsPage && !company)) number = 0;
    // Numbers 0 to 5 come in general/personal pairs: 3 gives tab 1, sub 1. Numbers 6 and 7 have no
    // pair and land on tabs 3 and 4.
    if (number < 6) return {number / 2, number % 2, number};
    return {number - 3, 0, number};
}

const TContactList& CommunicateList(int number) {
    for (const TContactList& list : ContactLists())
        if (list.CommunicatePage == number) return list;
    return ContactLists()[1];
}

TActionButton ActionButton(const TActionInputs& in) {
    TActionButton button;
    if (in.Mode == 1 || in.Mode == 2) {
        button.Caption = "&Valider";
        button.Glyph = 111;
        button.Enabled = true;
        return button;
    }
    // True keeps page 6 from falling back to 0, since in.Page is already a visible page.
    const TCommunicatePage page = CommunicatePage(in.Page, true);
    const TPageInfo& info = kTabs[page.Tab];
    button.Hint = info.Hint;
    button.Glyph = info.Glyph;
    const bool rowReady = in.GridFocused && in.Rows > 0;
    button.Enabled = rowReady && !in.Key.empty();
    // A company contact without a key can still be reached: its mobile comes first, then its
    // e-mail.
    if (page.Number == kCompanyContactsPage && rowReady && in.Key.empty()) {
        if (!in.Mobile.empty()) {
            button.Hint = kHintCallMobile;
            button.Glyph = 128;
            button.Enabled = true;
        } else if (!in.Email.empty()) {
            button.Hint = kHintMail;
            button.Glyph = 74;
            button.Enabled = true;
        }
    }
    button.Caption = "&" + ShortHint(button.Hint);
    return button;
}

TRowAction RowAction(int page, const std::string& key, const std::string& mobile, const std::string& email) {
    if (page == kCompanyContactsPage) {
        const TCompanyContactTarget target = CompanyContactTarget(key, mobile, email);
        return {target.Action, target.Value};
    }
    const TContactList& list = CommunicateList(page);
    if (key.empty()) return {};
    // KeyColumn counts from 1, hence the minus one.
    return {list.Columns[static_cast<std::size_t>(list.KeyColumn - 1)].Action, key};
}

}  // namespace vesora::Direcciones
