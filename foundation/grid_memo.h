// Multi-value memos: a memo field that holds a small table. The field's owner
// fixes its number of columns N (never stored); line k of the text is the
// cell of row k div N + 1, column k mod N + 1, so a row takes exactly N lines,
// empty cells included. Lines are written ending with a carriage return, the
// last one too; readers split at a carriage return, a line feed or the pair.
// Blank rows are never stored, and a line break inside a cell is written as a
// blank so that it cannot shift the cells after it.
//
// Protected columns are stored in plain text. Only while fProteccionColumnas
// is set (the contacts structure upgrade, rewriting tables of older versions)
// is a non-empty protected cell read and written in its old enciphered form:
// the value enciphered under BuildKey, then wrapped in a text envelope whose
// lines are joined by the bytes 1, 2, 3, so that it stays on one line.
//
// The memo is reached through TMemoDataset (the record that holds the field)
// and the grid editor's rows through TMemoRowTable; the data-access layer and
// the grid editor implement them.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace vesora::GridMemoNoDevExp {

// Set only for the time the contacts structure upgrade rewrites the protected
// memos of older tables.
extern bool fProteccionColumnas;

// The current record of a dataset, as far as memos need it.
class TMemoDataset {
public:
    virtual ~TMemoDataset() = default;
    virtual bool Active() const = 0;
    // The current record's number; meaningful while Active.
    virtual int RecNo() const = 0;
    // Whether the dataset is in edit or insert state.
    virtual bool Editing() const = 0;
    virtual std::string GetMemo(const std::string& fieldName) const = 0;
    virtual void SetMemo(const std::string& fieldName, const std::string& text) = 0;
    virtual std::string DisplayLabel(const std::string& fieldName) const = 0;
};

// The grid editor's table of rows, ordered by position, with the text fields
// Campo1 .. CampoN and an IdRegistro per row.
class TMemoRowTable {
public:
    virtual ~TMemoRowTable() = default;
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    virtual bool IsEmpty() const = 0;
    // IdRegistro of the current row; meaningful when the table has rows.
    virtual int CurrentId() const = 0;
    virtual void EmptyTable() = 0;
    // A new row at the end, in insert state until Post.
    virtual void Append() = 0;
    // Field "Campo" + column of the row being inserted.
    virtual void SetCell(int column, const std::string& text) = 0;
    virtual void Post() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool Locate(int id) = 0;
    // Field "Campo" + column of the current row.
    virtual std::string GetCell(int column) const = 0;
};

// Reports an exception the standard way (the program's exception handler),
// with a text of the caller's.
using THandleException = std::function<void(const std::exception& error, const std::string& callerText)>;

// The key of protected columns (10 bytes), built from the key source.
std::string BuildKey();

// list := the cells of row (1-based) of the memo in the dataset's current
// record, fewer for a short last row, none past the end. A protected cell that
// cannot be deciphered gives an empty cell and a report through handleError.
void ReadMemoRow(const TMemoDataset& dataset, const std::string& fieldName, int n,
                 const std::vector<int>& protectedColumns, std::vector<std::string>& list, int row,
                 const THandleException& handleError);
// list := every line of the memo in order; line k is in column k mod n + 1.
void ReadMemoAll(const TMemoDataset& table, const std::string& fieldName, int n,
                 const std::vector<int>& protectedColumns, std::vector<std::string>& list,
                 const THandleException& handleError);
// The memo as printable text: one line per row ending in CR LF, the row's
// cells joined by blanks (no blank before a cell while the line is empty).
std::string ReadMemoText(const TMemoDataset& dataset, const std::string& fieldName, int n);
// The same, but every cell keeps its place: the row's cells, empty ones too,
// joined by one blank, so a row of three cells always has two blanks. Cells
// are shown as stored (protected cells are not deciphered).
std::string FormatMemoRows(const TMemoDataset& dataset, const std::string& fieldName, int n);

// The grid editor's load and save of one memo field.
class tGridMemoStore {
public:
    // titles[c - 1] names column c in messages; protectedColumns are 1-based.
    // The dataset and the table stay the caller's.
    tGridMemoStore(TMemoDataset& owner, TMemoRowTable& table, std::string fieldName, int n,
                   std::vector<std::string> titles, std::vector<int> protectedColumns, THandleException handleError);

    // Fills the table from the owner's memo, one row per N lines, and comes
    // back to the row that was current when the owner is still on the same
    // record as at the previous load.
    void LoadFromMemo();
    // Writes the table's non-blank rows into the owner's memo; nothing
    // happens unless the owner is being edited or inserted.
    void SaveToMemo();

private:
    bool IsProtected(int column) const;
    // The non-blank rows a memo text holds, N cells each (protected ones deciphered).
    std::vector<std::vector<std::string>> StoredRows(const std::string& memo) const;

    TMemoDataset& owner_;
    TMemoRowTable& table_;
    std::string fieldName_;
    int n_;
    std::vector<std::string> titles_;
    std::vector<int> protectedColumns_;
    THandleException handleError_;
    int lastRecNo_ = -1;
};

}  // namespace vesora::GridMemoNoDevExp
