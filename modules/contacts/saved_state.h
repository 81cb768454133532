// What the contacts window keeps in the option record between two openings:
// its order, its information page and sub-page, the panel's height and the
// group list. The option file may be damaged or come from another version,
// so every value read back is checked: one outside its range takes its
// default, and a flag that was never set gives the defaults whole.
#pragma once

#include <cstdint>

namespace vesora {
struct TOptionRecord;
}

namespace vesora::Direcciones {

// A panel height or list width above this is refused as damaged.
inline constexpr int kMaxSavedExtent = 8192;

struct TContactsWindowState {
    int Order = 0;
    int Page = 0;
    int SubPage = 0;
    int InfoHeight = 0;      // 0: keep the panel as the base sized it
    bool GroupsVisible = true;
    int GroupsWidth = 0;     // 0: keep the design width
};

// The saved state applies while the remember-parameters option is on and the
// window was closed before.
bool SavedStateApplies(const TOptionRecord& options);
// The state to open with: the checked saved one when it applies, else the defaults.
TContactsWindowState ReadSavedState(const TOptionRecord& options);
// Written at every close; marks the state as saved.
void WriteSavedState(TOptionRecord& options, const TContactsWindowState& state);

}  // namespace vesora::Direcciones
