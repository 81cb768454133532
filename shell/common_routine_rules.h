// The rules of the common routines without a window: which content pages of
// a record are marked filled and which one to show, the user-fields page's
// geometry, the stretch rules, the planners' look and month headers, the
// record pictures' stored form and the network message files.
#pragma once

#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/appearance.h"

class QImage;

namespace vesora {

// Page marks. -------------------------------------------------------------

// A record's field as the page marks read it; none when the record has no
// such field.
struct TMarkField {
    bool Null = true;
    bool Numeric = false;
    double Number = 0;
};
using TMarkFieldReader = std::function<std::optional<TMarkField>(const std::string& name)>;
// Whether a page is filled: any of the ";"-separated fields not null, a
// numeric one only when not 0. The spreadsheet page is filled instead when
// the record has a stored sheet.
bool PageFilled(std::string_view page, std::string_view fields, const TMarkFieldReader& read, bool hasSheet);

// The page to show instead of an unmarked content page: the first marked of
// tsNotas, tsHistorial, tsDocRtf, tsDocumento, tsImagen; empty when the
// active page is not one of them, is marked, or none is marked.
std::string FilledPageToShow(std::string_view activePage,
                             const std::function<bool(std::string_view page)>& marked);

// A pages control's captions taken from a menu: page i takes item i's
// caption without its hot-key mark; pages beyond the menu's items keep
// their own caption.
std::vector<std::string> InfoPageCaptions(std::span<const std::string> pageCaptions,
                                          std::span<const std::string> menuCaptions);

// User fields. ------------------------------------------------------------

// A control of a user-fields page: numbered by the last character of its
// name (0 meaning 10), -1 for any other.
int UserFieldNumber(std::string_view name);

struct TUserFieldLayout {
    bool Valid = false;
    std::int32_t NeededHeight = 0, NeededWidth = 0, LeftColumnX = 0, RightColumnX = 0;
    std::array<std::int32_t, 10> LabelTop{}, MemoTop{};
    std::int32_t MemoWidth = 0, MemoHeight = 0;
};
struct TUserFieldControl {
    std::string Name;
    bool IsLabel = false;  // else a data-aware memo
    QRect Bounds;
};
// The design geometry, taken once.
TUserFieldLayout CaptureUserFieldLayout(std::span<const TUserFieldControl> controls);
// Each of the five rows of two fields gets a fifth of the spare height, each
// memo half of the spare width; nothing without a valid layout.
void ArrangeUserFields(std::span<TUserFieldControl> controls, const TUserFieldLayout& layout, QSize client);

// Stretching. -------------------------------------------------------------

// The new width of a control in a container; none to keep it.
struct TStretchControl {
    int Left = 0, Top = 0;
    bool IsMemo = false;
    int Tag = 0;
    int MinWidth = 0, MaxWidth = 0;  // 0: not set
};
std::optional<int> StretchToParentWidth(int containerWidth, const TStretchControl& control);
std::optional<int> StretchToParentHeight(int parentClientHeight, const TStretchControl& control);

// Planners. ---------------------------------------------------------------

inline constexpr UtilSistema::TColorValue kPlannerItemColour = 0x87F2F8;
// The caption colour of a planner item of a priority; none keeps its colour.
std::optional<UtilSistema::TColorValue> PlannerItemColour(bool colourByPriority, int priority);

// The values of the common planner look.
struct TPlannerStyle {
    UtilSistema::TColorValue SelectionColour = 0xFDAD73;
    UtilSistema::TColorValue CurrentTimeColour = 0x00FFFF;
    UtilSistema::TColorValue ItemCaptionColour = kPlannerItemColour;
    UtilSistema::TColorValue ItemSelectionColour = 0x88FFFF;
    UtilSistema::TColorValue ItemSelectedText = 0x800000;
    UtilSistema::TColorValue SideBarFrom = 0xD6D6D6, SideBarTo = 0xFFFFFF;
    bool Overlap = true, DirectMove = true, TimeIndicator = true;
    int DisplayScale = 26;  // unless the display scales to fit
    // A day planner: 12-hour side bar (width 55) or 24 hours (width 50).
    bool AmPm = false;
    int SideBarWidth = 50;
};
TPlannerStyle PlannerStyle(bool dayPlanner, bool twelveHourClock);

// The header captions of a planner over count months from firstMonth of
// year: an empty first caption, then the month's first three letters as
// the month names give them, a carriage return and the year ("nov\r2026"),
// wrapping past December.
std::vector<std::string> PlannerMonthHeaders(int firstMonth, int year, int count);
// Whether the planner must move to show the months from first to last
// (year * 12 + month - 1 numbers): its shown start lies before the first
// month or after the last.
bool PlannerMustMove(int shownStart, int firstMonth, int lastMonth);

// Pictures and messages. -------------------------------------------------

// The bytes stored in a record's "Imagen" field for a picture file: a JPEG
// file byte for byte; any other picture the reader accepts at its own size,
// transparent pixels on white, as a JPEG of quality 25. None when the file
// cannot be read or is not a picture the reader accepts.
inline constexpr int kStoredImageQuality = 25;
std::optional<std::string> StoredImageBytes(const std::string& path);
// A picture as JPEG bytes of a quality (1..100); none on an encoder error.
std::optional<std::string> EncodeJpeg(const QImage& image, int quality);

// A network message holds at most this many characters.
inline constexpr int kMaxCaracteresMensaje = 64000;
// The text of a message file (UTF-8); none when it cannot be read, is not
// text, or holds more than a message may.
std::optional<std::string> ReadMessageFile(const std::string& path);
// Writes the text whole (through a temporary file); false on an error.
bool WriteMessageFile(const std::string& path, std::string_view text);

}  // namespace vesora
