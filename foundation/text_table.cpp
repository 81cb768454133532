// The in-memory table of texts. A record buffer holds only the row number
// and the bookmark flag; field values are read from the row itself.
#include "foundation/text_table.h"

#include <algorithm>
#include <cstring>

#include "platform/db/field.h"
#include "platform/os/text_case.h"

namespace vesora {
namespace {

// Serves rows held in memory to the dataset machinery as read-only records. Opening evens out the
// rows, derives the field widths from the texts and puts the cursor before the first row;
// GetRecord then moves pos_ and writes the row number into the buffer, from which GetFieldData
// finds the text again. Bookmarks are that same number, so Rows must not be reordered or shortened
// while the table is open. A filter is parsed into condition_, and both GetRecord and RecordCount
// ask Visible which rows it lets through.
constexpr int kBufferSize = 5;  // row number (4 bytes), bookmark flag
constexpr std::size_t kMaxText = 8192;

}  // namespace

TTextTable::TTextTable(TComponent* AOwner) : TDataSet(AOwner) {}

// Closes here, while virtual calls still reach this class's InternalClose; in the base destructor
// they no longer would.
TTextTable::~TTextTable() {
    Destroying();
    Close();
}

// Splits at the first "=", so "sForm = 'it''s'" gives the column sForm and the value "it's". The
// column name is matched without case, and of equal names the last one wins. Returns nullopt for
// an unknown column or a malformed literal.
std::optional<TTextTable::TCondition> TTextTable::ParseFilter(const std::vector<std::string>& columns,
                                                             const std::string& text) {
    const std::size_t equal = text.find('=');
    if (equal == std::string::npos) return std::nullopt;
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        // On a blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase stays
        // valid.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    const std::string name = trim(text.substr(0, equal));
    const std::string literal = trim(text.substr(equal + 1));
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') return std::nullopt;
    TCondition condition;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == '\'') {
            // An inner quote must be followed by a second one that is not the closing quote: 'a''
            // is refused, 'a''' gives a'.
            if (i + 2 >= literal.size() || literal[i + 1] != '\'') return std::nullopt;
            ++i;
        }
        condition.value += literal[i];
    }
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (SameText(columns[c], name)) condition.column = int(c);
    if (condition.column < 0) return std::nullopt;
    return condition;
}

void TTextTable::SetFilter(const std::string& Value) {
    // Parsed before anything is stored, so a refused text leaves the old filter and condition_ in
    // place. While filtering is off the text is stored unparsed, and SetFiltered parses it later.
    if (Filtered() && !Value.empty()) {
        auto condition = ParseFilter(Columns, Value);
        if (!condition) DatabaseError("Filtre non pris en charge : " + Value, this);
        condition_ = condition;
    }
    TDataSet::SetFilter(Value);
    // The current row may be hidden by the new filter, so the cursor restarts at the first visible
    // one.
    if (Active() && Filtered()) First();
}

void TTextTable::SetFiltered(bool Value) {
    if (Value && !Filter().empty()) {
        auto condition = ParseFilter(Columns, Filter());
        if (!condition) DatabaseError("Filtre non pris en charge : " + Filter(), this);
        condition_ = condition;
    }
    TDataSet::SetFiltered(Value);
    if (Active()) First();
}

// A NULL cell matches no literal, not even ''. The row must lie within Rows.
bool TTextTable::Visible(int row) const {
    if (!Filtered() || Filter().empty() || !condition_) return true;
    const auto& cell = Rows[std::size_t(row)][std::size_t(condition_->column)];
    return cell && *cell == condition_->value;
}

int TTextTable::RowOf(TRecordBuffer Buffer) const {
    std::int32_t row;
    std::memcpy(&row, Buffer, 4);
    return row;
}

TRecordBuffer TTextTable::AllocRecordBuffer() { return new std::uint8_t[kBufferSize](); }

void TTextTable::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
}

// The 4 bytes copied here and in SetBookmarkData must agree with the BookmarkSize set in
// InternalOpen.
void TTextTable::GetBookmarkData(TRecordBuffer Buffer, void* Data) { std::memcpy(Data, Buffer, 4); }
void TTextTable::SetBookmarkData(TRecordBuffer Buffer, const void* Data) { std::memcpy(Buffer, Data, 4); }
TBookmarkFlag TTextTable::GetBookmarkFlag(TRecordBuffer Buffer) { return TBookmarkFlag(Buffer[4]); }
void TTextTable::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Buffer[4] = Value; }

// Searches with a local pos and stores pos_ only on success or on running off an end, so a failed
// gmCurrent leaves the cursor where it was. With 3 rows, InternalLast sets pos_ to 3 and gmPrior
// then tries row 2, going further down while rows are hidden.
TGetResult TTextTable::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    const int count = int(Rows.size());
    int pos = pos_;
    for (;;) {
        if (GetMode == gmNext) {
            pos = pos < -1 ? 0 : pos + 1;
            if (pos >= count) {
                // Parked one past the last row, so a following gmPrior starts with that row.
                pos_ = count;
                return grEOF;
            }
        } else if (GetMode == gmPrior) {
            pos = pos > count ? count - 1 : pos - 1;
            if (pos < 0) {
                pos_ = -1;
                return grBOF;
            }
        } else {
            if (pos < 0) return grBOF;
            if (pos >= count) return grEOF;
        }
        if (Visible(pos)) break;
        // gmCurrent may not move to another row, so a hidden one is an error instead of a reason
        // to go on.
        if (GetMode == gmCurrent) {
            if (DoCheck) DatabaseError("Enregistrement introuvable ou supprimé", this);
            return grError;
        }
    }
    pos_ = pos;
    const std::int32_t row = pos;
    std::memcpy(Buffer, &row, 4);
    SetBookmarkFlag(Buffer, bfCurrent);
    return grOK;
}

void TTextTable::InternalInitFieldDefs() {
    FieldDefs()->Clear();
    for (std::size_t c = 0; c < Columns.size(); ++c) {
        // Widths are in bytes and at least 1, so a column holding just NULL or empty texts still
        // gets a usable field.
        std::size_t longest = 1;
        for (const TRow& row : Rows)
            if (c < row.size() && row[c]) longest = std::max(longest, row[c]->size());
        if (longest > kMaxText) DatabaseError("Texte trop long dans la colonne " + Columns[c], this);
        FieldDefs()->Add(Columns[c], ftString, int(longest), false);
    }
}

void TTextTable::InternalOpen() {
    // Short rows are padded with NULL and long ones cut, which lets Visible and GetFieldData index
    // a row by column without checking its length.
    for (TRow& row : Rows) row.resize(Columns.size());
    InternalInitFieldDefs();
    // Fields are created from the definitions made just above, so the order matters.
    if (DefaultFields()) CreateFields();
    BindFields(true);
    BookmarkSize = 4;
    pos_ = -1;
    isOpen_ = true;
}

void TTextTable::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    isOpen_ = false;
}

// Takes the row unchecked; a gmCurrent read in GetRecord then answers grBOF or grEOF if it lies
// outside the table.
void TTextTable::InternalGotoBookmark(const void* Bookmark) {
    std::int32_t row;
    std::memcpy(&row, Bookmark, 4);
    pos_ = row;
}

void TTextTable::InternalSetToRecord(TRecordBuffer Buffer) { pos_ = RowOf(Buffer); }

void TTextTable::InternalDelete() { DatabaseError("Impossible de modifier une table en lecture seule", this); }

bool TTextTable::GetFieldData(TField* Field, void* Buffer) { return GetFieldData(Field->FieldNo(), Buffer); }

// FieldNo counts from 1. False means NULL or no record; a null Buffer just asks whether there is a
// value.
bool TTextTable::GetFieldData(int FieldNo, void* Buffer) {
    TRecordBuffer record = nullptr;
    // While a record is being tested by a filter, it is in FilterBuffer and not in the active
    // buffer.
    if (State() == dsFilter)
        record = FilterBuffer;
    else if (!IsEmpty())
        record = ActiveBuffer();
    if (record == nullptr || FieldNo < 1 || std::size_t(FieldNo) > Columns.size()) return false;
    const int row = RowOf(record);
    if (row < 0 || row >= int(Rows.size())) return false;
    const auto& cell = Rows[std::size_t(row)][std::size_t(FieldNo - 1)];
    if (!cell) return false;
    if (Buffer) {
        TField* field = Fields()->FieldByNumber(FieldNo);
        const std::size_t size = field ? std::size_t(field->DataSize()) : cell->size() + 1;
        // The whole field size is cleared first, so a text shorter than the field is followed by
        // zeros and nothing of an earlier value remains.
        std::memset(Buffer, 0, size);
        std::memcpy(Buffer, cell->data(), std::min(size, cell->size()));
    }
    return true;
}

// Counts the rows the filter lets through by testing each one, so the cost grows with the table.
int TTextTable::RecordCount() {
    CheckActive();
    int n = 0;
    for (int i = 0; i < int(Rows.size()); ++i)
        if (Visible(i)) ++n;
    return n;
}

}  // namespace vesora
