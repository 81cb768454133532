// A sorted list of texts ordered and searched the way a table's locale orders
// text, case ignored: the stop words and words of the full-text index and the
// word lists of text searches and filters. Adding a text equal to an item
// already present (case and, under a locale, accents ignored) adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/string_list.h"

namespace vesora {

class TLocaleStringList : public TStringList {
public:
    TLocaleStringList();

    // The locale of every comparison; changing it sorts the items again.
    void SetLocale(uint32_t LocaleId);
    uint32_t GetLocale() const { return FLocaleId; }

    // Find (the base's binary search) and every sort use the list's
    // comparison: CompareByLocale under the list's locale, case ignored.
    // Sorts the items with the list's comparison.
    void Sort() override;
    // As Find, but an item ending with "*" equals every text that begins with
    // the item's characters before the "*" (a lone "*" equals every text).
    // When several items equal the text, Index is the first of them; when
    // none does, the place where the text would be inserted.
    bool FindWildcardEntry(const std::string& Text, int& Index) const;
    // Binary search from Index on, comparing the first Length characters of
    // item and text: true when an item matches, Index then being the first one
    // at or after the start.
    bool FindPrefix(const std::string& Text, int& Index, std::size_t Length) const;

protected:
    int CompareStrings(const std::string& S1, const std::string& S2) const override;

private:
    template <typename Compare>
    bool Search(int Low, const Compare& CompareItem, int& Index) const;
    bool MatchesWildcardItem(const std::string& Item, const std::string& Text) const;

    uint32_t FLocaleId = 0;
};

}  // namespace vesora
