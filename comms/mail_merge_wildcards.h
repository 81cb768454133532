// Mail-merge wildcards: a message line may hold a token "<<NAME>>" that names
// a row of the wildcard table. A row either carries fixed text, or is bound to
// a contact field by a value "[display name]", or (DAY, WEEKDAY, MONTH,
// MONTHNAME, YEAR, DATE, LONGDATE, TIME) stands for today's date or the time.
//
// On a line the token taken is the text strictly between the line's first
// "<<" and its first ">>", and only when that "<<" stands before that ">>".
// Names match without case. The check tells whether a message may be sent in
// a given form of sending; the substitution fills a message for one contact.
// Substitution always ends: a token whose row is missing is left as typed and
// the scan goes on after it, a contact's value is inserted as it stands and
// never scanned for tokens, the passes over one line are bounded, and a
// merged message past kMaxMergedBytes is refused, so a value that recreates
// its own token, once or twice, can neither loop nor grow without end.
//
// The table and the contact are reached through two narrow interfaces; the
// wildcard window and the bulk e-mail wizard implement them over the data
// module's datasets, tests over plain rows.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora {

struct TWildcardRow {
    std::string sComodin;
    std::string mValor;
    bool fPredefinido = false;
};

// The wildcard table, searched by name without regard to case.
class TWildcardTable {
public:
    virtual ~TWildcardTable() = default;
    virtual std::optional<TWildcardRow> FindWildcard(const std::string& name) = 0;
};

// The current contact, read and never moved.
class TMailMergeContact {
public:
    virtual ~TMailMergeContact() = default;
    // The field's text.
    virtual std::string FieldText(const std::string& fieldName) const = 0;
    // A multi-value memo as rows: each row's cells joined by one blank,
    // followed by CR LF (GridMemoNoDevExp::FormatMemoRows).
    virtual std::string MemoRows(const std::string& fieldName, int cellsPerRow) const = 0;
};

// A contact field a row may be bound to: its display name and its field name.
struct TMergeField {
    std::string DisplayName;
    std::string FieldName;
};

// Check levels: 0 forbids nothing, 1 forbids fields other than the title
// field, 2 forbids every field-bound token.
enum TWildcardLevel { wlAny = 0, wlTitleOnly = 1, wlNoFields = 2 };

// A message that would pass kMaxMergedBytes once merged; what() is the
// French text to show.
class EMailMerge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMailMerge {
public:
    // At most this many tokens are replaced on one line.
    static constexpr int kMaxPassesPerLine = 256;
    // The most bytes a message holds once merged (4 Mo).
    static constexpr std::size_t kMaxMergedBytes = std::size_t(4) << 20;

    // fields: the admissible contact fields (their display names are
    // compared upper-cased); titleField: the contacts' title field.
    TMailMerge(TWildcardTable& table, std::vector<TMergeField> fields, std::string titleField = "Nombre");

    // True when every token is known and none is forbidden by the level;
    // otherwise false with the French error text to show.
    bool VerificarComodines(int level, const std::vector<std::string>& lines, std::string& errorText) const;

    // out := the message lines with every token replaced for the contact at
    // the moment now. With useGivenName a token bound to the title field
    // takes givenName. An item may hold line breaks (a value of several lines).
    // Raises EMailMerge when the merged lines would pass kMaxMergedBytes.
    void SustituirComodines(bool useGivenName, const std::string& givenName, const TMailMergeContact& contact,
                            std::vector<std::string>& out, const std::vector<std::string>& lines,
                            TDateTime now) const;

    // The field a row is bound to, or nothing for a plain row.
    std::optional<TMergeField> BoundField(const TWildcardRow& row) const;

    // The value of a plain row at the moment now (the date and time names,
    // else the row's value as stored).
    static std::string PlainValue(const TWildcardRow& row, TDateTime now);

private:
    std::string FieldValue(const TMergeField& field, bool useGivenName, const std::string& givenName,
                           const TMailMergeContact& contact) const;

    TWildcardTable& table_;
    std::vector<TMergeField> fields_;
    std::string titleField_;
};

// The token's name on a line from byte from: the text between the first "<<"
// at or after from and the first ">>" at or after from, when the "<<" stands
// before the ">>". start is the "<<"'s position, end the position after ">>".
struct TTokenSpan {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::string Name;
};
std::optional<TTokenSpan> FindToken(const std::string& line, std::size_t from = 0);

// Replaces every occurrence of token, without regard to case, by value.
void ReplaceTokenNoCase(std::string& line, const std::string& token, const std::string& value);

}  // namespace vesora
