// The program-wide appearance settings that forms apply to their controls
// (colours of read-only, editable and focused edits, emphasised labels,
// information panels, grid selection, toolbar gradients), the masks of date
// edits, and the colour arithmetic they share. The shell copies four of them
// from the options whenever the options are applied (TitleBold, TitleColor,
// FocusColor, ToolbarGradient); the others keep their starting values.
//
// Colours are stored colour values: red in the low byte (0x00BBGGRR).
#pragma once

#include <cstdint>
#include <string>

namespace vesora::UtilSistema {

using TColorValue = std::uint32_t;

// The "none" colour: a font or panel colour that is left as it is.
inline constexpr TColorValue kColorNone = 0x1FFFFFFF;

struct TAppearanceSettings {
    // The folder of the error log, the position memory and the user spell
    // folder when not empty (see GetDataFolder).
    std::string DataFolderOverride;
    bool TitleBold = true;
    TColorValue TitleColor = 0x800000;  // navy: message texts and emphasised labels
    TColorValue WarningColor = 0x0000FF;
    TColorValue FocusColor = 0xFFFFE0;
    TColorValue ReadOnlyColor = 0xEEEEEE;
    TColorValue EditableColor = 0xFFFFFF;
    TColorValue AlternateColor = 0xDDDDDD;  // edits of mode 2
    TColorValue InfoPanelColor1 = 0xFFE3FF;
    TColorValue InfoPanelTextColor1 = 0x800000;
    TColorValue InfoPanelColor2 = 0xFFFFFF;
    TColorValue InfoPanelTextColor2 = 0x000080;
    TColorValue SelectionColor = 0x808000;  // selections drawn without focus
    bool ToolbarGradient = true;
    int DarkenPercent = 20;
    std::string DateMask = "!99/99/9999;1;_";
    int DefaultColumnWidth = 100;
};

// The program's settings, with the values above until the shell sets them.
TAppearanceSettings& AppearanceSettings();

// Each of the three colour bytes times (100 - p) / 100, rounded to the
// nearest integer; p is the percent (DarkenPercent when 0) limited to 1..99.
// The high byte becomes 0.
TColorValue DarkenColor(TColorValue color, int percent);

// The colour of an edit in a mode: 0 read-only, 2 the alternate colour, any
// other editable.
TColorValue GetEditColor(int mode);

}  // namespace vesora::UtilSistema
