// The wildcard check and substitution; see mail_merge_wildcards.h.
#include "comms/mail_merge_wildcards.h"

#include <array>
#include <utility>

#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

const char* const kMissingWildcards =
    "Les jokers suivants ont été trouvés dans le message, mais ne se trouvent pas sur la base de données des "
    "jokers :\r\r%s\r\rVous devez résoudre le problème pour pouvoir envoyer le message.";
const char* const kPerRecipientWildcards =
    "Les jokers suivants pour chaque contact on été trouvés dans le message :\r\r%s\r\rSelon le type de "
    "message qui va être envoyé, il ne peut pas y avoir de jokers dont le contenu dépende du destinataire. "
    "Vous devez les supprimer du message ou vous devez changer la forme de l'envoi.";

// Multi-value memo fields and their cells per row, by upper-cased field name.
struct TMemoField {
    const char* Name;
    int Cells;
};
constexpr std::array<TMemoField, 9> kMemoFields{{{"MTELEFONOS", 3},
                                                 {"MCONTACTOS", 6},
                                                 {"MBANCOS", 4},
                                                 {"MPASSWORDS", 5},
                                                 {"MTELEFONOSPERS", 2},
                                                 {"MWEB", 2},
                                                 {"MWEBPERS", 2},
                                                 {"MEMAIL", 2},
                                                 {"MEMAILPERS", 2}}};

std::string Replace(std::string text, const std::string& value) {
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

void AppendListed(std::string& list, const std::string& name) {
    if (!list.empty()) list += ", ";
    list += name;
}

const char* const kMergeTooLarge =
    "Le message ne peut pas être préparé pour ce contact : une fois les jokers remplacés, il dépasserait "
    "4 Mo. Un joker dont la valeur contient d'autres jokers se répète probablement.";

// Where a contact's value stands in a line's scan copy: a byte no token name
// holds, so nothing inside an inserted value is ever taken for a token.
constexpr char kInserted = '\0';

// Whether token, which starts with "<<", stands at i in text, without
// regard to case.
bool TokenAt(std::string_view text, std::size_t i, const std::string& token, const std::string& upperToken) {
    if (i + token.size() > text.size() || text[i] != '<' || text[i + 1] != '<') return false;
    return AnsiUpperCase(text.substr(i, token.size())) == upperToken;
}

// Replaces every occurrence of token in scan, without regard to case, by
// value, and the same bytes of line alike; scan takes the value as it is, or
// as kInserted bytes when it is a contact's value, never to be scanned again.
// False, the line left as it was, when the result would pass limit bytes.
bool ReplaceScannable(std::string& line, std::string& scan, const std::string& token, const std::string& value,
                      bool inserted, std::size_t limit) {
    const std::string upperToken = AnsiUpperCase(token);
    const std::string hidden(inserted ? value.size() : 0, kInserted);
    std::string newLine, newScan;
    for (std::size_t i = 0; i < scan.size();) {
        if (TokenAt(scan, i, token, upperToken)) {
            if (newLine.size() + value.size() > limit) return false;
            newLine += value;
            newScan += inserted ? hidden : value;
            i += token.size();
        } else {
            newLine += line[i];
            newScan += scan[i++];
        }
    }
    if (newLine.size() > limit) return false;
    line = std::move(newLine);
    scan = std::move(newScan);
    return true;
}

}  // namespace

std::optional<TTokenSpan> FindToken(const std::string& line, std::size_t from) {
    const auto open = line.find("<<", from);
    const auto close = line.find(">>", from);
    if (open == std::string::npos || close == std::string::npos || close <= open) return std::nullopt;
    // "<<>>" holds an empty name; "<<<>>" has its ">>" inside its "<<" and
    // is no token.
    if (close < open + 2) return std::nullopt;
    return TTokenSpan{open, close + 2, line.substr(open + 2, close - open - 2)};
}

void ReplaceTokenNoCase(std::string& line, const std::string& token, const std::string& value) {
    if (token.empty()) return;
    const std::string upperToken = AnsiUpperCase(token);
    std::string result;
    std::size_t i = 0;
    while (i < line.size()) {
        if (i + token.size() <= line.size() && AnsiUpperCase(std::string_view(line).substr(i, token.size())) == upperToken) {
            result += value;
            i += token.size();
        } else {
            result += line[i++];
        }
    }
    line = std::move(result);
}

TMailMerge::TMailMerge(TWildcardTable& table, std::vector<TMergeField> fields, std::string titleField)
    : table_(table), fields_(std::move(fields)), titleField_(std::move(titleField)) {
    for (auto& field : fields_) field.DisplayName = UtilSistema::UpperCaseAccented(field.DisplayName);
}

std::optional<TMergeField> TMailMerge::BoundField(const TWildcardRow& row) const {
    const std::string& value = row.mValor;
    if (value.size() <= 2) return std::nullopt;
    const auto open = value.find('[');
    const auto close = value.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    const std::string name = UtilSistema::UpperCaseAccented(value.substr(open + 1, close - open - 1));
    for (const auto& field : fields_)
        if (field.DisplayName == name) return field;
    return std::nullopt;
}

bool TMailMerge::VerificarComodines(int level, const std::vector<std::string>& lines, std::string& errorText) const {
    std::string missing;
    std::string perRecipient;
    for (std::string line : lines) {
        while (const auto token = FindToken(line)) {
            const auto row = table_.FindWildcard(token->Name);
            if (!row) {
                AppendListed(missing, token->Name);
            } else if (level != wlAny) {
                if (const auto field = BoundField(*row)) {
                    if (level == wlNoFields || AnsiUpperCase(field->FieldName) != AnsiUpperCase(titleField_))
                        AppendListed(perRecipient, token->Name);
                }
            }
            const std::string whole = line.substr(token->Start, token->End - token->Start);
            ReplaceTokenNoCase(line, whole, " ");
        }
    }
    if (!missing.empty()) {
        errorText = Replace(kMissingWildcards, missing);
        return false;
    }
    if (!perRecipient.empty()) {
        errorText = Replace(kPerRecipientWildcards, perRecipient);
        return false;
    }
    errorText.clear();
    return true;
}

std::string TMailMerge::FieldValue(const TMergeField& field, bool useGivenName, const std::string& givenName,
                                   const TMailMergeContact& contact) const {
    const std::string upperName = AnsiUpperCase(field.FieldName);
    if (upperName == AnsiUpperCase(titleField_)) return useGivenName ? givenName : contact.FieldText(field.FieldName);
    for (const auto& memo : kMemoFields)
        if (upperName == memo.Name) return contact.MemoRows(field.FieldName, memo.Cells);
    return contact.FieldText(field.FieldName);
}

std::string TMailMerge::PlainValue(const TWildcardRow& row, TDateTime now) {
    const std::string name = UtilSistema::UpperCaseAccented(row.sComodin);
    if (name == "DAY") return std::to_string(UtilSistema::DayOfDate(now));
    if (name == "WEEKDAY") return UtilSistema::GetDayName(true, now);
    if (name == "MONTH") return std::to_string(UtilSistema::MonthOfDate(now));
    if (name == "MONTHNAME")
        return UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(UtilSistema::MonthOfDate(now), true));
    if (name == "YEAR") return std::to_string(UtilSistema::YearOfDate(now));
    if (name == "DATE") return UtilSistema::FormatDateShortInWords(false, now);
    if (name == "LONGDATE") return UtilSistema::FormatDateInWords(false, now);
    if (name == "TIME") return FormatDateTime(FormatSettings.LongTimeFormat, now);
    return row.mValor;
}

void TMailMerge::SustituirComodines(bool useGivenName, const std::string& givenName, const TMailMergeContact& contact,
                                    std::vector<std::string>& out, const std::vector<std::string>& lines,
                                    TDateTime now) const {
    out.clear();
    std::size_t merged = 0;
    for (const std::string& typed : lines) {
        // The scan restarts where the last token stood, so a plain row's
        // value that holds a token is expanded on a later pass, while a token
        // left as typed is passed over. A contact's value is never scanned:
        // its bytes stand as kInserted in scan, where no token is found.
        std::string line = typed;
        std::string scan = typed;
        std::size_t from = 0;
        for (int pass = 0; pass < kMaxPassesPerLine; ++pass) {
            const auto token = FindToken(scan, from);
            if (!token) break;
            const auto row = token->Name.find(kInserted) == std::string::npos ? table_.FindWildcard(token->Name)
                                                                               : std::nullopt;
            if (!row) {
                from = token->End;
                continue;
            }
            std::string value;
            const auto field = BoundField(*row);
            if (field)
                value = FieldValue(*field, useGivenName, givenName, contact);
            else
                value = PlainValue(*row, now);
            if (!ReplaceScannable(line, scan, scan.substr(token->Start, token->End - token->Start), value,
                                  field.has_value(), kMaxMergedBytes - merged))
                throw EMailMerge(kMergeTooLarge);
            from = token->Start;
        }
        merged += line.size();
        if (merged > kMaxMergedBytes) throw EMailMerge(kMergeTooLarge);
        out.push_back(std::move(line));
    }
}

}  // namespace vesora
