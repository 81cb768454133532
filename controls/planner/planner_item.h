// One item of a planner: a span of time with its look and what the user may
// do with it. Times are whole milliseconds on the recurrence library's scale
// (TMs), so that layouts and drags never round a minute away. Colours are
// 0x00BBGGRR values; kNoColour leaves a colour out (no gradient).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/recurrence/recurrence_pattern.h"
#include "platform/os/date_time.h"

namespace vesora::planner {

using recurrence::TMs;
using TColour = std::uint32_t;

inline constexpr TColour kNoColour = 0x1FFFFFFF;
inline constexpr TColour kFuchsia = 0xFF00FF;
inline constexpr TColour kGreen = 0x008000;
inline constexpr TColour kBlue = 0xFF0000;
inline constexpr TColour kMaroon = 0x000080;
inline constexpr TColour kBlack = 0x000000;
inline constexpr TColour kWhite = 0xFFFFFF;

enum class TItemShape : std::uint8_t { Rectangle, Hexagon };
enum class TCompletionDisplay : std::uint8_t { None, Vertical };

struct TPlannerItem {
    // The record's key (0: none) and the occurrence's span.
    std::int32_t Key = 0;
    TMs Start = 0;
    TMs End = 0;
    TItemShape Shape = TItemShape::Rectangle;
    std::string Caption;
    std::string Notes;
    TColour TrackColour = kBlue;
    TColour CaptionColour = 0x87F2F8;
    TColour GradientEnd = kNoColour;
    TCompletionDisplay Completion = TCompletionDisplay::Vertical;
    int Percent = 0;
    // Index into the planner's images; -1 for none.
    int Image = -1;
    // A non-empty text draws the attachment mark.
    std::string Attachment;
    bool FixedPosition = false;
    bool FixedSize = false;
    // In the all-day row of a time grid rather than in the grid.
    bool InHeader = false;
    // The occurrence of the record's row as stored (the current one), not a
    // later one from its rule.
    bool Current = true;
};

}  // namespace vesora::planner
