// The locale string list: the platform's sorted string list with the
// engine's locale comparison.
#include "engine/core/locale_string_list.h"

#include "engine/core/text_routines.h"

namespace vesora {

TLocaleStringList::TLocaleStringList() {
    SetDuplicates(TDuplicates::dupIgnore);
    SetSorted(true);
}

void TLocaleStringList::SetLocale(uint32_t LocaleId) {
    if (FLocaleId == LocaleId) return;
    FLocaleId = LocaleId;
    Sort();
}

int TLocaleStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    return vdblb::CompareByLocale(FLocaleId, S1, S2, true);
}

void TLocaleStringList::Sort() {
    if (!Sorted()) {
        TStringList::Sort();
        return;
    }
    // The base sorts only a list not marked sorted.
    SetSorted(false);
    SetSorted(true);
}

template <typename Compare>
bool TLocaleStringList::Search(int Low, const Compare& CompareItem, bool FirstOfEqual, int& Index) const {
    bool found = false;
    int low = Low < 0 ? 0 : Low;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareItem(Get(mid));
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                if (!FirstOfEqual && Duplicates() != TDuplicates::dupAccept) low = mid;
            }
        }
    }
    Index = low;
    return found;
}

bool TLocaleStringList::FindWildcardEntry(const std::string& Text, int& Index) const {
    return Search(
        0,
        [&](const std::string& item) {
            const bool wildcard = !item.empty() && item.back() == '*';
            return vdblb::CompareByLocale(FLocaleId, item, Text, true, wildcard ? item.size() - 1 : 0);
        },
        false, Index);
}

bool TLocaleStringList::FindPrefix(const std::string& Text, int& Index, std::size_t Length) const {
    // Several items share a prefix: the search goes on to the first of them.
    return Search(
        Index, [&](const std::string& item) { return vdblb::CompareByLocale(FLocaleId, item, Text, true, Length); },
        true, Index);
}

}  // namespace vesora
