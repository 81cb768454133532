// The appearance the user chose in the options, as the forms apply it: six
// font records, the grid colour, the drop-down rows, toolbar wrapping and
// emphasis. The shell copies them from the option record when it applies
// the options; until then AparienciaActiva is false and forms keep the
// fonts of their design.
//
// Fonts: a record applied to a font sets its name, size, style, colour and
// character set; the character set has no meaning for Qt fonts and is kept
// only in the records.
#pragma once

#include <cstdint>
#include <string>

class QFont;
class QWidget;

namespace vesora::UtilSistema {

// The values of one font record of the option record.
struct TFontFields {
    std::string Name;  // at most 50 characters
    std::int32_t Size = 8;  // points
    std::uint8_t Style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    std::uint32_t Color = 0;  // colour value, red in the low byte
    std::uint8_t Charset = 1;
};

inline constexpr std::uint8_t kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrikeOut = 8;

// The record of the values, the name cut to 50 characters.
TFontFields MakeFontRecord(const std::string& name, std::int32_t size, std::uint8_t style, std::uint32_t color,
                           std::uint8_t charset);
// Copies the font into the record; the colour comes from the widget's text
// colour when a widget is given.
void SaveFontToRecord(const QFont& font, std::uint32_t color, TFontFields& record);
// Sets the font from the record (its colour is the caller's to apply).
void ApplyFontRecord(const TFontFields& record, QFont& font);
// Sets a widget's font and text colour from the record; no widget, no change.
void ApplyFontRecord(const TFontFields& record, QWidget* widget);
// The control shows " <name>, <size>" in the record's size, style and colour
// (not in its face).
void ShowFontRecordInControl(const TFontFields& record, QWidget* control);
// The name is the text before the first "," (trimmed, cut to 50
// characters); the size the text after it as an integer, 8 when it is none;
// style and colour from the control's font.
void ReadFontRecordFromControl(QWidget* control, TFontFields& record);
// Adds bold when asked; sets the text colour unless it is the none colour.
void SetFontBoldAndColor(QWidget* widget, bool bold, std::uint32_t color);

struct TFormAppearance {
    bool AparienciaActiva = false;
    TFontFields FontForms{"Arial", 8, 0, 0, 1};
    TFontFields FontEdicion{"Arial", 8, kFontBold, 0, 1};
    TFontFields FontCabeceras{"Arial", 8, 0, 0, 1};
    TFontFields FontGrids{"Arial", 8, 0, 0, 1};
    TFontFields FontImp{"Arial", 8, 0, 0, 1};
    TFontFields FontMemoImp{"Arial", 10, 0, 0, 1};
    std::uint32_t ColorGrids = 0xEAE8E8;
    int FilasDesplegables = 0;  // used only above 7
    bool WrapToolBars = true;
    // Emphasis in grids; nullptr counts as true.
    const bool* GridsBold = nullptr;
    bool RecordarPosiciones = false;
    std::string SkinName = "UserSkin";
    int PrintConfirmRecordCount = 4000;
    int PreviewPdfImageIndex = 0;
    bool ConfirmDeletions = true;
};

// The program's settings.
TFormAppearance& FormAppearance();

}  // namespace vesora::UtilSistema
