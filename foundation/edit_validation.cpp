// Date, time and number entry rules.
#include "foundation/edit_validation.h"

#include <algorithm>

#include "foundation/date_formats.h"
#include "foundation/message_boxes.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"

namespace vesora::UtilSistema {
namespace {

// Decides whether typed dates, times and numbers can be stored, and reshapes time text while keys
// are pressed. CheckDateText and CheckTimeText only return a verdict; the tClaseAux handlers turn
// it into a stored value, a cleared field or a warning. They leave the outcome in Valid on one
// shared instance, which ConsumeValidity reads and resets. CompleteAmPmKey and StepTimeText return
// the new text and leave it to the caller to apply it.
constexpr std::size_t kAmPmStart = 6;  // "hh:mm " comes before the AM/PM text

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::size_t LongerAmPmLength() {
    const TFormatSettings& s = DateTimeSettings();
    return std::max(s.TimeAMString.size(), s.TimePMString.size());
}

char32_t AsciiUpper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

char32_t FirstLetter(const std::string& text) {
    return text.empty() ? 0 : AsciiUpper(static_cast<unsigned char>(text[0]));
}

// Two digits of a time text, "_" read as a blank; 0 when they are no number.
int TimePart(const std::string& text, std::size_t at) {
    // Text that ends before this position gives an empty part and so 0. "_9" becomes " 9", then
    // "9", and yields 9.
    std::string part = text.size() > at ? text.substr(at, 2) : "";
    std::replace(part.begin(), part.end(), '_', ' ');
    const std::size_t digits = part.find_first_not_of(' ');
    part = digits == std::string::npos ? "" : part.substr(digits);
    std::int32_t value = 0;
    return TryStrToInt(part, value) ? value : 0;
}

void Warn(const char* format, const std::string& text) {
    Avisos::ShowMessageBox("Erreur", Format(format, text.c_str()), Avisos::mkWarning);
}

}  // namespace

bool IsBlankDateText(std::string_view text) {
    return text.empty() || text == "  /  /    " || text == "__/__/____";
}

std::string TimeMask() {
    if (!DateFormats().TwelveHourClock) return "!99:99;1;_";
    // There is one "c" place for each character of the longer AM/PM text, so either text fits;
    // with two-letter texts the mask is "!99:99 cc;1;_".
    return "!99:99 " + std::string(LongerAmPmLength(), 'c') + ";1;_";
}

std::string TimeWidthSample() {
    if (!DateFormats().TwelveHourClock) return "HH:MM  ";
    return "HH:MM  " + std::string(LongerAmPmLength(), 'M') + " ";
}

// Blank text is settled before parsing, so value is written only for text that goes to the parser.
TDateCheck CheckDateText(const std::string& text, bool blankRefused, TDateTime& value) {
    if (IsBlankDateText(text)) return blankRefused ? TDateCheck::BlankRefused : TDateCheck::Blank;
    return TryStrToDate(text, value, DateTimeSettings()) ? TDateCheck::Valid : TDateCheck::Invalid;
}

TTimeCheck CheckTimeText(const std::string& typed, bool maskEdit) {
    TTimeCheck check;
    std::string t = typed;
    // The underscores are removed only from the copy t; the position test below needs typed with
    // its places intact.
    t.erase(std::remove(t.begin(), t.end(), '_'), t.end());
    t = Trimmed(t);
    if (t.empty() || t == ":") {
        check.Action = TTimeCheck::Clear;
        return check;
    }
    // Only a one-digit hour may leave a position empty, and only the first.
    const char blank = maskEdit ? '_' : ' ';
    // Starts at 1, so with maskEdit "_9:30" passes while "1_:30" is turned away before parsing.
    // The limit keeps the index inside shorter texts.
    for (std::size_t i = 1; i < std::min<std::size_t>(5, typed.size()); ++i)
        if (typed[i] == blank) return check;
    if (!TryStrToTime(t, check.Time, DateTimeSettings())) return check;
    // In twelve-hour mode a trimmed text of at most six characters has no AM/PM part, so AM is
    // supplied: "09:30 " becomes "09:30 " followed by the AM text.
    if (DateFormats().TwelveHourClock && t.size() <= kAmPmStart) {
        check.Action = TTimeCheck::StoreText;
        check.Text = typed.substr(0, kAmPmStart) + DateTimeSettings().TimeAMString;
        return check;
    }
    check.Action = TTimeCheck::StoreTime;
    return check;
}

TAmPmKey CompleteAmPmKey(const std::string& text, int caret, char32_t key) {
    TAmPmKey result;
    if (!DateFormats().TwelveHourClock) return result;
    // In the digit part only the space is held back; other keys go on to the edit.
    if (caret < int(kAmPmStart)) {
        result.Swallow = key == ' ';
        return result;
    }
    // From position 6 on each key is swallowed, so the AM/PM part changes only as a whole, through
    // NewText.
    result.Swallow = true;
    const std::string& am = DateTimeSettings().TimeAMString;
    const std::string& pm = DateTimeSettings().TimePMString;
    const char32_t upper = AsciiUpper(key);
    const std::string* chosen = nullptr;
    if (upper == FirstLetter(am)) {
        chosen = &am;
    } else if (upper == FirstLetter(pm)) {
        chosen = &pm;
    } else if (key == ' ') {
        const char32_t seventh = text.size() > kAmPmStart ? AsciiUpper(static_cast<unsigned char>(text[kAmPmStart])) : 0;
        // Space toggles: a text showing AM gets PM, and anything else, a missing part included,
        // gets AM.
        chosen = seventh != FirstLetter(am) ? &am : &pm;
    }
    if (chosen) {
        std::string head = text.substr(0, kAmPmStart);
        // Pads a short text to six characters so that the AM/PM text begins at its fixed position.
        head.resize(kAmPmStart, ' ');
        result.NewText = head + *chosen;
    }
    return result;
}

std::optional<std::string> StepTimeText(const std::string& text, int caret, bool up) {
    const bool twelve = DateFormats().TwelveHourClock;
    // Borrows the toggle of the space key, so up and down do the same here.
    if (twelve && caret > 5) return CompleteAmPmKey(text, int(kAmPmStart), ' ').NewText;
    if (caret == 0 || caret == 1) {
        int h = TimePart(text, 0);
        if (up) {
            // Hours stop at the ends and do not wrap: 23 stays 23, or 12 in twelve-hour mode, and
            // 0 is the lowest.
            if (h < (twelve ? 12 : 23)) ++h;
        } else if (h > 0) {
            --h;
        }
        // "09:30" with the caret at 1 and up gives "10:30"; everything from the colon on is kept.
        return Format("%.2d", h) + (text.size() > 2 ? text.substr(2) : "");
    }
    if (caret == 3 || caret == 4) {
        int m = TimePart(text, 3);
        if (up) {
            if (m < 59) ++m;
        } else if (m > 0) {
            --m;
        }
        std::string head = text.substr(0, 3);
        head.resize(3, ' ');
        return head + Format("%.2d", m) + (text.size() > 5 ? text.substr(5) : "");
    }
    // On the colon, or at other positions without digits to step, there is no new text.
    return std::nullopt;
}

// Empty text passes, because Validar_Real_Campo takes it as a request to clear the field. A
// refusal shows its own warning here.
bool IsValidFloatText(const std::string& text) {
    double value = 0;
    if (text.empty() || TryStrToFloat(text, value)) return true;
    Warn(kBadReal, text);
    return false;
}

bool IsValidIntegerText(const std::string& text) {
    std::int32_t value = 0;
    if (text.empty() || TryStrToInt(text, value)) return true;
    Warn(kBadInteger, text);
    return false;
}

TFieldValueKind GetFieldValueKind(const TField* field) {
    switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString: return fvkText;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftBCD:
        case ftAutoInc:
        case ftLargeint: return fvkInteger;
        case ftFloat: {
            // A float field counts as money only when its Currency flag is set; if the cast fails
            // it is a plain real.
            const auto* real = dynamic_cast<const TFloatField*>(field);
            return real && real->Currency ? fvkMoney : fvkReal;
        }
        case ftCurrency: return fvkMoney;
        case ftDate: return fvkDate;
        case ftDateTime:
        case ftTimeStamp: return fvkDateTime;
        case ftTime: return fvkTime;
        case ftBoolean: return fvkBoolean;
        case ftMemo:
        case ftFmtMemo: return fvkMemo;
        default: return fvkOther;
    }
}

// Tests without any message and drops the parsed value. Unlike IsValidFloatText, it has no
// exception for empty text, and integers are read with 64 bits.
bool IsValidValueForKind(const std::string& text, int kind) {
    TDateTime moment = 0;
    double real = 0;
    std::int64_t integer = 0;
    switch (kind) {
        case fvkText:
        case fvkMemo: return true;
        case fvkInteger: return TryStrToInt64(text, integer);
        case fvkReal:
        case fvkMoney: return TryStrToFloat(text, real);
        case fvkDate: return TryStrToDate(text, moment, DateTimeSettings());
        case fvkDateTime: return TryStrToDateTime(text, moment, DateTimeSettings());
        case fvkTime: return TryStrToTime(text, moment, DateTimeSettings());
        case fvkBoolean: {
            std::string upper = text;
            for (char& c : upper) c = char(AsciiUpper(static_cast<unsigned char>(c)));
            return upper == "TRUE" || upper == "FALSE";
        }
        default: return false;
    }
}

void ReportClosedDataset(const std::string& name) {
    Avisos::ShowMessageBox("Erreur", Format(kClosedDataset, name.c_str()), Avisos::mkWarning);
}

void tClaseAux::Validar_Fecha_Campo(TField* sender, const std::string& text) {
    // Reset first, so that an earlier refusal does not cling to this field. When the text is
    // refused the field keeps its old value.
    Valid = true;
    TDateTime value = 0;
    switch (CheckDateText(text, sender->Required(), value)) {
        case TDateCheck::Valid: sender->SetAsDateTime(value); break;
        case TDateCheck::Blank: sender->Clear(); break;
        case TDateCheck::BlankRefused:
            Valid = false;
            Avisos::ShowMessageBox("", kBlankDateRefused, Avisos::mkWarning);
            break;
        case TDateCheck::Invalid:
            Valid = false;
            Avisos::ShowMessageBox("", Format(kBadDate, text.c_str()), Avisos::mkWarning);
            break;
    }
}

void tClaseAux::Validar_Hora_Campo(TField* sender, const std::string& text) {
    Valid = true;
    // Passes false because blank places in this text are spaces, not the underscores of a mask
    // edit.
    const TTimeCheck check = CheckTimeText(text, false);
    switch (check.Action) {
        case TTimeCheck::Clear: sender->Clear(); break;
        case TTimeCheck::StoreText: sender->SetAsString(check.Text); break;
        case TTimeCheck::StoreTime: sender->SetAsDateTime(check.Time); break;
        case TTimeCheck::Invalid:
            Valid = false;
            Avisos::ShowMessageBox("", Format(kBadTime, text.c_str()), Avisos::mkWarning);
            break;
    }
}

void tClaseAux::Validar_Real_Campo(TField* sender, const std::string& text) {
    Valid = IsValidFloatText(text);
    if (!Valid) return;
    if (text.empty())
        sender->Clear();
    else
        sender->SetAsFloat(StrToFloat(text));
}

void tClaseAux::Validar_Entero_Campo(TField* sender, const std::string& text) {
    Valid = IsValidIntegerText(text);
    if (!Valid) return;
    if (text.empty())
        sender->Clear();
    else
        sender->SetAsInteger(StrToInt(text));
}

// Created on the first call and shared by all callers, so Valid reflects only the latest check.
tClaseAux& ClaseAux() {
    static tClaseAux instance;
    return instance;
}

bool ConsumeValidity() {
    const bool valid = ClaseAux().Valid;
    // Resetting makes a refusal count once: a second call returns true until another check fails.
    ClaseAux().Valid = true;
    return valid;
}

}  // namespace vesora::UtilSistema
