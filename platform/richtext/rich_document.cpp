// Between the RTF model and Qt's QTextDocument. Lengths of the model are in
// twips, those of Qt in pixels at 96 dpi (kTwipsPerPixel); font sizes are
// half points against Qt's points.
#include "platform/richtext/rich_document.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <array>
#include <cmath>
#include <map>

namespace vesora::richtext {

namespace {

// The model's strings are UTF-8. The length is passed along, so a zero byte inside the text
// doesn't end it.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }
// An inch is 1440 twips and 96 pixels, so 720 twips come out as 48 px.
double Px(int twips) { return twips / kTwipsPerPixel; }
int Twips(double px) { return int(px * kTwipsPerPixel + (px >= 0 ? 0.5 : -0.5)); }

// Sets a property only where the model gives a value. What is left unset falls back to the
// document's default font and colours, and FromQt, which asks hasProperty, can then tell "not
// given" from a value that happens to equal the default.
QTextCharFormat ToQt(const TCharFormat& f) {
    QTextCharFormat q;
    if (!f.Font.empty()) q.setFontFamilies(QStringList{Q(f.Font)});
    if (f.HalfPoints > 0) q.setFontPointSize(f.HalfPoints / 2.0);
    if (f.Bold) q.setFontWeight(QFont::Bold);
    if (f.Italic) q.setFontItalic(true);
    if (f.Underline) {
        // Indexed by the kind itself, so the entries must stand in the order of the uk constants
        // and reach up to ukLast. The clamp keeps a number from outside that range within the
        // table.
        static const QTextCharFormat::UnderlineStyle drawn[] = {
            QTextCharFormat::SingleUnderline, QTextCharFormat::SingleUnderline, QTextCharFormat::DotLine,
            QTextCharFormat::DashUnderline,   QTextCharFormat::DashDotLine,     QTextCharFormat::DashDotDotLine,
            QTextCharFormat::WaveUnderline,   QTextCharFormat::SingleUnderline, QTextCharFormat::SingleUnderline};
        const int kind = std::clamp(f.UnderlineKind, 0, int(ukLast));
        q.setUnderlineStyle(drawn[kind]);
        // Several kinds share the single line in the table, so the kind is stored beside the line
        // style. A plain single underline needs no entry, as FromQt falls back to ukSingle.
        if (kind != ukSingle) q.setProperty(kUnderlineKind, kind);
    }
    if (f.Strike) q.setFontStrikeOut(true);
    if (f.Hidden) q.setProperty(kHiddenText, true);
    if (f.Protected) q.setProperty(kProtectedText, true);
    if (f.VerticalAlign == 1) q.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (f.VerticalAlign == 2) q.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    // QColor drops the alpha byte of a QRgb and makes the colour opaque, so a plain 0xRRGGBB value
    // is enough here.
    if (f.Color) q.setForeground(QColor(QRgb(*f.Color)));
    if (f.Background) q.setBackground(QColor(QRgb(*f.Background)));
    if (!f.Href.empty()) {
        q.setAnchor(true);
        q.setAnchorHref(Q(f.Href));
    }
    if (!f.Field.empty()) q.setProperty(kFieldInstruction, Q(f.Field));
    return q;
}

// The reverse of ToQt. It also meets formats that ToQt never made, from HTML or from editing, so
// it reads Qt's general properties and leaves the model's defaults where a property is missing.
TCharFormat FromQt(const QTextCharFormat& q) {
    TCharFormat f;
    if (q.hasProperty(QTextFormat::FontFamilies)) {
        QStringList families = q.fontFamilies().toStringList();
        if (!families.isEmpty()) f.Font = S(families.front());
    }
    // Rounds to the nearest half point: 10.5 pt gives 21.5 and is cut to 21.
    if (q.hasProperty(QTextFormat::FontPointSize)) f.HalfPoints = int(q.fontPointSize() * 2 + 0.5);
    // The model knows only bold or not, so every weight from DemiBold up counts as bold.
    f.Bold = q.hasProperty(QTextFormat::FontWeight) && q.fontWeight() >= QFont::DemiBold;
    f.Italic = q.fontItalic();
    // The wavy mark of a spell checker is no formatting of the text and must not be saved as an
    // underline.
    const QTextCharFormat::UnderlineStyle line = q.underlineStyle();
    f.Underline =
        q.fontUnderline() || (line != QTextCharFormat::NoUnderline && line != QTextCharFormat::SpellCheckUnderline);
    if (f.Underline) {
        switch (line) {
            case QTextCharFormat::DotLine: f.UnderlineKind = ukDotted; break;
            case QTextCharFormat::DashUnderline: f.UnderlineKind = ukDashed; break;
            case QTextCharFormat::DashDotLine: f.UnderlineKind = ukDashDot; break;
            case QTextCharFormat::DashDotDotLine: f.UnderlineKind = ukDashDotDot; break;
            case QTextCharFormat::WaveUnderline: f.UnderlineKind = ukWave; break;
            default:
                // Double, thick and word lines are drawn single and remembered.
                f.UnderlineKind = std::clamp(q.intProperty(kUnderlineKind), 0, int(ukLast));
                // The stored kind counts only for those three. If dotted text is later given a
                // single line, its old kUnderlineKind may still be there; it is ignored and the
                // text reads as single.
                if (f.UnderlineKind != ukDouble && f.UnderlineKind != ukThick && f.UnderlineKind != ukWords)
                    f.UnderlineKind = ukSingle;
        }
    }
    f.Strike = q.fontStrikeOut();
    f.Hidden = q.boolProperty(kHiddenText);
    f.Protected = q.boolProperty(kProtectedText);
    if (q.verticalAlignment() == QTextCharFormat::AlignSubScript) f.VerticalAlign = 1;
    if (q.verticalAlignment() == QTextCharFormat::AlignSuperScript) f.VerticalAlign = 2;
    // A brush of style NoBrush is present but paints nothing, so it must not turn into a colour.
    // The mask removes the alpha byte that rgb() adds, leaving 0xRRGGBB as the model keeps it.
    if (q.hasProperty(QTextFormat::ForegroundBrush) && q.foreground().style() != Qt::NoBrush)
        f.Color = q.foreground().color().rgb() & 0xFFFFFF;
    if (q.hasProperty(QTextFormat::BackgroundBrush) && q.background().style() != Qt::NoBrush)
        f.Background = q.background().color().rgb() & 0xFFFFFF;
    if (q.isAnchor()) f.Href = S(q.anchorHref());
    f.Field = S(q.stringProperty(kFieldInstruction));
    return f;
}

}  // namespace

void InsertPicture(QTextCursor& cursor, QTextImageFormat format) {
    // A picture taken from another place of a document brings that place's
    // float along; it is placed again here.
    format.setObjectIndex(-1);
    // Only anchor 1 floats, at the left. Other values are shown in the line of text, but the
    // property stays in the format, so TExtractor still hands the same anchor back.
    if (format.intProperty(kPictureAnchor) == 1) cursor.insertImage(format, QTextFrameFormat::FloatLeft);
    else cursor.insertImage(format);
}

// Loads the picture a link points to, or returns a null image for whatever is no readable local
// file. Callers test isNull() and keep the link either way.
QImage LinkedPicture(const QString& link) {
    const QUrl url(link);
    QString path = link;
    // A file: URL becomes its path, and a link such as http: gives a null image. A scheme of one
    // letter is taken for a drive: "C:/a.png" parses with the scheme "c" and must remain a path.
    if (url.isLocalFile()) path = url.toLocalFile();
    else if (!url.scheme().isEmpty() && url.scheme().size() > 1) return {};
    // A device or a pipe named by a document would block the reader.
    const QFileInfo info(path);
    // This also ends the case of a missing file or a directory.
    if (!info.isFile()) return {};
    QImageReader reader(path);
    // The size is asked for before any pixel is decoded. The product is built in 64 bits, because
    // 50000 x 50000 is 2.5 billion and would overflow an int. A format that can't tell its size
    // beforehand is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels) return {};
    return reader.read();
}

namespace {

// The borders lie in one flat list of 16 values: top, bottom, left, right, each with style, width,
// space and colour. The width of the left side, for example, is at 2 * 4 + 1 = 9.
// SetBordersProperty writes the same layout, so the two must change together.
TParagraphBorders BordersOfProperty(const QTextFormat& format) {
    TParagraphBorders borders;
    const QVariantList values = format.property(kParagraphBorders).toList();
    // A missing property reads as an empty list and ends here too, with default borders.
    if (values.size() != 16) return borders;
    TBorder* sides[] = {&borders.Top, &borders.Bottom, &borders.Left, &borders.Right};
    for (int i = 0; i < 4; ++i) {
        sides[i]->Style = std::clamp(values[i * 4].toInt(), int(bsNone), int(bsThick));
        sides[i]->Width = values[i * 4 + 1].toInt();
        sides[i]->Space = values[i * 4 + 2].toInt();
        // -1 stands for "no colour given". It can't clash with a colour, since those are unsigned
        // 32-bit values held in a wider type.
        const qlonglong color = values[i * 4 + 3].toLongLong();
        if (color >= 0) sides[i]->Color = std::uint32_t(color);
    }
    return borders;
}

void SetBordersProperty(QTextFormat& format, const TParagraphBorders& borders) {
    QVariantList values;
    for (const TBorder* side : {&borders.Top, &borders.Bottom, &borders.Left, &borders.Right})
        values << side->Style << side->Width << side->Space << (side->Color ? qlonglong(*side->Color) : -1LL);
    format.setProperty(kParagraphBorders, values);
}

}  // namespace

TParagraphBorders BordersOf(const QTextBlockFormat& format) { return BordersOfProperty(format); }

// Without borders the property is removed instead of being stored as a list of empty sides, so
// such a block format equals one that never had borders.
void SetBorders(QTextBlockFormat& format, const TParagraphBorders& borders) {
    if (!borders.Any()) {
        format.clearProperty(kParagraphBorders);
        return;
    }
    SetBordersProperty(format, borders);
}

// Unlike for paragraphs, "nothing said about borders" and "borders of style none" are different
// answers for a cell. The mere presence of the property tells them apart.
std::optional<TParagraphBorders> CellBordersOf(const QTextTableCellFormat& format) {
    if (!format.hasProperty(kParagraphBorders)) return std::nullopt;
    return BordersOfProperty(format);
}

// Stores the borders twice: as the property, which CellBordersOf reads back exactly, and as Qt's
// own border properties, which serve only for drawing. With nullopt both are cleared, otherwise Qt
// would go on drawing borders the model no longer has.
void SetCellBorders(QTextTableCellFormat& format, const std::optional<TParagraphBorders>& borders) {
    if (!borders) {
        format.clearProperty(kParagraphBorders);
        for (int p : {QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
                      QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder,
                      QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellBottomBorderStyle,
                      QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellRightBorderStyle,
                      QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellBottomBorderBrush,
                      QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellRightBorderBrush})
            format.clearProperty(p);
        return;
    }
    SetBordersProperty(format, *borders);
    // A thick border falls to the default and is drawn solid; its width below makes the
    // difference.
    const auto style = [](const TBorder& b) {
        switch (b.Style) {
            case bsNone: return QTextFrameFormat::BorderStyle_None;
            case bsDouble: return QTextFrameFormat::BorderStyle_Double;
            case bsDotted: return QTextFrameFormat::BorderStyle_Dotted;
            case bsDashed: return QTextFrameFormat::BorderStyle_Dashed;
            default: return QTextFrameFormat::BorderStyle_Solid;
        }
    };
    // At least one pixel, so that a thin line stays visible: 5 twips would be a third of a pixel
    // and become 1. A thick one of 15 twips is drawn 2 px wide. The model's width is not touched
    // by this, since it is read from the property.
    const auto width = [](const TBorder& b) {
        if (b.Style == bsNone) return 0.0;
        return std::max(1.0, Px(b.Width) * (b.Style == bsThick ? 2 : 1));
    };
    const auto brush = [](const TBorder& b) { return QBrush(b.Color ? QColor(QRgb(*b.Color)) : QColor(Qt::black)); };
    format.setTopBorder(width(borders->Top)), format.setTopBorderStyle(style(borders->Top));
    format.setTopBorderBrush(brush(borders->Top));
    format.setBottomBorder(width(borders->Bottom)), format.setBottomBorderStyle(style(borders->Bottom));
    format.setBottomBorderBrush(brush(borders->Bottom));
    format.setLeftBorder(width(borders->Left)), format.setLeftBorderStyle(style(borders->Left));
    format.setLeftBorderBrush(brush(borders->Left));
    format.setRightBorder(width(borders->Right)), format.setRightBorderStyle(style(borders->Right));
    format.setRightBorderBrush(brush(borders->Right));
}

namespace {

// The text a list puts before its numbers, without the joined numbers of
// the levels above.
QString NumberBeforeOf(const QTextListFormat& f) {
    // The stored text wins, even when it is empty. Without it, the prefix of a joined list can't
    // be used, because NumberOutline may have put numbers like "2.1." into it; the prefix of any
    // other list is the text itself.
    if (f.hasProperty(kNumberBefore)) return f.stringProperty(kNumberBefore);
    return f.boolProperty(kNumberJoined) ? QString() : f.numberPrefix();
}

// Not an exact pair with ListStyleFromQt: the model has one bullet where Qt has disc, circle and
// square, so those three come back as a disc. Styles unknown to either side become decimal
// numbers.
QTextListFormat::Style ListStyleToQt(int style) {
    switch (style) {
        case lsBullet: return QTextListFormat::ListDisc;
        case lsUpperLetter: return QTextListFormat::ListUpperAlpha;
        case lsLowerLetter: return QTextListFormat::ListLowerAlpha;
        case lsUpperRoman: return QTextListFormat::ListUpperRoman;
        case lsLowerRoman: return QTextListFormat::ListLowerRoman;
        default: return QTextListFormat::ListDecimal;
    }
}
int ListStyleFromQt(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListDisc:
        case QTextListFormat::ListCircle:
        case QTextListFormat::ListSquare: return lsBullet;
        case QTextListFormat::ListUpperAlpha: return lsUpperLetter;
        case QTextListFormat::ListLowerAlpha: return lsLowerLetter;
        case QTextListFormat::ListUpperRoman: return lsUpperRoman;
        case QTextListFormat::ListLowerRoman: return lsLowerRoman;
        default: return lsDecimal;
    }
}

// Writes blocks of the model at a cursor that stands in an empty block.
class TBuilder {
public:
    explicit TBuilder(QTextDocument& doc) : doc_(doc) {}

    // Calls itself through Table for the content of cells, with a cursor inside the cell. The
    // lists and the picture counter belong to the builder and so are shared by all levels of
    // nesting.
    void Blocks(QTextCursor& cursor, const std::vector<TBlock>& blocks) {
        // The cursor stands in an empty block at first and after a table.
        bool inEmptyBlock = true;
        for (const TBlock& b : blocks) {
            if (auto* para = std::get_if<TParagraph>(&b.Value)) {
                // The first paragraph fills the block at hand and only the following ones open
                // their own. Otherwise each document and each cell would start with an empty
                // paragraph.
                if (!inEmptyBlock) cursor.insertBlock();
                Paragraph(cursor, *para);
            } else {
                Table(cursor, std::get<TTable>(b.Value));
            }
            inEmptyBlock = !std::holds_alternative<TParagraph>(b.Value);
        }
    }

private:
    void Paragraph(QTextCursor& cursor, const TParagraph& p) {
        // Starts from a fresh format, because insertBlock copies the format of the paragraph
        // before, with its heading level and style number.
        QTextBlockFormat bf;
        SetParagraphFormat(bf, p);
        if (p.HeadingLevel > 0) bf.setHeadingLevel(p.HeadingLevel);
        if (p.Style >= 0) bf.setProperty(kStyleNumber, p.Style);
        // Must come before the list is handled: membership of a list is kept in the block format,
        // and setting the format afterwards would drop it.
        cursor.setBlockFormat(bf);
        if (p.ListStyle != lsNone) {
            // Paragraphs with equal id, style and level share one QTextList and so count on. A
            // list with an id of its own also goes on after ordinary text: 1, 2, text, 3. With id
            // 0 the entry is erased by that text, and the next list begins at 1 again.
            auto key = std::make_tuple(p.ListId, p.ListStyle, p.ListLevel);
            auto it = lists_.find(key);
            if (it != lists_.end() && it->second) {
                it->second->add(cursor.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(ListStyleToQt(p.ListStyle));
                // Qt counts the indent of a list from 1 and the model its levels from 0;
                // TExtractor takes the 1 off again.
                lf.setIndent(p.ListLevel + 1);
                lf.setProperty(kListId, p.ListId);
                lf.setNumberPrefix(Q(p.NumberBefore));
                lf.setNumberSuffix(Q(p.NumberAfter));
                // The prefix alone is not enough, since NumberOutline rewrites it with the numbers
                // of the levels above. This copy keeps the text as the model gave it.
                if (!p.NumberBefore.empty()) lf.setProperty(kNumberBefore, Q(p.NumberBefore));
                if (p.NumberJoined) lf.setProperty(kNumberJoined, true);
                lists_[key] = cursor.createList(lf);
            }
        } else {
            // A paragraph outside a list ends the unnamed lists.
            for (auto it = lists_.begin(); it != lists_.end();)
                it = std::get<0>(it->first) == 0 ? lists_.erase(it) : std::next(it);
        }
        for (const TRun& r : p.Runs) Run(cursor, r);
    }

    void Run(QTextCursor& cursor, const TRun& r) {
        switch (r.kind) {
            case TRun::rkText: {
                QString text = Q(r.Text);
                cursor.insertText(text, ToQt(r.Format));
                break;
            }
            // A bookmark has no text, so one object replacement character holds its place and
            // carries the name. The name is set as an anchor too, so that links within the
            // document can find it.
            case TRun::rkBookmark: {
                QTextCharFormat f;
                f.setObjectType(kBookmarkObject);
                f.setProperty(kBookmarkName, Q(r.Text));
                f.setAnchor(true);
                f.setAnchorNames(QStringList{Q(r.Text)});
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
                break;
            }
            case TRun::rkOpaque: {
                QTextCharFormat f;
                f.setObjectType(kOpaqueObject);
                // Kept as raw bytes and not as a QString: a conversion from UTF-8 would change
                // bytes that are not valid in it.
                f.setProperty(kOpaqueRtf, QByteArray::fromStdString(r.Text));
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
                break;
            }
            case TRun::rkPicture: {
                QTextImageFormat f;
                // The picture keeps the character formatting of its run, which the extractor reads
                // back with FromQt.
                f.merge(ToQt(r.Format));
                QByteArray bytes = QByteArray::fromStdString(r.Image.Bytes);
                // The name only ties the picture to its image resource, so it has to be unique
                // within the document. The counter goes up for every picture, including those that
                // can't be shown.
                QString name = QStringLiteral("rtfimage:%1").arg(++pictures_);
                if (!r.Image.Link.empty()) f.setProperty(kPictureLink, Q(r.Image.Link));
                if (r.Image.Anchor != 0) f.setProperty(kPictureAnchor, r.Image.Anchor);
                if (bytes.isEmpty()) {
                    // A linked picture without a copy: shown from its file.
                    const QImage image = LinkedPicture(Q(r.Image.Link));
                    if (!image.isNull()) doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
                    // Name, link and size are set even if the file could not be read, so the
                    // picture keeps its place and is saved again with its link. No kPictureBytes
                    // is set, which is how the extractor knows a picture that is only linked.
                    f.setName(name);
                    if (r.Image.WidthTwips > 0) f.setWidth(Px(r.Image.WidthTwips));
                    if (r.Image.HeightTwips > 0) f.setHeight(Px(r.Image.HeightTwips));
                    InsertPicture(cursor, f);
                    break;
                }
                QBuffer buffer(&bytes);
                QImageReader reader(&buffer, r.Image.Format == "png" ? "png" : "jpeg");
                QSize size = reader.size();
                // The size is read from the header first: nothing is allocated
                // for a picture that claims to be huge.
                if (size.isValid() && qint64(size.width()) * size.height() <= kMaxPicturePixels) {
                    QImage image = reader.read();
                    if (!image.isNull()) doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
                }
                f.setName(name);
                if (r.Image.WidthTwips > 0) f.setWidth(Px(r.Image.WidthTwips));
                if (r.Image.HeightTwips > 0) f.setHeight(Px(r.Image.HeightTwips));
                // The original bytes travel with the format. Saving writes them back unchanged
                // instead of encoding the image anew, and a picture that could not be decoded or
                // was too large survives as well.
                f.setProperty(kPictureBytes, bytes);
                f.setProperty(kPictureFormat, Q(r.Image.Format));
                InsertPicture(cursor, f);
                break;
            }
        }
    }

    void Table(QTextCursor& cursor, const TTable& t) {
        int rows = int(t.Rows.size());
        int columns = std::clamp(t.Columns, 1, kMaxTableColumns);
        if (rows == 0) return;
        QTextTableFormat tf;
        tf.setCellPadding(3);
        tf.setCellSpacing(0);
        tf.setBorder(1);
        tf.setBorderCollapse(true);
        // Column widths come from cells that cover one column, as the width of a merged cell can't
        // be divided among its columns. If rows disagree, the last one wins. A column without any
        // width stays variable and is sized by Qt.
        QList<QTextLength> widths(columns, QTextLength());
        for (const auto& row : t.Rows)
            for (const TCell& c : row)
                if (c.ColSpan == 1 && c.WidthTwips > 0 && c.Column < columns)
                    widths[c.Column] = QTextLength(QTextLength::FixedLength, Px(c.WidthTwips));
        tf.setColumnWidthConstraints(widths);
        QTextTable* table = cursor.insertTable(rows, columns, tf);
        for (int r = 0; r < rows; ++r)
            for (const TCell& c : t.Rows[std::size_t(r)]) {
                // Cells beyond the clamped number of columns are left out with their content.
                if (c.Column < 0 || c.Column >= columns) continue;
                // Spans are cut at the edge of the table: in row 2 of 4 a row span of 5 becomes 2,
                // and in column 1 of 3 a column span of 4 becomes 2.
                int rowSpan = std::clamp(c.RowSpan, 1, rows - r);
                int colSpan = std::clamp(c.ColSpan, 1, columns - c.Column);
                // Merged before anything is written, so that cellAt below returns the merged cell
                // and no text of its parts has to be joined.
                if (rowSpan > 1 || colSpan > 1) table->mergeCells(r, c.Column, rowSpan, colSpan);
                if (c.Borders) {
                    QTextTableCell cell = table->cellAt(r, c.Column);
                    // Starts from the cell's present format, since Qt keeps the spans just set by
                    // mergeCells there, and only adds the borders.
                    QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    SetCellBorders(cf, c.Borders);
                    cell.setFormat(cf);
                }
                // A new cell holds one empty block, which is just what Blocks expects of its
                // cursor.
                QTextCursor cellCursor = table->cellAt(r, c.Column).firstCursorPosition();
                Blocks(cellCursor, c.Blocks);
            }
        // The caller's cursor is moved out of the table, into the block Qt keeps behind it, where
        // the next block of the model goes.
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
    }

    QTextDocument& doc_;
    std::map<std::tuple<int, int, int>, QTextList*> lists_;
    int pictures_ = 0;
};

// Reads the blocks and tables of one frame.
class TExtractor {
public:
    std::vector<TBlock> Frame(QTextFrame* frame) { return Items(frame->begin()); }

private:
    // The blocks and tables of a frame or of a table's cell.
    std::vector<TBlock> Items(QTextFrame::iterator begin) {
        std::vector<TBlock> blocks;
        for (auto it = begin; !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child)) {
                    // Qt keeps an empty block before a table at a frame's start.
                    if (blocks.size() == 1 && IsBare(blocks[0]) && it != begin) blocks.clear();
                    blocks.push_back(TBlock{Table(table)});
                }
                continue;
            }
            QTextBlock block = it.currentBlock();
            if (!block.isValid()) continue;
            // The block Qt keeps after a table stands for nothing when a
            // paragraph of ours follows.
            blocks.push_back(TBlock{Paragraph(block)});
        }
        // ...and an empty one after a table at its end.
        if (blocks.size() >= 2 && IsBare(blocks.back()) && std::holds_alternative<TTable>(blocks[blocks.size() - 2].Value))
            blocks.pop_back();
        return blocks;
    }

    // True only for a paragraph without runs and with default formatting; an empty but centred one
    // is kept. This relies on Paragraph() giving exactly TParagraph{} for an untouched block, so a
    // new field needs a default that matches what is read from Qt.
    static bool IsBare(const TBlock& b) {
        auto* p = std::get_if<TParagraph>(&b.Value);
        return p && *p == TParagraph{};
    }

    TTable Table(QTextTable* table) {
        TTable t;
        t.Columns = table->columns();
        QList<QTextLength> widths = table->format().columnWidthConstraints();
        for (int r = 0; r < table->rows(); ++r) {
            std::vector<TCell> row;
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                // For a position covered by a merged cell, cellAt returns that cell. Only its
                // upper left corner is taken: if the top row of a 2 x 2 table is merged, (0, 1)
                // answers with column 0 and is skipped.
                if (cell.row() != r || cell.column() != c) continue;
                TCell out;
                out.Column = c;
                out.ColSpan = cell.columnSpan();
                out.RowSpan = cell.rowSpan();
                out.Borders = CellBordersOf(cell.format().toTableCellFormat());
                if (c < widths.size() && widths[c].type() == QTextLength::FixedLength && out.ColSpan == 1)
                    out.WidthTwips = Twips(widths[c].rawValue());
                // A cell may hold tables itself, so this goes back through Items.
                out.Blocks = Items(cell.begin());
                row.push_back(std::move(out));
            }
            // A row wholly covered from above is added empty, so that the index of a row stays its
            // number in the table.
            t.Rows.push_back(std::move(row));
        }
        // Widths of merged cells: the sum of their columns.
        for (auto& row : t.Rows)
            for (TCell& c : row)
                if (c.ColSpan > 1) {
                    // Each column is rounded for itself, so the sum agrees with the widths of
                    // single cells in other rows: 96 px and 48 px give 1440 + 720 = 2160. If one
                    // of the columns has no fixed width, the total is unknown and 0 is stored.
                    int sum = 0;
                    bool all = true;
                    for (int k = c.Column; k < c.Column + c.ColSpan && k < widths.size(); ++k) {
                        if (widths[k].type() != QTextLength::FixedLength) all = false;
                        else sum += Twips(widths[k].rawValue());
                    }
                    c.WidthTwips = all ? sum : 0;
                }
        return t;
    }

    // Reads one block back into the model: first the block format, then its list, then one run or
    // several for each fragment of equal character format.
    TParagraph Paragraph(const QTextBlock& block) {
        TParagraph p;
        QTextBlockFormat bf = block.blockFormat();
        // The mask removes vertical flags. A block with no horizontal flag at all counts as left
        // aligned.
        Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        p.Align = a & Qt::AlignHCenter ? TAlign::Center
                  : a & Qt::AlignRight  ? TAlign::Right
                  : a & Qt::AlignJustify ? TAlign::Justify
                                         : TAlign::Left;
        p.LeftIndent = Twips(bf.leftMargin());
        p.RightIndent = Twips(bf.rightMargin());
        p.FirstIndent = Twips(bf.textIndent());
        p.SpaceBefore = Twips(bf.topMargin());
        p.SpaceAfter = Twips(bf.bottomMargin());
        LineSpacingOf(bf, p);
        for (const QTextOption::Tab& tab : bf.tabPositions()) p.Tabs.push_back(Twips(tab.position));
        p.PageBreakBefore = bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        p.HeadingLevel = bf.headingLevel();
        p.Borders = BordersOf(bf);
        if (bf.hasProperty(QTextFormat::BackgroundBrush) && bf.background().style() != Qt::NoBrush)
            p.Shading = bf.background().color().rgb() & 0xFFFFFF;
        // intProperty gives 0 for a missing property, and 0 is a valid style number, so the
        // absence must be asked for.
        p.Style = bf.hasProperty(kStyleNumber) ? bf.intProperty(kStyleNumber) : -1;
        if (QTextList* list = block.textList()) {
            QTextListFormat lf = list->format();
            p.ListStyle = ListStyleFromQt(lf.style());
            // Lists from HTML or from editing may have any indent; levels are held within 0 to 8.
            p.ListLevel = std::clamp(lf.indent() - 1, 0, 8);
            p.ListId = lf.intProperty(kListId);
            // For bullets the texts around the number mean nothing and keep their defaults.
            if (p.ListStyle != lsBullet) {
                // Without the joined numbers, which NumberOutline works out again after loading;
                // saved along, they would appear twice.
                p.NumberBefore = S(NumberBeforeOf(lf));
                if (lf.hasProperty(QTextFormat::ListNumberSuffix)) p.NumberAfter = S(lf.numberSuffix());
                p.NumberJoined = lf.boolProperty(kNumberJoined);
            }
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            QTextCharFormat cf = fragment.charFormat();
            if (cf.isImageFormat()) {
                QTextImageFormat img = cf.toImageFormat();
                // Neighbouring characters of equal format form one fragment, so a picture copied
                // next to itself is one fragment of length 2. Each character is a picture of its
                // own.
                for (int k = 0; k < fragment.length(); ++k) {
                    TRun run;
                    run.kind = TRun::rkPicture;
                    run.Format = FromQt(cf);
                    run.Format.Href.clear();
                    run.Image.Bytes = img.property(kPictureBytes).toByteArray().toStdString();
                    run.Image.Format = S(img.stringProperty(kPictureFormat));
                    run.Image.Link = S(img.stringProperty(kPictureLink));
                    run.Image.Anchor = img.intProperty(kPictureAnchor);
                    if (run.Image.Bytes.empty() && !run.Image.Link.empty()) {
                        // A linked picture keeps only its link and its size.
                        run.Image.Format.clear();
                        if (img.width() > 0) run.Image.WidthTwips = Twips(img.width());
                        if (img.height() > 0) run.Image.HeightTwips = Twips(img.height());
                        p.Runs.push_back(std::move(run));
                        continue;
                    }
                    if (run.Image.Bytes.empty()) {
                        // A picture put in by the user: its resource, saved as PNG.
                        QImage image = block.document()->resource(QTextDocument::ImageResource, QUrl(img.name())).value<QImage>();
                        // Neither bytes, link nor a resource: nothing could be saved, so no run is
                        // made.
                        if (image.isNull()) continue;
                        QByteArray png;
                        QBuffer buffer(&png);
                        buffer.open(QIODevice::WriteOnly);
                        image.save(&buffer, "PNG");
                        run.Image.Bytes = png.toStdString();
                        run.Image.Format = "png";
                        // Without a size in the format, the picture's own pixels count at 96 dpi:
                        // 200 px become 3000 twips. A size that was set takes its place below.
                        if (img.width() <= 0) run.Image.WidthTwips = Twips(image.width());
                        if (img.height() <= 0) run.Image.HeightTwips = Twips(image.height());
                    }
                    if (img.width() > 0) run.Image.WidthTwips = Twips(img.width());
                    if (img.height() > 0) run.Image.HeightTwips = Twips(img.height());
                    p.Runs.push_back(std::move(run));
                }
                continue;
            }
            if (cf.objectType() == kBookmarkObject || cf.objectType() == kOpaqueObject) {
                // Two equal objects side by side share a fragment, as pictures do, and must stay
                // two runs.
                for (int k = 0; k < fragment.length(); ++k) {
                    TRun run;
                    if (cf.objectType() == kBookmarkObject) {
                        run.kind = TRun::rkBookmark;
                        run.Text = S(cf.stringProperty(kBookmarkName));
                    } else {
                        run.kind = TRun::rkOpaque;
                        run.Text = cf.property(kOpaqueRtf).toByteArray().toStdString();
                    }
                    p.Runs.push_back(std::move(run));
                }
                continue;
            }
            // Anchors named in text (from HTML) are bookmarks too.
            for (const QString& name : cf.anchorNames()) {
                TRun run;
                run.kind = TRun::rkBookmark;
                run.Text = S(name);
                p.Runs.push_back(std::move(run));
            }
            TRun run;
            run.Text = S(fragment.text());
            run.Format = FromQt(cf);
            // Fragments may differ only in properties the model doesn't know. Once their formats
            // are equal here, they are joined into one run.
            if (!p.Runs.empty() && p.Runs.back().kind == TRun::rkText && p.Runs.back().Format == run.Format)
                p.Runs.back().Text += run.Text;
            else
                p.Runs.push_back(std::move(run));
        }
        return p;
    }
};

}  // namespace

// Replaces the whole content of the document. The builder lives for this call only, so its lists
// and picture names start afresh each time.
void BlocksToDocument(const std::vector<TBlock>& blocks, QTextDocument& document) {
    document.clear();
    QTextCursor cursor(&document);
    // One edit: a document shown in a view is laid out once at the end, not
    // again after every paragraph and table cell.
    cursor.beginEditBlock();
    TBuilder(document).Blocks(cursor, blocks);
    // Needs all paragraphs in place, since the number of a heading depends on those before it. It
    // runs within the same edit, so filling and numbering count as one change.
    NumberOutline(document);
    cursor.endEditBlock();
    // Filling the document marks it as changed, though to the user it is freshly loaded.
    document.setModified(false);
}

std::vector<TBlock> DocumentToBlocks(const QTextDocument& document) {
    std::vector<TBlock> blocks = TExtractor().Frame(document.rootFrame());
    // An empty document is one empty paragraph in Qt and nothing in the model.
    if (blocks.size() == 1) {
        auto* p = std::get_if<TParagraph>(&blocks[0].Value);
        if (p && p->Runs.empty() && *p == TParagraph{}) blocks.clear();
    }
    return blocks;
}

// LineSpacing has three meanings. With LineMultiple it counts 240ths of a line; without it a
// positive value is a least height in twips and a negative one an exact height. 0 is single
// spacing.
void LineSpacingOf(const QTextBlockFormat& format, TParagraph& paragraph) {
    paragraph.LineSpacing = 0;
    paragraph.LineMultiple = false;
    const double height = format.lineHeight();
    switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // 150 % gives 360. Exactly 100 % gives 240 and is left at 0, so that single spacing
            // has one form only and comparisons with a default paragraph hold.
            if (int n = int(std::lround(height * 240 / 100)); n != 240) {
                paragraph.LineSpacing = n;
                paragraph.LineMultiple = true;
            }
            break;
        case QTextBlockFormat::MinimumHeight: paragraph.LineSpacing = Twips(height); break;
        // The sign marks the exact height: 20 px become -300.
        case QTextBlockFormat::FixedHeight: paragraph.LineSpacing = -Twips(height); break;
        default: break;
    }
}

// The reverse of LineSpacingOf: 360 as a multiple gives 150 %, and -300 a fixed height of 20 px. A
// negative multiple has no meaning and is treated as single spacing.
void SetLineSpacing(QTextBlockFormat& format, const TParagraph& p) {
    if (p.LineSpacing == 0 || (p.LineMultiple && p.LineSpacing < 0)) {
        format.setLineHeight(0, QTextBlockFormat::SingleHeight);
    } else if (p.LineMultiple) {
        format.setLineHeight(p.LineSpacing * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    } else if (p.LineSpacing > 0) {
        format.setLineHeight(Px(p.LineSpacing), QTextBlockFormat::MinimumHeight);
    } else {
        format.setLineHeight(Px(-p.LineSpacing), QTextBlockFormat::FixedHeight);
    }
}

QTextCharFormat CharFormatToQt(const TCharFormat& format) { return ToQt(format); }
TCharFormat CharFormatFromQt(const QTextCharFormat& format) { return FromQt(format); }

// May be given a format already in use, so every attribute is either set or cleared and nothing of
// the old paragraph remains. Heading level, style number and membership of a list are not touched.
void SetParagraphFormat(QTextBlockFormat& bf, const TParagraph& p) {
    // Indexed by TAlign, so the order must follow that enum.
    static const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    bf.setAlignment(align[int(p.Align)]);
    bf.setLeftMargin(Px(p.LeftIndent));
    bf.setRightMargin(Px(p.RightIndent));
    bf.setTextIndent(Px(p.FirstIndent));
    bf.setTopMargin(Px(p.SpaceBefore));
    bf.setBottomMargin(Px(p.SpaceAfter));
    SetLineSpacing(bf, p);
    QList<QTextOption::Tab> tabs;
    for (int t : p.Tabs) tabs.append(QTextOption::Tab(Px(t), QTextOption::LeftTab));
    if (tabs.isEmpty()) bf.clearProperty(QTextFormat::TabPositions);
    else bf.setTabPositions(tabs);
    // Only this one flag is changed; a page break after the paragraph stays as it was.
    if (p.PageBreakBefore) bf.setPageBreakPolicy(bf.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    else bf.setPageBreakPolicy(bf.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
    SetBorders(bf, p.Borders);
    if (p.Shading) bf.setBackground(QColor(QRgb(*p.Shading)));
    else bf.clearBackground();
}

// Numbers from 0 down have no letters or Roman form and are written as digits.
QString ListNumberText(int style, int number) {
    if (number <= 0) return QString::number(number);
    switch (style) {
        case lsUpperLetter:
        case lsLowerLetter: {
            // a..z, then aa, ab...
            QString text;
            // There is no digit for zero, hence the n - 1 in both places. For 28, 27 % 26 gives
            // "b" and 27 / 26 leaves 1, which gives "a": "ab". 26 is "z" and ends there.
            for (int n = number; n > 0; n = (n - 1) / 26) text.prepend(QChar(char('a' + (n - 1) % 26)));
            return style == lsUpperLetter ? text.toUpper() : text;
        }
        case lsUpperRoman:
        case lsLowerRoman: {
            // There is no sign above m in the table, so 4000 and more would only pile up m's.
            if (number >= 4000) return QString::number(number);
            // Taken greedily from the top, so the values must fall and the pairs such as 900 and 4
            // need entries of their own: 1994 gives m, cm, xc, iv.
            static const std::pair<int, const char*> parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                                {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                                {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                                {1, "i"}};
            QString text;
            int n = number;
            for (const auto& [value, letters] : parts)
                for (; n >= value; n -= value) text += QLatin1String(letters);
            return style == lsUpperRoman ? text.toUpper() : text;
        }
        default: return QString::number(number);
    }
}

// Walks the headings in document order and gives each level its list, count and prefix. A second
// pass over a numbered document finds nothing to change. With joinPrevious the changes join the
// preceding step of undo, so that one undo takes back an edit together with the renumbering it
// caused.
void NumberOutline(QTextDocument& document, bool joinPrevious) {
    struct TLevel {
        QTextList* List = nullptr;  // the list of this level since the last paragraph above it
        int Count = 0;
        // Kept so that deeper levels can write this level's number in its own style, such as "II."
        // for a Roman one.
        int Style = lsNone;
    };
    std::array<TLevel, 9> levels;
    // Two lists count on as one if these agree. The ids may differ. The prefix needs no
    // comparison: a heading of a higher level resets the levels below it, so the joined numbers
    // can't change while a list is in use.
    const auto sameScheme = [](const QTextListFormat& a, const QTextListFormat& b) {
        return a.style() == b.style() && a.numberSuffix() == b.numberSuffix() && a.indent() == b.indent() &&
               a.stringProperty(kNumberBefore) == b.stringProperty(kNumberBefore) &&
               a.boolProperty(kNumberJoined) == b.boolProperty(kNumberJoined);
    };
    // The step of undo opens at the first change: a document whose numbers
    // are right is not touched at all.
    QTextCursor edit(&document);
    bool editing = false;
    const auto change = [&] {
        if (editing) return;
        editing = true;
        if (joinPrevious) edit.joinPreviousEditBlock();
        else edit.beginEditBlock();
    };
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        // Ordinary text between headings leaves the counts alone.
        if (level < 1 || level > 9) continue;
        // A heading ends the count of all deeper levels: after 1.1 and 1.2, a new heading 2 makes
        // the next one below it 2.1. The array starts at 0, so index level is already the next
        // deeper one.
        for (int deeper = level; deeper < 9; ++deeper) levels[std::size_t(deeper)] = {};
        TLevel& here = levels[std::size_t(level - 1)];
        QTextList* old = b.textList();
        if (old == nullptr || ListStyleFromQt(old->format().style()) == lsBullet) {
            // An unnumbered paragraph of this level ends its level's count.
            here = {};
            continue;
        }
        QTextListFormat want = old->format();
        // Read before the prefix is replaced, and stored even when empty, so that the next pass
        // finds the plain text and not one with numbers in it.
        const QString before = NumberBeforeOf(want);
        want.setProperty(kNumberBefore, before);
        // Each numbered level above adds its number and a dot. With a count of 2 at level 1, a
        // heading of level 2 gets "2." before its own number, which shows as 2.1. Levels without a
        // count are left out.
        QString joined;
        if (want.boolProperty(kNumberJoined))
            for (int above = 0; above < level - 1; ++above)
                if (levels[std::size_t(above)].Count > 0)
                    joined += ListNumberText(levels[std::size_t(above)].Style, levels[std::size_t(above)].Count) + '.';
        want.setNumberPrefix(before + joined);
        if (here.List != nullptr && sameScheme(here.List->format(), want)) {
            if (old != here.List) {
                change();
                old->remove(b);
                here.List->add(b);
            }
        } else if (old->itemNumber(b) == 0) {
            // The first paragraph of its list: the list serves this level.
            if (old->format() != want) {
                change();
                old->setFormat(want);
            }
            here.List = old;
        } else {
            // The paragraph stands further down in its list but has to begin a new count. The
            // builder puts all headings of level 2 with the same id into one list; the first one
            // after heading 2 is split off here and starts at 1.
            change();
            old->remove(b);
            QTextCursor at(b);
            QTextBlockFormat plain = at.blockFormat();
            // QTextList::remove adds the list's indent to that of the block. Without this reset
            // the paragraph would be indented twice in its new list.
            plain.setIndent(0);
            at.setBlockFormat(plain);
            here.List = at.createList(want);
        }
        ++here.Count;
        here.Style = ListStyleFromQt(want.style());
    }
    if (editing) edit.endEditBlock();
}

// The names come in document order and repeated names are kept.
QStringList BookmarkNames(const QTextDocument& document) {
    QStringList names;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextCharFormat cf = it.fragment().charFormat();
            // A bookmark set by TBuilder carries its name as an anchor too, so only one of the two
            // is read; otherwise it would be listed twice.
            if (cf.objectType() == kBookmarkObject) names << cf.stringProperty(kBookmarkName);
            else
                for (const QString& n : cf.anchorNames()) names << n;
        }
    return names;
}

TRichDocument::TRichDocument()
    : body_(std::make_unique<QTextDocument>()),
      header_(std::make_unique<QTextDocument>()),
      footer_(std::make_unique<QTextDocument>()) {
    // Used for text that names no font or size. It is not written into the character formats, so
    // saving doesn't record it as a choice of the text.
    QFont font(QStringLiteral("Arial"), 11);
    for (QTextDocument* d : {body_.get(), header_.get(), footer_.get()}) d->setDefaultFont(font);
}

// Empties the texts and what belongs to their RTF source. Page, HeaderFooterPrint and Variables
// keep their values.
void TRichDocument::Clear() {
    body_->clear();
    header_->clear();
    footer_->clear();
    Preamble.clear();
    Styles.clear();
    OtherStyles.clear();
}

// ToContent and FromContent mirror each other, and a field handled in only one of them would be
// lost between loading and saving.
TRtfContent TRichDocument::ToContent() const {
    TRtfContent c;
    c.Body = DocumentToBlocks(*body_);
    c.Header = DocumentToBlocks(*header_);
    c.Footer = DocumentToBlocks(*footer_);
    c.Page = Page;
    c.HeaderFooterPrint = HeaderFooterPrint;
    c.Variables = Variables;
    c.Preamble = Preamble;
    c.Styles = Styles;
    c.OtherStyles = OtherStyles;
    return c;
}

void TRichDocument::FromContent(const TRtfContent& c) {
    BlocksToDocument(c.Body, *body_);
    BlocksToDocument(c.Header, *header_);
    BlocksToDocument(c.Footer, *footer_);
    Page = c.Page;
    HeaderFooterPrint = c.HeaderFooterPrint;
    Variables = c.Variables;
    Preamble = c.Preamble;
    Styles = c.Styles;
    OtherStyles = c.OtherStyles;
}

// The content is taken over even when an error is reported, so the document then shows whatever
// ReadRtf returned and the former text is gone. On success *error is emptied.
bool TRichDocument::LoadRtf(std::string_view rtf, std::string* error) {
    TReadResult result = ReadRtf(rtf);
    FromContent(result.Content);
    if (error) *error = result.Error;
    return result.Error.empty();
}

std::string TRichDocument::SaveRtf() const { return WriteRtf(ToContent()); }

// HTML fills the body alone, so header, footer and styles of the previous document are cleared
// first.
void TRichDocument::LoadHtml(const QString& html) {
    Clear();
    body_->setHtml(html);
    body_->setModified(false);
}

void TRichDocument::LoadText(const QString& text) {
    Clear();
    body_->setPlainText(text);
    body_->setModified(false);
}

// Like the plain text below, this is the body only, without header and footer.
QString TRichDocument::SaveHtml() const { return body_->toHtml(); }
QString TRichDocument::SaveText() const { return body_->toPlainText(); }

}  // namespace vesora::richtext
