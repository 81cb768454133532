// The full-text index of a table: the words of its text-index fields (texts
// and memos) kept in index 31, one key per distinct word per field per
// record, in step with appends, updates and deletes; and the record-level
// TEXTSEARCH and TEXTOCCURS.
//
// A key is the null byte 1, the field number in two bytes (most significant
// first), the word upper-cased under the table's locale in 61 bytes (zero
// padded, never cut inside a character) and the record's RecordID; its entry
// points at the record's slot. Stop words never get a key. Fields are texts
// first filtered by the engine's text hook; words pass its token hook.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/expression/table_services.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Byte 0 of a key is the null byte and bytes 1 and 2 the field number, so the word begins at byte
// 3.
constexpr int32_t WordStart = 3;
// The RecordID follows the full word area whatever the word's length: with 61 word bytes it begins
// at 3 + 61 = 64.
constexpr int32_t RecordIdStart = WordStart + static_cast<int32_t>(MaxTextWordBytes);

// A text field's value in a record: nothing for NULL.
std::string_view TextValue(const TFieldDesc& field, const uint8_t* record) {
    // The byte at the field's offset is its null flag, zero for NULL, and the characters begin one
    // byte after it.
    if (record[field.Offset] == 0) return {};
    const auto* text = reinterpret_cast<const char*>(record + field.Offset + 1);
    // The length is bounded by DataSize because a text that fills its field may have no
    // terminating zero, and an unbounded scan would run into the next field. The view points into
    // the record buffer, so it is good only as long as that buffer is unchanged.
    return {text, strnlen(text, field.DataSize)};
}

// Copies nothing: the view lasts until the vector is changed or destroyed. An empty vector gives
// an empty view.
std::string_view BytesText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The empty test must come first, since back() on an empty string is undefined.
bool IsPrefixWord(const std::string& word) { return !word.empty() && word.back() == '*'; }

}  // namespace

// --- Parameters, words and keys ------------------------------------------------------------------------

void TDataCursor::SplitFieldWords(const std::string& fieldName, bool allowWildcard, bool countOccurrences,
                                  TTextWordList& words, std::string_view text) {
    // Comes before the split because IncludeChars and SpaceChars are read as its arguments.
    GetTextIndexParams();
    GetSession().Engine().SplitTextIndexWords(TableName_, fieldName, allowWildcard, countOccurrences, IncludeChars,
                                              SpaceChars, words, text);
}

// The descriptor's field list ends at the first zero or after MaxKeyFields entries, whichever
// comes first. The other loops over the text fields stop in the same way.
bool TDataCursor::IsTextIndexField(int32_t fieldNumber) const {
    const TIndexDesc& text = Table_->GetIndexFile().GetIndexDescriptor(TextIndex);
    for (int32_t i = 0; i < MaxKeyFields && text.FieldNumbers[i] != 0; ++i)
        if (text.FieldNumbers[i] == fieldNumber) return true;
    return false;
}

bool TDataCursor::IsStopWord(const std::string& word) {
    GetTextIndexParams();
    // Find also reports a position, which is of no use here.
    int index = 0;
    return StopWords.Find(word, index);
}

// Writes TextIndexKeySize bytes, so the buffer must hold at least that many. For the word "cat" in
// field 5 the key is 1, then 0 and 5, then "CAT" with 58 zero bytes, then the RecordID.
void TDataCursor::BuildWordKey(int32_t fieldNumber, const std::string& word, int32_t recordId, uint8_t* key) const {
    // Callers reuse one buffer for a whole word list. Clearing it pads the word and also wipes the
    // tail of a longer word left by the previous round.
    std::memset(key, 0, TextIndexKeySize);
    key[0] = 1;
    vdblb::EncodeWordKey(static_cast<uint16_t>(fieldNumber), key + 1);
    // The cut comes after upper-casing because changing case can change a word's length in bytes.
    // Cut in this order, the copy below cannot spill into the RecordID.
    const std::string upper = CutUtf8(vdblb::UpperCaseByLocale(LocaleId, word), MaxTextWordBytes);
    std::memcpy(key + WordStart, upper.data(), upper.size());
    vdblb::EncodeIntegerKey(recordId, key + RecordIdStart);
}

// --- One field -------------------------------------------------------------------------------------------------

void TDataCursor::AddTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordNumber,
                                    int32_t recordId, std::string_view text) {
    // Adding, removing, checking and replacing all filter the text and then split it with the same
    // flags. They must stay alike: a text split differently on removal would give keys that do not
    // match the ones stored for it.
    const std::string filtered = GetSession().Engine().ApplyTextIndexFilter(TableName_, fieldName, text);
    TTextWordList words(LocaleId);
    SplitFieldWords(fieldName, false, false, words, filtered);
    std::array<uint8_t, MaxKeySize> key{};
    for (int32_t i = 0; i < words.Count(); ++i) {
        if (IsStopWord(words.Word(i))) continue;
        BuildWordKey(fieldNumber, words.Word(i), recordId, key.data());
        // The key calls name no index, so TextIndex has to be the active one by now; the
        // whole-record methods see to that before they come here.
        InsertKey(key.data(), recordNumber);
    }
}

void TDataCursor::RemoveTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordId,
                                       std::string_view text) {
    const std::string filtered = GetSession().Engine().ApplyTextIndexFilter(TableName_, fieldName, text);
    TTextWordList words(LocaleId);
    SplitFieldWords(fieldName, false, false, words, filtered);
    std::array<uint8_t, MaxKeySize> key{};
    // Stop words are not skipped here. The existence test below passes over words without a key,
    // and a key stored for a word that has since become a stop word is removed as well.
    for (int32_t i = 0; i < words.Count(); ++i) {
        BuildWordKey(fieldNumber, words.Word(i), recordId, key.data());
        if (KeyExists(key.data())) DeleteKey(key.data());
    }
}

// Tests in one direction: each word of the text that is not a stop word must have its key for this
// record. Keys left over from words no longer in the text go unnoticed, and a text without words
// passes.
bool TDataCursor::CheckTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordNumber,
                                      int32_t recordId, std::string_view text) {
    const std::string filtered = GetSession().Engine().ApplyTextIndexFilter(TableName_, fieldName, text);
    TTextWordList words(LocaleId);
    SplitFieldWords(fieldName, false, false, words, filtered);
    std::array<uint8_t, MaxKeySize> key{};
    for (int32_t i = 0; i < words.Count(); ++i) {
        if (IsStopWord(words.Word(i))) continue;
        BuildWordKey(fieldNumber, words.Word(i), recordId, key.data());
        if (!KeyExistsForRecord(key.data(), recordNumber)) return false;
    }
    return true;
}

// Brings one field's keys from the old text to the new with as few changes as it can. Going from
// "red fox" to "red dog" under the same RecordID, "red" is dropped from both lists, the key of
// "fox" is deleted and that of "dog" inserted. If the RecordID changed, no word is dropped,
// because the RecordID is part of each key and even the common words need new ones.
bool TDataCursor::ReplaceTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordNumber,
                                        int32_t oldRecordId, int32_t newRecordId, std::string_view oldText,
                                        std::string_view newText) {
    TDataEngine& engine = GetSession().Engine();
    TTextWordList oldWords(LocaleId);
    TTextWordList newWords(LocaleId);
    SplitFieldWords(fieldName, false, false, newWords, engine.ApplyTextIndexFilter(TableName_, fieldName, newText));
    SplitFieldWords(fieldName, false, false, oldWords, engine.ApplyTextIndexFilter(TableName_, fieldName, oldText));
    // Words in both texts keep their keys.
    if (oldRecordId == newRecordId) {
        // Runs from the last word to the first, so that deleting entry i shifts only entries
        // already visited.
        for (int32_t i = newWords.Count(); i-- > 0;) {
            int32_t at = 0;
            if (!oldWords.Find(newWords.Word(i), at)) continue;
            oldWords.Delete(at);
            newWords.Delete(i);
        }
    }
    // Tells the caller whether a key was deleted or inserted; texts that differ just in stop words
    // leave it false.
    bool changed = false;
    std::array<uint8_t, MaxKeySize> key{};
    // Deletions come before insertions. Two different long words that agree in their first 61
    // upper-cased bytes share one key, and the other order would delete the key just inserted for
    // the new word.
    for (int32_t i = 0; i < oldWords.Count(); ++i) {
        if (IsStopWord(oldWords.Word(i))) continue;
        // The old words' keys carry the old RecordID.
        BuildWordKey(fieldNumber, oldWords.Word(i), oldRecordId, key.data());
        // A word whose key is absent is passed over and does not count as a change.
        if (!KeyExists(key.data())) continue;
        DeleteKey(key.data(), recordNumber);
        changed = true;
    }
    for (int32_t i = 0; i < newWords.Count(); ++i) {
        if (IsStopWord(newWords.Word(i))) continue;
        BuildWordKey(fieldNumber, newWords.Word(i), newRecordId, key.data());
        InsertKey(key.data(), recordNumber);
        changed = true;
    }
    return changed;
}

// --- Whole records -------------------------------------------------------------------------------------------

void TDataCursor::AddRecordWords(const uint8_t* record) {
    const TIndexDesc& text = Table_->GetIndexFile().GetIndexDescriptor(TextIndex);
    // A first field number of zero means the table has no text-index fields; the active index is
    // then left as it was.
    if (text.FieldNumbers[0] == 0) return;
    // TextIndex is still active on return, as nothing here puts the former index back. The same
    // holds for the other whole-record methods.
    SetActiveIndex(TextIndex);
    const int32_t recordNumber = GetRecordLink(record);
    const int32_t recordId = GetRecordID(record);
    for (int32_t i = 0; i < MaxKeyFields && text.FieldNumbers[i] != 0; ++i) {
        const TFieldDesc* field = Table_->FindFieldDesc(text.FieldNumbers[i]);
        // A field number without a descriptor is skipped and the remaining fields are still
        // handled.
        if (field == nullptr) continue;
        if (field->DataType == TYPE_STRING) {
            if (record[field->Offset] != 0)
                AddTextIndexWords(field->FieldNo, field->GetName(), recordNumber, recordId, TextValue(*field, record));
            continue;
        }
        // A memo's text is not in the record but in its open buffer, and is taken from there if it
        // was modified. The call must therefore come while those buffers are still open and
        // marked.
        for (const auto& open : OpenBlobs)
            if (open->Field.FieldNo == field->FieldNo && open->Buffer->Modified != 0)
                AddTextIndexWords(field->FieldNo, field->GetName(), recordNumber, recordId,
                                  BytesText(open->Buffer->Data));
    }
}

// Compares the two versions of a record field by field and returns true if at least one key
// changed. Each version supplies its own RecordID; the slot comes from the new one.
bool TDataCursor::UpdateRecordWords(const uint8_t* newRecord, const uint8_t* oldRecord) {
    const TIndexDesc& text = Table_->GetIndexFile().GetIndexDescriptor(TextIndex);
    if (text.FieldNumbers[0] == 0) return false;
    SetActiveIndex(TextIndex);
    const int32_t recordNumber = GetRecordLink(newRecord);
    const int32_t oldId = GetRecordID(oldRecord);
    const int32_t newId = GetRecordID(newRecord);
    bool changed = false;
    for (int32_t i = 0; i < MaxKeyFields && text.FieldNumbers[i] != 0; ++i) {
        const TFieldDesc* field = Table_->FindFieldDesc(text.FieldNumbers[i]);
        if (field == nullptr) continue;
        if (field->DataType == TYPE_STRING) {
            // Nothing to do if both are NULL. If one is, TextValue gives an empty text for it, so
            // a change from NULL to "red fox" simply inserts the new words, and the reverse
            // deletes them.
            if (oldRecord[field->Offset] == 0 && newRecord[field->Offset] == 0) continue;
            // The call stands to the right of |=, which does not short-circuit, so later fields
            // are still updated once changed is true.
            changed |= ReplaceTextIndexWords(field->FieldNo, field->GetName(), recordNumber, oldId, newId,
                                             TextValue(*field, oldRecord), TextValue(*field, newRecord));
            continue;
        }
        // For a modified memo SavedCopy is the text before the edit and Data the text after it,
        // taking the places of the old and new record.
        for (const auto& open : OpenBlobs)
            if (open->Field.FieldNo == field->FieldNo && open->Buffer->Modified != 0)
                changed |= ReplaceTextIndexWords(field->FieldNo, field->GetName(), recordNumber, oldId, newId,
                                                 BytesText(open->Buffer->SavedCopy), BytesText(open->Buffer->Data));
    }
    return changed;
}

void TDataCursor::RemoveRecordWords(const uint8_t* record) {
    const TIndexDesc& text = Table_->GetIndexFile().GetIndexDescriptor(TextIndex);
    if (text.FieldNumbers[0] == 0) return;
    SetActiveIndex(TextIndex);
    const int32_t recordId = GetRecordID(record);
    for (int32_t i = 0; i < MaxKeyFields && text.FieldNumbers[i] != 0; ++i) {
        const TFieldDesc* field = Table_->FindFieldDesc(text.FieldNumbers[i]);
        if (field == nullptr) continue;
        if (field->DataType == TYPE_STRING) {
            if (record[field->Offset] != 0)
                RemoveTextIndexWords(field->FieldNo, field->GetName(), recordId, TextValue(*field, record));
            continue;
        }
        // Uses SavedCopy and not Data: the stored keys belong to the text before the edit, and
        // splitting the edited text would miss the words it dropped.
        for (const auto& open : OpenBlobs)
            if (open->Field.FieldNo == field->FieldNo && open->Buffer->Modified != 0)
                RemoveTextIndexWords(field->FieldNo, field->GetName(), recordId, BytesText(open->Buffer->SavedCopy));
    }
}

// Adds or removes the words of a record as it stands. Unlike the methods above it does not look at
// open buffers but reads each memo whole, so it needs no edit in progress.
void TDataCursor::ReindexRecordWords(uint8_t* record, bool remove) {
    const TIndexDesc& text = Table_->GetIndexFile().GetIndexDescriptor(TextIndex);
    if (text.FieldNumbers[0] == 0) return;
    SetActiveIndex(TextIndex);
    const int32_t recordNumber = GetRecordLink(record);
    const int32_t recordId = GetRecordID(record);
    // Both directions share the loop below; removal needs no slot number, since the RecordID in
    // the key already singles out the record.
    auto words = [&](const TFieldDesc& field, std::string_view value) {
        if (remove)
            RemoveTextIndexWords(field.FieldNo, field.GetName(), recordId, value);
        else
            AddTextIndexWords(field.FieldNo, field.GetName(), recordNumber, recordId, value);
    };
    for (int32_t i = 0; i < MaxKeyFields && text.FieldNumbers[i] != 0; ++i) {
        const TFieldDesc* field = Table_->FindFieldDesc(text.FieldNumbers[i]);
        if (field == nullptr) continue;
        if (field->DataType == TYPE_STRING) {
            if (record[field->Offset] != 0) words(*field, TextValue(*field, record));
            continue;
        }
        // Declared inside the loop so that each memo starts with an empty buffer and cannot pick
        // up the bytes of the one before.
        std::vector<uint8_t> content;
        if (ReadWholeBlob(*field, record, content) && !content.empty()) words(*field, BytesText(content));
    }
}

// Stops at the first field with a missing key. A table without text-index fields counts as
// verified.
bool TDataCursor::VerifyRecordWords(uint8_t* record) {
    const TIndexDesc& text = Table_->GetIndexFile().GetIndexDescriptor(TextIndex);
    if (text.FieldNumbers[0] == 0) return true;
    SetActiveIndex(TextIndex);
    const int32_t recordNumber = GetRecordLink(record);
    const int32_t recordId = GetRecordID(record);
    for (int32_t i = 0; i < MaxKeyFields && text.FieldNumbers[i] != 0; ++i) {
        const TFieldDesc* field = Table_->FindFieldDesc(text.FieldNumbers[i]);
        if (field == nullptr) continue;
        if (field->DataType == TYPE_STRING) {
            if (record[field->Offset] != 0 &&
                !CheckTextIndexWords(field->FieldNo, field->GetName(), recordNumber, recordId,
                                     TextValue(*field, record)))
                return false;
            continue;
        }
        std::vector<uint8_t> content;
        if (ReadWholeBlob(*field, record, content) && !content.empty() &&
            !CheckTextIndexWords(field->FieldNo, field->GetName(), recordNumber, recordId, BytesText(content)))
            return false;
    }
    return true;
}

// --- Record-level search --------------------------------------------------------------------------------------

bool TDataCursor::TextContainsAll(const std::string& fieldName, std::string_view text, std::string_view search) {
    // Splits the text at hand and reads no index keys, so the answer does not depend on the index.
    // The engine's text filter is applied to the text but not to the search words.
    TTextWordList wanted(LocaleId);
    // Wildcards are allowed for the search words alone, so that a trailing '*' can mark a prefix.
    SplitFieldWords(fieldName, true, false, wanted, search);
    TTextWordList words(LocaleId);
    SplitFieldWords(fieldName, false, false, words,
                    GetSession().Engine().ApplyTextIndexFilter(TableName_, fieldName, text));
    // Every wanted word has to match, except that stop words are passed over: if "the" is one,
    // "the cat" asks just for "cat". A search that leaves nothing to look for is therefore true.
    for (int32_t i = 0; i < wanted.Count(); ++i) {
        const std::string word = wanted.Word(i);
        int32_t at = 0;
        if (IsPrefixWord(word)) {
            // The '*' is taken off before the lookup, so "data*" is satisfied by "database".
            if (!words.FindPrefix(word.substr(0, word.size() - 1), at)) return false;
        } else if (!IsStopWord(word) && !words.Find(word, at)) {
            return false;
        }
    }
    return true;
}

// Adds up the occurrences of all the wanted words, so one missing word does not make the result
// zero as it would fail TextContainsAll. The text is split with counting on, which lets Number
// give how often each word occurs.
int32_t TDataCursor::TextOccurrences(const std::string& fieldName, std::string_view text, std::string_view search) {
    TTextWordList wanted(LocaleId);
    SplitFieldWords(fieldName, true, false, wanted, search);
    TTextWordList words(LocaleId);
    SplitFieldWords(fieldName, false, true, words,
                    GetSession().Engine().ApplyTextIndexFilter(TableName_, fieldName, text));
    // Summed in 64 bits so that large counts cannot overflow before the limit is applied at the
    // end.
    int64_t total = 0;
    for (int32_t i = 0; i < wanted.Count(); ++i) {
        const std::string word = wanted.Word(i);
        int32_t at = 0;
        if (IsPrefixWord(word)) {
            const std::string stem = word.substr(0, word.size() - 1);
            // The comparison length is in characters, not bytes: "né" takes three bytes in UTF-8
            // but is two characters long.
            const std::size_t length = Utf8Length(stem);
            if (!words.FindPrefix(stem, at)) continue;
            // Starts at the position FindPrefix gave and relies on words with the same stem
            // standing next to each other, so the first mismatch ends the run. With the text "cat
            // cats dog cat", "cat*" adds 2 for "cat" and 1 for "cats", then stops at "dog" with 3.
            for (; at < words.Count(); ++at) {
                if (vdblb::CompareByLocale(LocaleId, words.Word(at), stem, true, length) != 0) break;
                total += words.Number(at);
            }
        } else if (!IsStopWord(word) && words.Find(word, at)) {
            total += words.Number(at);
        }
    }
    // A total above 2147483647 is returned as that value instead of wrapping to a negative number.
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// --- The evaluator's routines ---------------------------------------------------------------------------------

namespace {

// The name the table gives the column's field.
std::string FieldNameOf(TDataCursor& cursor, const TExpToken& column) {
    // The table's own name is preferred because it goes on to the filter and word splitting, which
    // got that same name when the keys were made. A column without a field number, or a cursor
    // without a table, falls back on the token's name.
    if (column.FieldNumber != 0 && cursor.Table() != nullptr)
        if (const TFieldDesc* field = cursor.Table()->FindFieldDesc(column.FieldNumber)) return field->GetName();
    return column.Name;
}

// The cast is unchecked: the token's Query must point to a live TDataCursor.
TDataCursor& CursorOf(const TExpToken& column) { return *static_cast<TDataCursor*>(column.Query); }

}  // namespace

// Static, so that its address can be put in the evaluator's service table; the cursor is recovered
// from the column token.
bool TDataCursor::TextSearchService(const TExpToken& column, std::string_view value, std::string_view search) {
    TDataCursor& cursor = CursorOf(column);
    return cursor.TextContainsAll(FieldNameOf(cursor, column), value, search);
}

int32_t TDataCursor::TextOccursService(const TExpToken& column, std::string_view value, std::string_view search) {
    TDataCursor& cursor = CursorOf(column);
    return cursor.TextOccurrences(FieldNameOf(cursor, column), value, search);
}

// Lends the evaluator the table layer's routines, leaving any another
// layer installed in their place.
void InstallTableExpressionServices() {
    static std::once_flag once;
    // Later calls do nothing, and threads that call at the same time wait until the first has
    // finished.
    std::call_once(once, [] {
        // Works on a copy of the current services and sets the whole set again, so entries not
        // touched here keep their values.
        TExpressionTableServices services = vdblb::ExpressionTableServices();
        if (services.TextSearch == nullptr) services.TextSearch = &TDataCursor::TextSearchService;
        if (services.TextOccurs == nullptr) services.TextOccurs = &TDataCursor::TextOccursService;
        vdblb::SetExpressionTableServices(services);
    });
}

}  // namespace vesora
