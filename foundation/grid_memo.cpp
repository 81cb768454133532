// Reading and writing multi-value memos, row by row and cell by cell.
#include "foundation/grid_memo.h"

#include <algorithm>
#include <cstdio>

#include "foundation/cipher_envelope.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"
#include "platform/os/built_in_settings.h"

namespace vesora::GridMemoNoDevExp {

// DecodeLine and EncodeCell consult this for each cell, so its value at load and its value at save
// decide separately whether the text is taken as enciphered or plain.
bool fProteccionColumnas = false;

namespace {

// Positions are 1-based and count characters, not bytes, as Utf8Mid expects.
constexpr std::size_t kKeyStart = 2, kKeyLength = 10;
constexpr std::size_t kKeyKeyStart = 15, kKeyKeyLength = 7;
constexpr const char* kDecipherError = "Erreur en lisant la colonne protégée \"%s\" du champ \"%s\"";

// count characters of text from the first-th (1-based).
std::string Utf8Mid(std::string_view text, std::size_t first, std::size_t count) {
    // Steps over whole characters, so a multi-byte one is never cut in half; a start past the end
    // gives an empty text.
    std::size_t at = 0;
    for (std::size_t skipped = 1; skipped < first && at < text.size(); ++skipped)
        at += Utf8CharLength(text, at);
    return Utf8Left(text.substr(at), count);
}

bool Contains(const std::vector<int>& columns, int column) {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// Fills the first "%s" with the column and the next with the field. The search runs over the
// template only, so a "%s" inside a column name is kept as it is.
std::string Format(const std::string& column, const std::string& field) {
    const std::string text = std::string(kDecipherError);
    std::string out;
    std::size_t at = 0;
    int filled = 0;
    for (std::size_t p = text.find("%s"); p != std::string::npos; p = text.find("%s", at)) {
        out += text.substr(at, p - at);
        out += filled++ == 0 ? column : field;
        at = p + 2;
    }
    return out + text.substr(at);
}

// The value of a stored line: deciphered when its column is protected and
// the switch is on; a failure gives an empty value and a report naming the
// column as columnName.
std::string DecodeLine(const std::string& line, bool isProtected, const std::string& columnName,
                       const TMemoDataset& dataset, const std::string& fieldName, const THandleException& handleError) {
    // An empty line is returned before any deciphering because EncodeCell stores an empty
    // protected cell as an empty line, without an envelope.
    if (!isProtected || !fProteccionColumnas || line.empty()) return line;
    try {
        const std::string key = BuildKey();
        // Undoes EncodeCell in reverse: first the text envelope, then the cipher inside it, both
        // with the same key.
        return Seguridad::Desencripta(Seguridad::DesencriptaUU(line, key, Seguridad::kMemoSeparator), key);
    } catch (const std::exception& e) {
        // The handler may be empty, as StoredRows passes it; the cell then reads empty without a
        // report.
        if (handleError) handleError(e, Format(columnName, dataset.DisplayLabel(fieldName)));
        return "";
    }
}

// The line stored for a cell.
std::string EncodeCell(const std::string& cell, bool isProtected) {
    if (isProtected && fProteccionColumnas) {
        // The empty line still takes its place among the N lines of the row, so the columns after
        // it do not shift.
        if (cell.empty()) return "";
        const std::string key = BuildKey();
        return Seguridad::EncriptaUU(Seguridad::Encripta(cell, key), key, Seguridad::kMemoSeparator);
    }
    std::string line;
    line.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\r' || cell[i] == '\n') {
            // A CR LF pair counts as one break: "a", CR, LF, "b" becomes "a b", while two separate
            // line feeds give two blanks.
            if (cell[i] == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
            line += ' ';
        } else {
            line += cell[i];
        }
    }
    return line;
}

// Re-enables the table's controls on every way out.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TMemoRowTable& table) : table_(table) { table_.DisableControls(); }
    ~TControlsDisabled() { table_.EnableControls(); }

private:
    TMemoRowTable& table_;
};

}  // namespace

// Enciphers one slice of the key source with another slice of it as the key. Nothing is kept
// between calls; each enciphered cell builds the key again.
std::string BuildKey() {
    const std::string_view source = settings::kMemoKeySource;
    return Seguridad::Encripta(Utf8Mid(source, kKeyStart, kKeyLength), Utf8Mid(source, kKeyKeyStart, kKeyKeyLength));
}

void ReadMemoRow(const TMemoDataset& dataset, const std::string& fieldName, int n,
                 const std::vector<int>& protectedColumns, std::vector<std::string>& list, int row,
                 const THandleException& handleError) {
    // Cleared before the checks, so a bad n or row leaves an empty list, which JoinMemoRows takes
    // as the end of the memo.
    list.clear();
    if (n < 1 || row < 1) return;
    const auto lines = UtilSistema::SplitTextLines(dataset.GetMemo(fieldName));
    const std::size_t first = std::size_t(n) * std::size_t(row - 1);
    for (std::size_t k = first; k < first + std::size_t(n) && k < lines.size(); ++k) {
        const int column = int(k % std::size_t(n)) + 1;
        list.push_back(DecodeLine(lines[k], Contains(protectedColumns, column), std::to_string(column), dataset,
                                  fieldName, handleError));
    }
}

void ReadMemoAll(const TMemoDataset& table, const std::string& fieldName, int n,
                 const std::vector<int>& protectedColumns, std::vector<std::string>& list,
                 const THandleException& handleError) {
    list.clear();
    if (n < 1) return;
    const auto lines = UtilSistema::SplitTextLines(table.GetMemo(fieldName));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int column = int(k % std::size_t(n)) + 1;
        list.push_back(DecodeLine(lines[k], Contains(protectedColumns, column), std::to_string(column), table,
                                  fieldName, handleError));
    }
}

namespace {

// One line per row, each ending in CR LF, rows from the first until one has
// no cell. joinEmpty keeps the blank before an empty cell (and after one).
std::string JoinMemoRows(const TMemoDataset& dataset, const std::string& fieldName, int n, bool joinEmpty) {
    std::string text;
    std::vector<std::string> cells;
    for (int row = 1;; ++row) {
        // Passing no protected columns makes DecodeLine return every line as stored, so no handler
        // is needed. The memo is read and split again for each row.
        ReadMemoRow(dataset, fieldName, n, {}, cells, row, nullptr);
        if (cells.empty()) break;
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The two modes differ only before the first non-empty cell: the cells "", "a", "b"
            // give " a b" with joinEmpty and "a b" without it.
            if (joinEmpty ? i > 0 : !line.empty()) line += ' ';
            line += cells[i];
        }
        text += line + "\r\n";
    }
    return text;
}

}  // namespace

std::string ReadMemoText(const TMemoDataset& dataset, const std::string& fieldName, int n) {
    return JoinMemoRows(dataset, fieldName, n, false);
}

std::string FormatMemoRows(const TMemoDataset& dataset, const std::string& fieldName, int n) {
    return JoinMemoRows(dataset, fieldName, n, true);
}

// ---- The grid editor's load and save ----------------------------------------

tGridMemoStore::tGridMemoStore(TMemoDataset& owner, TMemoRowTable& table, std::string fieldName, int n,
                               std::vector<std::string> titles, std::vector<int> protectedColumns,
                               THandleException handleError)
    : owner_(owner),
      table_(table),
      fieldName_(std::move(fieldName)),
      n_(std::max(n, 1)),
      titles_(std::move(titles)),
      protectedColumns_(std::move(protectedColumns)),
      handleError_(std::move(handleError)) {}

bool tGridMemoStore::IsProtected(int column) const { return Contains(protectedColumns_, column); }

void tGridMemoStore::LoadFromMemo() {
    TControlsDisabled disabled(table_);
    int rememberedId = -1;
    bool remembered = false;
    // The current row must be noted before EmptyTable discards it, and only for the same record:
    // an identifier from another record's rows would mean nothing here.
    if (owner_.Active() && owner_.RecNo() == lastRecNo_ && !table_.IsEmpty()) {
        rememberedId = table_.CurrentId();
        remembered = true;
    }
    // Set only after the comparison above, which needs the record number of the previous load.
    lastRecNo_ = owner_.Active() ? owner_.RecNo() : -1;

    table_.EmptyTable();
    const auto lines = owner_.Active() ? UtilSistema::SplitTextLines(owner_.GetMemo(fieldName_)) : std::vector<std::string>();
    int column = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k % std::size_t(n_) == 0) {
            table_.Append();
            column = 1;
        } else {
            ++column;
        }
        // A column without a title is named by its number in error reports.
        const std::string title =
            std::size_t(column) <= titles_.size() ? titles_[std::size_t(column) - 1] : std::to_string(column);
        const std::string value = DecodeLine(lines[k], IsProtected(column), title, owner_, fieldName_, handleError_);
        table_.SetCell(column, value);
        if (column == n_) table_.Post();
    }
    // Posts a short last row, which never reached column n_ and would otherwise stay in insert
    // state.
    if (!lines.empty() && column != n_) table_.Post();
    table_.First();
    // Comes after First, so the first row is the starting point when no row was remembered.
    if (remembered) table_.Locate(rememberedId);
}

void tGridMemoStore::SaveToMemo() {
    if (!owner_.Editing()) return;
    std::string text;
    std::vector<std::vector<std::string>> rows;
    {
        // The block ends before the memo is compared and written. Its locals are destroyed in
        // reverse order: restore goes back to the remembered row first, then the controls are
        // enabled again, also when an exception leaves the block.
        TControlsDisabled disabled(table_);
        const bool hadRows = !table_.IsEmpty();
        const int position = hadRows ? table_.CurrentId() : -1;
        struct TRestore {
            TMemoRowTable& table;
            bool hadRows;
            int position;
            ~TRestore() {
                if (hadRows) table.Locate(position);
            }
        } restore{table_, hadRows, position};

        // One buffer serves all rows; each pass overwrites all n_ cells, so nothing remains from
        // the row before.
        std::vector<std::string> cells(static_cast<std::size_t>(n_));
        for (table_.First(); !table_.Eof(); table_.Next()) {
            std::string joined;
            for (int c = 1; c <= n_; ++c) {
                cells[std::size_t(c) - 1] = table_.GetCell(c);
                joined += cells[std::size_t(c) - 1];
            }
            // The joined text serves only this test: a row is dropped when all its cells together
            // are blank.
            if (Trim(joined).empty()) continue;
            // Each cell ends with its own carriage return, the last one too: with n_ = 2, the
            // cells "a" and "" are written as "a", CR, CR.
            for (int c = 1; c <= n_; ++c) text += EncodeCell(cells[std::size_t(c) - 1], IsProtected(c)) + '\r';
            // Keeps the cells as the table gives them, not encoded, to match the deciphered cells
            // that StoredRows returns.
            rows.push_back(cells);
        }
    }
    // An unchanged list leaves the field alone, so that looking at a record
    // does not mark it changed: the same text, or the same rows written
    // otherwise (other line ends, blank rows, a short last row).
    const std::string stored = owner_.GetMemo(fieldName_);
    if (stored == text || StoredRows(stored) == rows) return;
    owner_.SetMemo(fieldName_, text);
}

std::vector<std::vector<std::string>> tGridMemoStore::StoredRows(const std::string& memo) const {
    std::vector<std::vector<std::string>> rows;
    const auto lines = UtilSistema::SplitTextLines(memo);
    for (std::size_t first = 0; first < lines.size(); first += std::size_t(n_)) {
        // Always n_ cells, so a short last row is filled up with empty ones and compares equal to
        // the full row that the table gives for it.
        std::vector<std::string> cells(static_cast<std::size_t>(n_));
        std::string joined;
        for (int c = 1; c <= n_ && first + std::size_t(c) - 1 < lines.size(); ++c) {
            // A cell that does not decipher was reported by the load; it reads empty here too.
            cells[std::size_t(c) - 1] =
                DecodeLine(lines[first + std::size_t(c) - 1], IsProtected(c), "", owner_, fieldName_, nullptr);
            joined += cells[std::size_t(c) - 1];
        }
        // Drops blank rows by the same test as SaveToMemo; with a different test here, unchanged
        // lists would compare as different.
        if (!Trim(joined).empty()) rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace vesora::GridMemoNoDevExp
