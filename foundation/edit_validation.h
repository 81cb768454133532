// The rules of date, time and number entry, apart from any widget: which
// texts are blank, valid or refused, how a twelve-hour time is completed with
// its AM/PM text, how the arrow keys step hours and minutes, which keys a
// number edit takes. The user-interface layer installs them on its edits;
// the set-text handlers of fields are installed here directly.
//
// Masks are written in the edit-mask notation of the form descriptions:
// "!99/99/9999;1;_" is two optional digits, "/", two, "/", four; literals kept
// in the value; "_" marks an empty position. Caret positions count from 0.
//
// One tClaseAux object per process keeps the result of the last validation
// (Valid) and the check-list click flag; its handlers show refusals through
// the installed message boxes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/date_time.h"

namespace vesora {
class TField;
}

namespace vesora::UtilSistema {

// Kinds of value a field holds, as the filter dialog and the validation tell them.
enum TFieldValueKind {
    fvkText = 0, fvkInteger = 1, fvkReal = 2, fvkMoney = 3, fvkDate = 4, fvkDateTime = 5,
    fvkTime = 6, fvkBoolean = 7, fvkMemo = 8, fvkOther = 9,
};

// Refusal texts.
inline constexpr const char* kBlankDateRefused = "On ne peut pas laisser cette date en blanc";
inline constexpr const char* kBadDate = "La date \"%s\" n'est pas correcte";
inline constexpr const char* kBadTime = "L'heure \"%s\" n'est pas correcte";
inline constexpr const char* kBadReal = "\"%s\" n'est pas une valeur r\u00E9elle valide";
inline constexpr const char* kBadInteger = "\"%s\" n'est pas une valeur enti\u00E8re valide";
inline constexpr const char* kClosedDataset =
    "La base de datos del campo %s est\u00E1 cerrada.\rNo se puede asignar control de errores al campo";

// Empty, "  /  /    " or "__/__/____".
bool IsBlankDateText(std::string_view text);
// "!99:99;1;_" on a 24-hour clock; "!99:99 cc;1;_" on a twelve-hour one, with
// as many "c" as the longer of the AM and PM texts.
std::string TimeMask();
// The text whose width a time edit takes: "HH:MM  ", followed on a
// twelve-hour clock by as many "M" as the longer AM/PM text and a blank.
std::string TimeWidthSample();

// A date text as an edit or a field receives it.
enum class TDateCheck { Valid, Blank, BlankRefused, Invalid };
TDateCheck CheckDateText(const std::string& text, bool blankRefused, TDateTime& value);

// A time text: what the field or the edit receives.
struct TTimeCheck {
    enum TAction { Clear, StoreTime, StoreText, Invalid } Action = Invalid;
    TDateTime Time = 0;  // StoreTime: the converted time
    std::string Text;    // StoreText: the typed hour completed with the AM text
};
// typed: the text as typed, mask blanks included. maskEdit: the one-digit
// hour is written with "_" (an edit's text) rather than a blank (a field's).
TTimeCheck CheckTimeText(const std::string& typed, bool maskEdit);

// A key typed in a twelve-hour time edit. Swallow: the key goes no further;
// NewText set: the edit shows that text with the caret at 6.
struct TAmPmKey {
    bool Swallow = false;
    std::optional<std::string> NewText;
};
TAmPmKey CompleteAmPmKey(const std::string& text, int caret, char32_t key);

// The text after an up or down arrow in a time edit at the caret, or nothing
// when the caret stands where the arrows do nothing.
std::optional<std::string> StepTimeText(const std::string& text, int caret, bool up);

// An empty text is valid; otherwise the text must convert, else a warning
// box names it and the result is false.
bool IsValidFloatText(const std::string& text);
bool IsValidIntegerText(const std::string& text);

TFieldValueKind GetFieldValueKind(const TField* field);
// Whether a text converts to a value of the kind: integers, reals (kinds 2
// and 3), dates, date-times, times, "TRUE"/"FALSE" in any case; text and memo
// always; other kinds never.
bool IsValidValueForKind(const std::string& text, int kind);

// The box of a validation attached to a field whose dataset is closed.
void ReportClosedDataset(const std::string& name);

// The event handlers the foundation installs on fields and edits.
class tClaseAux {
public:
    // The set-text handlers of fields.
    void Validar_Fecha_Campo(TField* sender, const std::string& text);
    void Validar_Hora_Campo(TField* sender, const std::string& text);
    void Validar_Real_Campo(TField* sender, const std::string& text);
    void Validar_Entero_Campo(TField* sender, const std::string& text);

    // The result of the last validation.
    bool Valid = true;
    // The last click of a check list came from its box or an arrow key.
    bool CheckClick = false;
};

tClaseAux& ClaseAux();

// The last validation's result, which then goes back to true.
bool ConsumeValidity();

}  // namespace vesora::UtilSistema
