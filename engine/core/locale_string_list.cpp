// The locale string list: the platform's sorted string list with the
// engine's locale comparison.
#include "engine/core/locale_string_list.h"

#include "engine/core/text_routines.h"
#include "platform/os/utf8_text.h"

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
bool TLocaleStringList::Search(int Low, const Compare& CompareItem, int& Index) const {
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
            found = found || c == 0;
        }
    }
    Index = low;
    return found;
}

bool TLocaleStringList::MatchesWildcardItem(const std::string& Item, const std::string& Text) const {
    if (Item.empty() || Item.back() != '*') return false;
    const std::string_view stem(Item.data(), Item.size() - 1);
    if (stem.empty()) return true;
    return vdblb::CompareByLocale(FLocaleId, stem, Text, true, Utf8Length(stem)) == 0;
}

bool TLocaleStringList::FindWildcardEntry(const std::string& Text, int& Index) const {
    // A wildcard item does not sort beside the texts it stands for ("e*" sorts
    // before "ecole", which lies between it and "elan"), so no binary search
    // can find it: the items ending in "*" are tried in order, up to the first
    // item equal to the whole text.
    const bool found = Find(Text, Index);
    const int end = found ? Index : Count();
    for (int i = 0; i < end; ++i) {
        if (MatchesWildcardItem(Get(i), Text)) {
            Index = i;
            return true;
        }
    }
    return found;
}

bool TLocaleStringList::FindPrefix(const std::string& Text, int& Index, std::size_t Length) const {
    // Several items share a prefix: the search goes on to the first of them.
    return Search(
        Index, [&](const std::string& item) { return vdblb::CompareByLocale(FLocaleId, item, Text, true, Length); },
        Index);
}

}  // namespace vesora
