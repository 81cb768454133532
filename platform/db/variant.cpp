// Variant values and their conversions.
#include "platform/db/variant.h"

#include <cmath>
#include <limits>

#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

// Holds one value of a varying type and converts it on request, throwing EVariantTypeCastError
// when the conversion cannot be done. VarType names the alternative currently held, and the As…
// methods switch on that name before reading it. AsDouble and AsInt64 carry most numeric
// conversions; the narrower integers, currency, dates and booleans build on them. Empty and Null
// differ: Empty reads as zero, false or an empty text, while Null fails each As… conversion, so
// callers test for it or use VarToStr. VarCompareValue orders two values through the same
// conversions, whereas operator== converts nothing.
Variant Variant::Null() {
    Variant v;
    v.Value = NullTag{};
    return v;
}

// The DateValue wrapper gives a date its own alternative, so VarType reports varDate instead of
// taking the day count for a plain number.
Variant Variant::FromDateTime(TDateTime d) {
    Variant v;
    v.Value = DateValue{d};
    return v;
}

TVarType Variant::VarType() const {
    // Indexed by the position of the held alternative, so the entries must stay in the order in
    // which the alternatives of Value are declared. An alternative added or moved there needs the
    // same change here, or each std::get chosen by type would throw.
    static constexpr TVarType types[] = {
        TVarType::varEmpty,   TVarType::varNull,     TVarType::varSmallint, TVarType::varWord,
        TVarType::varInteger, TVarType::varInt64,    TVarType::varDouble,   TVarType::varCurrency,
        TVarType::varDate,    TVarType::varString,   TVarType::varBoolean,  TVarType::varArray,
        TVarType::varByteArray};
    return types[Value.index()];
}

bool Variant::IsArray() const {
    TVarType t = VarType();
    return t == TVarType::varArray || t == TVarType::varByteArray;
}

// Gives the type names that CastError and VarCompareValue put in their messages.
const char* VarTypeName(TVarType Type) {
    switch (Type) {
        case TVarType::varEmpty: return "Empty";
        case TVarType::varNull: return "Null";
        case TVarType::varSmallint: return "Smallint";
        case TVarType::varWord: return "Word";
        case TVarType::varInteger: return "Integer";
        case TVarType::varInt64: return "Int64";
        case TVarType::varDouble: return "Double";
        case TVarType::varCurrency: return "Currency";
        case TVarType::varDate: return "Date";
        case TVarType::varString: return "String";
        case TVarType::varBoolean: return "Boolean";
        case TVarType::varArray: return "Array";
        case TVarType::varByteArray: return "Array of Byte";
    }
    return "Unknown";
}

// Always throws, which is why the conversions can end with a call to it and no return value. The
// message names the type held by this object, so it matters on which variant it is called.
void Variant::CastError(TVarType To) const {
    throw EVariantTypeCastError(std::string("Impossible de convertir une valeur de type (") + VarTypeName(VarType()) +
                                ") en type (" + VarTypeName(To) + ")");
}

// Null, arrays and texts that do not parse as a number leave the switch and end in the cast error.
// A date gives its day count.
double Variant::AsDouble() const {
    switch (VarType()) {
        case TVarType::varEmpty: return 0;
        case TVarType::varSmallint: return std::get<std::int16_t>(Value);
        case TVarType::varWord: return std::get<std::uint16_t>(Value);
        case TVarType::varInteger: return std::get<std::int32_t>(Value);
        case TVarType::varInt64: return static_cast<double>(std::get<std::int64_t>(Value));
        case TVarType::varDouble: return std::get<double>(Value);
        case TVarType::varCurrency: return std::get<TCurrency>(Value).ToDouble();
        case TVarType::varDate: return std::get<DateValue>(Value).Days;
        case TVarType::varBoolean: return std::get<bool>(Value) ? 1 : 0;
        case TVarType::varString: {
            double d;
            if (TryStrToFloat(std::get<std::string>(Value), d)) return d;
            break;
        }
        default: break;
    }
    CastError(TVarType::varDouble);
}

std::int64_t Variant::AsInt64() const {
    switch (VarType()) {
        case TVarType::varEmpty: return 0;
        case TVarType::varSmallint: return std::get<std::int16_t>(Value);
        case TVarType::varWord: return std::get<std::uint16_t>(Value);
        case TVarType::varInteger: return std::get<std::int32_t>(Value);
        case TVarType::varInt64: return std::get<std::int64_t>(Value);
        case TVarType::varBoolean: return std::get<bool>(Value) ? 1 : 0;
        case TVarType::varCurrency: {
            // Round the ten-thousandths to a whole, ties to even.
            std::int64_t v = std::get<TCurrency>(Value).Value;
            // Division truncates toward zero, so r has the sign of v and each of the two tests
            // below serves one sign. 2.5 is 25000: q = 2, r = 5000, q is even and stays 2. 3.5
            // gives q = 3, which is odd and becomes 4; -3.5 gives -4.
            std::int64_t q = v / 10000, r = v % 10000;
            if (r > 5000 || (r == 5000 && (q & 1))) ++q;
            if (r < -5000 || (r == -5000 && (q & 1))) --q;
            return q;
        }
        case TVarType::varString: {
            std::int64_t i;
            // The integer parse comes first because a double cannot hold every 64-bit integer
            // exactly; large whole numbers would lose their last digits on the way through it.
            if (TryStrToInt64(std::get<std::string>(Value), i)) return i;
            double d;
            if (!TryStrToFloat(std::get<std::string>(Value), d)) break;
            // A text with a fraction is rounded by the double case below. Its error is caught so
            // that the final CastError runs on this variant and names String, not Double, as the
            // source type.
            Variant asDouble(d);
            try {
                return asDouble.AsInt64();
            } catch (const EVariantTypeCastError&) {
                break;
            }
            break;
        }
        case TVarType::varDouble:
        case TVarType::varDate: {
            double d = AsDouble();
            // Under the default rounding mode ties go to even, as in the currency case: 2.5 gives
            // 2 and 3.5 gives 4.
            double r = std::nearbyint(d);
            // The bounds are -2^63, included, and 2^63, excluded, because the largest 64-bit
            // integer has no exact double. Infinities and NaN are refused too; casting any such
            // value would be undefined behaviour.
            if (std::isfinite(r) && r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)
                return static_cast<std::int64_t>(r);
            break;
        }
        default: break;
    }
    CastError(TVarType::varInt64);
}

// Converts through AsInt64 and then checks the range of T, so narrowing never wraps: 40000 fits a
// Word but raises an error as a Smallint.
template <typename T>
T Variant::Narrowed(TVarType To) const {
    std::int64_t v;
    try {
        v = AsInt64();
    } catch (const EVariantTypeCastError&) {
        // Raises the error again with the type the caller asked for, where AsInt64 would have
        // named Int64.
        CastError(To);
    }
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) CastError(To);
    return static_cast<T>(v);
}

std::int32_t Variant::AsInteger() const { return Narrowed<std::int32_t>(TVarType::varInteger); }

std::int16_t Variant::AsSmallint() const { return Narrowed<std::int16_t>(TVarType::varSmallint); }

std::uint16_t Variant::AsWord() const { return Narrowed<std::uint16_t>(TVarType::varWord); }

TCurrency Variant::AsCurrency() const {
    switch (VarType()) {
        case TVarType::varCurrency: return std::get<TCurrency>(Value);
        case TVarType::varInt64: {
            std::int64_t v = std::get<std::int64_t>(Value);
            // Checked before multiplying, since signed overflow is undefined. Amounts are kept in
            // ten-thousandths, so the largest whole number accepted is 922337203685477.
            if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000) break;
            return TCurrency::FromScaled(v * 10000);
        }
        case TVarType::varString: {
            TCurrency c;
            if (TryStrToCurr(std::get<std::string>(Value), c)) return c;
            break;
        }
        case TVarType::varNull:
        case TVarType::varArray:
        case TVarType::varByteArray: break;
        // Empty, the smaller integers, doubles, dates and booleans go through a double;
        // TryFromDouble decides whether the result can be held.
        default: {
            TCurrency c;
            if (TCurrency::TryFromDouble(AsDouble(), c)) return c;
            break;
        }
    }
    CastError(TVarType::varCurrency);
}

TDateTime Variant::AsDateTime() const {
    switch (VarType()) {
        case TVarType::varDate: return std::get<DateValue>(Value).Days;
        case TVarType::varString: {
            TDateTime d;
            if (TryStrToDateTime(std::get<std::string>(Value), d)) return d;
            break;
        }
        case TVarType::varNull:
        case TVarType::varArray:
        case TVarType::varByteArray:
        case TVarType::varBoolean: break;
        // Empty and the numeric types are taken as a day count, so Empty gives day 0. Booleans are
        // refused above, although AsDouble would accept them.
        default: return AsDouble();
    }
    CastError(TVarType::varDate);
}

bool Variant::AsBoolean() const {
    switch (VarType()) {
        case TVarType::varEmpty: return false;
        case TVarType::varBoolean: return std::get<bool>(Value);
        case TVarType::varString: {
            const std::string& s = std::get<std::string>(Value);
            // The two words are tried without regard to case, then any number counts as true
            // unless it is zero: "2" is true, "0" is false, and other texts raise the cast error.
            if (SameText(s, "True")) return true;
            if (SameText(s, "False")) return false;
            double d;
            if (TryStrToFloat(s, d)) return d != 0;
            break;
        }
        case TVarType::varNull:
        case TVarType::varArray:
        case TVarType::varByteArray: break;
        default: return AsDouble() != 0;
    }
    CastError(TVarType::varBoolean);
}

std::string Variant::AsString() const {
    switch (VarType()) {
        case TVarType::varEmpty: return std::string();
        case TVarType::varSmallint:
        case TVarType::varWord:
        case TVarType::varInteger:
        case TVarType::varInt64: return IntToStr(AsInt64());
        case TVarType::varDouble: return FloatToStr(std::get<double>(Value));
        case TVarType::varCurrency: return CurrToStr(std::get<TCurrency>(Value));
        case TVarType::varDate: return DateTimeToStr(std::get<DateValue>(Value).Days);
        case TVarType::varString: return std::get<std::string>(Value);
        case TVarType::varBoolean: return std::get<bool>(Value) ? "True" : "False";
        case TVarType::varByteArray: {
            const auto& b = std::get<std::vector<std::uint8_t>>(Value);
            // Bytes are copied one for one, zeros included, with no hexadecimal or other encoding;
            // AsBytes turns such a text back into the same bytes.
            return std::string(b.begin(), b.end());
        }
        default: break;
    }
    CastError(TVarType::varString);
}

// Returns a copy, so changing the result leaves this variant alone. A byte array is widened to one
// integer variant per byte; Empty is an error here, while AsBytes gives it no bytes.
std::vector<Variant> Variant::AsArray() const {
    if (VarType() == TVarType::varArray) return std::get<std::vector<Variant>>(Value);
    if (VarType() == TVarType::varByteArray) {
        std::vector<Variant> out;
        for (std::uint8_t b : std::get<std::vector<std::uint8_t>>(Value)) out.emplace_back(static_cast<std::int32_t>(b));
        return out;
    }
    CastError(TVarType::varArray);
}

std::vector<std::uint8_t> Variant::AsBytes() const {
    switch (VarType()) {
        case TVarType::varByteArray: return std::get<std::vector<std::uint8_t>>(Value);
        case TVarType::varEmpty: return {};
        case TVarType::varString: {
            const std::string& s = std::get<std::string>(Value);
            return std::vector<std::uint8_t>(s.begin(), s.end());
        }
        case TVarType::varArray: {
            std::vector<std::uint8_t> out;
            for (const Variant& e : std::get<std::vector<Variant>>(Value)) {
                // Elements may be of any type AsInt64 accepts. One that cannot be converted raises
                // its own error, naming the element's type; one outside 0 to 255 raises the error
                // of the whole array.
                std::int64_t b = e.AsInt64();
                if (b < 0 || b > 255) CastError(TVarType::varByteArray);
                out.push_back(static_cast<std::uint8_t>(b));
            }
            return out;
        }
        default: break;
    }
    CastError(TVarType::varByteArray);
}

int Variant::ArrayCount() const {
    if (VarType() == TVarType::varArray) return static_cast<int>(std::get<std::vector<Variant>>(Value).size());
    if (VarType() == TVarType::varByteArray)
        return static_cast<int>(std::get<std::vector<std::uint8_t>>(Value).size());
    CastError(TVarType::varArray);
}

Variant Variant::Element(int Index) const {
    // For a non-negative index, ArrayCount also rejects variants that are not arrays, so past this
    // line the value is one of the two array kinds.
    if (Index < 0 || Index >= ArrayCount()) throw EVariantError("Indice de tableau hors limites");
    if (VarType() == TVarType::varArray) return std::get<std::vector<Variant>>(Value)[static_cast<size_t>(Index)];
    return Variant(static_cast<std::int32_t>(std::get<std::vector<std::uint8_t>>(Value)[static_cast<size_t>(Index)]));
}

// Values of different types are never equal, even when they stand for the same number: Integer 1
// differs from Double 1. Use VarCompareValue to compare across types.
bool Variant::operator==(const Variant& Other) const { return Value == Other.Value; }

Variant VarArrayOf(std::initializer_list<Variant> Values) { return Variant(std::vector<Variant>(Values)); }

// Null becomes an empty text instead of the error AsString would raise; an array that is not made
// of bytes still raises it.
std::string VarToStr(const Variant& V) { return V.IsNull() ? std::string() : V.AsString(); }

namespace {

// Dates count as numbers here, booleans and texts do not.
bool IsNumeric(TVarType t) {
    switch (t) {
        case TVarType::varSmallint:
        case TVarType::varWord:
        case TVarType::varInteger:
        case TVarType::varInt64:
        case TVarType::varDouble:
        case TVarType::varCurrency:
        case TVarType::varDate: return true;
        default: return false;
    }
}

bool IsIntegral(TVarType t) {
    return t == TVarType::varSmallint || t == TVarType::varWord || t == TVarType::varInteger || t == TVarType::varInt64;
}

// Needs only operator<, so it also serves byte vectors, which compare byte by byte with a shorter
// prefix first.
template <typename T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The type of A chooses how the two are compared and B is converted to suit, so swapping them may
// change the basis: text "10" against integer 9 compares as text, integer 9 against text "10" as
// numbers. A B that cannot be converted raises its cast error. CaseInsensitive matters only when A
// is a text.
int VarCompareValue(const Variant& A, const Variant& B, bool CaseInsensitive) {
    TVarType ta = A.VarType(), tb = B.VarType();
    if (ta == TVarType::varString) {
        std::string b = B.AsString();
        return CaseInsensitive ? AnsiCompareText(A.AsString(), b) : AnsiCompareStr(A.AsString(), b);
    }
    if (ta == TVarType::varBoolean) return Order(A.AsBoolean(), B.AsBoolean());
    // Kept in 64-bit integers so that large values differing by one are not merged by rounding to
    // double; this must come before the general numeric test.
    if (IsIntegral(ta) && (IsIntegral(tb) || tb == TVarType::varString)) return Order(A.AsInt64(), B.AsInt64());
    if (ta == TVarType::varCurrency) return Order(A.AsCurrency(), B.AsCurrency());
    if (IsNumeric(ta)) return Order(A.AsDouble(), tb == TVarType::varDate ? B.AsDateTime() : B.AsDouble());
    if (ta == TVarType::varByteArray) return Order(A.AsBytes(), B.AsBytes());
    // Empty equals Empty. With Null or a general array as A, or Empty against another type, there
    // is no order and the error below is thrown.
    if (ta == TVarType::varEmpty && tb == TVarType::varEmpty) return 0;
    throw EVariantTypeCastError(std::string("Impossible de comparer des valeurs de type (") + VarTypeName(ta) +
                                ") et (" + VarTypeName(tb) + ")");
}

}  // namespace vesora
