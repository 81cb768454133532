// The appearance the user chose in the options, as the forms apply it: six
// font records, the grid colour, the drop-down rows, toolbar wrapping and
// emphasis. The shell copies them from the option record when it applies
// the options; until then AparienciaActiva is false and forms keep the
// fonts of their design.
//
// Fonts are the option record's font records (TFontSetting): a record
// applied to a font sets its name, size, style, colour and character set;
// the character set has no meaning for Qt fonts and is kept only in the
// records.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/options/option_record.h"

class QFont;
class QWidget;

namespace vesora::UtilSistema {

using vesora::TFontSetting;

// A font record of the values, the name cut to 50 characters.
TFontSetting MakeFontRecord(const std::string& name, std::int32_t size, std::uint8_t style, std::uint32_t color,
                           std::uint8_t charset);
// Copies the font into the record; the colour comes from the widget's text
// colour when a widget is given.
void SaveFontToRecord(const QFont& font, std::uint32_t color, TFontSetting& record);
// Sets the font from the record (its colour is the caller's to apply).
void ApplyFontRecord(const TFontSetting& record, QFont& font);
// Sets a widget's font and text colour from the record; no widget, no change.
void ApplyFontRecord(const TFontSetting& record, QWidget* widget);
// The control shows " <name>, <size>" in the record's size, style and colour
// (not in its face).
void ShowFontRecordInControl(const TFontSetting& record, QWidget* control);
// The name is the text before the first "," (trimmed, cut to 50
// characters); the size the text after it as an integer, 8 when it is none;
// style and colour from the control's font.
void ReadFontRecordFromControl(QWidget* control, TFontSetting& record);
// Adds bold when asked; sets the text colour unless it is the none colour.
void SetFontBoldAndColor(QWidget* widget, bool bold, std::uint32_t color);

struct TFormAppearance {
    bool AparienciaActiva = false;
    TFontSetting FontForms = MakeFontRecord("Arial", 8, 0, 0, 1);
    TFontSetting FontEdicion = MakeFontRecord("Arial", 8, fsBold, 0, 1);
    TFontSetting FontCabeceras = MakeFontRecord("Arial", 8, 0, 0, 1);
    TFontSetting FontGrids = MakeFontRecord("Arial", 8, 0, 0, 1);
    TFontSetting FontImp = MakeFontRecord("Arial", 8, 0, 0, 1);
    TFontSetting FontMemoImp = MakeFontRecord("Arial", 10, 0, 0, 1);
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
