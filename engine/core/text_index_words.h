// How a text is cut into the words of the full-text index, and the word
// lists that splitting fills. A table's text-index parameters are two sets
// of characters, one bit per character code: the space characters end a
// word, the include characters build it, and any other character vanishes
// inside a word without ending it (so "l'école" gives "lécole").
//
// Texts are UTF-8. A character below U+0100 is looked up in the sets at its
// own code (the codes 128 to 255 being the Latin-1 characters); every
// character above U+00FF is looked up at code 128, so the default sets,
// which include 128 to 254, make them letters. A word keeps at most 61 bytes
// of whole characters; what follows of a longer word is dropped.
//
// Words are kept sorted by the table's locale with case ignored, each once,
// with either the offset of its first occurrence or the number of its
// occurrences (at most 65535).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/locale_string_list.h"

namespace vesora {

class TDataEngine;

using TCharSet = std::array<uint8_t, 32>;  // bit c of byte c div 8: character code c

inline constexpr std::size_t MaxTextWordBytes = 61;
inline constexpr int32_t MaxWordOccurrences = 65535;

// True when the character code is in the set.
inline bool CharSetHas(const TCharSet& set, uint32_t code) {
    return (set[(code >> 3) & 31] & (1u << (code & 7))) != 0;
}

class TTextWordList {
public:
    explicit TTextWordList(uint32_t localeId = 0);

    void Clear();
    // A new word joins with number; a word present already grows its
    // number by one when counting, and keeps it otherwise.
    void AddWord(const std::string& word, int32_t number, bool counting);
    int32_t Count() const { return Words.Count(); }
    std::string Word(int32_t index) const { return Words[index]; }
    int32_t Number(int32_t index) const { return Numbers[static_cast<std::size_t>(index)]; }
    void Delete(int32_t index);
    // The word's place (case ignored, by the locale); false when absent.
    bool Find(const std::string& word, int32_t& index) const;
    // Whether a word begins with the prefix's characters (case ignored),
    // and the place of the first such word.
    bool FindPrefix(const std::string& prefix, int32_t& index) const;
    const TLocaleStringList& List() const { return Words; }

private:
    TLocaleStringList Words;
    std::vector<int32_t> Numbers;
};

}  // namespace vesora
