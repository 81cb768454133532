// The general and category filter conditions.
#include "shell/filter_rules.h"

#include <cmath>

#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/locate_rules.h"
#include "platform/os/formatting.h"

namespace vesora::PedirFiltro {

namespace {

using LocalizarRegistro::EscapeClause;
using LocalizarRegistro::FilterLocale;
using LocalizarRegistro::LikePatternText;

// Turns the filter dialogs' choices into the text of a where-clause condition. FilterKindOf
// reduces a database type to a kind, FieldTerm prepares the field's side and takes operator and
// value from ValueSide, and BuildFilterCondition joins the terms and adds the special tests that
// FilterControls lets count. BuildCategoryCondition works without the others. An empty term or
// condition means that nothing is tested. The functions keep no state between calls.
constexpr const char* kOperators[] = {" = ", " < ", " <= ", " > ", " >= "};

// Inner quotes are doubled so that only the last quote ends the literal: d'or becomes 'd''or'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Memo fields follow the text rules: Upper on the field, the like pattern and the choice of
// position.
bool IsTextKind(TFilterKind kind) { return kind == TFilterKind::Text || kind == TFilterKind::Memo; }

// The right side for a non-empty text, or false when the kind refuses it.
bool ValueSide(TFilterKind kind, const TFilterChoice& choice, std::string& side) {
    // The operation is used directly as an index, so kOperators must keep the order of
    // TFilterOperation.
    const std::string op = kOperators[choice.Operation];
    const std::string& text = choice.Text;
    switch (kind) {
        case TFilterKind::Text:
        case TFilterKind::Memo: {
            const bool upper = !choice.CaseSensitive;
            // An ordering comparison takes the whole text and ignores the position. The upper case
            // must go with the Upper that FieldTerm puts around the field; otherwise upper-case
            // data would be compared with lower-case text.
            if (choice.Operation != foEqual) {
                side = op + Quoted(upper ? vdblb::UpperCaseByLocale(FilterLocale, text) : text);
                return true;
            }
            const std::string body = LikePatternText(text, upper);
            // The percent signs are added after LikePatternText has prepared the body, so they
            // stay wildcards. For the body DUR, tpAnywhere gives %DUR%, tpStart DUR%, tpEnd %DUR
            // and tpExact plain DUR.
            const char* before = choice.Position == tpAnywhere || choice.Position == tpEnd ? "%" : "";
            const char* after = choice.Position == tpAnywhere || choice.Position == tpStart ? "%" : "";
            side = " like '" + std::string(before) + body + after + "'" + EscapeClause();
            return true;
        }
        case TFilterKind::Integer: {
            std::int64_t value = 0;
            if (!TryStrToInt64(text, value)) return false;
            side = op + IntToStr(value);
            return true;
        }
        case TFilterKind::Float:
        case TFilterKind::Currency: {
            double value = 0;
            // Infinity and NaN are refused too, since neither can be written as a number in the
            // condition.
            if (!TryStrToFloat(text, value) || !std::isfinite(value)) return false;
            side = op + vdblb::FormatAnsiFloat(value);
            return true;
        }
        case TFilterKind::Date:
        case TFilterKind::DateTime: {
            TDateTime value = 0;
            const bool ok = kind == TFilterKind::Date ? TryStrToDate(text, value) : TryStrToDateTime(text, value);
            if (!ok) return false;
            // The time of day is dropped because FieldTerm casts a date-time field to Date: a
            // typed value of 45000.75 is compared as day 45000.
            side = op + Quoted(UtilVdb::DateToSqlText(std::floor(value)));
            return true;
        }
        case TFilterKind::Time: {
            TDateTime value = 0;
            if (!TryStrToTime(text, value)) return false;
            side = op + Quoted(vdblb::FormatAnsiTime(1, value));
            return true;
        }
        case TFilterKind::YesNo: {
            // The four words are accepted in any letter case; another text, even 1 or O, is
            // refused. The chosen operator is kept, so foLess with oui gives " < True".
            const std::string upper = vdblb::UpperCaseByLocale(FilterLocale, text);
            if (upper == "OUI" || upper == "TRUE")
                side = op + "True";
            else if (upper == "NON" || upper == "FALSE")
                side = op + "False";
            else
                return false;
            return true;
        }
        case TFilterKind::Other: return false;
    }
    return false;
}

}  // namespace

// A type not listed becomes Other, which ValueSide refuses; such a field yields a term only for an
// empty text.
TFilterKind FilterKindOf(const TFilterField& field) {
    switch (field.DataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString: return TFilterKind::Text;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftBCD:
        case ftAutoInc:
        case ftLargeint: return TFilterKind::Integer;
        case ftFloat: return field.ShownAsCurrency ? TFilterKind::Currency : TFilterKind::Float;
        case ftCurrency: return TFilterKind::Currency;
        case ftDate: return TFilterKind::Date;
        case ftDateTime:
        case ftTimeStamp: return TFilterKind::DateTime;
        case ftTime: return TFilterKind::Time;
        case ftBoolean: return TFilterKind::YesNo;
        case ftMemo:
        case ftFmtMemo: return TFilterKind::Memo;
        default: return TFilterKind::Other;
    }
}

// The two sides must be prepared alike. With the default choices, a text field Nombre and the
// typed text dur give Upper(Nombre) like '%DUR%' followed by the escape clause.
std::string FieldTerm(const TFilterField& field, const TFilterChoice& typed) {
    // Pasted text may hold line breaks or a NUL, which no quoted value of a
    // statement can.
    TFilterChoice choice = typed;
    choice.Text = LocalizarRegistro::SingleLineText(typed.Text);
    const TFilterKind kind = FilterKindOf(field);
    // This comes before the test for empty text, so an excluded memo gets no NULL term either.
    if (kind == TFilterKind::Memo && choice.NoMemoFields) return "";
    std::string left = field.FieldName;
    if (kind == TFilterKind::DateTime)
        left = "cast(" + left + " as Date)";
    else if ((IsTextKind(kind) || kind == TFilterKind::Other) && !choice.CaseSensitive)
        left = "Upper(" + left + ")";
    // An empty text looks for fields without a value, whatever the operation and position. The
    // left side keeps its cast or Upper.
    if (choice.Text.empty()) return left + " = NULL";
    std::string right;
    if (!ValueSide(kind, choice, right)) return "";
    return left + right;
}

std::string BuildFilterCondition(const TFilterDataSet& dataSet, const TFilterChoice& choice) {
    std::string fieldPart;
    // All fields with an empty text add no term, so the special tests can stand alone. A single
    // field with an empty text does count, as a test for NULL.
    if (choice.FieldIndex > 0 || !choice.Text.empty()) {
        auto add = [&](const TFilterField& field) {
            const std::string term = FieldTerm(field, choice);
            if (term.empty()) return;
            if (!fieldPart.empty()) fieldPart += " or ";
            fieldPart += term;
        };
        // The index is one-based: 2 reads Fields[1]. A negative index or one past the list adds no
        // term.
        if (choice.FieldIndex > 0 && choice.FieldIndex <= static_cast<int>(dataSet.Fields.size()))
            add(dataSet.Fields[choice.FieldIndex - 1]);
        else if (choice.FieldIndex == 0)
            for (const TFilterField& field : dataSet.Fields) add(field);
    }

    const TFilterControls controls = FilterControls(dataSet, choice);
    std::vector<std::string> specials;
    if (choice.Notes) specials.push_back("not (" + dataSet.NotesFieldName + " = NULL)");
    if (choice.History && controls.HistoryEnabled) specials.push_back("(NumHistoriales > 0)");
    if (choice.RtfDocument) specials.push_back("not (mDocRtf = NULL)");
    if (choice.Spreadsheet) specials.push_back("fHojaCalc");
    if (choice.EmbeddedDocument && controls.EmbeddedEnabled) specials.push_back("not (BlobOle = NULL)");
    if (choice.Image) specials.push_back("not (Imagen = NULL)");
    if (choice.LinkedContact && controls.LinkedContactEnabled) specials.push_back("pContacto <> NULL");
    std::string specialPart;
    for (const std::string& special : specials) specialPart += (specialPart.empty() ? "" : " or ") + special;

    std::string condition = fieldPart;
    // With both parts present the inner parentheses are needed, because "and" binds tighter than
    // "or": in A or B and C, the test C would apply to B alone.
    if (!specialPart.empty())
        condition = fieldPart.empty() ? specialPart : "(" + fieldPart + ") and (" + specialPart + ")";
    // The empty case leaves before the negation, which would otherwise produce "not ()".
    if (condition.empty()) return condition;
    if (choice.NotSelected) condition = "not (" + condition + ")";
    // The outer parentheses let the caller join the condition to others without changing its
    // meaning.
    return "(" + condition + ")";
}

// A module number outside the list gives an empty name, so the caption is "Filtrer " alone.
std::string FilterCaption(const std::vector<std::string>& names, int moduleNumber, bool isHistoryTable) {
    if (moduleNumber == 0 && isHistoryTable) return "Filtrer historique";
    const std::string name = moduleNumber >= 0 && moduleNumber < static_cast<int>(names.size())
                                 ? names[moduleNumber] : std::string();
    return "Filtrer " + vdblb::LowerCaseByLocale(FilterLocale, name);
}

TFilterControls FilterControls(const TFilterDataSet& dataSet, const TFilterChoice& choice) {
    TFilterControls controls;
    // An index outside the list is handled as all fields, which keeps the read of Fields below
    // within range.
    const bool allFields = choice.FieldIndex <= 0 || choice.FieldIndex > static_cast<int>(dataSet.Fields.size());
    if (!allFields) {
        const TFilterField& field = dataSet.Fields[choice.FieldIndex - 1];
        controls.PositionEnabled = IsTextKind(FilterKindOf(field));
        controls.TypeName = field.TypeName;
    }
    // The position matters only to the like pattern, which ValueSide builds for foEqual alone.
    if (choice.Operation != foEqual) controls.PositionEnabled = false;
    controls.NoMemoEnabled = allFields;
    controls.HistoryEnabled = !dataSet.IsHistoryTable;
    controls.EmbeddedEnabled = !dataSet.IsHistoryTable;
    controls.LinkedContactEnabled = dataSet.HasContactLink;
    const bool special = choice.Notes || (choice.History && controls.HistoryEnabled) || choice.RtfDocument ||
                         choice.Spreadsheet || (choice.EmbeddedDocument && controls.EmbeddedEnabled) ||
                         choice.Image || (choice.LinkedContact && controls.LinkedContactEnabled);
    // One chosen field is enough even without text, since it then tests for NULL; all fields need
    // a text or a special box that counts.
    controls.OkEnabled = !allFields || !choice.Text.empty() || special;
    return controls;
}

std::string BuildCategoryCondition(const std::vector<int>& checkedIds, bool allCategories, bool notSelected) {
    std::string condition;
    for (int id : checkedIds) {
        if (!condition.empty()) condition += allCategories ? " AND " : " OR ";
        // An id is the one-based position of a character in ATRIBUTOS. Ids 3 and 7 without
        // allCategories test characters 3 and 7 for '1', joined with OR.
        condition += "SUBSTRING(ATRIBUTOS FROM " + std::to_string(id) + " FOR 1) = '1'";
    }
    if (condition.empty()) return condition;
    // Negating the OR form keeps contacts with none of the categories; negating the AND form keeps
    // those that lack at least one.
    if (notSelected) condition = "not (" + condition + ")";
    return "(" + condition + ")";
}

}  // namespace vesora::PedirFiltro
