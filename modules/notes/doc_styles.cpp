/*
 * Turns a paragraph style into form fields, reads the fields back into the style, and lays a style
 * over a text block. The model holds lengths in twips and font sizes in half-points while the
 * fields show centimetres and points, so values are converted on the way in and again on the way
 * out. EditStyleDialog fills a TFieldsDialog, runs it, and writes to the style only once the
 * dialog was accepted and its three colours were understood. It touches no document: a block takes
 * the changed style through ApplyStyleToBlock.
 */
#include "modules/notes/doc_styles.h"
#include "modules/notes/doc_line_spacing.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>
#include <optional>

#include "foundation/message_boxes.h"
#include "platform/richtext/rich_document.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

namespace {

// An inch is 1440 twips or 2.54 cm, so a centimetre is about 566.93 twips.
constexpr double kTwipsPerCm = 1440 / 2.54;

// The range is set before the value because a new spin box runs from 0 to 99.99 and would turn a
// negative indent into 0. The box shows two decimals: 720 twips appear as 1.27 cm.
QDoubleSpinBox* CentimetreBox(QWidget* owner, const char* name, int twips, double lowest) {
    auto* box = new QDoubleSpinBox(owner);
    box->setObjectName(name);
    box->setRange(lowest, 50);
    box->setSuffix(" cm");
    box->setValue(twips / kTwipsPerCm);
    return box;
}
// Rounds to the nearest twip, away from zero on a half, so negative indents mirror positive ones:
// 1.27 cm gives 720 and -1.27 cm gives -720.
int TwipsOf(const QDoubleSpinBox* box) {
    return int(std::lround(box->value() * kTwipsPerCm));
}

// A set colour such as 0xFF0000 becomes "#ff0000"; an unset one becomes the empty text, which
// ColorFromText reads back as unset.
QString ColorText(const richtext::TRgb& color) {
    return color ? QColor(QRgb(*color)).name() : QString();
}

// "" is the automatic colour; nullopt in ok when the text names no colour.
std::optional<richtext::TRgb> ColorFromText(const QString& text) {
    const QString t = text.trimmed();
    // The outer optional is filled here and the inner one is empty: the text was understood, and
    // it means no explicit colour.
    if (t.isEmpty()) return richtext::TRgb();
    const QColor color = QColor::fromString(t);
    if (!color.isValid()) return std::nullopt;
    // QColor adds an opaque alpha byte that the model does not hold: red comes as 0xFFFF0000 and
    // is stored as 0xFF0000.
    return richtext::TRgb(color.rgb() & 0xFFFFFF);
}

}  // namespace

TFieldsDialog::TFieldsDialog(QWidget* owner, const char* name, const char* title) : tFormBase(owner) {
    setObjectName(name);
    fIgnorarIdioma = true;
    setWindowTitle(QString::fromUtf8(title));
    Fields = new QFormLayout(this);
}

// Adds the button below the rows present at this moment, so the caller adds its fields first and
// calls this once; a second call would add a second button. Leaving the dialog any way but by
// accepting it gives false.
bool TFieldsDialog::Run() {
    auto* ok = new QPushButton("&Valider", this);
    ok->setObjectName("BtnAceptar");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    Fields->addRow(ok);
    return ui::CurrentDialogs().ExecModal(*this) == QDialog::Accepted;
}

// Parts that are not numbers are skipped without a message: "2,5; abc; 1.25; 2.5" gives 1.25 and
// 2.5.
std::vector<double> TabStopsFromText(const QString& text) {
    std::vector<double> tabs;
    for (QString part : text.split(';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double cm = part.trimmed().replace(',', '.').toDouble(&ok);
        // A position off the paper is no tab stop.
        if (ok && cm > 0 && cm < 100) tabs.push_back(cm);
    }
    // std::unique drops only neighbours that are equal, so the sort has to come first.
    std::sort(tabs.begin(), tabs.end());
    tabs.erase(std::unique(tabs.begin(), tabs.end()), tabs.end());
    return tabs;
}

// Writes a decimal point whatever the locale, and a separator whose space TabStopsFromText trims,
// so the text can be read back: 1.25 and 2.5 give "1.25; 2.50".
QString TabStopsText(const std::vector<double>& centimetres) {
    QStringList shown;
    for (double cm : centimetres)
        shown << QString::number(cm, 'f', 2);
    return shown.join("; ");
}

// The single style, width and distance come from the first side that has a line, in the order top,
// bottom, left, right. With no line on top and a bottom line of Style 2 and Width 30, the fields
// show the second style and 1.5 pt. The incoming borders are also copied, because Result needs
// each side's colour later.
TBorderFields::TBorderFields(QWidget* owner, QFormLayout* layout, const richtext::TParagraphBorders& borders)
    : borders_(borders) {
    const richtext::TBorder* sides[4] = {&borders.Top, &borders.Bottom, &borders.Left, &borders.Right};
    const char* names[4] = {"cbBordureHaut", "cbBordureBas", "cbBordureGauche", "cbBordureDroite"};
    const char* captions[4] = {"En haut", "En bas", "A gauche", "A droite"};
    const richtext::TBorder* shown = nullptr;
    for (int i = 0; i < 4; ++i) {
        sides_[i] = new QCheckBox(QString::fromUtf8(captions[i]), owner);
        sides_[i]->setObjectName(names[i]);
        sides_[i]->setChecked(sides[i]->Style != richtext::bsNone);
        if (shown == nullptr && sides[i]->Style != richtext::bsNone) shown = sides[i];
        layout->addRow(sides_[i]);
    }
    style_ = new QComboBox(owner);
    style_->setObjectName("cbStyleBordure");
    style_->addItems({"Simple", "Double", "Pointillé", "Tirets", "Epais"});
    // Styles count from 1 and the items from 0, as bsNone is shown by an unticked side instead.
    // The clamp keeps a style number above 5 on an existing item.
    style_->setCurrentIndex(shown ? std::clamp(shown->Style, 1, 5) - 1 : 0);
    layout->addRow("Style de bordure", style_);
    width_ = new QDoubleSpinBox(owner);
    width_->setObjectName("edEpaisseurBordure");
    width_->setRange(0, 12);
    width_->setSingleStep(0.25);
    width_->setSuffix(" pt");
    width_->setValue(shown ? shown->Width / 20.0 : 0.75);
    layout->addRow("Épaisseur", width_);
    space_ = new QDoubleSpinBox(owner);
    space_->setObjectName("edEspaceBordure");
    space_->setRange(0, 31);
    space_->setSuffix(" pt");
    space_->setValue(shown ? shown->Space / 20.0 : 0);
    layout->addRow("Distance du texte", space_);
}

// An unticked side stays a default TBorder and carries over nothing from before. Ticked sides all
// get the same style, width and distance, even if they differed when the dialog opened.
richtext::TParagraphBorders TBorderFields::Result() const {
    richtext::TParagraphBorders out;
    const richtext::TBorder* before[4] = {&borders_.Top, &borders_.Bottom, &borders_.Left, &borders_.Right};
    richtext::TBorder* after[4] = {&out.Top, &out.Bottom, &out.Left, &out.Right};
    for (int i = 0; i < 4; ++i) {
        if (!sides_[i]->isChecked()) continue;
        after[i]->Style = style_->currentIndex() + 1;
        // Twips; RTF widths stop at 255.
        after[i]->Width = std::clamp(int(width_->value() * 20 + 0.5), 0, 255);
        // Points become twips, rounded by the added half: 1.5 pt gives 30.
        after[i]->Space = int(space_->value() * 20 + 0.5);
        after[i]->Color = before[i]->Color;
    }
    return out;
}

bool EditStyleDialog(QWidget* owner, richtext::TStyle& style) {
    TFieldsDialog dialog(owner, "DlgEditerStyle", "Éditer le style");
    QFormLayout* rows = dialog.Fields;
    // Both are references into style, so they show the old values only until the writing after Run
    // begins.
    const richtext::TCharFormat& c = style.Char;
    const richtext::TParagraph& p = style.Para;

    auto* name = new QLineEdit(QString::fromStdString(style.Name), &dialog);
    name->setObjectName("edNomStyle");
    rows->addRow("Nom", name);
    auto* font = new QLineEdit(QString::fromStdString(c.Font), &dialog);
    font->setObjectName("edPolice");
    rows->addRow("Police", font);
    auto* size = new QDoubleSpinBox(&dialog);
    size->setObjectName("edTaille");
    size->setRange(0, 1638);
    size->setSuffix(" pt");
    size->setValue(c.HalfPoints / 2.0);
    rows->addRow("Taille", size);
    // Appends its row at once, so the place of each call decides where the box stands in the form.
    const auto check = [&](const char* objectName, const char* caption, bool on) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), &dialog);
        box->setObjectName(objectName);
        box->setChecked(on);
        rows->addRow(box);
        return box;
    };
    QCheckBox* bold = check("cbGras", "Gras", c.Bold);
    QCheckBox* italic = check("cbItalique", "Italique", c.Italic);
    QCheckBox* strike = check("cbBarre", "Barré", c.Strike);
    auto* underline = new QComboBox(&dialog);
    underline->setObjectName("cbSouligne");
    // Item 0 is no line, then the kinds in TUnderlineKind's order.
    underline->addItems({"Aucun", "Simple", "Double", "Pointillé", "Tirets", "Tiret point",
                         "Tiret point point", "Ondulé", "Epais", "Mots seuls"});
    // The items sit one above the kinds: kind 0 is item 1 and kind 2 is item 3. Without an
    // underline item 0 is chosen, whatever kind is stored.
    underline->setCurrentIndex(c.Underline ? std::clamp(c.UnderlineKind, 0, int(richtext::ukLast)) + 1 : 0);
    rows->addRow("Soulignement", underline);
    auto* position = new QComboBox(&dialog);
    position->setObjectName("cbPosition");
    position->addItems({"Normale", "Indice", "Exposant"});
    // The item's index is itself the stored VerticalAlign, so the order of the three items must
    // not change.
    position->setCurrentIndex(std::clamp(c.VerticalAlign, 0, 2));
    rows->addRow("Position", position);
    auto* color = new QLineEdit(ColorText(c.Color), &dialog);
    color->setObjectName("edCouleur");
    color->setPlaceholderText("Automatique");
    rows->addRow("Couleur du texte (#RRVVBB)", color);
    auto* background = new QLineEdit(ColorText(c.Background), &dialog);
    background->setObjectName("edSurlignage");
    background->setPlaceholderText("Aucun");
    rows->addRow("Surlignage (#RRVVBB)", background);
    auto* shading = new QLineEdit(ColorText(p.Shading), &dialog);
    shading->setObjectName("edFondParagraphe");
    shading->setPlaceholderText("Aucun");
    rows->addRow("Fond du paragraphe (#RRVVBB)", shading);

    auto* align = new QComboBox(&dialog);
    align->setObjectName("cbAlignement");
    align->addItems({"Gauche", "Centré", "Droite", "Justifié"});
    // The index is cast from TAlign here and back to it after Run, so the items must keep that
    // enum's order.
    align->setCurrentIndex(int(p.Align));
    rows->addRow("Alignement", align);
    // The three indents may be negative, as for a hanging first line; the spaces before and after
    // start at 0.
    QDoubleSpinBox* left = CentimetreBox(&dialog, "edRetraitGauche", p.LeftIndent, -50);
    QDoubleSpinBox* right = CentimetreBox(&dialog, "edRetraitDroit", p.RightIndent, -50);
    QDoubleSpinBox* first = CentimetreBox(&dialog, "edRetraitPremiereLigne", p.FirstIndent, -50);
    QDoubleSpinBox* before = CentimetreBox(&dialog, "edEspaceAvant", p.SpaceBefore, 0);
    QDoubleSpinBox* after = CentimetreBox(&dialog, "edEspaceApres", p.SpaceAfter, 0);
    rows->addRow("Retrait à gauche", left);
    rows->addRow("Retrait à droite", right);
    rows->addRow("Retrait de première ligne", first);
    rows->addRow("Espace avant", before);
    rows->addRow("Espace après", after);
    const TLineSpacingFields lineSpacing(&dialog, rows, p);
    // Tab stops are shown in centimetres and return through the inverse factor: 1134 twips appear
    // as "2.00", and 2 cm is 1133.86 twips, rounded to 1134.
    std::vector<double> stops;
    for (int t : p.Tabs)
        stops.push_back(t / kTwipsPerCm);
    auto* tabs = new QLineEdit(TabStopsText(stops), &dialog);
    tabs->setObjectName("edTabulateurs");
    rows->addRow("Tabulateurs (cm, séparés par ;)", tabs);
    QCheckBox* pageBreak = check("cbSautAvant", "Saut de page avant", p.PageBreakBefore);
    TBorderFields borders(&dialog, rows, p.Borders);

    if (!dialog.Run()) return false;
    // All three colours are read before the first write to style, so a bad one cannot leave it
    // half changed.
    const auto fore = ColorFromText(color->text()), back = ColorFromText(background->text()),
               ground = ColorFromText(shading->text());
    if (!fore || !back || !ground) {
        // One field is named even if several are wrong: the first in the order text, highlight,
        // paragraph background.
        const QLineEdit* wrong = !fore ? color : !back ? background : shading;
        Avisos::ShowMessageBox("", "Couleur inconnue: " + wrong->text().trimmed().toStdString(),
                               Avisos::mkWarning);
        return false;
    }
    // An empty or blank name keeps the style's old one.
    if (!name->text().trimmed().isEmpty()) style.Name = name->text().trimmed().toStdString();
    richtext::TCharFormat& cc = style.Char;
    cc.Font = font->text().trimmed().toStdString();
    // Sizes are stored in half-points, so other values go to the nearest half: 10.5 pt gives 21,
    // and a typed 10.3 gives 20.6, which also ends as 21.
    cc.HalfPoints = int(size->value() * 2 + 0.5);
    cc.Bold = bold->isChecked();
    cc.Italic = italic->isChecked();
    cc.Strike = strike->isChecked();
    cc.Underline = underline->currentIndex() > 0;
    // Undoes the shift of one made when the box was filled: item 3 is kind 2, and item 0 clears
    // both the flag and the kind.
    cc.UnderlineKind = cc.Underline ? underline->currentIndex() - 1 : 0;
    cc.VerticalAlign = position->currentIndex();
    cc.Color = *fore;
    cc.Background = *back;
    richtext::TParagraph& pp = style.Para;
    // A combo box without a current item reports -1, which the clamp turns into 0, the first item.
    pp.Align = richtext::TAlign(std::clamp(align->currentIndex(), 0, 3));
    pp.LeftIndent = TwipsOf(left);
    pp.RightIndent = TwipsOf(right);
    pp.FirstIndent = TwipsOf(first);
    pp.SpaceBefore = TwipsOf(before);
    pp.SpaceAfter = TwipsOf(after);
    lineSpacing.Result(pp);
    pp.Tabs.clear();
    for (double cm : TabStopsFromText(tabs->text()))
        pp.Tabs.push_back(int(std::lround(cm * kTwipsPerCm)));
    pp.PageBreakBefore = pageBreak->isChecked();
    pp.Borders = borders.Result();
    pp.Shading = *ground;
    // The entry is written from the model from now on.
    style.Raw.clear();
    return true;
}

// Sets the paragraph format first, then each text piece, then the block's own character format.
// The edit block makes all of it one undo step, so every path must reach endEditBlock.
void ApplyStyleToBlock(const QTextBlock& block, const richtext::TStyle& style) {
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    // setBlockFormat replaces the whole format, so the work starts from a copy of the present one
    // to keep the properties that the style does not set.
    QTextBlockFormat bf = block.blockFormat();
    richtext::SetParagraphFormat(bf, style.Para);
    bf.setProperty(richtext::kStyleNumber, style.Number);
    cursor.setBlockFormat(bf);
    // The character formats a style sets or, where it has none, clears.
    const QTextCharFormat look = richtext::CharFormatToQt(style.Char);
    // Only these properties are set or cleared. If the style has no background, a highlight on the
    // text goes; a property outside the list stays as the text had it. A character format newly
    // added to styles must be listed here to take effect.
    static const int kStyled[] = {QTextFormat::FontFamilies,       QTextFormat::FontFamily,
                                  QTextFormat::FontPointSize,      QTextFormat::FontWeight,
                                  QTextFormat::FontItalic,         QTextFormat::FontUnderline,
                                  QTextFormat::TextUnderlineStyle, richtext::kUnderlineKind,
                                  QTextFormat::FontStrikeOut,      QTextFormat::TextVerticalAlignment,
                                  QTextFormat::ForegroundBrush,    QTextFormat::BackgroundBrush};
    // Takes the format by value and changes the copy, so whatever else the piece carries, such as
    // a link's target, goes back with it.
    const auto restyle = [&](QTextCharFormat f) {
        for (int property : kStyled) {
            if (look.hasProperty(property))
                f.setProperty(property, look.property(property));
            else
                f.clearProperty(property);
        }
        return f;
    };
    struct TPiece {
        int Position, Length;
        QTextCharFormat Format;
    };
    // The pieces are gathered before any is changed, because setting a format can split or merge
    // fragments under the iterator. Their positions stay right, as formatting adds or removes no
    // characters.
    std::vector<TPiece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) continue;
        const QTextCharFormat f = fragment.charFormat();
        // Pictures and other inline objects keep their format untouched.
        if (f.isImageFormat() || f.objectType() != QTextFormat::NoObject) continue;
        pieces.push_back({fragment.position(), fragment.length(), f});
    }
    for (const TPiece& p : pieces) {
        QTextCursor piece = cursor;
        piece.setPosition(p.Position);
        piece.setPosition(p.Position + p.Length, QTextCursor::KeepAnchor);
        piece.setCharFormat(restyle(p.Format));
    }
    // An empty paragraph has no fragments, so this is what gives the style's look to text typed
    // there later. The cursor still stands in the block, as the loop moved only copies of it.
    cursor.setBlockCharFormat(restyle(cursor.blockCharFormat()));
    cursor.endEditBlock();
}

}  // namespace vesora::notes
