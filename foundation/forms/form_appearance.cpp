// Font records and the forms' appearance settings.
#include "foundation/forms/form_appearance.h"

#include <QFont>
#include <QWidget>

#include "foundation/appearance.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"
#include "platform/ui/qt_paint.h"

namespace vesora::UtilSistema {
namespace {

// Moves font settings between stored records, QFont objects and widgets. A record can be applied
// to a widget, or shown in a control as its name and size in text, with the style and colour
// applied to the control; reading the control back parses that text, so writer and reader must
// keep the same form. Stored names are cut to a fixed length. The appearance settings of the forms
// are one object shared by all callers.
constexpr std::size_t kFontNameLength = 50;

std::string CutName(const std::string& name) { return Utf8Left(name, kFontNameLength); }

std::string NameOf(const TFontSetting& record) { return record.Name.Get(); }

std::uint32_t TextColor(const QWidget* widget) {
    const QColor c = widget->palette().color(widget->foregroundRole());
    // Packs the colour with red in the lowest byte, the order in which the records keep it.
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

void SetTextColor(QWidget* widget, std::uint32_t color) {
    QPalette palette = widget->palette();
    palette.setColor(widget->foregroundRole(), ui::ColorValueToQColor(color));
    // Labels draw with their foreground role and edits with Text, so both are set to suit either
    // kind.
    palette.setColor(QPalette::Text, ui::ColorValueToQColor(color));
    widget->setPalette(palette);
}

std::uint8_t StyleOf(const QFont& font) {
    return std::uint8_t((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                        (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0));
}

// Sets all four attributes, so a bit that is clear in the record turns the attribute off.
void SetStyle(QFont& font, std::uint8_t style) {
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
}

}  // namespace

TFontSetting MakeFontRecord(const std::string& name, std::int32_t size, std::uint8_t style, std::uint32_t color,
                            std::uint8_t charset) {
    TFontSetting record{};
    record.Name.Set(CutName(name));
    record.Size = size;
    record.Style = style;
    record.Color = color;
    record.Charset = charset;
    return record;
}

void SaveFontToRecord(const QFont& font, std::uint32_t color, TFontSetting& record) {
    record.Name.Set(CutName(font.family().toStdString()));
    // pointSize() is -1 for a font sized in pixels; 8 is stored then. The record's charset is left
    // as it was.
    record.Size = font.pointSize() > 0 ? font.pointSize() : 8;
    record.Style = StyleOf(font);
    record.Color = color;
}

void ApplyFontRecord(const TFontSetting& record, QFont& font) {
    font.setFamily(QString::fromStdString(NameOf(record)));
    // Qt accepts only point sizes above zero, so a record without one keeps the font's present
    // size.
    if (record.Size > 0) font.setPointSize(record.Size);
    SetStyle(font, record.Style);
}

void ApplyFontRecord(const TFontSetting& record, QWidget* widget) {
    if (!widget) return;
    QFont font = widget->font();
    ApplyFontRecord(record, font);
    widget->setFont(font);
    SetTextColor(widget, record.Color);
}

void ShowFontRecordInControl(const TFontSetting& record, QWidget* control) {
    if (!control) return;
    // Gives for example " Arial, 10", the form that ReadFontRecordFromControl splits at the comma.
    const QString text = QStringLiteral(" %1, %2").arg(QString::fromStdString(NameOf(record))).arg(int(record.Size));
    // setProperty returns false when the class declares no text property, and the title shows the
    // text instead. Qt still keeps the value as a dynamic property, so it can be read back.
    if (!control->setProperty("text", text)) control->setWindowTitle(text);
    QFont font = control->font();
    // Size, style and colour are applied, but the family appears only in the text; the control
    // keeps its own typeface.
    if (record.Size > 0) font.setPointSize(record.Size);
    SetStyle(font, record.Style);
    control->setFont(font);
    SetTextColor(control, record.Color);
}

void ReadFontRecordFromControl(QWidget* control, TFontSetting& record) {
    if (!control) return;
    const std::string text = control->property("text").toString().toStdString();
    const std::size_t comma = text.find(',');
    // Without a comma the whole text becomes the name, since substr with npos takes everything,
    // and the size stays 8. A size that is not a whole number also leaves 8.
    record.Name.Set(CutName(Trim(text.substr(0, comma))));
    int size = 8;
    if (comma != std::string::npos) {
        bool ok = false;
        const int value = QString::fromStdString(Trim(text.substr(comma + 1))).toInt(&ok);
        if (ok) size = value;
    }
    record.Size = size;
    record.Style = StyleOf(control->font());
    record.Color = TextColor(control);
}

void SetFontBoldAndColor(QWidget* widget, bool bold, std::uint32_t color) {
    if (!widget) return;
    // False leaves the weight as it is rather than removing bold, just as kColorNone leaves the
    // colour.
    if (bold) {
        QFont font = widget->font();
        font.setBold(true);
        widget->setFont(font);
    }
    if (color != kColorNone) SetTextColor(widget, color);
}

TFormAppearance& FormAppearance() {
    // Created on the first call and returned by reference, so a change made by one caller is seen
    // by the others.
    static TFormAppearance appearance;
    return appearance;
}

}  // namespace vesora::UtilSistema
