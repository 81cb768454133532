// Splitting texts into the words of the full-text index, with the engine's
// text and token hooks.
#include "engine/core/text_index_words.h"

#include <algorithm>

#include "engine/core/data_engine.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// --- The word list ------------------------------------------------------------------------------------

TTextWordList::TTextWordList(uint32_t localeId) { Words.SetLocale(localeId); }

// Words and Numbers run in parallel: the number at index i belongs to the word at index i, so
// every change to one list must be made to the other.
void TTextWordList::Clear() {
    Words.Clear();
    Numbers.clear();
}

void TTextWordList::AddWord(const std::string& word, int32_t number, bool counting) {
    int index = 0;
    if (Words.Find(word, index)) {
        int32_t& kept = Numbers[static_cast<std::size_t>(index)];
        // Counting stops at 65535; without counting, the number stored first stays, so a repeated
        // word keeps its first offset.
        if (counting && kept < MaxWordOccurrences) ++kept;
        return;
    }
    // Add returns the place the word took in the sorted list; inserting the number at that same
    // place shifts the later numbers along with their words.
    const int at = Words.Add(word);
    Numbers.insert(Numbers.begin() + at, counting ? 1 : number);
}

// The index is not checked, and later entries move down by one, so a loop that deletes as it goes
// should run from the end.
void TTextWordList::Delete(int32_t index) {
    Words.Delete(index);
    Numbers.erase(Numbers.begin() + index);
}

bool TTextWordList::Find(const std::string& word, int32_t& index) const {
    int at = 0;
    const bool found = Words.Find(word, at);
    index = at;
    return found;
}

bool TTextWordList::FindPrefix(const std::string& prefix, int32_t& index) const {
    int at = 0;
    // The length is passed in characters, not bytes: "lé" counts 2 although it takes 3 bytes.
    const bool found = Words.FindPrefix(prefix, at, Utf8Length(prefix));
    index = at;
    return found;
}

// --- Hooks --------------------------------------------------------------------------------------------

std::string TDataEngine::ApplyTextIndexFilter(const std::string& tableName, const std::string& fieldName,
                                              std::string_view text) {
    const THook<TTextIndexFilterRoutine>& hook = Hooks_.TextIndexFilter;
    std::string result(text);
    if (!hook.Installed()) return result;
    try {
        // The hook edits a second copy, so one that throws halfway cannot leave a partly changed
        // text in result.
        std::string changed = result;
        hook.Proc(hook.Context, tableName, fieldName, changed);
        return changed;
    } catch (...) {
        // A failing text filter leaves the text as it came.
        return result;
    }
}

bool TDataEngine::ApplyTextIndexTokenFilter(const std::string& tableName, const std::string& fieldName,
                                            const std::string& word) {
    const THook<TTextIndexTokenFilterRoutine>& hook = Hooks_.TextIndexTokenFilter;
    if (!hook.Installed()) return true;
    // A hook that leaves the flag untouched keeps the word.
    bool include = true;
    try {
        hook.Proc(hook.Context, tableName, fieldName, word, include);
    } catch (...) {
        // A failing token filter keeps the word.
        return true;
    }
    return include;
}

// --- Splitting ----------------------------------------------------------------------------------------

void TDataEngine::SplitTextIndexWords(const std::string& tableName, const std::string& fieldName,
                                      bool allowWildcard, bool countOccurrences, const TCharSet& includeChars,
                                      const TCharSet& spaceChars, TTextWordList& words, std::string_view text) {
    words.Clear();
    std::string word;
    bool full = false;  // the word reached its size: the rest of it is dropped
    int32_t start = 0;
    // Runs at each space character and once at the end; consecutive spaces find the word empty and
    // add nothing.
    auto finish = [&] {
        full = false;
        if (word.empty()) return;
        if (ApplyTextIndexTokenFilter(tableName, fieldName, word)) words.AddWord(word, start, countOccurrences);
        word.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const TUtf8Char character = DecodeUtf8(text, at);
        // At least one byte is consumed per step, so the loop ends on any input.
        const std::size_t length = std::max<std::size_t>(1, character.Length);
        const auto lead = static_cast<unsigned char>(text[at]);
        // Characters above U+00FF count as code 128, the others (and a
        // byte that is no UTF-8) as their own code.
        uint32_t code = lead;
        // A stray byte decodes to the replacement character with length 1, while a real U+FFFD
        // takes three bytes. So "é" (C3 A9) gives 233, "€" gives 128 and a lone C3 stays 195.
        if (lead >= 0x80 && !(character.CodePoint == ReplacementChar && length == 1))
            code = character.CodePoint <= 0xFF ? static_cast<uint32_t>(character.CodePoint) : 128u;
        // An allowed "*" joins the word even when the space set holds it.
        const bool wildcard = allowWildcard && lead == '*';
        if (wildcard || !CharSetHas(spaceChars, code)) {
            if (wildcard || CharSetHas(includeChars, code)) {
                // With 60 bytes kept, a two-byte character would make 62 and sets full; a one-byte
                // character after it is dropped too, so the word stays an unbroken beginning.
                if (word.size() + length > MaxTextWordBytes) full = true;
                if (!full) {
                    // The byte offset of the first character kept, not of any skipped before it.
                    if (word.empty()) start = static_cast<int32_t>(at);
                    word.append(text.substr(at, length));
                }
            }
        } else {
            finish();
        }
        at += length;
    }
    // The last word may have no space character after it.
    finish();
}

}  // namespace vesora
