// The contacts window's saved state, checked on the way in.
#include "modules/contacts/saved_state.h"

#include "foundation/options/option_record.h"
#include "modules/contacts/contact_filters.h"
#include "modules/contacts/info_pages.h"

namespace vesora::Direcciones {

namespace {

// This value is what gets written, but on reading any flag other than 0 counts as saved.
constexpr std::uint8_t kSavedFlag = 255;

// The stored 16-bit values were signed: anything past 32767 reads negative.
int Extent(std::uint16_t stored) {
    // The cast brings the sign back: a stored 40000 becomes -25536, fails the range test and gives
    // 0, the default size.
    const int value = static_cast<std::int16_t>(stored);
    return value >= 0 && value <= kMaxSavedExtent ? value : 0;
}

}  // namespace

bool SavedStateApplies(const TOptionRecord& options) { return options.chbParamVentanas && options.ContactsSaved != 0; }

TContactsWindowState ReadSavedState(const TOptionRecord& options) {
    TContactsWindowState state;
    if (!SavedStateApplies(options)) return state;
    if (options.ContactsOrder < kOrderCount) state.Order = options.ContactsOrder;
    if (options.ContactsPage < kInfoPageCount) state.Page = options.ContactsPage;
    // The page has to be settled first, because the limit comes from the page just accepted. If
    // the stored page was refused, the sub-page is measured against page 0; where the count is 0,
    // the sub-page stays 0.
    if (options.ContactsSubPage < SubPageCount(state.Page)) state.SubPage = options.ContactsSubPage;
    state.InfoHeight = Extent(options.ContactsInfoHeight);
    state.GroupsVisible = options.ContactsGroupsVisible;
    state.GroupsWidth = Extent(options.ContactsGroupsWidth);
    return state;
}

void WriteSavedState(TOptionRecord& options, const TContactsWindowState& state) {
    options.ContactsSaved = kSavedFlag;
    options.ContactsOrder = static_cast<std::uint8_t>(state.Order);
    options.ContactsPage = static_cast<std::uint8_t>(state.Page);
    // A page without sub-pages is stored with 0, so a number left over from another page is not
    // carried along.
    options.ContactsSubPage = static_cast<std::uint8_t>(SubPageCount(state.Page) > 0 ? state.SubPage : 0);
    // Sizes are only narrowed here, as the range test belongs to Extent. A height of -1 is stored
    // as 65535, reads back as -1 and becomes 0.
    options.ContactsInfoHeight = static_cast<std::uint16_t>(state.InfoHeight);
    options.ContactsGroupsVisible = state.GroupsVisible;
    options.ContactsGroupsWidth = static_cast<std::uint16_t>(state.GroupsWidth);
}

}  // namespace vesora::Direcciones
