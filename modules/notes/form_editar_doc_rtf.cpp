// The document editor window.
#include "modules/notes/form_editar_doc_rtf.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QFile>
#include <QUrl>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QVBoxLayout>
#include <QMetaObject>
#include <QMimeData>
#include <cmath>
#include <optional>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "foundation/appearance.h"
#include "foundation/error_log.h"
#include "foundation/folders.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/live_spelling.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "foundation/spell_checker.h"
#include "modules/notes/doc_cell_borders.h"
#include "modules/notes/doc_commands.h"
#include "modules/notes/doc_line_spacing.h"
#include "modules/notes/doc_printer_setup.h"
#include "modules/notes/doc_protection.h"
#include "modules/notes/doc_rtf_code.h"
#include "modules/notes/doc_styles.h"
#include "modules/notes/doc_texts.h"
#include "modules/notes/doc_thesaurus.h"
#include "modules/notes/image_print.h"
#include "modules/notes/document_storage.h"
#include "modules/notes/document_view_parts.h"
#include "modules/notes/file_choice.h"
#include "modules/notes/form_editar_doc_rtf_pages.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"

namespace vesora::notes {

namespace {

// Builds the document editor around one text control that shows the body, header or footer of a
// rich document, one at a time. Edits reach Changed(), which marks the state modified and sets the
// page layout aside until a timer or Pages() makes a new one. View commands end in
// ApplyViewSettings, which carries the ticked actions into the documents and the control. Stored
// settings and the source record are applied on the first show, and the record receives the
// document only through SaveAndExit. EditarDocRtfBd runs the window modally, one at a time.
constexpr int kHelpContext = 470;
// The place in this table is the place in AutosaveItems, and the minutes become the item's data.
// Entry 0 must stay the "off" one: its caption is "Désactivé", and AutosaveTick ticks item 0 when
// a save fails.
constexpr int kAutosaveMinutes[8] = {0, 2, 5, 10, 15, 20, 25, 30};
// Indexed by the layer numbers used throughout: 0 is the body, 1 the header, 2 the footer. The
// same number is the tab's index and the index into undoDepth_, so the order cannot change on its
// own.
constexpr const char* kLayerNames[3] = {"Texte", "En_tête", "Pied"};
// Characters that belong to words for spelling, besides letters and the
// apostrophe: "nom_client" is checked as one word.
const QString kWordCharacters = QStringLiteral("_");
// ChooseFileName splits this at ";;" and, for a name typed without an extension, looks for "htm"
// or "txt" in the chosen entry. An entry reworded without its extension would therefore be saved
// as .rtf.
constexpr const char* kDocumentFilter = "Fichiers RTF (*.rtf);;Fichiers HTML (*.htm);;Fichiers texte (*.txt)";
constexpr const char* kRtfFilter = "Fichiers RTF (*.rtf)";
// True while EditarDocRtfBd has its window running. The document previews do not look at it.
bool gEditorOpen = false;

// With optional set, the group may have no ticked action at all. The owner owns the group, so the
// returned pointer can be dropped, as the calls in BuildCommands do.
QActionGroup* Group(QObject* owner, std::initializer_list<QAction*> actions, bool optional) {
    auto* group = new QActionGroup(owner);
    group->setExclusionPolicy(optional ? QActionGroup::ExclusionPolicy::ExclusiveOptional
                                       : QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* a : actions) group->addAction(a);
    return group;
}

// The colour number holds red in its lowest byte, then green, then blue. For example 0xFF8040
// gives red 0x40 = 64, green 0x80 = 128 and blue 0xFF = 255.
QColor EditColor(int mode) {
    const UtilSistema::TColorValue c = UtilSistema::GetEditColor(mode);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// An empty path and a disk error both count as "does not exist", so callers can pass
// State.FileName() without testing it first.
bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// The position of a bookmark's object in a layer; -1 when it has none.
int BookmarkPosition(const QTextDocument& document, const QString& name) {
    // Compares the object type as well as the name, so ordinary text is not taken for a bookmark.
    // When two bookmarks share a name, the first in document order is found. The position is that
    // of the bookmark's own character, which callers can select by adding one.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.objectType() == richtext::kBookmarkObject && f.stringProperty(richtext::kBookmarkName) == name)
                return it.fragment().position();
        }
    return -1;
}

// The rulers: ticks every centimetre or every inch over the paper, from
// the paper's edge (Origin, in the ruler's pixels) at the view's zoom.
class TRuler final : public QWidget {
public:
    // Only the thickness is fixed; the length is left to the layout, and paintEvent draws ticks up
    // to whatever length the ruler was given.
    TRuler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
        if (orientation == Qt::Horizontal) setFixedHeight(18);
        else setFixedWidth(18);
    }
    // ApplyViewSettings sets this from the unit actions, and it decides how far apart the ticks
    // are.
    bool Centimetres = true;
    // PlaceRulers sets this and Scale together whenever the view scrolls, zooms or resizes. It is
    // negative once the paper's edge has been scrolled out of sight.
    double Origin = 0;
    double Scale = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        // The layout works with 96 pixels to the inch. A centimetre at 150% is 96 / 2.54 * 1.5,
        // about 56.7 pixels, and an inch is 144.
        const double step = (Centimetres ? 96.0 / 2.54 : 96.0) * Scale;
        const int length = orientation_ == Qt::Horizontal ? width() : height();
        // Starts at the first tick that is in view. With Origin -100 and a step of 37.8, -Origin /
        // step is 2.65, so n starts at 3 and the first tick falls at about 13. A positive Origin
        // gives a negative quotient, which the lower bound turns into tick 0.
        for (int n = std::max(0, int(std::ceil(-Origin / step))); Origin + n * step < length; ++n) {
            const int x = int(std::lround(Origin + n * step));
            if (orientation_ == Qt::Horizontal) {
                p.drawLine(x, height() - 6, x, height());
                if (n > 0) p.drawText(x + 2, height() - 7, QString::number(n));
            } else {
                p.drawLine(width() - 6, x, width(), x);
            }
        }
    }

private:
    Qt::Orientation orientation_;
};

// The text control, with the paragraphs' borders drawn over the text. In
// the page view the body is laid out on the pages the printer fills, each
// drawn as a white sheet with its frame and shadow on a grey ground, the
// header and footer shown faintly on it. The zoom scales the whole view.
// The control keeps its own coordinates (the body as one long column of
// pages); drawing, scrolling and clicks go through the mapping below.
class TDocumentView final : public QTextEdit {
public:
    // The blink callback repaints just the cursor's rectangle, widened by two pixels, and only in
    // a mapped view: elsewhere the control draws its own cursor in its own place.
    TDocumentView() : blink_([this] {
        if (Mapped()) viewport()->update(CursorInView().adjusted(-2, -2, 2, 2));
    }), edge_(ui::CurrentClock().CreateTimer()) {
        edge_->OnTimer = [this] { EdgeTick(); };
        // The control sets scroll ranges by its own layout, which is wrong for a zoomed or paged
        // view, so each change is answered by fitting them again. FitScrollRanges changes the
        // ranges itself, and its fitting_ flag stops that from coming back here without end.
        for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
            connect(bar, &QScrollBar::rangeChanged, this, [this] { FitScrollRanges(); });
        // In a mapped view the control would repaint the cursor where its own coordinates put it,
        // not where it is drawn, hence the repaint of the whole viewport.
        connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
            if (hasFocus()) blink_.Restart();
            if (!Mapped()) return;
            viewport()->update();
            // After the control has scrolled to the cursor by its own measure.
            QMetaObject::invokeMethod(this, [this] { FollowCursor(); }, Qt::QueuedConnection);
        });
        for (auto signal : {&QTextEdit::selectionChanged, &QTextEdit::textChanged})
            connect(this, signal, this, [this] {
                // As for the cursor, the changed text is drawn elsewhere than the control's own
                // update region in a mapped view.
                if (Mapped()) viewport()->update();
            });
        KeepBlackText();
    }

    // The header and footer drawn on the sheets; null while being laid out.
    std::function<const TDocumentPages*()> Printed;
    // Inserts a dropped or pasted local file at the cursor; false when it
    // is not a kind the editor takes.
    std::function<bool(const std::string& path)> DropFile;

    // Switches the page view on (a geometry) or off, and sets the zoom.
    // Outside it, pageBreaks marks where the printer starts each page.
    void SetPageView(std::optional<TPageViewGeometry> pages, bool headerFooter, bool pageBreaks, double scale) {
        // Read before the fields change. Going from a mapped view to an unmapped one must still
        // fit the ranges once, and afterwards Mapped() would no longer tell that it was needed.
        const bool wasMapped = Mapped();
        pages_ = pages;
        // In the page view the sheets start one gap from the left edge; otherwise the text starts
        // at kNormalOffset. Mapped() compares this with the document's margin, so it has a part in
        // choosing how the view is painted.
        offset_ = pages ? pages->Gap : kNormalOffset;
        headerFooter_ = headerFooter;
        pageBreaks_ = pageBreaks;
        scale_ = scale;
        // A scroll bar coming or going would make the control lay the body
        // out again as one endless page.
        const Qt::ScrollBarPolicy policy = pages_ || scale_ != 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
        // Set before the page format: a policy change can resize the viewport, and a resize makes
        // the control drop the pages.
        setHorizontalScrollBarPolicy(policy);
        setVerticalScrollBarPolicy(policy);
        // Must come before the ranges are fitted, because they are computed from the page count
        // and the document size this produces.
        ApplyPageFormat();
        // The fit is forced, since the view may just have stopped being mapped and FitScrollRanges
        // would otherwise return at once.
        if (wasMapped || Mapped()) FitScrollRanges(true);
        viewport()->update();
    }
    // While held, the scroll ranges are left as the control sets them: a
    // document being loaded is not measured in a layout it is about to leave.
    void HoldRanges(bool hold) {
        // Releasing the hold fits the ranges straight away. Nested holds are not counted: the
        // first release ends them.
        held_ = hold;
        if (!hold) FitScrollRanges();
    }
    // The pages of the page view; 0 outside it.
    int PageCount() const { return pages_ ? std::max(1, document()->pageCount()) : 0; }
    // A page's sheet where the viewport shows it.
    QRect SheetInView(int page) const {
        // Gives an empty rectangle outside the page view. Paper coordinates are scaled first and
        // the scroll, which is in screen pixels, is taken off afterwards: a sheet top at 500 with
        // scale 2 and a scroll of 300 lands at 700.
        if (!pages_) return {};
        const QRectF sheet = pages_->Sheet(page);
        return QRectF(sheet.topLeft() * scale_ - Scroll(), sheet.size() * scale_).toRect();
    }
    // A viewport point as the control takes it.
    QPointF ToControl(QPointF at) const { return FromPaper((at + Scroll()) / scale_) - Scroll(); }
    // The text cursor where the viewport shows it.
    QRect CursorInView() const {
        // cursorRect() is relative to the control's scrolled viewport, so the scroll is added back
        // to get a place in the column. That place is then mapped to the paper, scaled, and made
        // relative to the viewport again.
        const QRectF at = QRectF(cursorRect()).translated(Scroll());
        return QRectF(ToPaper(at.topLeft()) * scale_ - Scroll(), at.size() * scale_).toRect();
    }
    // The blink phase alone; whether the cursor is really drawn also depends on the focus, which
    // PaintText tests.
    bool CursorShown() const { return blink_.Shown(); }
    // What the view shows of the field run at position: its page's number
    // for a page field, else the run's own text.
    QString ShownText(int position) const {
        // The huge rectangle asks for the page fields of the whole document, not just those in
        // view. A position that is not the start of a shown page field falls through to the run
        // that contains it, and to an empty string when no run does.
        for (const TShownField& field : ShownFields(QRectF(-1e9, -1e9, 2e9, 2e9)))
            if (field.Position == position) return field.Text;
        const QTextBlock block = document()->findBlock(position);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().contains(position)) return it.fragment().text();
        return {};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // Where the control's coordinates are the drawn ones it paints itself, and only the
        // paragraph borders and page breaks are added. They are computed in document coordinates,
        // hence the shift by the scroll.
        if (!Mapped()) {
            QTextEdit::paintEvent(event);
            QPainter p(viewport());
            p.translate(-Scroll());
            PaintParagraphBorders(p, *document(), QRectF(event->rect()).translated(Scroll()));
            PaintPageBreaks(p);
            return;
        }
        QPainter p(viewport());
        // The area to repaint, turned from screen pixels into unscaled paper coordinates: with
        // scale 2 and a scroll of 300, a repaint starting at 100 starts at (100 + 300) / 2 = 200.
        // The painter gets the same shift and scale next, so everything below draws in paper
        // units.
        QRectF shown((QRectF(event->rect()).topLeft() + Scroll()) / scale_, QRectF(event->rect()).size() / scale_);
        p.translate(-Scroll());
        p.scale(scale_, scale_);
        if (!pages_) {
            // The text keeps the layouts' horizontal offset from the view's edge.
            p.translate(offset_ - Margin(), 0);
            // The clip moves opposite to the painter, so that it still describes the same part of
            // the screen in the text's coordinates.
            shown.translate(Margin() - offset_, 0);
            PaintText(p, shown);
            PaintPageBreaks(p);
            return;
        }
        p.fillRect(shown, QColor(128, 128, 128));
        // Null outside the full page layout, or while no layout exists to take the header and
        // footer from; the sheets are then drawn without them.
        const TDocumentPages* printed = headerFooter_ && Printed ? Printed() : nullptr;
        const double slot = pages_->SlotHeight(), column = ColumnPage();
        // Only sheets that touch the repainted area are drawn. A slot is the height from one
        // sheet's top to the next, so dividing by it gives the page, and the bounds cover the grey
        // above the first sheet and below the last.
        const int first = std::max(0, int(shown.top() / slot));
        const int last = std::min(PageCount() - 1, int(shown.bottom() / slot));
        for (int page = first; page <= last; ++page) {
            const QRectF sheet = pages_->Sheet(page);
            p.fillRect(sheet.translated(4, 4), QColor(64, 64, 64));
            p.fillRect(sheet, Qt::white);
            // Width 0 makes a cosmetic pen, one pixel wide at any zoom.
            p.setPen(QPen(Qt::black, 0));
            p.drawRect(sheet);
            if (printed != nullptr) {
                p.save();
                p.translate(sheet.topLeft());
                p.setOpacity(0.5);
                printed->PaintHeaderFooter(p, page);
                p.restore();
            }
            // The page's part of the control's column, moved onto its sheet.
            p.save();
            // Works out where the top of this page's text falls on its sheet. The painter is then
            // shifted by the difference between that point and the text's place in the column, so
            // PaintText can go on using column coordinates.
            const QPointF onSheet = ToPaper(QPointF(0, page * column + Margin()));
            p.translate(onSheet.x(), onSheet.y() - page * column - Margin());
            // The clip is exactly one page of the column. Without it the lines of the neighbouring
            // pages would be drawn over this sheet's margins and the grey around it.
            PaintText(p, QRectF(0, page * column, document()->pageSize().width(), column));
            p.restore();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        // The control lays its document out again on a resize, as one endless
        // page: the ranges are fitted once the pages are back.
        const bool wasFitting = fitting_;
        fitting_ = true;
        QTextEdit::resizeEvent(event);
        fitting_ = wasFitting;
        // Laying out again is costly, so the page format is set only when the resize has really
        // taken the page height away.
        if (pages_ && document()->pageSize().height() != ColumnPage()) ApplyPageFormat();
        FitScrollRanges();
    }
    void mousePressEvent(QMouseEvent* event) override {
        Unmapped(event, [this](QMouseEvent* e) { QTextEdit::mousePressEvent(e); });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        Unmapped(event, [this](QMouseEvent* e) { QTextEdit::mouseMoveEvent(e); });
        // Uses the unmapped point, because leaving the view is a matter of where the mouse is on
        // screen. The selection itself has been extended by the control just before.
        if (Mapped()) FollowEdge(event->position(), event->buttons());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The drag is over; a timer left running would go on scrolling and sending moves as if the
        // button were still held.
        edge_->Stop();
        Unmapped(event, [this](QMouseEvent* e) { QTextEdit::mouseReleaseEvent(e); });
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        Unmapped(event, [this](QMouseEvent* e) { QTextEdit::mouseDoubleClickEvent(e); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        blink_.Restart();
        if (MoveByTab(event)) return;
        // The control would move by its own measure of a page, which ignores zoom and sheets, so
        // PageStep takes these keys in a mapped view. Together with Ctrl they are left to the
        // control.
        const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
        if (Mapped() && page && !(event->modifiers() & Qt::ControlModifier)) {
            PageStep(event->key() == Qt::Key_PageDown ? 1 : -1, event->modifiers() & Qt::ShiftModifier);
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
    }
    // The document's own default font is what a file stores and the
    // printed pages use; the fonts the window's appearance gives to its
    // controls must not become it (a QTextEdit hands its font to its
    // document), or the screen shows a font no saved file holds. Text
    // without a colour of its own shows black for the same reason, as
    // printed and as other readers show it, not in the editing colour.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) KeepBlackText();
        // Events other than a font change need nothing more than the control's own handling. For a
        // font change the document's font is taken before and put back after, because the control
        // overwrites it in between.
        if (event->type() != QEvent::FontChange) return QTextEdit::changeEvent(event);
        const QFont kept = document()->defaultFont();
        QTextEdit::changeEvent(event);
        document()->setDefaultFont(kept);
    }
    void KeepBlackText() {
        if (palette().color(QPalette::Text) == Qt::black) return;
        QPalette black = palette();
        black.setColor(QPalette::Text, Qt::black);
        setPalette(black);  // its own change event finds black
    }
    // In a table, Tab goes to the next cell (a new row after the last one)
    // and Shift+Tab to the previous one, selecting the cell's text, as word
    // processors do; Ctrl+Tab writes a tab character there.
    bool MoveByTab(QKeyEvent* event) {
        // Shift+Tab normally arrives as Key_Backtab; the second test catches a Tab that still
        // carries its Shift modifier.
        const bool back = event->key() == Qt::Key_Backtab ||
                          (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
        if ((event->key() != Qt::Key_Tab && !back) || (event->modifiers() & Qt::ControlModifier)) return false;
        QTextCursor cursor = textCursor();
        QTextTable* table = cursor.currentTable();
        // Outside a table the key is not handled here, and keyPressEvent passes it on as usual.
        if (table == nullptr) return false;
        const QTextTableCell cell = table->cellAt(cursor);
        // Cells are numbered row by row, and the span is added so that a merged cell is left as a
        // whole. In a table of 3 columns, a cell at row 1, column 0 that spans 2 columns gives 3 +
        // 0 + 2 - 1 = 4, and the step forward makes 5, row 1, column 2. Going back gives 3 + 0 - 1
        // = 2, the last cell of row 0.
        int index = cell.row() * table->columns() + cell.column() + cell.columnSpan() - 1;
        if (back) index = cell.row() * table->columns() + cell.column() - 1;
        else ++index;
        // Before the first cell there is nowhere to go. The key is still taken, so that it does
        // not write a tab or move the focus.
        if (index < 0) return event->accept(), true;
        if (index >= table->rows() * table->columns()) {
            // A read-only document must not gain a row, so Tab in its last cell does nothing.
            if (isReadOnly()) return event->accept(), true;
            table->appendRows(1);
        }
        const QTextTableCell next = table->cellAt(index / table->columns(), index % table->columns());
        // The anchor goes to the start of the cell and the position to its end, so typing replaces
        // the cell's text. An empty cell just gets the cursor.
        QTextCursor to = next.firstCursorPosition();
        to.setPosition(next.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        setTextCursor(to);
        event->accept();
        return true;
    }
    void focusInEvent(QFocusEvent* event) override {
        QTextEdit::focusInEvent(event);
        blink_.Restart();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QTextEdit::focusOutEvent(event);
        blink_.Stop();
    }
    // Composed text is refused where typing would be.
    void inputMethodEvent(QInputMethodEvent* event) override {
        // Committed text, text still being composed and a replacement of existing characters are
        // the three ways such an event can change the document. An event with none of them goes on
        // to the control.
        if ((!event->commitString().isEmpty() || !event->preeditString().isEmpty() ||
             event->replacementLength() > 0) &&
            RefuseEdit(textCursor())) {
            event->accept();
            return;
        }
        QTextEdit::inputMethodEvent(event);
    }
    // Local files dropped or pasted go in whole, where the cursor is.
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return !LocalFiles(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData* source) override {
        // Paste and drop both arrive here, so this test covers the two of them.
        if (EditRefused(textCursor())) return;
        const QStringList files = LocalFiles(source);
        if (files.isEmpty()) return QTextEdit::insertFromMimeData(source);
        QTextCursor cursor = textCursor();
        // The edit block belongs to the document, not to this cursor. The insertions that DropFile
        // makes through cursors of its own fall inside it, and several files are undone in one
        // step.
        cursor.beginEditBlock();
        for (const QString& file : files) DropFile(file.toStdString());
        cursor.endEditBlock();
    }
    QStringList LocalFiles(const QMimeData* source) const {
        QStringList files;
        // Without a DropFile handler no file is ever reported, and the data is handled as ordinary
        // content. Folders and addresses that are not local are left out.
        if (!DropFile || !source->hasUrls()) return files;
        for (const QUrl& url : source->urls())
            if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files << url.toLocalFile();
        return files;
    }
    // A drag and a drop land where the view shows the point, as clicks do.
    // The control's own scrolling during a drag measures in its column, so
    // the view scrolls itself near its top and bottom edges.
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!Mapped()) return QTextEdit::dragMoveEvent(event);
        // The base class is not called in a mapped view, so its refusal of read-only text and of
        // unknown data has to be made here.
        if (!(textInteractionFlags() & Qt::TextEditable) || !canInsertFromMimeData(event->mimeData())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        constexpr int kEdge = 20;
        QScrollBar* bar = verticalScrollBar();
        // Each move within 20 pixels of an edge scrolls by 20 pixels. The bar keeps the value
        // inside its range, so nothing happens at either end of the document.
        if (event->position().y() < kEdge) bar->setValue(bar->value() - kEdge);
        else if (event->position().y() > viewport()->height() - kEdge) bar->setValue(bar->value() + kEdge);
    }
    void dropEvent(QDropEvent* event) override {
        if (!Mapped()) return QTextEdit::dropEvent(event);
        // The control works out the drop position from the event, so it gets a copy that carries
        // the mapped point and is otherwise the same.
        QDropEvent moved(ToControl(event->position()), event->possibleActions(), event->mimeData(), event->buttons(),
                         event->modifiers());
        moved.setDropAction(event->dropAction());
        QTextEdit::dropEvent(&moved);
        // The outcome was recorded on the copy. Handing it back lets the drag's source know
        // whether the data was taken, and whether it was copied or moved.
        event->setDropAction(moved.dropAction());
        event->setAccepted(moved.isAccepted());
        viewport()->update();
    }

private:
    // The normal layouts start the text this far from the view's left edge.
    static constexpr double kNormalOffset = 2;
    // True when the drawn view differs from the control's own: sheets, a zoom, or a text offset
    // other than the document's margin. Painting, mouse, keys and scroll ranges all branch on this
    // one test, so a new way of shifting the view has to be added here too.
    bool Mapped() const { return pages_.has_value() || scale_ != 1 || offset_ != Margin(); }
    QPointF Scroll() const { return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()); }
    double Margin() const { return document()->documentMargin(); }
    // One page of the control's column: a sheet's text area and the
    // document's margin above and below it.
    double ColumnPage() const { return pages_->TextArea().height() + 2 * Margin(); }

    // From the control's column to the sheets, and back.
    QPointF ToPaper(QPointF at) const {
        // In the page view the page is found first, then the place within it is moved to that
        // sheet's text area. With column pages of 908 and a margin of 4, y = 912 is page 1, and
        // 912 - 908 - 4 = 0 puts it at the very top of the second sheet's text.
        if (!pages_) return {at.x() + offset_ - Margin(), at.y()};
        const int page = std::max(0, int(std::floor(at.y() / ColumnPage())));
        return {at.x() - Margin() + pages_->Gap + pages_->Margins.left(),
                at.y() - page * ColumnPage() - Margin() + pages_->Sheet(page).top() + pages_->Margins.top()};
    }
    QPointF FromPaper(QPointF at) const {
        if (!pages_) return {at.x() - offset_ + Margin(), at.y()};
        // The reverse of ToPaper, with one difference: a point in a sheet's margin or in the gap
        // below it has no text, so it is pulled to the nearest edge of that page's text area. The
        // bound of one pixel less than the height keeps the result on the same page instead of the
        // next.
        const int page = std::max(0, int(std::floor(at.y() / pages_->SlotHeight())));
        const double y = std::clamp(at.y() - pages_->Sheet(page).top() - pages_->Margins.top(), 0.0,
                                    pages_->TextArea().height() - 1);
        return {at.x() - pages_->Gap - pages_->Margins.left() + Margin(), y + page * ColumnPage() + Margin()};
    }

    void PaintText(QPainter& p, const QRectF& clip) {
        QAbstractTextDocumentLayout::PaintContext context;
        // The context replaces what the control would have set up for its own painting: clip,
        // colours, cursor and selections. Anything left out here is missing from zoomed and paged
        // views.
        context.clip = clip;
        context.palette = palette();
        // Left unset, the position means that no cursor is drawn, which is what an unfocused view
        // and the dark half of the blink need.
        if (hasFocus() && blink_.Shown()) context.cursorPosition = textCursor().position();
        if (textCursor().hasSelection()) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = textCursor();
            selection.format.setBackground(palette().highlight());
            selection.format.setForeground(palette().highlightedText());
            context.selections.append(selection);
        }
        for (const ExtraSelection& extra : extraSelections()) context.selections.append({extra.cursor, extra.format});
        p.save();
        p.setClipRect(clip);
        document()->documentLayout()->draw(&p, context);
        // Drawn after the text, since it puts the current numbers over the stored text of the page
        // fields.
        PaintShownPageFields(p, ShownFields(clip), pages_ ? QBrush(Qt::white) : palette().base(),
                             palette(), textCursor());
        PaintParagraphBorders(p, *document(), clip);
        p.restore();
    }

    // The page fields of the shown text with their pages' numbers: the
    // sheets' own in the page view, the printed pages' in the normal
    // layouts.
    std::vector<TShownField> ShownFields(const QRectF& clip) const {
        // In the page view the page follows from the field's height in the column: with column
        // pages of 908, a top of 2000 gives 2000 / 908 = 2.2, so page 2 counted from 0.
        if (pages_)
            return ShownPageFields(*document(), clip,
                                   [this](int, double top) { return std::max(0, int(std::floor(top / ColumnPage()))); },
                                   PageCount());
        const TDocumentPages* printed = Printed ? Printed() : nullptr;
        // Before the first layout exists there are no numbers to give, and the fields keep their
        // stored text.
        if (printed == nullptr) return {};
        // A header or footer edited on its own shows the first page's numbers.
        if (printed->Frames(*document()))
            return ShownPageFields(*document(), clip, [](int, double) { return 0; }, printed->PageCount());
        if (!printed->Lays(*document())) return {};
        return ShownPageFields(*document(), clip,
                               [printed](int position, double) { return printed->PageOfPosition(position); },
                               printed->PageCount());
    }

    // Page Up and Page Down: the view scrolls by its height and the cursor
    // keeps its place in the view, a page further.
    void PageStep(int direction, bool select) {
        // The bar's maximum is used below, so the ranges must be right before anything is
        // measured.
        FitScrollRanges();
        QScrollBar* bar = verticalScrollBar();
        const int step = viewport()->height();
        const QRectF at = QRectF(cursorRect()).translated(Scroll());
        const QPointF shownAt = ToPaper(at.center()) * scale_;
        const double bottom = bar->maximum() + viewport()->height();
        // Kept within the drawn view, so a step past the last page ends on its last lines and a
        // step before the first page on its top.
        const QPointF target(shownAt.x(), std::clamp(shownAt.y() + direction * step, 0.0, bottom - 1));
        const int scroll = std::clamp(bar->value() + direction * step, bar->minimum(), bar->maximum());
        // cursorForPosition expects a point in the control's own viewport, so the target is mapped
        // back and the scroll removed. This has to happen before the bar moves, as the mapping
        // uses the current scroll.
        const QTextCursor landing = cursorForPosition((FromPaper(target / scale_) - Scroll()).toPoint());
        QTextCursor cursor = textCursor();
        cursor.setPosition(landing.position(), select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        // Set after the cursor, because setTextCursor makes the control scroll by its own measure.
        bar->setValue(scroll);
        viewport()->update();
    }

    // A dashed line above the first paragraph of each printed page.
    void PaintPageBreaks(QPainter& p) {
        // Needs both the layout with page breaks and a printed layout; otherwise no lines are
        // drawn.
        const TDocumentPages* printed = pageBreaks_ && Printed ? Printed() : nullptr;
        if (printed == nullptr) return;
        p.save();
        p.setPen(QPen(Qt::gray, 0, Qt::DashLine));
        const double width = document()->documentLayout()->documentSize().width();
        int page = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
            const int on = printed->PageOfBlock(b.blockNumber());
            // Only a block on a later page than the last one marked gets a line. Starting from
            // page 0 leaves the first page without one, and a page that no block reports gets
            // none.
            if (on <= page) continue;
            page = on;
            const double y = document()->documentLayout()->blockBoundingRect(b).top();
            p.drawLine(QPointF(0, y), QPointF(width, y));
        }
        p.restore();
    }

    template <typename Handler>
    void Unmapped(QMouseEvent* event, Handler handler) {
        // Gives the handler the event with its position turned into the control's coordinates; an
        // unmapped view passes it on untouched. The scene and global positions stay those of the
        // real mouse.
        if (!Mapped()) return handler(event);
        // A move is given to the control as the application's own, so that
        // the control does not scroll past an edge by its own measure (it
        // would take the moved point for the mouse): FollowEdge does.
        const Qt::MouseEventSource source =
            event->type() == QEvent::MouseMove ? Qt::MouseEventSynthesizedByApplication : event->source();
        QMouseEvent moved(event->type(), ToControl(event->position()), event->scenePosition(), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers(), source, event->pointingDevice());
        handler(&moved);
        // The handler accepted or ignored the copy, so the answer is carried back to the event
        // that Qt is delivering.
        event->setAccepted(moved.isAccepted());
        viewport()->update();
    }

    // Selecting with the mouse held beyond the view's edge scrolls the view
    // that way, further the further out the mouse is, and the selection
    // follows to the point under the mouse.
    void FollowEdge(QPointF at, Qt::MouseButtons buttons) {
        // The point is kept even while the timer runs, so that each tick works with the latest
        // place of the mouse.
        edgeAt_ = at;
        if (!(buttons & Qt::LeftButton) || viewport()->rect().contains(at.toPoint())) return edge_->Stop();
        // A running timer is left alone. Starting it again at every move would push the next tick
        // back for as long as the mouse keeps moving.
        if (edge_->IsActive()) return;
        edge_->SetInterval(kEdgeIntervalMs);
        edge_->Start();
    }
    void EdgeTick() {
        const QRect shown = viewport()->rect();
        const QPoint at = edgeAt_.toPoint();
        // The signed distance outside the range, 0 inside it. For a view 600 high the range is 0
        // to 599: -5 gives -5, 300 gives 0 and 610 gives 11.
        const auto beyond = [](int value, int low, int high) {
            return value < low ? value - low : value > high ? value - high : 0;
        };
        const int dx = beyond(at.x(), shown.left(), shown.right()), dy = beyond(at.y(), shown.top(), shown.bottom());
        // The mouse may have come back, or the view may have stopped being mapped, since the last
        // move; the timer then ends itself.
        if (!Mapped() || (dx == 0 && dy == 0)) return edge_->Stop();
        const auto step = [](QScrollBar* bar, int distance, int length) {
            if (distance == 0) return;
            // The distance sets the speed, within limits. With a single step of 20 and a view 600
            // high, 5 pixels out scrolls by 20, 150 out by 150, and 900 out by 300, half the view.
            const int by = std::clamp(std::abs(distance), bar->singleStep(), std::max(bar->singleStep(), length / 2));
            bar->setValue(bar->value() + (distance < 0 ? -by : by));
        };
        step(verticalScrollBar(), dy, shown.height());
        step(horizontalScrollBar(), dx, shown.width());
        // A mouse held still outside the view sends no moves, so one is made up at the remembered
        // point with the left button down. After the scroll that point lies over other text, and
        // the selection grows to it.
        QMouseEvent move(QEvent::MouseMove, edgeAt_, viewport()->mapToGlobal(edgeAt_), Qt::NoButton, Qt::LeftButton,
                         QGuiApplication::keyboardModifiers());
        mouseMoveEvent(&move);
    }

    void ApplyPageFormat() {
        // The control sets its scroll ranges after each step below, and
        // fitting them measures the whole document: they are fitted once,
        // after the last step, by the caller.
        const bool wasFitting = fitting_;
        fitting_ = true;
        QTextDocument* d = document();
        if (pages_) {
            // Each of these lays the whole document out again, even unchanged.
            const double width = pages_->TextArea().width() + 2 * Margin();
            // The two wrap settings come first because they make the control lay out again and
            // reset the page size. The page size with its height, which is what divides the text
            // into pages, must therefore be the last one set.
            if (lineWrapMode() != QTextEdit::FixedPixelWidth) setLineWrapMode(QTextEdit::FixedPixelWidth);
            if (lineWrapColumnOrWidth() != int(std::ceil(width))) setLineWrapColumnOrWidth(int(std::ceil(width)));
            if (d->pageSize() != QSizeF(width, ColumnPage())) d->setPageSize(QSizeF(width, ColumnPage()));
        } else if (d->pageSize().height() > 0) {
            // Leaving the page view: a height of -1 turns the division into pages off, and the
            // width is kept.
            d->setPageSize(QSizeF(d->pageSize().width(), -1));
        }
        fitting_ = wasFitting;
    }

    // Scroll ranges over the drawn view; the control sets them over its own.
    void FitScrollRanges(bool force = false) {
        // Does nothing while a fit or a page format change is under way, or while the ranges are
        // held. An unmapped view keeps the control's own ranges unless force is set.
        if (fitting_ || held_ || (!Mapped() && !force)) return;
        // The control may have laid the body out as one endless page. Changing the format from
        // inside its own signal would nest layouts, so the repair waits for the event loop and
        // tests again, as the view may have changed by then.
        if (pages_ && document()->pageSize().height() != ColumnPage())
            QMetaObject::invokeMethod(this, [this] {
                if (pages_ && document()->pageSize().height() != ColumnPage()) ApplyPageFormat();
            }, Qt::QueuedConnection);
        fitting_ = true;
        // The sheets' slots plus one more gap, so that the last sheet has grey below it as well.
        // With slots of 1000, a gap of 20 and 3 pages this is 3020; at scale 0.5 it is 1510, and a
        // viewport 600 high leaves a range of 0 to 910.
        QSizeF size = pages_ ? QSizeF(pages_->Width(), PageCount() * pages_->SlotHeight() + pages_->Gap)
                             : document()->documentLayout()->documentSize();
        size *= scale_;
        verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.height())) - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.width())) - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        fitting_ = false;
    }

    void FollowCursor() {
        // This call was queued when the cursor moved, so the view may have left its mapped state
        // in the meantime.
        if (!Mapped()) return;
        FitScrollRanges();
        const QRectF at = QRectF(cursorRect()).translated(Scroll());
        const QPointF top = ToPaper(at.topLeft()) * scale_;
        const double bottom = top.y() + at.height() * scale_;
        QScrollBar* bar = verticalScrollBar();
        // Scrolls by the least that brings the cursor into view: up to its top, or down until its
        // bottom touches the lower edge. A cursor already in view moves nothing.
        if (top.y() < bar->value()) bar->setValue(int(top.y()));
        else if (bottom > bar->value() + viewport()->height()) bar->setValue(int(std::ceil(bottom)) - viewport()->height());
        viewport()->update();
    }

    // Set only in the page view; its presence is what tells the page view from the normal layouts.
    std::optional<TPageViewGeometry> pages_;
    double offset_ = kNormalOffset;
    TCursorBlink blink_;
    static constexpr int kEdgeIntervalMs = 50;
    std::unique_ptr<ui::Timer> edge_;
    // In the viewport's pixels, unmapped. EdgeTick passes it through mouseMoveEvent, which does
    // the mapping.
    QPointF edgeAt_;
    bool headerFooter_ = false;
    bool pageBreaks_ = false;
    double scale_ = 1;
    // Set while this class itself changes the ranges or the page format, so the signals that
    // follow do not start another fit.
    bool fitting_ = false;
    // Unlike fitting_, this one is set from outside through HoldRanges, for the time the window
    // loads its document.
    bool held_ = false;
};

// The gutter: the number of each paragraph's first line beside the text.
class TGutter final : public QWidget {
public:
    TGutter(QTextEdit* edit, QWidget* parent) : QWidget(parent), edit_(edit) { setFixedWidth(40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        // The paragraphs are walked from the beginning at every paint, because a paragraph's
        // number is one more than the lines of all those before it. The walk ends at the first
        // paragraph below the gutter.
        const int scroll = edit_->verticalScrollBar()->value();
        int line = 1;
        for (QTextBlock b = edit_->document()->begin(); b.isValid(); b = b.next()) {
            const QRectF r = edit_->document()->documentLayout()->blockBoundingRect(b);
            const int y = int(r.top()) - scroll;
            if (y > height()) break;
            if (y + r.height() >= 0)
                p.drawText(QRect(0, y, width() - 4, edit_->fontMetrics().height()), Qt::AlignRight,
                           QString::number(line));
            // A paragraph wrapped over three lines moves the count on by three. One not laid out
            // yet counts as a single line.
            line += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        }
    }

private:
    QTextEdit* edit_;
};

// The page thumbnails: one column of pages, as many rows as fit.
class TThumbnails final : public QWidget {
public:
    // The width is fixed, so the number of rows and the size of the pages depend on the height
    // alone.
    TThumbnails(TFormEditarDocRtf& editor, QWidget* parent) : QWidget(parent), editor_(editor) { setFixedWidth(120); }
    // The page in the top row, counted from 0. The pages' scroll bar sets it.
    int First = 0;
    // Called with the page under the mouse, which can lie past the last one when rows are empty;
    // the receiver checks the range.
    std::function<void(int page)> OnClick;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::gray);
        const TDocumentPages& pages = editor_.Pages();
        // mousePressEvent computes the rows the same way. The two must agree, or a click would
        // open another page than the one drawn there.
        const int rows = ThumbnailRows(height(), width());
        const QSizeF paper = pages.PaperSize();
        const double cell = double(height()) / rows;
        // The smaller of the two ratios keeps the whole sheet inside its cell with 4 pixels free
        // on each side. A sheet 794 wide in the 120 pixels available gives at most 112 / 794,
        // about 0.14.
        const double scale = std::min((width() - 8) / paper.width(), (cell - 8) / paper.height());
        const int current = editor_.CurrentPage();
        for (int r = 0; r < rows && First + r < pages.PageCount(); ++r) {
            p.save();
            p.translate(4, r * cell + 4);
            p.scale(scale, scale);
            p.fillRect(QRectF(QPointF(0, 0), paper), Qt::white);
            pages.PaintPage(p, First + r);
            // The pen is scaled along with the page, so dividing by the scale gives a frame 3
            // pixels wide on screen.
            if (First + r == current) p.setPen(QPen(Qt::black, 3 / scale)), p.drawRect(QRectF(QPointF(0, 0), paper));
            p.restore();
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int rows = ThumbnailRows(height(), width());
        const int page = First + int(e->position().y() / (double(height()) / rows));
        if (OnClick) OnClick(page);
    }

private:
    TFormEditarDocRtf& editor_;
};

// Runs change on a cursor standing in each block of the selection, as one
// step of undo.
void ForEachSelectedBlock(const QTextCursor& selection, const std::function<void(QTextCursor&)>& change) {
    // Blocks are taken from the one with the start of the selection to the one with its end;
    // without a selection that is the cursor's block alone. The end is fixed beforehand, so change
    // may alter formats but must not add or remove text.
    QTextCursor walk(selection.document());
    const int end = std::max(selection.position(), selection.anchor());
    walk.setPosition(std::min(selection.position(), selection.anchor()));
    walk.beginEditBlock();
    for (;;) {
        change(walk);
        // A block reaching past the end is the last one. A block at 0 with a length of 10 does not
        // reach past an end of 10, so the next block, where the selection stops, is changed as
        // well.
        if (walk.block().position() + walk.block().length() > end || !walk.movePosition(QTextCursor::NextBlock)) break;
    }
    walk.endEditBlock();
}

}  // namespace

// One set of functions shared by every editor. Any of them may be empty, so each use here tests it
// before the call.
TDocumentEditorServices& DocumentEditorServices() {
    static TDocumentEditorServices services;
    return services;
}

// One fixed name per user: the autosave writes it, the first show offers it for recovery, and
// ClearAutosave removes it.
std::string RecoveryFilePath() {
    return UtilSistema::JoinPath(
        UtilSistema::GetUserFolder(Versiones::GetDataSubfolder(), UtilSistema::TSpecialFolder::LocalAppData),
        "DocRtf.tmp");
}

// ---- creation ----

TFormEditarDocRtf::TFormEditarDocRtf(TDocumentEditorArgs args, QWidget* owner)
    : tFormBase(owner), State(args.Mode, args.Source != nullptr, args.Caption), args_(std::move(args)) {
    setObjectName("FormEditarDocRtf");
    HelpContext = kHelpContext;
    // The texts below are the French ones already.
    fIgnorarIdioma = true;
    // The editor keeps its own placement in the option record.
    fSinPosicion = true;
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new QMainWindow(this);
    // A main window is a top-level window of its own unless told otherwise.
    frame_->setWindowFlags(Qt::Widget);
    frame_->setObjectName("FrameEditarDocRtf");
    layout->addWidget(frame_);

    auto* view = new TDocumentView;
    view->setProperty(kOwnDocumentFont, true);
    mDocRtf = view;
    // While the pages are laid out again, the sheets keep showing the last layout.
    view->Printed = [this] { return pages_ ? pages_.get() : drawnPages_.get(); };
    // Returns whether the file was of a kind the editor takes; files dropped or pasted on the view
    // come in through here.
    view->DropFile = [this](const std::string& path) { return InsertFileAt(path); };
    mDocRtf->setObjectName("mDocRtf");
    mDocRtf->setAcceptRichText(true);
    // The control shows a document it does not own. SetLayer swaps in the header or footer in the
    // same way, and the destructor deletes the control while the documents still exist.
    mDocRtf->setDocument(&Document.Body());
    // Mouse events of a scrolling control go to its viewport, so the link and double-click
    // handling in eventFilter needs a filter there, besides the one on the control itself for its
    // keys.
    mDocRtf->viewport()->installEventFilter(this);
    mDocRtf->setContextMenuPolicy(Qt::CustomContextMenu);
    // The conversion is passed along because a point in the view is not a point of the control's
    // text while sheets or a zoom are shown.
    if (TFormComun* comun = FormComun())
        comun->SetupDocumentEditor(*mDocRtf, [view](QPointF at) { return view->ToControl(at); });

    auto* central = new QWidget(frame_);
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* hRuler = new TRuler(Qt::Horizontal, central);
    WPHRuler = hRuler;
    WPHRuler->setObjectName("WPHRuler");
    rows->addWidget(WPHRuler);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    auto* thumbnails = new TThumbnails(*this, central);
    PanelPreviewPages = thumbnails;
    PanelPreviewPages->setObjectName("PanelPreviewPages");
    ScrollBarPages = new QScrollBar(Qt::Vertical, central);
    ScrollBarPages->setObjectName("ScrollBarPages");
    WPVRuler = new TRuler(Qt::Vertical, central);
    WPVRuler->setObjectName("WPVRuler");
    WPGutter1 = new TGutter(mDocRtf, central);
    WPGutter1->setObjectName("WPGutter1");
    for (QWidget* w : {PanelPreviewPages, static_cast<QWidget*>(ScrollBarPages), WPVRuler, WPGutter1})
        middle->addWidget(w);
    middle->addWidget(mDocRtf, 1);
    rows->addLayout(middle, 1);
    TabSetDocArea = new QTabBar(central);
    TabSetDocArea->setObjectName("TabSetDocArea");
    for (const char* name : kLayerNames) TabSetDocArea->addTab(QString::fromUtf8(name));
    rows->addWidget(TabSetDocArea);
    frame_->setCentralWidget(central);

    StatusBar1 = frame_->statusBar();
    StatusBar1->setObjectName("StatusBar1");
    // Panel 0 shows the zoom, 1 the layer, 2 the page, and 3 the hints and progress messages; the
    // last one takes the remaining width.
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(StatusBar1);
        panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusBar1->addPermanentWidget(panels_[i], i == 3 ? 1 : 0);
    }
    frame_->installEventFilter(this);

    // The order matters: BuildMenus puts the actions made by BuildCommands into menus and toolbars
    // and adds some of its own, and the texts are applied once they all exist.
    BuildCommands();
    BuildMenus(*frame_);
    ApplyEditorTexts(*this, "TFormEditarDocRtf");

    // Also called by the previous and next page commands with a page worked out from the current
    // one, which is why a page outside the document is simply ignored.
    thumbnails->OnClick = [this](int page) {
        const TDocumentPages& pages = Pages();
        if (page < 0 || page >= pages.PageCount()) return;
        // The first body position that lies on the page.
        int position = 0;
        for (QTextBlock b = Document.Body().begin(); b.isValid(); b = b.next())
            if (pages.PageOfPosition(b.position()) >= page) {
                position = b.position();
                break;
            }
        // The body must be shown before the cursor is made: a cursor belongs to one document, and
        // the control would not take it while it shows the header.
        SetLayer(0);
        QTextCursor c(&Document.Body());
        c.setPosition(position);
        mDocRtf->setTextCursor(c);
        PanelPreviewPages->update();
        UpdatePageStatus();
    };
    // Previous and next page move to the page before or after the cursor's.
    for (auto [action, step] : {std::pair{Commands->AccPriorPage, -1}, std::pair{Commands->AccNextPage, 1}})
        connect(action, &QAction::triggered, this,
                [this, thumbnails, step] { thumbnails->OnClick(CurrentPage() + step); });
    // The bar's value is the page in the top row, so moving it scrolls the column by whole pages.
    connect(ScrollBarPages, &QScrollBar::valueChanged, this, [this, thumbnails](int first) {
        thumbnails->First = std::max(0, first);
        PanelPreviewPages->update();
    });
    // The gutter, page number and rulers are separate widgets that depend on the scroll position,
    // so they are brought up to date at every move.
    connect(mDocRtf->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        WPGutter1->update();
        UpdatePageStatus();
        PlaceRulers();
    });
    connect(mDocRtf->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceRulers(); });
    // Style and picture commands depend on what stands at the cursor, so their states are worked
    // out again at every move.
    connect(mDocRtf, &QTextEdit::cursorPositionChanged, this, [this] {
        UpdatePageStatus();
        GraphicOptions->setEnabled(!State.ReadOnly() && !SelectedPicture().isNull());
        ChangeCurrentStyle->setEnabled(!State.ReadOnly() && CurrentStyle() != nullptr);
        OpcDeactivateStyle->setEnabled(!State.ReadOnly() && CurrentStyle() != nullptr);
        ShowStyles();
    });
    connect(mDocRtf, &QTextEdit::selectionChanged, this,
            [this] { GraphicOptions->setEnabled(!State.ReadOnly() && !SelectedPicture().isNull()); });
    // The attribute commands are ticked as the text at the cursor is.
    connect(mDocRtf, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) {
        // setChecked does not emit triggered, and the formatting commands listen to that signal
        // alone. Ticking them here therefore does not write the format back into the text.
        AccBold->setChecked(f.fontWeight() >= QFont::DemiBold);
        AccItalic->setChecked(f.fontItalic());
        const QTextCharFormat::UnderlineStyle line = f.underlineStyle();
        // The wavy line under a misspelled word is an underline style too, and must not show as
        // the user's own underlining.
        AccUnderline->setChecked(f.fontUnderline() ||
                                 (line != QTextCharFormat::NoUnderline && line != QTextCharFormat::SpellCheckUnderline));
    });
    connect(TabSetDocArea, &QTabBar::currentChanged, this, [this](int tab) {
        // ApplyViewSettings sets the current tab itself, which comes back here; a tab that is
        // already the layer shown ends the loop.
        if (tab < 0 || tab > 2 || tab == Layer()) return;
        (tab == 0 ? AccEditBody : tab == 1 ? AccEditHeader : AccEditFooter)->setChecked(true);
        ApplyViewSettings();
    });
    // The signals are connected for all three documents at once, so they keep working whichever
    // one the control is showing.
    for (int layer = 0; layer < 3; ++layer) {
        QTextDocument* d = layer == 0 ? &Document.Body() : layer == 1 ? &Document.Header() : &Document.Footer();
        // Live spelling marks words through the document as well; that
        // changes nothing stored, so it never marks the document modified.
        connect(d, &QTextDocument::contentsChanged, this, [this, d] {
            if (d->isModified()) return Changed();
            // The text did not change but its layout may have, so the page layout is set aside and
            // made again without touching the modified state.
            if (pages_) drawnPages_ = std::move(pages_);
            if (timerPages_) timerPages_->Start();
        });
        // A paragraph more or less: the outline numbers follow, once the
        // edit is over, as part of it.
        connect(d, &QTextDocument::blockCountChanged, this, [d] {
            QMetaObject::invokeMethod(d, [d] { richtext::NumberOutline(*d, true); }, Qt::QueuedConnection);
        });
        // Each document has its own undo stack, so each layer keeps its own count. Undo() asks the
        // one of the layer that is shown.
        connect(d, &QTextDocument::undoCommandAdded, this,
                [this, d, layer] { undoDepth_[layer].Added(d->availableUndoSteps()); });
        d->setUndoRedoEnabled(true);
    }
    mDocRtf->installEventFilter(this);
    connect(mDocRtf, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The popup shares its actions with the menus and toolbars, so these states hold just
        // while it is open; exec returns once it has closed.
        const bool editable = !State.ReadOnly();
        AccHyperlink->setEnabled(editable), AccCut->setEnabled(editable), AccPaste->setEnabled(editable);
        PopupMenu->exec(mDocRtf->viewport()->mapToGlobal(at));
        // RefreshStates restores the hyperlink command but does not touch Cut and Paste, so those
        // two are set by hand.
        AccCut->setEnabled(true), AccPaste->setEnabled(true), RefreshStates();
    });

    timerAutoSave_ = ui::CurrentClock().CreateTimer();
    timerAutoSave_->OnTimer = [this] { AutosaveTick(); };
    // Laying out the pages is put off by a second, so that it does not run at every keystroke.
    timerPages_ = ui::CurrentClock().CreateTimer();
    timerPages_->SetInterval(1000);
    // Fires once per start. The new layout is built before the old one is let go, so the sheets
    // have something to show throughout.
    timerPages_->OnTimer = [this] {
        timerPages_->Stop();
        Pages();
        drawnPages_.reset();
        UpdatePageStatus();
        mDocRtf->viewport()->update();
    };
    // The thumbnails are also repainted at a slow, steady pace, which picks up edits that caused
    // no scrolling or page change.
    timerThumbnails_ = ui::CurrentClock().CreateTimer();
    timerThumbnails_->SetInterval(10000);
    timerThumbnails_->OnTimer = [this] {
        if (PanelPreviewPages->isVisible()) PanelPreviewPages->update();
    };
    timerThumbnails_->Start();
    timerCaption_ = ui::CurrentClock().CreateTimer();
    timerCaption_->SetInterval(kCaptionTimerMs);
    // The caption depends on the time, so it is refreshed while there is an unsaved change or an
    // autosave to report. After that the timer stops itself, and Changed() starts it again.
    timerCaption_->OnTimer = [this] {
        if (State.Modified() || State.Autosaved()) RefreshCaption();
        else timerCaption_->Stop();
    };

    Document.Variables.emplace("note", "Created by Vesora");
    InitialiseEditor();

    // Leaves canClose as it came when nothing was modified. Otherwise the answer of the question
    // decides, and any answer but save or discard keeps the window open.
    OnCloseQuery = [this](bool& canClose) {
        if (!State.Modified()) return;
        switch (AskSaveBeforeClosing()) {
        case kCloseSave:
            if (args_.Source != nullptr) {
                // The record takes the document as "Enregistrer et quitter"
                // gives it, once this close has ended.
                canClose = false;
                QMetaObject::invokeMethod(this, [this] { SaveAndExit(); }, Qt::QueuedConnection);
            } else {
                if (State.FileName().empty()) SaveAs();
                else SaveToLastFile();
                // A save that was cancelled or failed leaves the state modified, so the window
                // stays open with the text in it.
                canClose = !State.Modified();
            }
            break;
        case kCloseDiscard: canClose = true; break;
        default: canClose = false;
        }
    };
    // Clearing the autosave removes the recovery file. It is therefore left behind only when the
    // window did not get to close normally, and that is when the next editor offers it.
    OnClose = [this](TCloseAction&) {
        timerCaption_->Stop();
        timerAutoSave_->Stop();
        StorePlacement();
        StoreSettingsBlock(Comun::Options().DocumentEditor);
        ClearAutosave();
        if (!State.ReadOnly()) UtilSistema::StopLiveSpelling(mDocRtf);
    };
}

// Timers and event filters go first, because their handlers use the control and the documents. The
// control pointer is cleared before the control is deleted, so that a signal sent during its
// destruction finds null, which PlaceRulers, UpdatePageStatus, SelectedPicture and CurrentStyle
// test for.
TFormEditarDocRtf::~TFormEditarDocRtf() {
    // The control goes before the document it shows.
    timerAutoSave_.reset();
    timerCaption_.reset();
    timerPages_.reset();
    timerThumbnails_.reset();
    frame_->removeEventFilter(this);
    mDocRtf->removeEventFilter(this);
    BookmarkList->removeEventFilter(this);
    mDocRtf->viewport()->removeEventFilter(this);
    Protection.reset();
    QTextEdit* edit = mDocRtf;
    mDocRtf = nullptr;
    delete edit;
}

// Creates the actions, then groups them, then connects them. The commands listen to triggered,
// which a click or shortcut emits and setChecked does not, so loading settings can tick actions
// freely without running them.
void TFormEditarDocRtf::BuildCommands() {
    AccNew = MakeAction(this, "AccNew", "&Nouveau");
    AccOpen = MakeAction(this, "AccOpen", "&Ouvrir...");
    AccSave = MakeAction(this, "AccSave", "&Enregistrer");
    AccSaveAs = MakeAction(this, "AccSaveAs", "Enregistrer &sous...");
    AccInsertFile = MakeAction(this, "AccInsertFile", "Insérer fichier...");
    AccSaveExit = MakeAction(this, "AccSaveExit", "Enregistrer et quitter");
    AccExit = MakeAction(this, "AccExit", "Quitter");
    AccPrint = MakeAction(this, "AccPrint", "&Imprimer");
    AccPrintPages = MakeAction(this, "AccPrintPages", "Imprimer par sélection de pages");
    AccPreview = MakeAction(this, "AccPreview", "Aperçu avant impression");
    AccPageSetup = MakeAction(this, "AccPageSetup", "Format de la page");
    AccPrinterSetup = MakeAction(this, "AccPrinterSetup", "Configuration Imprimante");
    CreatePDFMenu = MakeAction(this, "CreatePDFMenu", "Créer PDF");
    CreatePDFMenu->setToolTip("Créer fichier PDF"), CreatePDFMenu->setStatusTip("Créer fichier PDF");
    OpcLoadHeader = MakeAction(this, "OpcLoadHeader", "Charger");
    OpcSaveHeader = MakeAction(this, "OpcSaveHeader", "Enregistrer");
    OpcLoadFooter = MakeAction(this, "OpcLoadFooter", "Charger");
    OpcSaveFooter = MakeAction(this, "OpcSaveFooter", "Enregistrer");

    AccUndo = MakeAction(this, "AccUndo", "Annuler");
    AccRedo = MakeAction(this, "AccRedo", "Rétablir");
    AccCut = MakeAction(this, "AccCut", "Couper");
    AccCopy = MakeAction(this, "AccCopy", "Copier");
    AccPaste = MakeAction(this, "AccPaste", "Coller");
    AccSelectAll = MakeAction(this, "AccSelectAll", "Sélectionner tout");
    AccUndo->setShortcut(QKeySequence::Undo), AccRedo->setShortcut(QKeySequence::Redo);
    TBItem84 = MakeAction(this, "TBItem84", "Marqueur");
    AccPageBreak = MakeAction(this, "AccPageBreak", "Saut de page");
    AccHorizLine = MakeAction(this, "AccHorizLine", "Ligne horizontale");
    TBItem46 = MakeAction(this, "TBItem46", "Image insérée");
    OpcImgLinked = MakeAction(this, "OpcImgLinked", "Image liée");
    AccHyperlink = MakeAction(this, "AccHyperlink", "Lien hypertexte");
    TBItem54 = MakeAction(this, "TBItem54", "Tableau");
    AccInsertField = MakeAction(this, "AccInsertField", "Champ...");
    GraphicOptions = MakeAction(this, "GraphicOptions", "Options d'images");
    TBItem51 = MakeAction(this, "TBItem51", "Catalogue de styles");
    ChangeCurrentStyle = MakeAction(this, "ChangeCurrentStyle", "Éditer le style");
    OpcDeactivateStyle = MakeAction(this, "OpcDeactivateStyle", "Désactiver style");
    TBItem77 = MakeAction(this, "TBItem77", "Créer styles automatiques");
    connect(TBItem51, &QAction::triggered, this, [this] { StyleCatalogue(); });
    connect(ChangeCurrentStyle, &QAction::triggered, this, [this] { EditCurrentStyle(); });
    connect(OpcDeactivateStyle, &QAction::triggered, this, [this] { DeactivateStyle(); });
    connect(TBItem77, &QAction::triggered, this, [this] { CreateAutomaticStyles(); });
    connect(GraphicOptions, &QAction::triggered, this, [this] { PictureOptionsDialog(); });
    // The index is handed to InsertNumber, which uses it in kNumberFields. Names, captions and
    // that table must keep the same order.
    const char* numberNames[5] = {"AccNumPage", "AccNumNextPage", "AccNumPriorPage", "AccNumPages", "AccNumDate"};
    const char* numberCaptions[5] = {"Numéro de page", "Numéro de la page suivante", "Numéro de la page précédente",
                                     "Nombre de pages", "Date"};
    for (int i = 0; i < 5; ++i) {
        AccNumbers[i] = MakeAction(this, numberNames[i], numberCaptions[i]);
        connect(AccNumbers[i], &QAction::triggered, this, [this, i] { InsertNumber(i); });
    }
    connect(AccInsertField, &QAction::triggered, this, [this] { InsertFieldAsked(); });

    TBItem53 = MakeAction(this, "TBItem53", "Police");
    TBItem56 = MakeAction(this, "TBItem56", "Paragraphe");
    TBItem55 = MakeAction(this, "TBItem55", "Bordures");
    TBItem57 = MakeAction(this, "TBItem57", "Puces et Numéros");
    TBItem58 = MakeAction(this, "TBItem58", "Tabulateurs");
    TBItem52 = MakeAction(this, "TBItem52", "Symbole");
    const char* alignNames[3] = {"TBItem9", "TBItem10", "TBItem11"};
    const char* alignCaptions[3] = {"Aligner en haut", "Aligner au centre", "Aligner en bas"};
    for (int i = 0; i < 3; ++i) {
        CellAlign[i] = MakeAction(this, alignNames[i], alignCaptions[i]);
        connect(CellAlign[i], &QAction::triggered, this, [this, i] {
            // Aligns the one cell that holds the cursor, and does nothing outside a table. The
            // cell's format is read, changed and set back whole, so its other properties stay.
            QTextCursor c = mDocRtf->textCursor();
            QTextTable* table = c.currentTable();
            if (table == nullptr) return;
            const QTextCharFormat::VerticalAlignment aligns[3] = {
                QTextCharFormat::AlignTop, QTextCharFormat::AlignMiddle, QTextCharFormat::AlignBottom};
            QTextTableCell cell = table->cellAt(c);
            QTextCharFormat f = cell.format();
            f.setVerticalAlignment(aligns[i]);
            cell.setFormat(f);
        });
    }
    AccBold = MakeAction(this, "AccBold", "Gras", true);
    AccItalic = MakeAction(this, "AccItalic", "Italique", true);
    AccUnderline = MakeAction(this, "AccUnderline", "Souligné", true);
    // French keyboards' letters first (the menu shows them), then the
    // English ones users also know.
    AccBold->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::CTRL | Qt::Key_B)});
    AccItalic->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    AccUnderline->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    AccEsquemaLegal = MakeAction(this, "AccEsquemaLegal", "Schéma type");
    AccEsquemaDefecto = MakeAction(this, "AccEsquemaDefecto", "Hiérarchisation par défaut");
    AccTableContents = MakeAction(this, "AccTableContents", "Créer/Actualiser Table des matières");
    AccOutlineUp = MakeAction(this, "AccOutlineUp", "Niveau de plan supérieur");
    AccOutlineDown = MakeAction(this, "AccOutlineDown", "Niveau de plan inférieur");

    AccShowChars = MakeAction(this, "AccShowChars", "Voir caractères de contrôle", true);
    AccShowBook = MakeAction(this, "AccShowBook", "Voir marqueurs de texte", true);
    AccShowAnchors = MakeAction(this, "AccShowAnchors", "Voir marqueurs graphique", true);
    AccShowGrid = MakeAction(this, "AccShowGrid", "Bords du tableau", true);
    AccShowInvisible = MakeAction(this, "AccShowInvisible", "Texte masqué", true);
    AccShowTags = MakeAction(this, "AccShowTags", "Voir marqueurs", true);
    AccWordWrap = MakeAction(this, "AccWordWrap", "Ajuster à la page", true);
    AccShowWater = MakeAction(this, "AccShowWater", "Filigrane", true);
    // Hidden from the user but still ticked from the settings block and written back to it, so the
    // stored value is not lost.
    AccShowWater->setVisible(false);
    AccShowBack = MakeAction(this, "AccShowBack", "Afficher image de fond", true);
    AccShowRulers = MakeAction(this, "AccShowRulers", "Règles", true);
    AccShowPages = MakeAction(this, "AccShowPages", "Mode vignettes", true);
    AccShowGutter = MakeAction(this, "AccShowGutter", "Numéros de ligne", true);
    AccShowDocArea = MakeAction(this, "AccShowDocArea", "Zone d'édition", true);
    AccWysiwyg = MakeAction(this, "AccWysiwyg", "Aperçu avant impression", true);
    AccImgEmbedded = MakeAction(this, "AccImgEmbedded", "Images insérées", true);
    AccNormalLayout = MakeAction(this, "AccNormalLayout", "Format normal", true);
    AccNormalWithPageBreak = MakeAction(this, "AccNormalWithPageBreak", "Format normal avec sauts de page", true);
    AccPageLayout = MakeAction(this, "AccPageLayout", "Format de page", true);
    AccFullPageLayout = MakeAction(this, "AccFullPageLayout", "Format de page complet", true);
    AccZoom100 = MakeAction(this, "AccZoom100", "Zoom 100%", true);
    AccZoomWidth = MakeAction(this, "AccZoomWidth", "Zoom largeur de page", true);
    AccZoomFull = MakeAction(this, "AccZoomFull", "Zoom page complète", true);
    AccZoomIn = MakeAction(this, "AccZoomIn", "Zoom avant");
    AccZoomOut = MakeAction(this, "AccZoomOut", "Zoom arrière");
    AccEditBody = MakeAction(this, "AccEditBody", "Éditer le texte", true);
    AccEditHeader = MakeAction(this, "AccEditHeader", "Éditer l'en-tête", true);
    AccEditFooter = MakeAction(this, "AccEditFooter", "Éditer le pied de page", true);
    OpcUnitsCm = MakeAction(this, "OpcUnitsCm", "Centimètres", true);
    OpcUnitsIn = MakeAction(this, "OpcUnitsIn", "Pouces", true);
    const char* hfNames[4] = {"OpcHFNever", "OpcHFAll", "OpcHFNotFirst", "OpcHFOnlyFirst"};
    const char* hfCaptions[4] = {"Jamais", "Sur toutes les pages", "Pas sur la première page",
                                 "Seulement sur la première page"};
    // The data is the value stored in the document as HeaderFooterPrint, so the order of these
    // four actions is part of the document's format.
    for (int i = 0; i < 4; ++i) OpcHF[i] = MakeAction(this, hfNames[i], hfCaptions[i], true), OpcHF[i]->setData(i);
    for (int i = 0; i < 8; ++i) {
        const std::string name = "OpcAutoSave" + std::to_string(kAutosaveMinutes[i]);
        const std::string caption = i == 0 ? "Désactivé" : std::to_string(kAutosaveMinutes[i]) + " min";
        AutosaveItems[i] = MakeAction(this, name.c_str(), caption.c_str(), true);
        // ApplySettingsBlock finds the item to tick by these minutes, and AutosaveInterval turns
        // them into the timer's milliseconds.
        AutosaveItems[i]->setData(kAutosaveMinutes[i]);
    }

    // Two groups may be left with nothing ticked: the zooms, since a zoom of 110% matches none of
    // them, and the header and footer choice, which FromDocumentPrintChoice clears first.
    Group(this, {AccNormalLayout, AccNormalWithPageBreak, AccPageLayout, AccFullPageLayout}, false);
    Group(this, {AccZoom100, AccZoomWidth, AccZoomFull}, true);
    Group(this, {AccEditBody, AccEditHeader, AccEditFooter}, false);
    Group(this, {OpcUnitsCm, OpcUnitsIn}, false);
    Group(this, {OpcHF[0], OpcHF[1], OpcHF[2], OpcHF[3]}, true);
    Group(this, {AutosaveItems[0], AutosaveItems[1], AutosaveItems[2], AutosaveItems[3], AutosaveItems[4],
                 AutosaveItems[5], AutosaveItems[6], AutosaveItems[7]},
          false);

    connect(AccNew, &QAction::triggered, this, [this] { NewDocument(); });
    connect(AccOpen, &QAction::triggered, this, [this] { OpenDocument(); });
    connect(AccSave, &QAction::triggered, this, [this] { SaveToLastFile(); });
    connect(AccSaveAs, &QAction::triggered, this, [this] { SaveAs(); });
    connect(AccSaveExit, &QAction::triggered, this, [this] { SaveAndExit(); });
    connect(AccExit, &QAction::triggered, this, [this] { CloseForm(); });
    connect(AccInsertFile, &QAction::triggered, this, [this] {
        // Asked before the file dialog, so that the user does not choose a file for a place that
        // cannot be edited.
        if (RefuseEdit(mDocRtf->textCursor())) return;
        const std::string path = ChooseFileName("DlgInsererFichier", kDocumentFilter, "", false);
        if (!path.empty()) InsertDocumentFile(path);
    });
    connect(AccPrint, &QAction::triggered, this, [this] { PrintRequest({}); });
    connect(AccPrintPages, &QAction::triggered, this, [this] { PrintPages(); });
    connect(AccPreview, &QAction::triggered, this, [this] { Preview(); });
    connect(AccPageSetup, &QAction::triggered, this, [this] { PageSetupDialog(); });
    connect(AccPrinterSetup, &QAction::triggered, this, [this] {
        // A cancelled dialog returns nothing and leaves the former printer. The choice lasts as
        // long as this window.
        if (const auto chosen = PrinterSetupDialog(this, ChosenPrinter)) ChosenPrinter = *chosen;
    });
    connect(CreatePDFMenu, &QAction::triggered, this, [this] { ExportPdfAsked(); });
    // The first argument chooses the header or the footer, the second saving or loading.
    connect(OpcLoadHeader, &QAction::triggered, this, [this] { LoadHeaderFooter(true, false); });
    connect(OpcSaveHeader, &QAction::triggered, this, [this] { LoadHeaderFooter(true, true); });
    connect(OpcLoadFooter, &QAction::triggered, this, [this] { LoadHeaderFooter(false, false); });
    connect(OpcSaveFooter, &QAction::triggered, this, [this] { LoadHeaderFooter(false, true); });

    // Goes through the window's own Undo, which limits the steps; a redo needs no such limit and
    // goes straight to the control.
    connect(AccUndo, &QAction::triggered, this, [this] { Undo(); });
    connect(AccRedo, &QAction::triggered, this, [this] { mDocRtf->redo(); });
    connect(AccCut, &QAction::triggered, this, [this] {
        if (!EditRefused(mDocRtf->textCursor())) mDocRtf->cut();
    });
    connect(AccCopy, &QAction::triggered, this, [this] { mDocRtf->copy(); });
    connect(AccPaste, &QAction::triggered, this, [this] {
        if (!EditRefused(mDocRtf->textCursor())) mDocRtf->paste();
    });
    connect(AccSelectAll, &QAction::triggered, this, [this] { mDocRtf->selectAll(); });
    connect(TBItem84, &QAction::triggered, this, [this] { InsertBookmarkAsked(); });
    connect(AccPageBreak, &QAction::triggered, this, [this] {
        QTextCursor c = mDocRtf->textCursor();
        if (RefuseEdit(c)) return;
        // The break is a property of the paragraph that starts the new page, not a character in
        // the text. The format is a fresh one, so that paragraph does not take over the settings
        // of the one before.
        QTextBlockFormat f;
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(f);
    });
    connect(AccHorizLine, &QAction::triggered, this, [this] {
        QTextCursor c = mDocRtf->textCursor();
        if (RefuseEdit(c)) return;
        // Two blocks are inserted: the first carries the line across the full width, the second is
        // plain, so that typing goes on below the line.
        QTextBlockFormat line;
        line.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        c.insertBlock(line);
        c.insertBlock(QTextBlockFormat());
    });
    connect(TBItem46, &QAction::triggered, this, [this] { InsertPicture(false); });
    connect(OpcImgLinked, &QAction::triggered, this, [this] { InsertPicture(true); });
    connect(AccHyperlink, &QAction::triggered, this, [this] { HyperlinkDialog(); });
    connect(TBItem54, &QAction::triggered, this, [this] { TableDialog(); });
    connect(TBItem53, &QAction::triggered, this, [this] { FontDialog(); });
    connect(TBItem56, &QAction::triggered, this, [this] { ParagraphDialog(); });
    connect(TBItem55, &QAction::triggered, this, [this] { BordersDialog(); });
    connect(TBItem57, &QAction::triggered, this, [this] { NumberingDialog(); });
    connect(TBItem58, &QAction::triggered, this, [this] { TabsDialog(); });
    connect(TBItem52, &QAction::triggered, this, [this] { SymbolDialog(); });
    connect(AccBold, &QAction::triggered, this,
            [this](bool on) { mDocRtf->setFontWeight(on ? QFont::Bold : QFont::Normal); });
    connect(AccItalic, &QAction::triggered, this, [this](bool on) { mDocRtf->setFontItalic(on); });
    connect(AccUnderline, &QAction::triggered, this, [this](bool on) { mDocRtf->setFontUnderline(on); });
    connect(AccEsquemaLegal, &QAction::triggered, this, [this] { OutlineScheme(true); });
    connect(AccEsquemaDefecto, &QAction::triggered, this, [this] { OutlineScheme(false); });
    connect(AccTableContents, &QAction::triggered, this, [this] { TableOfContents(); });
    for (auto [action, step] : {std::pair{AccOutlineUp, -1}, std::pair{AccOutlineDown, 1}})
        connect(action, &QAction::triggered, this, [this, step] {
            QTextCursor c = mDocRtf->textCursor();
            QTextBlockFormat f = c.blockFormat();
            // Level 0 is plain text and the result stays within 0 to 9. Level 3 goes up to 2 and
            // level 1 up to 0, while 9 stays 9 on the way down. From plain text the up command
            // gives level 2 and the down command level 1.
            f.setHeadingLevel(std::clamp(f.headingLevel() + (f.headingLevel() == 0 && step < 0 ? 2 : step), 0, 9));
            c.setBlockFormat(f);
            // Changing a level adds or removes no paragraph, so the renumbering tied to the block
            // count would not run; it is called here.
            richtext::NumberOutline(*mDocRtf->document(), true);
        });

    connect(AccShowTags, &QAction::triggered, this, [this](bool on) {
        // One tick for three settings. ApplyViewSettings works this tick out again from the three,
        // so it goes off as soon as one of them is switched off alone.
        for (QAction* a : {AccShowChars, AccShowBook, AccShowAnchors}) a->setChecked(on);
        ApplyViewSettings();
    });
    for (QAction* a : {AccShowChars, AccShowBook, AccShowAnchors, AccShowGrid, AccShowInvisible, AccWordWrap,
                       AccShowWater, AccShowBack, AccShowRulers, AccShowPages, AccShowGutter, AccShowDocArea,
                       AccWysiwyg, AccImgEmbedded, AccNormalLayout, AccNormalWithPageBreak, AccPageLayout,
                       AccFullPageLayout, AccZoom100, AccZoomWidth, AccZoomFull, AccEditBody, AccEditHeader,
                       AccEditFooter, OpcUnitsCm, OpcUnitsIn})
        connect(a, &QAction::triggered, this, [this] { ApplyViewSettings(); });
    for (QAction* a : OpcHF)
        connect(a, &QAction::triggered, this, [this, a] {
            // The group lets a click untick the ticked choice; ticking it again means a click
            // always leaves a choice made. The choice is stored with the document, so it counts as
            // a change to it.
            a->setChecked(true);
            Changed();
            ApplyViewSettings();
        });
    for (QAction* a : AutosaveItems)
        connect(a, &QAction::triggered, this, [this] {
            // ArmAutosave leaves a running timer as it is, so without this stop the new interval
            // would wait for the old one to run out.
            timerAutoSave_->Stop();
            ApplyViewSettings();
        });
    connect(AccZoomIn, &QAction::triggered, this, [this] {
        zoom_ = std::min(500, zoom_ + 10);
        // A ticked zoom would be put back by the next ApplyZoom. With none ticked, zoom_ keeps the
        // value stepped to here: from 104% the steps lead to 114%, 124% and so on, up to 500%.
        for (QAction* a : {AccZoom100, AccZoomWidth, AccZoomFull}) a->setChecked(false);
        if (zoom_ == 100) AccZoom100->setChecked(true);
        Status(0, QString("%1%").arg(zoom_));
        ApplyPageView();
    });
    connect(AccZoomOut, &QAction::triggered, this, [this] {
        // Steps down from the current value, an automatic zoom's included, and stops at 10%.
        zoom_ = std::max(10, zoom_ - 10);
        for (QAction* a : {AccZoom100, AccZoomWidth, AccZoomFull}) a->setChecked(false);
        if (zoom_ == 100) AccZoom100->setChecked(true);
        Status(0, QString("%1%").arg(zoom_));
        ApplyPageView();
    });
}

void TFormEditarDocRtf::BuildMenus(QMainWindow& frame) {
    QMenuBar* menus = frame.menuBar();
    menus->setObjectName("MenuPrincipal");
    QMenu* file = menus->addMenu("&Fichier");
    for (QAction* a : {AccNew, AccOpen, AccSave, AccSaveAs, AccInsertFile}) file->addAction(a);
    file->addSeparator();
    for (QAction* a : {AccPreview, AccPrint, AccPrintPages, AccPrinterSetup, AccPageSetup, CreatePDFMenu})
        file->addAction(a);
    QMenu* hf = file->addMenu("En-tête et pied de page");
    for (QAction* a : OpcHF) hf->addAction(a);
    file->addSeparator();
    file->addAction(AccSaveExit), file->addAction(AccExit);

    QMenu* edit = menus->addMenu("&Édition");
    for (QAction* a : {AccUndo, AccRedo, AccCut, AccCopy, AccPaste, AccSelectAll}) edit->addAction(a);

    QMenu* view = menus->addMenu("&Affichage");
    for (QAction* a : {AccNormalLayout, AccNormalWithPageBreak, AccPageLayout, AccFullPageLayout}) view->addAction(a);
    view->addSeparator();
    for (QAction* a : {AccZoom100, AccZoomWidth, AccZoomFull, AccZoomIn, AccZoomOut}) view->addAction(a);
    view->addSeparator();
    for (QAction* a : {AccShowTags, AccShowChars, AccShowBook, AccShowAnchors, AccShowGrid, AccShowInvisible,
                       AccWordWrap, AccShowWater, AccShowBack, AccShowRulers, AccShowPages, AccShowGutter,
                       AccShowDocArea, AccWysiwyg, AccImgEmbedded})
        view->addAction(a);
    view->addSeparator();
    for (QAction* a : {AccEditBody, AccEditHeader, AccEditFooter}) view->addAction(a);
    QMenu* header = view->addMenu("En-tête");
    header->addAction(OpcLoadHeader), header->addAction(OpcSaveHeader);
    QMenu* footer = view->addMenu("Pied de page");
    footer->addAction(OpcLoadFooter), footer->addAction(OpcSaveFooter);
    QMenu* units = view->addMenu("Unités");
    units->addAction(OpcUnitsCm), units->addAction(OpcUnitsIn);
    // Kept in a member because ArmAutosave rewrites its title with the interval in force.
    OpcAutoSave = view->addMenu("Auto sauve");
    OpcAutoSave->setObjectName("OpcAutoSave");
    for (QAction* a : AutosaveItems) OpcAutoSave->addAction(a);
    QMenu* bars = view->addMenu("Barres d'outils");

    QMenu* insert = menus->addMenu("&Insérer");
    for (QAction* a : {TBItem84, AccPageBreak, AccHorizLine, TBItem46, OpcImgLinked, GraphicOptions, AccHyperlink,
                       AccInsertField})
        insert->addAction(a);
    QMenu* numbers = insert->addMenu("Numéro");
    numbers->setObjectName("OpcNumero");
    for (QAction* a : AccNumbers) numbers->addAction(a);
    QMenu* format = menus->addMenu("F&ormat");
    for (QAction* a : {TBItem53, TBItem56, TBItem55, TBItem57, TBItem58, AccBold, AccItalic, AccUnderline})
        format->addAction(a);
    format->addSeparator();
    for (QAction* a : {TBItem51, ChangeCurrentStyle, OpcDeactivateStyle, TBItem77}) format->addAction(a);
    insert->addAction(TBItem52);
    QMenu* tables = menus->addMenu("&Tableaux");
    tables->addAction(TBItem54);
    for (QAction* a : CellAlign) tables->addAction(a);
    QMenu* outline = menus->addMenu("&Plan");
    for (QAction* a : {AccOutlineUp, AccOutlineDown, AccEsquemaLegal, AccEsquemaDefecto, AccTableContents})
        outline->addAction(a);

    // The place in this list is the toolbar's number in the stored settings block. Moving a name
    // would give users' stored toolbar places to other bars.
    const char* barNames[10] = {"tbFile", "tbEdit",  "tbView", "tbLinks",     "tbTables",
                                "tbStyle", "tbFont", "tbFontStyle", "tbParagraph", "tbBookmark"};
    const char* barCaptions[10] = {"Fichier", "Édition", "Affichage", "Liaison",     "Tableaux",
                                   "Style",   "Police",  "Style de Police", "paragraphe", "Marqueur"};
    for (int i = 0; i < 10; ++i) {
        Toolbars[i] = new QToolBar(QString::fromUtf8(barCaptions[i]), &frame);
        Toolbars[i]->setObjectName(barNames[i]);
        frame.addToolBar(Toolbars[i]);
        const std::string item = std::string("Opc") + barNames[i];
        OpcToolbars[i] = MakeAction(this, item.c_str(), barCaptions[i], true);
        // The tick and the bar's visibility are set together, here by the click and in
        // ApplySettingsBlock from the stored entry.
        OpcToolbars[i]->setData(i);
        bars->addAction(OpcToolbars[i]);
        connect(OpcToolbars[i], &QAction::triggered, this, [this, i](bool on) { Toolbars[i]->setVisible(on); });
    }
    for (QAction* a : {AccNew, AccOpen, AccSave, AccSaveExit, AccPrint, AccPreview, CreatePDFMenu})
        Toolbars[0]->addAction(a);
    for (QAction* a : {AccUndo, AccRedo, AccCut, AccCopy, AccPaste}) Toolbars[1]->addAction(a);
    for (QAction* a : {AccZoom100, AccZoomWidth, AccZoomFull, AccShowTags}) Toolbars[2]->addAction(a);
    Toolbars[3]->addAction(AccHyperlink);
    TBEditFieldName = new QLineEdit(Toolbars[3]);
    TBEditFieldName->setObjectName("TBEditFieldName");
    TBEditFieldName->setPlaceholderText("Champ");
    TBEditFieldName->setToolTip("Champ");
    TBEditFieldName->setMaximumWidth(140);
    Toolbars[3]->addWidget(TBEditFieldName);
    Toolbars[3]->addAction(AccInsertField);
    // The focus goes back to the text only when the name was accepted; a refused one leaves the
    // user in the box to correct it.
    connect(TBEditFieldName, &QLineEdit::returnPressed, this, [this] {
        if (!State.ReadOnly() && InsertMergeField(TBEditFieldName->text().trimmed())) mDocRtf->setFocus();
    });
    Toolbars[4]->addAction(TBItem54);
    // Made here because it needs the menus and toolbars it adds itself to. RefreshStates tests for
    // it, and for the spelling, thesaurus and protection commands, before using them.
    Commands = std::make_unique<TStandardCommands>(this, mDocRtf);
    Commands->AddTo(*edit, *format, *tables, *Toolbars[1], *Toolbars[6], *Toolbars[7], *Toolbars[8], *Toolbars[4]);
    for (QAction* a : {Commands->AccPriorPage, Commands->AccNextPage}) view->addAction(a);
    Toolbars[5]->addAction(AccTableContents);
    for (QAction* a : {TBItem51, ChangeCurrentStyle, OpcDeactivateStyle, TBItem77}) Toolbars[5]->addAction(a);
    StylePicker = new QComboBox(Toolbars[5]);
    StylePicker->setObjectName("cbStyles");
    StylePicker->setToolTip("Style");
    StylePicker->setMinimumWidth(120);
    Toolbars[5]->addWidget(StylePicker);
    // The activated signal comes from the user's own choice, not from code that fills the list or
    // sets its index.
    connect(StylePicker, &QComboBox::activated, this, [this](int index) { PickStyle(index); });
    Toolbars[6]->addAction(TBItem53);
    for (QAction* a : {AccBold, AccItalic, AccUnderline}) Toolbars[7]->addAction(a);
    for (QAction* a : {TBItem56, TBItem57, TBItem58}) Toolbars[8]->addAction(a);
    BookmarkList = new QComboBox(Toolbars[9]);
    BookmarkList->setObjectName("BookmarkList");
    BookmarkList->setToolTip("Aller au marqueur");
    BookmarkList->setMinimumWidth(120);
    // The list is filled when it is pressed: eventFilter reads the body's bookmarks anew each
    // time, so it needs no update when they change.
    BookmarkList->installEventFilter(this);
    Toolbars[9]->addAction(TBItem84);
    Toolbars[9]->addWidget(BookmarkList);
    connect(BookmarkList, &QComboBox::activated, this, [this](int index) {
        const QString name = BookmarkList->itemText(index);
        // Bookmarks are looked up in the body, so the body is shown first. A cursor made on it
        // would not fit a control that still shows the header or footer.
        SetLayer(0);
        const int at = BookmarkPosition(Document.Body(), name);
        if (at < 0) return;
        QTextCursor c(&Document.Body());
        c.setPosition(at);
        // Selects the bookmark's single character, which makes the place visible.
        c.setPosition(at + 1, QTextCursor::KeepAnchor);
        mDocRtf->setTextCursor(c);
        mDocRtf->setFocus();
    });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    QMenu* spelling = PopupMenu->addMenu("Orthographe");
    spelling->setObjectName("OpcOrtografia");
    QAction* spell = spelling->addAction("Vérification de l'orthographe");
    spell->setObjectName("OpcOrtografiaSpell");
    QAction* spellSetup = spelling->addAction("Options");
    spellSetup->setObjectName("OpcOrtografiaSetup");
    // Without a spell checker neither this submenu nor the two commands below are shown.
    spelling->menuAction()->setVisible(CurrentSpellChecker() != nullptr);
    AccSpellCheck = MakeAction(this, "AccSpellCheck", "Vérifier l'orthographe");
    AccSpellAsYouGo = MakeAction(this, "AccSpellAsYouGo", "Vérification au fil de la frappe", true);
    for (QAction* a : {AccSpellCheck, AccSpellAsYouGo}) {
        a->setVisible(CurrentSpellChecker() != nullptr);
        edit->addAction(a);
    }
    // Both menus lead to the popup's action, so the check is written once.
    connect(AccSpellCheck, &QAction::triggered, spell, &QAction::trigger);
    Thesaurus = std::make_unique<TThesaurusCommand>(this, mDocRtf);
    edit->addAction(Thesaurus->AccThesaurus);
    Protection = std::make_unique<TProtectionCommands>(this, mDocRtf);
    Protection->AddTo(*edit, *format);
    AccRtfCode = MakeAction(this, "AccRtfCode", "Code RTF");
    view->addAction(AccRtfCode);
    connect(AccRtfCode, &QAction::triggered, this, [this] { ShowRtfCode(this, Document.SaveRtf()); });
    connect(AccSpellAsYouGo, &QAction::triggered, this, [this](bool on) {
        // Live spelling marks words in the document through the control, so it is kept away from a
        // read-only text.
        if (State.ReadOnly() || CurrentSpellChecker() == nullptr) return;
        if (on) UtilSistema::StartLiveSpelling(mDocRtf, kWordCharacters);
        else UtilSistema::StopLiveSpelling(mDocRtf);
        // Starting or stopping the spelling lays the document's formats anew.
        ShowHiddenText(*mDocRtf->document(), AccShowInvisible->isChecked(), true);
    });
    connect(spellSetup, &QAction::triggered, this, [] {
        if (DocumentEditorServices().SpellingOptions) DocumentEditorServices().SpellingOptions();
    });
    connect(spell, &QAction::triggered, this, [this] {
        if (TSpellChecker* checker = CurrentSpellChecker()) {
            // Checks the whole text of the layer shown and selects the first wrong word. Once that
            // one is corrected, running the command again leads to the next.
            const auto wrong = MisspelledWords(*checker, mDocRtf->toPlainText(), kWordCharacters);
            if (wrong.empty()) Avisos::ShowMessageBox("", "La vérification de l'orthographe est terminée.", Avisos::mkInformation);
            else {
                QTextCursor c = mDocRtf->textCursor();
                c.setPosition(wrong.front().Start);
                c.setPosition(wrong.front().Start + wrong.front().Length, QTextCursor::KeepAnchor);
                mDocRtf->setTextCursor(c);
            }
        }
    });
    for (QAction* a : {AccCopy, AccPaste, AccCut, AccSelectAll, AccHyperlink}) PopupMenu->addAction(a);
    PopupMenu->addSeparator();
    PopupMenu->addAction(Commands->AccPriorPage), PopupMenu->addAction(Commands->AccNextPage);
    PopupMenu->addSeparator();
    for (QAction* a : {CreatePDFMenu, AccSaveExit, AccExit}) PopupMenu->addAction(a);
}

// Run by the constructor and again by NewDocument, so it must bring back every default that
// belongs to a new document: body layer, header and footer on every page, full page layout, the
// printer's paper and the tab distance.
void TFormEditarDocRtf::InitialiseEditor() {
    AccEditBody->setChecked(true);
    OpcHF[1]->setChecked(true);
    // Set together with the tick above. ApplyViewSettings copies the ticked choice into the
    // document, so the two must say the same.
    Document.HeaderFooterPrint = richtext::hfAllPages;
    AccFullPageLayout->setChecked(true);
    DefaultPrinterPaper(Document.Page);
    for (QTextDocument* d : {&Document.Body(), &Document.Header(), &Document.Footer()}) {
        QTextOption option = d->defaultTextOption();
        // Stored in twips, used in pixels. The lower bound gives a stop of at least one pixel,
        // even for a default tab of 0.
        option.setTabStopDistance(std::max(1.0, Document.Page.DefaultTab / richtext::kTwipsPerPixel));
        d->setDefaultTextOption(option);
    }
    SetLayer(0);
}

// ---- showing ----

void TFormEditarDocRtf::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    // A window can be shown several times, but settings, document and recovery are handled on the
    // first show alone.
    if (firstPaint_) return;
    firstPaint_ = true;
    TOptionRecord& options = Comun::Options();
    // Settings go in before the document is loaded, so that the choices loaded with the document
    // come last.
    ApplySettingsBlock(options.chbParamVentanas ? options.DocumentEditor : DefaultDocumentEditorBlock());
    // While this is set, Changed() still drops the old page layout but does not mark the document
    // modified.
    loading_ = true;
    // The view settings below lay the document out on its pages; it is
    // measured there once.
    static_cast<TDocumentView*>(mDocRtf)->HoldRanges(true);
    if (args_.Source != nullptr) LoadFromSource();
    loading_ = false;
    const bool readOnly = State.ReadOnly();
    mDocRtf->setReadOnly(readOnly);
    QPalette palette = mDocRtf->palette();
    // Modes 0 and 3 each have an editing colour of their own as background; in other modes the
    // paper is white.
    palette.setColor(QPalette::Base, args_.Mode == 0 ? EditColor(0) : args_.Mode == 3 ? EditColor(2) : QColor(Qt::white));
    mDocRtf->setPalette(palette);
    PlaceWindow();

    // Must run before ResetSaved below, which removes the recovery file. The questions and the
    // copy are passed in as functions, so the decision itself is made outside this window.
    OfferRecovery(RecoveryFilePath(),
                  {.AskSave =
                       [] {
                           return Avisos::AskQuestion("",
                                                      "Il y a un document temporaire non enregistré.\r\rVoulez-vous "
                                                      "l'enregistrer dans un fichier pour le modifier plus tard ?",
                                                      true, Avisos::mkConfirmation, Avisos::bsYesNo);
                       },
                   .ChooseFile = [this]() -> std::optional<std::string> {
                       const std::string path = ChooseFileName("DlgRecuperar", kRtfFilter, "rtf", true);
                       // An empty name means that the dialog was cancelled, which the caller
                       // expects as no value.
                       if (path.empty()) return std::nullopt;
                       return path;
                   },
                   .Copy =
                       [](const std::string& from, const std::string& to) {
                           // A failed copy is reported as false instead of being thrown.
                           std::error_code ec;
                           std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
                           return !ec;
                       }});
    QTextCursor start(&Document.Body());
    mDocRtf->setTextCursor(start);
    // Loading and setting the cursor are not edits by the user, so the document counts as
    // unmodified from here on.
    ResetSaved();
    ApplyViewSettings();
    // The layout is final now, so the scroll ranges are measured this one time.
    static_cast<TDocumentView*>(mDocRtf)->HoldRanges(false);
    // Started last, on the finished layout, and only for a text that can be edited. The hidden
    // text is set again because the spelling replaces formats.
    if (!readOnly && CurrentSpellChecker() != nullptr) {
        UtilSistema::StartLiveSpelling(mDocRtf, kWordCharacters);
        ShowHiddenText(*mDocRtf->document(), AccShowInvisible->isChecked(), true);
    }
    AccSpellAsYouGo->setChecked(UtilSistema::IsLiveSpelling(mDocRtf));
    mDocRtf->setFocus();
}

void TFormEditarDocRtf::LoadFromSource() {
    TDataSet* set = args_.Source->DataSet();
    if (set == nullptr) return;
    // In the two editing modes the record may have input that has not reached its fields yet; it
    // is brought up to date before the field is read.
    if ((args_.Mode == 1 || args_.Mode == 2) && (set->State() == dsEdit || set->State() == dsInsert))
        set->UpdateRecord();
    // The document comes from the field with this fixed name, whatever field name the caller gave.
    if (TField* field = set->FindField("mDocRtf")) {
        std::string error;
        if (!LoadStoredDocument(Document, field->AsString(), &error))
            Avisos::ShowMessageBox("", "Le document est endommagé; ce qui a pu être lu est affiché.\r\r" + error,
                                   Avisos::mkWarning);
    }
    // The caller's field only decides whether the document's own choice for header and footer is
    // taken over: when it is missing or null, the default tick stays.
    TField* callers = set->FindField(args_.FieldName);
    if (callers != nullptr && !callers->IsNull()) FromDocumentPrintChoice();
}

void TFormEditarDocRtf::FromDocumentPrintChoice() {
    // Must run after a load and before ApplyViewSettings, which writes the ticked choice into the
    // document and would overwrite the loaded value with the old tick. A value outside 0 to 3
    // leaves nothing ticked, and the document then keeps it.
    for (QAction* a : OpcHF) a->setChecked(false);
    if (Document.HeaderFooterPrint >= 0 && Document.HeaderFooterPrint <= 3) OpcHF[Document.HeaderFooterPrint]->setChecked(true);
}

void TFormEditarDocRtf::PlaceWindow() {
    TOptionRecord& options = Comun::Options();
    const TFormPlacement& p = options.DocumentEditorPlacement;
    // A stored width and height of 0 mean that no placement was stored yet. The window is then
    // placed on its monitor by default, as it is when the user does not want positions kept.
    if (options.chbPosicionVentanas && int(p.Width) + int(p.Height) > 0) {
        setGeometry(p.Left, p.Top, p.Width, p.Height);
        // The normal size has been set just before, so un-maximising the window returns to it.
        if (int(p.State) == 2) setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        UtilSistema::PlaceFormOnMonitor(this, 90);
    }
}

void TFormEditarDocRtf::StorePlacement() {
    TFormPlacement& p = Comun::Options().DocumentEditorPlacement;
    const bool maximised = windowState() & Qt::WindowMaximized;
    // The rectangle of a maximised or minimised window is not one to come back to, so the last
    // normal one is kept and only the state is updated.
    if (!maximised && !(windowState() & Qt::WindowMinimized)) {
        const QRect r = geometry();
        p.Left = r.left(), p.Top = r.top(), p.Width = r.width(), p.Height = r.height();
    }
    // 2 is maximised, 1 minimised and 0 normal. PlaceWindow acts on 2 alone, so a window closed
    // while minimised opens at its normal size.
    p.State = maximised ? 2 : (windowState() & Qt::WindowMinimized) ? 1 : 0;
    p.Valid = true;
}

// ---- settings ----

void TFormEditarDocRtf::ApplySettingsBlock(const TDocumentEditorBlock& block) {
    // Toolbars in their stored rows, then by position in a row.
    std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A stable sort, so bars with the same stored place keep the order of their numbers.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair<int, int>(block.Toolbars[a].DockRow, block.Toolbars[a].DockPosition) <
               std::pair<int, int>(block.Toolbars[b].DockRow, block.Toolbars[b].DockPosition);
    });
    int row = 0;
    for (int i : order) {
        const TToolbarEntry& e = block.Toolbars[i];
        // Row 0 at position 0 is also what is stored for a hidden bar, so such an entry leaves the
        // bar where BuildMenus put it.
        if (int(e.DockRow) + int(e.DockPosition) > 0) {
            frame_->removeToolBar(Toolbars[i]);
            // A new line starts whenever the stored row goes up, by however much: rows 0, 0 and 2
            // give two lines, with no empty one between them.
            if (int(e.DockRow) > row) frame_->addToolBarBreak(), row = e.DockRow;
            frame_->addToolBar(Toolbars[i]);
        }
        Toolbars[i]->setVisible(e.Visible);
        OpcToolbars[i]->setChecked(e.Visible);
    }
    AccShowBook->setChecked(block.ShowBookmarks);
    AccShowGrid->setChecked(block.ShowGridLines);
    AccShowChars->setChecked(block.ShowSpecialCharacters);
    AccShowAnchors->setChecked(block.ShowAnchors);
    AccWordWrap->setChecked(block.WordWrap);
    AccShowWater->setChecked(block.ShowWatermark);
    AccShowBack->setChecked(block.ShowBackground);
    AccShowRulers->setChecked(block.ShowRulers);
    AccShowPages->setChecked(block.ShowPages);
    AccShowGutter->setChecked(block.ShowGutter);
    AccShowDocArea->setChecked(block.ShowEditArea);
    AccShowTags->setChecked(block.ShowTags);
    AccShowInvisible->setChecked(block.ShowHiddenText);
    AccImgEmbedded->setChecked(block.EmbeddedGraphics);
    AccWysiwyg->setChecked(block.Wysiwyg);
    // The block holds milliseconds and the items hold minutes.
    const int minutes = AutosaveMinutesOfInterval(block.RecoveryInterval);
    for (QAction* a : AutosaveItems) a->setChecked(a->data().toInt() == minutes);
    QAction* layouts[4] = {AccNormalLayout, AccNormalWithPageBreak, AccPageLayout, AccFullPageLayout};
    // A stored number outside the list is passed over, and the layout ticked so far remains; the
    // zoom below follows the same rule.
    if (int(block.LayoutMode) >= 0 && int(block.LayoutMode) <= 3) layouts[int(block.LayoutMode)]->setChecked(true);
    QAction* zooms[3] = {AccZoom100, AccZoomWidth, AccZoomFull};
    if (int(block.Zoom) >= 0 && int(block.Zoom) <= 2) zooms[int(block.Zoom)]->setChecked(true);
    (block.Centimetres ? OpcUnitsCm : OpcUnitsIn)->setChecked(true);
}

void TFormEditarDocRtf::StoreSettingsBlock(TDocumentEditorBlock& block) const {
    // Rows from the toolbars' places on screen: one row per distinct top.
    std::vector<int> tops;
    // A hidden bar has no useful place and is marked with -1, which keeps it out of the rows
    // counted below.
    for (QToolBar* bar : Toolbars) tops.push_back(bar->isVisible() ? bar->y() : -1);
    for (int i = 0; i < 10; ++i) {
        TToolbarEntry& e = block.Toolbars[i];
        e.Visible = OpcToolbars[i]->isChecked();
        // The row is the rank of the bar's top among the distinct tops. Tops of 0, 30, 0 and 60
        // give the rows 0, 1, 0 and 2.
        int row = 0;
        std::vector<int> distinct;
        for (int t : tops)
            if (t >= 0 && std::find(distinct.begin(), distinct.end(), t) == distinct.end()) distinct.push_back(t);
        std::sort(distinct.begin(), distinct.end());
        for (std::size_t r = 0; r < distinct.size(); ++r)
            if (distinct[r] == tops[i]) row = int(r);
        e.DockRow = tops[i] < 0 ? 0 : row;
        e.DockPosition = tops[i] < 0 ? 0 : Toolbars[i]->x();
    }
    block.ShowBookmarks = AccShowBook->isChecked();
    block.ShowGridLines = AccShowGrid->isChecked();
    block.ShowSpecialCharacters = AccShowChars->isChecked();
    block.ShowAnchors = AccShowAnchors->isChecked();
    block.WordWrap = AccWordWrap->isChecked();
    block.ShowWatermark = AccShowWater->isChecked();
    block.ShowBackground = AccShowBack->isChecked();
    block.ShowRulers = AccShowRulers->isChecked();
    block.ShowPages = AccShowPages->isChecked();
    block.ShowGutter = AccShowGutter->isChecked();
    block.ShowEditArea = AccShowDocArea->isChecked();
    block.ShowTags = AccShowTags->isChecked();
    block.ShowHiddenText = AccShowInvisible->isChecked();
    block.EmbeddedGraphics = AccImgEmbedded->isChecked();
    block.Wysiwyg = AccWysiwyg->isChecked();
    // Stored in milliseconds, 0 when the autosave is off.
    block.RecoveryInterval = AutosaveInterval();
    const QAction* layouts[4] = {AccNormalLayout, AccNormalWithPageBreak, AccPageLayout, AccFullPageLayout};
    for (int i = 0; i < 4; ++i)
        if (layouts[i]->isChecked()) block.LayoutMode = i;
    // After a step with zoom in or out none of these may be ticked. The block then keeps the zoom
    // it had, as an in-between percentage is not stored.
    const QAction* zooms[3] = {AccZoom100, AccZoomWidth, AccZoomFull};
    for (int i = 0; i < 3; ++i)
        if (zooms[i]->isChecked()) block.Zoom = i;
    block.Centimetres = OpcUnitsCm->isChecked();
}

// Carries the ticked actions into the documents, the panels and the control. It is called after
// almost any change of a view command and may be called at any time once the window is built, so
// each step has to be harmless when nothing changed.
void TFormEditarDocRtf::ApplyViewSettings() {
    const bool wasLoading = loading_;
    // Setting formats and layers makes the documents report changes. They are not the user's, so
    // they must not mark the text modified.
    loading_ = true;
    AccShowTags->setChecked(AccShowChars->isChecked() && AccShowBook->isChecked() && AccShowAnchors->isChecked());
    for (QTextDocument* d : {&Document.Body(), &Document.Header(), &Document.Footer()}) {
        QTextOption option = d->defaultTextOption();
        QTextOption::Flags flags = option.flags();
        flags.setFlag(QTextOption::ShowTabsAndSpaces, AccShowChars->isChecked());
        flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, AccShowChars->isChecked());
        flags.setFlag(QTextOption::ShowDocumentTerminator, AccShowChars->isChecked());
        // Setting the option lays the document out again, so it is done only when a flag really
        // differs.
        if (flags != option.flags()) {
            option.setFlags(flags);
            d->setDefaultTextOption(option);
        }
    }
    for (QTextDocument* d : {&Document.Body(), &Document.Header(), &Document.Footer()})
        ShowHiddenText(*d, AccShowInvisible->isChecked());
    PanelPreviewPages->setVisible(AccShowPages->isChecked());
    ScrollBarPages->setVisible(AccShowPages->isChecked());
    WPGutter1->setVisible(AccShowGutter->isChecked());
    TabSetDocArea->setVisible(AccShowDocArea->isChecked());
    WPHRuler->setVisible(AccShowRulers->isChecked());
    WPVRuler->setVisible(AccShowRulers->isChecked());
    const double textWidth =
        (Document.Page.PaperWidth - Document.Page.MarginLeft - Document.Page.MarginRight) / richtext::kTwipsPerPixel;
    // Either the window or the page's text width sets where lines break. This comes before the
    // layer and zoom steps, because in the page view those set the wrap width again to fit the
    // sheets.
    if (AccWordWrap->isChecked()) {
        mDocRtf->setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        mDocRtf->setLineWrapMode(QTextEdit::FixedPixelWidth);
        mDocRtf->setLineWrapColumnOrWidth(std::max(48, int(textWidth)));
    }

    // The actions say which layer is wanted and Layer() says which is shown; SetLayer brings the
    // two together and does nothing when they agree.
    const int layer = AccEditHeader->isChecked() ? 1 : AccEditFooter->isChecked() ? 2 : 0;
    SetLayer(layer);
    Status(1, QString::fromUtf8(kLayerNames[layer]));
    TabSetDocArea->setCurrentIndex(layer);

    // The pattern goes on the viewport's palette alone, so the control keeps its own background
    // and unticking the command brings that back.
    QPalette palette = mDocRtf->viewport()->palette();
    palette.setBrush(QPalette::Base, AccShowBack->isChecked() ? QBrush(QColor(235, 240, 250), Qt::Dense6Pattern)
                                                             : mDocRtf->palette().brush(QPalette::Base));
    mDocRtf->viewport()->setPalette(palette);
    mDocRtf->viewport()->setAutoFillBackground(true);
    OpcImgLinked->setEnabled(!AccImgEmbedded->isChecked() && !State.ReadOnly());

    // Leaves a running timer alone, so changing the view does not put the next autosave off.
    ArmAutosave();
    for (TRuler* r : {static_cast<TRuler*>(WPHRuler), static_cast<TRuler*>(WPVRuler)}) {
        r->Centimetres = OpcUnitsCm->isChecked();
        r->update();
    }
    PlaceRulers();
    // When no choice is ticked, the document keeps the value it has.
    for (QAction* a : OpcHF)
        if (a->isChecked()) Document.HeaderFooterPrint = a->data().toInt();

    // After the panels and rulers have been shown or hidden, since the automatic zooms are
    // computed from the space left for the view. It also applies the page layout, whether or not
    // the zoom changed.
    ApplyZoom();

    if (AccShowPages->isChecked()) PanelPreviewPages->update();
    // Put back rather than cleared, in case the caller is itself in the middle of a load.
    loading_ = wasLoading;
    RefreshStates();
    RefreshCaption();
    UpdatePageStatus();
}

// ---- layers ----

int TFormEditarDocRtf::Layer() const {
    // Read from the document the control shows, so there is no separate record of the layer that
    // could go out of step.
    const QTextDocument* d = mDocRtf->document();
    return d == &Document.Header() ? 1 : d == &Document.Footer() ? 2 : 0;
}

void TFormEditarDocRtf::SetLayer(int layer) {
    // Staying on the same layer keeps the cursor and the scroll position. After a real switch,
    // cursors taken earlier still belong to the former document.
    if (layer == Layer()) return;
    QTextDocument* target = layer == 1 ? &Document.Header() : layer == 2 ? &Document.Footer() : &Document.Body();
    // Saved and set again, so that the switch to another document cannot change whether the text
    // may be edited.
    const bool readOnly = mDocRtf->isReadOnly();
    mDocRtf->setDocument(target);
    mDocRtf->setReadOnly(readOnly);
    // Only the body is shown on sheets, so the page view has to be switched on or off with the
    // layer.
    ApplyPageView();
    (layer == 0 ? AccEditBody : layer == 1 ? AccEditHeader : AccEditFooter)->setChecked(true);
}

// ---- modified state, caption, command states ----

void TFormEditarDocRtf::Changed() {
    // Done even while loading, because a loaded text makes the layout just as outdated. The old
    // one is kept for the view to draw from until the timer has made its successor.
    if (pages_) drawnPages_ = std::move(pages_);
    if (timerPages_) timerPages_->Start();
    if (loading_) return;
    // True for the first change since the last save. The caption and commands are refreshed then
    // and not at every keystroke.
    const bool first = State.MarkModified(ui::CurrentClock().Now());
    if (first) {
        timerCaption_->SetInterval(kCaptionTimerMs);
        timerCaption_->Start();
        RefreshCaption();
        // RefreshStates looks at the disk and at every command, so it is skipped when both save
        // commands are already enabled.
        if (!AccSave->isEnabled() || !AccSaveExit->isEnabled()) RefreshStates();
    }
}

// The documents' own modified flags must be cleared along with the state: the contentsChanged
// handler and MayDiscard both read them.
void TFormEditarDocRtf::ResetSaved() {
    State.ResetSaved();
    timerCaption_->Stop();
    ClearAutosave();
    for (QTextDocument* d : {&Document.Body(), &Document.Header(), &Document.Footer()}) d->setModified(false);
}

void TFormEditarDocRtf::ClearAutosave() {
    State.ResetSaved();
    std::error_code ec;
    // A missing file is no error here; the error code keeps any other failure from being thrown
    // during a save or a close.
    std::filesystem::remove(RecoveryFilePath(), ec);
    RefreshCaption();
}

void TFormEditarDocRtf::RefreshCaption() { setWindowTitle(QString::fromStdString(State.Caption(ui::CurrentClock().Now()))); }

void TFormEditarDocRtf::RefreshStates() {
    // Whether the file still exists is looked up on disk each time and given to the state, which
    // decides on both save commands.
    const bool exists = Exists(State.FileName());
    const bool editable = !State.ReadOnly();
    AccSave->setEnabled(State.CanSave(exists));
    AccSaveExit->setEnabled(State.CanSaveExit(exists));
    OpcImgLinked->setEnabled(!AccImgEmbedded->isChecked() && editable);
    for (QAction* a : {AccInsertFile, OpcLoadHeader, OpcLoadFooter, AccOpen, AccNew, TBItem84, AccPageBreak,
                       AccHorizLine, TBItem46, AccHyperlink, TBItem54, TBItem53, TBItem56, TBItem55, TBItem57,
                       TBItem58, TBItem52, CellAlign[0], CellAlign[1], CellAlign[2], AccEsquemaLegal,
                       AccEsquemaDefecto, AccTableContents, AccPageSetup, AccInsertField, AccNumbers[0], AccNumbers[1],
                       AccNumbers[2], AccNumbers[3], AccNumbers[4]})
        a->setEnabled(editable);
    TBEditFieldName->setEnabled(editable);
    if (Commands) Commands->Refresh(editable);
    if (AccSpellCheck) AccSpellCheck->setEnabled(editable), AccSpellAsYouGo->setEnabled(editable);
    if (Thesaurus) Thesaurus->AccThesaurus->setEnabled(editable);
    if (Protection) Protection->Refresh(editable);
    ShowStyles();
    GraphicOptions->setEnabled(editable && !SelectedPicture().isNull());
    TBItem51->setEnabled(editable), TBItem77->setEnabled(editable);
    ChangeCurrentStyle->setEnabled(editable && CurrentStyle() != nullptr);
    OpcDeactivateStyle->setEnabled(editable && CurrentStyle() != nullptr);
    if (!editable) OpcImgLinked->setEnabled(false);
}

// ---- autosave ----

int TFormEditarDocRtf::AutosaveInterval() const {
    for (QAction* a : AutosaveItems)
        if (a->isChecked()) return a->data().toInt() * 60000;
    return 0;
}

// The menu title is updated in any case, but a running timer is left to finish. To make a new
// interval count, stop the timer first, as the interval commands and AutosaveTick do.
void TFormEditarDocRtf::ArmAutosave() {
    const int minutes = AutosaveInterval() / 60000;
    OpcAutoSave->setTitle(QString::fromStdString(AutosaveMenuCaption(minutes)));
    if (timerAutoSave_->IsActive()) return;
    timerAutoSave_->SetInterval(AutosaveInterval());
    if (AutosaveInterval() != 0) timerAutoSave_->Start();
}

void TFormEditarDocRtf::AutosaveTick() {
    // The timer would otherwise fire again during the save or the message below, and ArmAutosave
    // would take it as still armed.
    timerAutoSave_->Stop();
    // The state decides by the modifications and by whether the window is active: nothing to do
    // until the next interval, a short wait and another try, or a save now.
    switch (State.AutosaveTick(isActiveWindow())) {
        case TAutosaveStep::Rearm:
            ArmAutosave();
            return;
        case TAutosaveStep::RetryLater:
            timerAutoSave_->SetInterval(kAutosaveRetryMs);
            timerAutoSave_->Start();
            RefreshCaption();
            return;
        case TAutosaveStep::Save:
            break;
    }
    const std::string path = RecoveryFilePath();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Shown before the save starts and cleared again once it is over.
    Status(3, QString("Sauvegarde du fichier %1").arg(QFileInfo(QString::fromStdString(path)).fileName()));
    try {
        SaveDocumentFile(Document, path, true);
        State.Autosave(ui::CurrentClock().Now());
    } catch (const std::exception&) {
        // Ticking the "off" item makes the ArmAutosave inside ApplyViewSettings leave the timer
        // stopped, so a folder that cannot be written brings one message and not one per interval.
        AutosaveItems[0]->setChecked(true);
        // The wait cursor is taken off for the message box and put on again, so that the restore
        // at the end still has its pair.
        QApplication::restoreOverrideCursor();
        Avisos::ShowMessageBox("", "On n'a pas pu sauvegarder le fichier " + path + "\r\rSauvegarde auto désactivée.",
                               Avisos::mkWarning);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Arms the timer for the next interval, as it was stopped on entry.
    ApplyViewSettings();
    Status(3, "");
    QApplication::restoreOverrideCursor();
}

// ---- disk ----

int TFormEditarDocRtf::AskSaveBeforeClosing() {
    QDialog dialog(this);
    dialog.setObjectName("DlgFermerDocument");
    dialog.setWindowTitle("Traitement de texte");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Le document a été modifié.\n\nVoulez-vous enregistrer les modifications avant de "
                                 "fermer le traitement de texte ?",
                                 &dialog));
    auto* buttons = new QHBoxLayout;
    // Each button ends the dialog with its own code instead of the usual accept or reject, because
    // there are three answers.
    const auto button = [&](const char* name, const char* caption, int result) {
        auto* b = new QPushButton(caption, &dialog);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
        buttons->addWidget(b);
        return b;
    };
    // With a record behind the window, saving means saving and leaving, so that command's state
    // counts. Without one the text just has to be editable.
    const bool canSave = args_.Source != nullptr ? AccSaveExit->isEnabled() : !State.ReadOnly();
    button("BtnEnregistrer", "&Enregistrer", kCloseSave)->setEnabled(canSave);
    button("BtnNePasEnregistrer", "&Ne pas enregistrer", kCloseDiscard);
    QPushButton* cancel = button("BtnAnnuler", "Annuler", kCloseCancel);
    // Enter presses this button, so a hasty key neither saves nor loses anything.
    cancel->setDefault(true);
    buttons->insertStretch(0);
    layout->addLayout(buttons);
    const int answer = ui::CurrentDialogs().ExecModal(dialog);
    // The dialog service may return the save code although the button is disabled. That answer is
    // taken as a cancel, so the window stays open.
    return answer == kCloseSave && !canSave ? kCloseCancel : answer;
}

// True means go on. An unmodified document is not asked about; the body's own flag is read besides
// the state, so a change recorded in one of them alone still brings the question.
bool TFormEditarDocRtf::MayDiscard(const char* question) {
    const bool modified = State.Modified() || Document.Body().isModified();
    return !modified || Avisos::AskQuestion("", question, true, Avisos::mkWarning, Avisos::bsYesNo);
}

std::string TFormEditarDocRtf::ChooseFileName(const char* objectName, const QString& filter, const QString& suffix,
                                              bool save) {
    QFileDialog dialog(this);
    dialog.setObjectName(objectName);
    dialog.setNameFilter(filter);
    // One entry per kind, which is what lets the chosen kind be read back below.
    dialog.setNameFilters(filter.split(";;"));
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    // A fresh, empty folder at each call: nothing is remembered between these dialogs, and they
    // start in the folder Qt chooses.
    packed::Path<255> folder{};
    std::string path = ChooseFile(dialog, save, folder, "", "");
    if (!path.empty() && save && std::filesystem::path(path).extension().empty()) {
        // A name without extension takes the chosen kind's.
        const QString chosen = dialog.selectedNameFilter();
        path += chosen.contains("htm") ? ".htm" : chosen.contains("txt") ? ".txt" : ".rtf";
    }
    return path;
}

void TFormEditarDocRtf::NewDocument() {
    if (!MayDiscard("Le document a été modifié.\r\rVoulez-vous ANNULER les modifications et éditer un nouveau "
                    "document?"))
        return;
    // Emptying the document is not an edit; without this the clearing would mark the new document
    // modified.
    loading_ = true;
    Document.Clear();
    // The page layout and the defaults are those of the body, so it is shown before they are set.
    SetLayer(0);
    InitialiseEditor();
    loading_ = false;
    // With no file name, a later plain save has no target, and closing leads to the "save as"
    // dialog.
    State.SetFileName("");
    QPalette palette = mDocRtf->palette();
    palette.setColor(QPalette::Base, Qt::white);
    mDocRtf->setPalette(palette);
    ResetSaved();
    ApplyViewSettings();
    mDocRtf->setFocus();
}

void TFormEditarDocRtf::OpenDocument() {
    if (!MayDiscard("Le document a été modifié.\r\rVoulez-vous ANNULER les modifications et charger un document "
                    "depuis le disque ?"))
        return;
    const std::string path = ChooseFileName("DlgOuvrir", kDocumentFilter, "", false);
    if (path.empty()) return;
    loading_ = true;
    // Loading fills the body, header and footer; the body is the layer the user expects to see
    // afterwards.
    SetLayer(0);
    std::string error;
    try {
        LoadDocumentFile(Document, path, &error);
    } catch (const std::exception& e) {
        // This way out must clear the flag as well, or later edits would no longer mark the
        // document modified.
        loading_ = false;
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
        return;
    }
    loading_ = false;
    State.SetFileName(path);
    // Before ApplyViewSettings, which would write the former choice over the loaded one.
    FromDocumentPrintChoice();
    // With a record behind the window the opened text has not reached that record yet, so it is
    // not taken as saved.
    if (args_.Source == nullptr) ResetSaved();
    ApplyViewSettings();
}

// True only when the file has been written and is found on disk. No file name, a refused question
// and a failed write all give false and leave the modified state alone.
bool TFormEditarDocRtf::SaveToLastFile() {
    const std::string path = State.FileName();
    if (path.empty()) return false;
    if (SaveAsksFormatQuestion(path) &&
        !Avisos::AskQuestion("",
                             "Le document va être enregistré dans un fichier dont le format n'est pas celui du "
                             "traitement de texte (RTF ou texte) :\r" +
                                 path +
                                 "\r\rIl est conseillé d'enregistrer dans un autre fichier en utilisant l'option "
                                 "\"Enregistrer sous\".\r\rVoulez-vous enregistrer le document dans le fichier même "
                                 "si le format d'origine va être modifié ?",
                             true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        SaveDocumentFile(Document, path);
    } catch (const std::exception& e) {
        // Before the message box, which should not appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
        return false;
    }
    QApplication::restoreOverrideCursor();
    if (!Exists(path)) return false;
    // Ends the modified state and removes the recovery file, which the saved document has made
    // unnecessary.
    ResetSaved();
    ApplyViewSettings();
    return true;
}

// The file name is taken over only after the write succeeded, so a failure leaves the next plain
// save on the former file.
void TFormEditarDocRtf::SaveAs() {
    const std::string path = ChooseFileName("DlgEnregistrerSous", kDocumentFilter, "", true);
    if (path.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        SaveDocumentFile(Document, path);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
        return;
    }
    QApplication::restoreOverrideCursor();
    State.SetFileName(path);
    // For a record, the file is just a copy. The change stays unsaved until the record takes it,
    // so only the caption and the commands follow the new name.
    if (args_.Source == nullptr) {
        ResetSaved();
        ApplyViewSettings();
    } else {
        RefreshCaption();
        RefreshStates();
    }
}

void TFormEditarDocRtf::SaveAndExit() {
    // Without a record, the file is the document's home: the window closes only once it has really
    // been saved there.
    if (args_.Source == nullptr) {
        if (SaveToLastFile() && Exists(State.FileName()) && !State.Modified()) done(QDialog::Accepted);
        return;
    }
    if (State.ReadOnly()) return;
    TDataSet* set = args_.Source->DataSet();
    // A field can be set only while its record is being edited or inserted; otherwise the window
    // stays open and the text is kept.
    if (set == nullptr || (set->State() != dsEdit && set->State() != dsInsert)) return;
    TField* field = set->FindField("mDocRtf");
    if (field == nullptr) return;
    // The text returns to the body before it is stored, with the matching action ticked.
    SetLayer(0);
    AccEditBody->setChecked(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only puts the text into the record's field. Posting the record is left to EditarDocRtfBd or
    // to its caller.
    field->SetAsString(StoredDocument(Document));
    QApplication::restoreOverrideCursor();
    // Before done(), so the document no longer counts as modified when the window closes.
    ResetSaved();
    done(QDialog::Accepted);
}

// A header or footer travels as the body of an ordinary document, so any RTF file can be loaded as
// one and a saved one can be opened like any other.
void TFormEditarDocRtf::LoadHeaderFooter(bool header, bool save) {
    QTextDocument& layer = header ? Document.Header() : Document.Footer();
    const std::string path = ChooseFileName(save ? "DlgEnregistrerEnTete" : "DlgChargerEnTete", kRtfFilter, "rtf", save);
    if (path.empty()) return;
    try {
        if (save) {
            richtext::TRichDocument part;
            // The page measures go along, so the saved part has the same paper and margins as the
            // document it came from.
            part.Page = Document.Page;
            QTextCursor(&part.Body()).insertFragment(QTextDocumentFragment(&layer));
            SaveDocumentFile(part, path);
        } else {
            richtext::TRichDocument part;
            // Loaded completely into a document apart before the layer is cleared, so a file that
            // cannot be read leaves the present header or footer as it was.
            LoadDocumentFile(part, path);
            layer.clear();
            QTextCursor(&layer).insertFragment(QTextDocumentFragment(&part.Body()));
        }
    } catch (const std::exception& e) {
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
    }
}

// ---- insert and format ----

void TFormEditarDocRtf::InsertBookmarkAsked() {
    if (RefuseEdit(mDocRtf->textCursor())) return;
    QInputDialog dialog(this);
    dialog.setObjectName("DlgMarqueur");
    dialog.setWindowTitle("Insérer un marqueur");
    dialog.setLabelText("Nom du marqueur");
    // Proposes a numbered name. The counter moves on only after an insertion, so a cancelled
    // dialog does not use up a number.
    dialog.setTextValue(QString("Marqueur%1").arg(BookmarkCounter()));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    const QString name = dialog.textValue().trimmed();
    if (name.isEmpty()) return;
    // Taken anew after the dialog, so the bookmark goes where the cursor is at that moment.
    QTextCursor c = mDocRtf->textCursor();
    InsertBookmark(c, name);
    ++BookmarkCounter();
}

// Asks first, with a question for either case, since the table is written into the body. The
// second argument of BuildTableOfContents is true when there is no table yet.
void TFormEditarDocRtf::TableOfContents() {
    const bool exists = HasTableOfContents(Document.Body());
    if (!Avisos::AskQuestion("",
                             exists ? "Voulez-vous actualiser la Table de Contenu ?"
                                    : "Voulez-vous créer la Table de Contenu depuis le début du document ?",
                             true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    SetLayer(0);
    BuildTableOfContents(Document, !exists);
    mDocRtf->setTextCursor(QTextCursor(&Document.Body()));
}

// Changes how the headings of the body are numbered; headers and footers keep theirs.
void TFormEditarDocRtf::OutlineScheme(bool legal) {
    if (!Avisos::AskQuestion("",
                             legal ? "Voulez-vous modifier le format du schéma pour un schéma type (ex : 1.2.1.4) ?"
                                   : "Voulez-vous restaurer le format du schéma à sa valeur par défaut ?",
                             true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    ApplyOutline(Document.Body(), legal ? LegalOutline() : DefaultOutline());
    Changed();
}

void TFormEditarDocRtf::ActivateLink(const QString& href) {
    // The body's bookmark names are passed along because a link may hold either a bookmark's name
    // or an address, and the names are what tells them apart.
    const TLinkAction action = ClassifyLink(href.toStdString(), [&] {
        std::vector<std::string> names;
        for (const QString& n : richtext::BookmarkNames(Document.Body())) names.push_back(n.toStdString());
        return names;
    }());
    if (action.kind == TLinkAction::Bookmark) {
        SetLayer(0);
        const int at = BookmarkPosition(Document.Body(), QString::fromStdString(action.Target));
        QTextCursor c(&Document.Body());
        // A bookmark that is no longer found gives -1, and the cursor then goes to the start of
        // the body.
        c.setPosition(std::max(0, at));
        mDocRtf->setTextCursor(c);
        mDocRtf->ensureCursorVisible();
    } else if (action.kind == TLinkAction::Open && DocumentEditorServices().OpenAddress) {
        DocumentEditorServices().OpenAddress(action.Target);
    }
}

// False when nothing was undone: the text is read-only, or the layer's limit of steps is reached.
// The menu command and the Ctrl+Z key both come through here.
bool TFormEditarDocRtf::Undo() {
    QTextDocument* d = mDocRtf->document();
    if (mDocRtf->isReadOnly() || !undoDepth_[Layer()].CanUndo(d->availableUndoSteps())) return false;
    mDocRtf->undo();
    return true;
}

void TFormEditarDocRtf::InsertField(const QString& instruction, const QString& shown) {
    QTextCursor c = mDocRtf->textCursor();
    if (RefuseEdit(c)) return;
    // The field takes the look of the text around it but not its link, as the field must not
    // become part of a hyperlink.
    QTextCharFormat f = c.charFormat();
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    // A field is ordinary text whose format carries the instruction. The text shown is therefore
    // just a placeholder, and it must not be empty, or there would be no run to hold the property.
    f.setProperty(richtext::kFieldInstruction, instruction);
    c.insertText(shown, f);
    // What is typed after the field is plain text again.
    f.clearProperty(richtext::kFieldInstruction);
    mDocRtf->setCurrentCharFormat(f);
}

// Accepts 1 to 64 unaccented letters, digits and underscores. An empty name returns false without
// a message, any other refused name with one.
bool TFormEditarDocRtf::InsertMergeField(const QString& name) {
    if (name.isEmpty()) return false;
    static const QRegularExpression valid("^[A-Za-z0-9_]{1,64}$");
    if (!valid.match(name).hasMatch()) {
        Avisos::ShowMessageBox("",
                               "Le nom du champ ne peut contenir que des lettres sans accents, des chiffres et le "
                               "caractère \"_\".",
                               Avisos::mkWarning);
        return false;
    }
    // The name is shown between double angle quotes: "ville" appears as «ville» and carries the
    // instruction MERGEFIELD ville.
    InsertField("MERGEFIELD " + name, QChar(0x00AB) + name + QChar(0x00BB));
    return true;
}

void TFormEditarDocRtf::InsertFieldAsked() {
    if (RefuseEdit(mDocRtf->textCursor())) return;
    TFieldsDialog dialog(this, "DlgChamp", "Insérer un champ");
    // Starts with what stands in the toolbar's box, so a name typed there need not be typed again.
    auto* name = new QLineEdit(TBEditFieldName->text().trimmed(), &dialog);
    name->setObjectName("edNomChamp");
    dialog.Fields->addRow("Nom du champ", name);
    if (!dialog.Run()) return;
    InsertMergeField(name->text().trimmed());
}

void TFormEditarDocRtf::InsertNumber(int kind) {
    if (kind < 0 || kind >= int(std::size(kNumberFields))) return;
    const QString instruction = kNumberFields[kind];
    QString shown;
    // A date is written as today's date, by the program's clock. The page numbers depend on the
    // layout and are worked out below.
    if (instruction == "DATE") {
        const ui::LocalDateTime now = ui::CurrentClock().Now();
        shown = QDate(now.Year, now.Month, now.Day).toString("dd/MM/yyyy");
    } else {
        // A header or footer has no page of its own, so the first page stands in for it here; the
        // real number is put in when each page is shown or printed.
        shown = PageFieldText(instruction, Layer() == 0 ? CurrentPage() : 0, Pages().PageCount()).value_or("");
        // A field showing nothing would be lost; the page before the first
        // shows a dash until it is printed.
        if (shown.isEmpty()) shown = "-";
    }
    InsertField(instruction, shown);
}

void TFormEditarDocRtf::InsertPicture(bool linked) {
    if (RefuseEdit(mDocRtf->textCursor())) return;
    const std::string path = ChooseFileName(linked ? "DlgImageLiee" : "DlgImageInseree",
                                            "Fichiers graphiques (*.bmp *.jpg *.jpeg *.emf *.wmf *.gif *.png)", "",
                                            false);
    if (!path.empty()) InsertPictureFile(path, linked);
}

// Only the body of the file comes in, at the cursor. Its header, footer and page measures stay in
// the temporary document. A file that cannot be read brings a message and changes nothing.
void TFormEditarDocRtf::InsertDocumentFile(const std::string& path) {
    if (RefuseEdit(mDocRtf->textCursor())) return;
    try {
        richtext::TRichDocument inserted;
        LoadDocumentFile(inserted, path);
        mDocRtf->textCursor().insertFragment(QTextDocumentFragment(&inserted.Body()));
    } catch (const std::exception& e) {
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
    }
}

bool TFormEditarDocRtf::InsertFileAt(const std::string& path) {
    // Documents are told by their extension, in upper or lower case, while pictures are told by
    // whether Qt can read their content.
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (suffix == "rtf" || suffix == "htm" || suffix == "html" || suffix == "txt") {
        InsertDocumentFile(path);
        return true;
    }
    if (!QImageReader(QString::fromStdString(path)).canRead()) {
        Avisos::ShowMessageBox("", "Ce fichier n'est ni une image ni un document RTF, HTML ou texte :\r\r" + path,
                               Avisos::mkWarning);
        return false;
    }
    // A dropped picture is inserted into the document, not linked to its file.
    InsertPictureFile(path, false);
    return true;
}

void TFormEditarDocRtf::InsertPictureFile(const std::string& path, bool linked) {
    if (RefuseEdit(mDocRtf->textCursor())) return;
    QImageReader reader(QString::fromStdString(path));
    // Known only before the picture is read: afterwards the reader is at its end.
    const QByteArray format = reader.format().toLower();
    const QSize size = reader.size();
    QImage image;
    // The size is read from the file's header and tested before the pixels are decoded, so a huge
    // picture is refused without taking its memory. The product is computed in 64 bits: 60000 by
    // 60000 is 3.6 billion, more than an int holds.
    if (size.isValid() && qint64(size.width()) * size.height() <= richtext::kMaxPicturePixels) image = reader.read();
    if (image.isNull()) {
        Avisos::ShowMessageBox("", "Impossible de lire l'image :\r\r" + path, Avisos::mkWarning);
        return;
    }
    // The name is the key under which the document finds the picture. A linked picture uses its
    // file's address; an inserted one gets a name from the image's own key, so that two pictures
    // do not share an entry.
    const QString name = linked ? QUrl::fromLocalFile(QString::fromStdString(path)).toString()
                                : QString("rtfimage:inserted%1").arg(quintptr(image.cacheKey()));
    mDocRtf->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    if (linked) f.setProperty(richtext::kPictureLink, QString::fromStdString(path));
    f.setWidth(image.width()), f.setHeight(image.height());
    // PNG and JPEG files are kept byte for byte beside the decoded picture, so they need not be
    // encoded again. Other formats have the decoded picture alone.
    if (!linked && (format == "png" || format == "jpeg" || format == "jpg")) {
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::ReadOnly)) {
            f.setProperty(richtext::kPictureBytes, file.readAll());
            f.setProperty(richtext::kPictureFormat, QString(format == "png" ? "png" : "jpeg"));
        }
    }
    mDocRtf->textCursor().insertImage(f);
}

QTextCursor TFormEditarDocRtf::SelectedPicture() const {
    if (mDocRtf == nullptr) return {};
    // With no selection, the character right after the cursor is looked at, so a cursor standing
    // just before a picture is enough. The result is a cursor that selects exactly the picture, or
    // a null one.
    QTextCursor c = mDocRtf->textCursor();
    if (!c.hasSelection()) c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    if (std::abs(c.position() - c.anchor()) != 1) return {};
    // The format of a selection is that of its last character.
    QTextCursor end(c.document());
    end.setPosition(std::max(c.position(), c.anchor()));
    if (!end.charFormat().isImageFormat()) return {};
    return c;
}

void TFormEditarDocRtf::PictureOptionsDialog() {
    QTextCursor picture = SelectedPicture();
    if (picture.isNull() || State.ReadOnly()) return;
    QTextCursor at(picture.document());
    // The character format at a position is that of the character before it, so the end of the
    // selection gives the picture's format.
    at.setPosition(std::max(picture.position(), picture.anchor()));
    QTextImageFormat f = at.charFormat().toImageFormat();
    TFieldsDialog dialog(this, "DlgOptionsImage", "Options d'images");
    auto* character = new QRadioButton("Lier au caractère", &dialog);
    character->setObjectName("rbLierCaractere");
    auto* paragraph = new QRadioButton("Lier au paragraphe", &dialog);
    paragraph->setObjectName("rbLierParagraphe");
    (f.intProperty(richtext::kPictureAnchor) == 1 ? paragraph : character)->setChecked(true);
    dialog.Fields->addRow(character);
    dialog.Fields->addRow(paragraph);
    auto* url = new QLineEdit(f.stringProperty(richtext::kPictureLink), &dialog);
    url->setObjectName("edUrlImage");
    dialog.Fields->addRow("URL de l'image", url);
    if (!dialog.Run()) return;
    const int anchor = paragraph->isChecked() ? 1 : 0;
    // A picture without this property reads as 0, tied to its character, so leaving the first
    // choice as it is does not count as a move.
    const bool moved = anchor != f.intProperty(richtext::kPictureAnchor);
    f.setProperty(richtext::kPictureAnchor, anchor);
    const QString link = url->text().trimmed();
    // Tells whether the picture can still be shown without its link: either its original bytes or
    // a decoded copy is there.
    const bool keptCopy = !f.property(richtext::kPictureBytes).toByteArray().isEmpty() ||
                          !mDocRtf->document()->resource(QTextDocument::ImageResource, QUrl(f.name())).isNull();
    if (link.isEmpty()) {
        f.clearProperty(richtext::kPictureLink);
    } else {
        f.setProperty(richtext::kPictureLink, link);
        // A picture known only by its old link is shown from the new one.
        if (f.property(richtext::kPictureBytes).toByteArray().isEmpty()) {
            // Loaded at once so the change can be seen. If the new link gives no picture, the link
            // is stored all the same and the old picture stays on view.
            const QImage image = richtext::LinkedPicture(link);
            if (!image.isNull()) {
                const QString name = QString("rtfimage:linked%1").arg(quintptr(image.cacheKey()));
                mDocRtf->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
                f.setName(name);
            }
        }
    }
    // The format changed so far is a copy, so returning here leaves the picture in the text as it
    // was.
    if (link.isEmpty() && !keptCopy) {
        Avisos::ShowMessageBox("", "Cette image n'est connue que par son lien : l'URL de l'image est nécessaire.",
                               Avisos::mkWarning);
        return;
    }
    // Changing the anchor means placing the picture anew, not just setting its format.
    if (moved) PlacePicture(picture, f);
    else picture.setCharFormat(f);
    Changed();
}

namespace {

// Gives the blocks of the cursor's selection a style: its number, and its
// paragraph and character formats over what they had.
void ApplyStyle(QTextCursor cursor, const richtext::TStyle& style) {
    ForEachSelectedBlock(cursor, [&](QTextCursor& walk) { ApplyStyleToBlock(walk.block(), style); });
}

// A style made from a block's formats (those of its first characters).
richtext::TStyle StyleOfBlock(const QTextBlock& block, int number, const std::string& name) {
    // The block is copied into a document of its own and converted to the stored form there, so
    // that the style is built from the same values a saved file would hold.
    QTextCursor all(block);
    all.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    richtext::TRichDocument copy;
    QTextCursor into(&copy.Body());
    into.setBlockFormat(block.blockFormat());
    into.insertFragment(all.selection());
    const richtext::TRtfContent content = copy.ToContent();
    richtext::TStyle style;
    style.Number = number;
    style.Name = name;
    // The first item may also be something other than a paragraph, and the style then keeps its
    // default formats.
    if (!content.Body.empty())
        if (const auto* p = std::get_if<richtext::TParagraph>(&content.Body.front().Value)) {
            style.Para = *p;
            // A style describes formatting, so the text and the number of the style the paragraph
            // had are removed.
            style.Para.Runs.clear();
            style.Para.Style = -1;
            for (const richtext::TRun& r : p->Runs)
                if (r.kind == richtext::TRun::rkText) {
                    style.Char = r.Format;
                    // The link and the field belong to that piece of text, not to its look; kept,
                    // they would spread to every paragraph given the style.
                    style.Char.Href.clear(), style.Char.Field.clear();
                    break;
                }
        }
    return style;
}

int NextStyleNumber(const std::vector<richtext::TStyle>& styles) {
    // One more than the highest number in use: 1, 2 and 5 lead to 6. Gaps are not filled, since a
    // paragraph may still carry the number of a style that is gone.
    int next = 1;
    for (const richtext::TStyle& s : styles) next = std::max(next, s.Number + 1);
    return next;
}

}  // namespace

// The pointer goes into Document.Styles, so it is valid only until a style is added. A paragraph
// whose number matches no style in the list gives null, like one without a number.
const richtext::TStyle* TFormEditarDocRtf::CurrentStyle() const {
    if (mDocRtf == nullptr) return nullptr;
    const QTextBlockFormat f = mDocRtf->textCursor().blockFormat();
    if (!f.hasProperty(richtext::kStyleNumber)) return nullptr;
    const int number = f.intProperty(richtext::kStyleNumber);
    for (const richtext::TStyle& s : Document.Styles)
        if (s.Number == number) return &s;
    return nullptr;
}

void TFormEditarDocRtf::StyleCatalogue() {
    TFieldsDialog dialog(this, "DlgCatalogueStyles", "Catalogue de styles");
    auto* list = new QListWidget(&dialog);
    list->setObjectName("lbStyles");
    for (const richtext::TStyle& s : Document.Styles) list->addItem(QString::fromStdString(s.Name));
    // The styles lie in one block of memory, so the distance from the first one is the row in the
    // list.
    if (const richtext::TStyle* current = CurrentStyle())
        list->setCurrentRow(int(current - Document.Styles.data()));
    dialog.Fields->addRow("Styles", list);
    auto* name = new QLineEdit(&dialog);
    name->setObjectName("edNouveauStyle");
    dialog.Fields->addRow("Nouveau style d'après le paragraphe", name);
    if (!dialog.Run()) return;
    QTextCursor cursor = mDocRtf->textCursor();
    // A name typed here wins over the row selected in the list.
    const std::string fresh = name->text().trimmed().toStdString();
    if (!fresh.empty()) {
        // The paragraph's formats become a new style, which it takes.
        if (std::any_of(Document.Styles.begin(), Document.Styles.end(),
                        [&](const richtext::TStyle& s) { return s.Name == fresh; })) {
            Avisos::ShowMessageBox("", "Un style de ce nom existe déjà : " + fresh, Avisos::mkWarning);
            return;
        }
        // The number is worked out while the list does not yet contain the new style. The
        // paragraph then takes the style as well, so it is tied to it and follows later changes.
        Document.Styles.push_back(StyleOfBlock(cursor.block(), NextStyleNumber(Document.Styles), fresh));
        ApplyStyle(cursor, Document.Styles.back());
    } else if (list->currentRow() >= 0 && list->currentRow() < int(Document.Styles.size())) {
        ApplyStyle(cursor, Document.Styles[std::size_t(list->currentRow())]);
    } else {
        return;
    }
    Changed();
    RefreshStates();
}

void TFormEditarDocRtf::EditCurrentStyle() {
    const richtext::TStyle* current = CurrentStyle();
    if (current == nullptr) return;
    // The dialog works on a copy, so cancelling it leaves the style untouched.
    richtext::TStyle style = *current;
    if (!EditStyleDialog(this, style)) return;
    // Replaced by number, which is what the paragraphs refer to; the name may have been changed in
    // the dialog.
    for (richtext::TStyle& s : Document.Styles)
        if (s.Number == style.Number) s = style;
    // Every paragraph of the style, in every layer, takes the change.
    for (QTextDocument* d : {&Document.Body(), &Document.Header(), &Document.Footer()})
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
            if (b.blockFormat().hasProperty(richtext::kStyleNumber) &&
                b.blockFormat().intProperty(richtext::kStyleNumber) == style.Number)
                ApplyStyle(QTextCursor(b), style);
    Changed();
}

void TFormEditarDocRtf::ShowStyles() {
    if (StylePicker == nullptr) return;
    // The list is rebuilt at every cursor move, and none of this may be taken for a choice by the
    // user.
    const QSignalBlocker quiet(StylePicker);
    StylePicker->clear();
    StylePicker->addItem("(aucun)");
    for (const richtext::TStyle& s : Document.Styles) StylePicker->addItem(QString::fromStdString(s.Name));
    const richtext::TStyle* current = CurrentStyle();
    // Entry 0 is "(aucun)", so style i stands at i + 1. PickStyle takes the one off again.
    StylePicker->setCurrentIndex(current ? int(current - Document.Styles.data()) + 1 : 0);
    StylePicker->setEnabled(!State.ReadOnly());
}

void TFormEditarDocRtf::PickStyle(int index) {
    if (State.ReadOnly() || index < 0 || index > int(Document.Styles.size())) return;
    if (index == 0) {
        DeactivateStyle();
    } else {
        ApplyStyle(mDocRtf->textCursor(), Document.Styles[std::size_t(index - 1)]);
        RefreshStates();
    }
    mDocRtf->setFocus();
}

void TFormEditarDocRtf::DeactivateStyle() {
    if (CurrentStyle() == nullptr) return;
    QTextCursor c = mDocRtf->textCursor();
    QTextBlockFormat f = c.blockFormat();
    // Just the tie to the style is removed. The paragraph keeps the formatting the style gave it,
    // but later changes of the style pass it by.
    f.clearProperty(richtext::kStyleNumber);
    c.setBlockFormat(f);
    Changed();
    RefreshStates();
}

void TFormEditarDocRtf::CreateAutomaticStyles() {
    // One "AUTO" style per distinct formatting of the paragraphs without a
    // style; each such paragraph takes its own.
    std::vector<std::pair<richtext::TStyle, std::vector<QTextBlock>>> made;
    int next = NextStyleNumber(Document.Styles);
    int suffix = 1;
    const auto used = [&](const std::string& n) {
        return std::any_of(Document.Styles.begin(), Document.Styles.end(),
                           [&](const richtext::TStyle& s) { return s.Name == n; });
    };
    for (QTextBlock b = Document.Body().begin(); b.isValid(); b = b.next()) {
        // Paragraphs with a style already and those without visible text are left out.
        if (b.blockFormat().hasProperty(richtext::kStyleNumber) || b.text().trimmed().isEmpty()) continue;
        richtext::TStyle style = StyleOfBlock(b, 0, "");
        // Compares the formatting alone; number and name are still blank at this point. Every
        // paragraph property that should tell two styles apart has to be in this list, or
        // paragraphs that differ only in it would share a style.
        auto same = std::find_if(made.begin(), made.end(), [&](const auto& m) {
            return m.first.Char == style.Char && m.first.Para.Align == style.Para.Align &&
                   m.first.Para.LeftIndent == style.Para.LeftIndent &&
                   m.first.Para.RightIndent == style.Para.RightIndent &&
                   m.first.Para.FirstIndent == style.Para.FirstIndent &&
                   m.first.Para.SpaceBefore == style.Para.SpaceBefore &&
                   m.first.Para.SpaceAfter == style.Para.SpaceAfter && m.first.Para.Tabs == style.Para.Tabs &&
                   m.first.Para.LineSpacing == style.Para.LineSpacing &&
                   m.first.Para.LineMultiple == style.Para.LineMultiple &&
                   m.first.Para.Borders == style.Para.Borders;
        });
        if (same != made.end()) {
            same->second.push_back(b);
            continue;
        }
        while (used("AUTO" + std::to_string(suffix))) ++suffix;
        // The suffix skips names already in use: if AUTO1 exists, the new styles are AUTO2, AUTO3
        // and so on. Suffix and number go up separately, as other styles have numbers too.
        style.Number = next++;
        style.Name = "AUTO" + std::to_string(suffix++);
        made.push_back({style, {b}});
    }
    // With nothing to do, the document is not marked modified.
    if (made.empty()) return;
    for (auto& [style, blocks] : made) {
        Document.Styles.push_back(style);
        for (const QTextBlock& b : blocks) {
            QTextCursor c(b);
            QTextBlockFormat f = c.blockFormat();
            // The number alone is enough, as the style was made from formatting these blocks
            // already have.
            f.setProperty(richtext::kStyleNumber, style.Number);
            c.setBlockFormat(f);
        }
    }
    Changed();
    RefreshStates();
}

void TFormEditarDocRtf::FontDialog() {
    QFontDialog dialog(mDocRtf->currentFont(), this);
    dialog.setObjectName("DlgPolice");
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle("Police");
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    // Applies to the selection, or to the text typed next when there is none.
    mDocRtf->setCurrentFont(dialog.selectedFont());
    Changed();
}

void TFormEditarDocRtf::ParagraphDialog() {
    TFieldsDialog dialog(this, "DlgParagraphe", "Paragraphe");
    QFormLayout* layout = dialog.Fields;
    QTextCursor cursor = mDocRtf->textCursor();
    QTextBlockFormat f = cursor.blockFormat();
    auto* align = new QComboBox(&dialog);
    align->setObjectName("cbAlignement");
    align->addItems({"Gauche", "Centré", "Droite", "Justifié"});
    const Qt::Alignment aligns[4] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Finds the entry for the paragraph's alignment. The array is in the order of the entries, so
    // the chosen index leads straight back to the alignment on the way out.
    for (int i = 0; i < 4; ++i)
        if (f.alignment() & aligns[i]) align->setCurrentIndex(i);
    const auto centimetres = [&](const char* name, double pixels) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setObjectName(name);
        box->setRange(0, 50);
        box->setSuffix(" cm");
        // Block margins are in pixels, 96 to the inch, and the dialog shows centimetres: 96 pixels
        // are 2.54 cm. The inverse is applied when the dialog is accepted.
        box->setValue(pixels * 2.54 / 96);
        return box;
    };
    auto* left = centimetres("edRetraitGauche", f.leftMargin());
    auto* right = centimetres("edRetraitDroit", f.rightMargin());
    auto* before = centimetres("edEspaceAvant", f.topMargin());
    auto* after = centimetres("edEspaceApres", f.bottomMargin());
    layout->addRow("Alignement", align);
    layout->addRow("Retrait à gauche", left);
    layout->addRow("Retrait à droite", right);
    layout->addRow("Espace avant", before);
    layout->addRow("Espace après", after);
    richtext::TParagraph spacing;
    richtext::LineSpacingOf(f, spacing);
    const TLineSpacingFields lineSpacing(&dialog, layout, spacing);
    if (!dialog.Run()) return;
    lineSpacing.Result(spacing);
    richtext::SetLineSpacing(f, spacing);
    f.setAlignment(aligns[align->currentIndex()]);
    f.setLeftMargin(left->value() * 96 / 2.54), f.setRightMargin(right->value() * 96 / 2.54);
    f.setTopMargin(before->value() * 96 / 2.54), f.setBottomMargin(after->value() * 96 / 2.54);
    // The values shown came from the cursor's paragraph; the result goes to each paragraph of the
    // selection.
    cursor.setBlockFormat(f);
    Changed();
}

void TFormEditarDocRtf::BordersDialog() {
    // In a table this command is about the table's borders, elsewhere about those of the
    // paragraphs.
    QTextTable* table = mDocRtf->textCursor().currentTable();
    if (table == nullptr) {
        ParagraphBordersDialog();
        return;
    }
    TFieldsDialog dialog(this, "DlgBordures", "Bordures");
    QTextTableFormat f = table->format();
    auto* width = new QDoubleSpinBox(&dialog);
    width->setObjectName("edEpaisseur");
    width->setRange(0, 10);
    width->setSuffix(" pt");
    // Qt keeps the width in pixels and the dialog shows points: 1 pixel is 0.75 pt, and 0.75 * 96
    // / 72 leads back to 1.
    width->setValue(f.border() * 72 / 96);
    dialog.Fields->addRow("Épaisseur des bordures", width);
    const TCellBorderFields cells(&dialog, dialog.Fields, mDocRtf->textCursor());
    if (!dialog.Run()) return;
    // textCursor() gives a new copy each time, but the edit block belongs to the document, so
    // beginning it on one copy and ending it on another is sound. The table and cell changes are
    // undone together.
    mDocRtf->textCursor().beginEditBlock();
    f.setBorder(width->value() * 96 / 72);
    f.setBorderStyle(width->value() > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    table->setFormat(f);
    cells.Apply(mDocRtf->textCursor());
    mDocRtf->textCursor().endEditBlock();
    Changed();
}

void TFormEditarDocRtf::ParagraphBordersDialog() {
    QTextCursor cursor = mDocRtf->textCursor();
    TFieldsDialog dialog(this, "DlgBorduresParagraphe", "Bordures");
    // The fields start from the borders of the cursor's paragraph, even when the selection holds
    // paragraphs with others.
    const TBorderFields fields(&dialog, dialog.Fields, richtext::BordersOf(cursor.blockFormat()));
    if (!dialog.Run()) return;
    const richtext::TParagraphBorders borders = fields.Result();
    // Every paragraph of the selection takes the borders.
    ForEachSelectedBlock(cursor, [&](QTextCursor& walk) {
        QTextBlockFormat f = walk.blockFormat();
        richtext::SetBorders(f, borders);
        walk.setBlockFormat(f);
    });
    Changed();
}

void TFormEditarDocRtf::NumberingDialog() {
    TFieldsDialog dialog(this, "DlgPucesNumeros", "Puces et Numéros");
    auto* kind = new QComboBox(&dialog);
    kind->setObjectName("cbNumerotation");
    kind->addItems({"Aucun", "Puce", "A, B, C", "a, b, c", "I, II, III", "i, ii, iii", "1, 2, 3"});
    // In the order of the entries above; the chosen index is used directly.
    static const QTextListFormat::Style styles[] = {
        QTextListFormat::ListStyleUndefined, QTextListFormat::ListDisc,       QTextListFormat::ListUpperAlpha,
        QTextListFormat::ListLowerAlpha,     QTextListFormat::ListUpperRoman, QTextListFormat::ListLowerRoman,
        QTextListFormat::ListDecimal};
    QTextCursor cursor = mDocRtf->textCursor();
    // Shows the kind of the list the cursor is in. Outside a list, or in one of another kind,
    // "Aucun" stays selected.
    if (QTextList* list = cursor.currentList())
        for (int i = 1; i < 7; ++i)
            if (list->format().style() == styles[i]) kind->setCurrentIndex(i);
    dialog.Fields->addRow("Numérotation", kind);
    if (!dialog.Run()) return;
    cursor.beginEditBlock();
    if (kind->currentIndex() == 0) {
        LeaveLists(cursor);
    } else {
        QTextListFormat f;
        f.setStyle(styles[kind->currentIndex()]);
        f.setIndent(1);
        // Numbers and letters are followed by a full stop; a bullet, entry 1, is not.
        if (kind->currentIndex() >= 2) f.setNumberSuffix(".");
        cursor.createList(f);
    }
    cursor.endEditBlock();
    Changed();
}

void TFormEditarDocRtf::TabsDialog() {
    TFieldsDialog dialog(this, "DlgTabulateurs", "Tabulateurs");
    QTextCursor cursor = mDocRtf->textCursor();
    QTextBlockFormat f = cursor.blockFormat();
    std::vector<double> shown;
    // Tab positions are stored in pixels and shown in centimetres; a stop at 96 pixels shows as
    // 2.54.
    for (const QTextOption::Tab& tab : f.tabPositions()) shown.push_back(tab.position * 2.54 / 96);
    auto* positions = new QLineEdit(TabStopsText(shown), &dialog);
    positions->setObjectName("edTabulateurs");
    dialog.Fields->addRow("Positions (cm, séparées par ;)", positions);
    if (!dialog.Run()) return;
    QList<QTextOption::Tab> tabs;
    for (double cm : TabStopsFromText(positions->text()))
        tabs << QTextOption::Tab(cm * 96 / 2.54, QTextOption::LeftTab);
    f.setTabPositions(tabs);
    cursor.setBlockFormat(f);
    Changed();
}

void TFormEditarDocRtf::SymbolDialog() {
    if (RefuseEdit(mDocRtf->textCursor())) return;
    TFieldsDialog dialog(this, "DlgSymbole", "Symbole");
    auto* symbols = new QComboBox(&dialog);
    symbols->setObjectName("cbSymbole");
    for (const char* s : {"©", "®", "™", "§", "¶", "°", "±", "×", "÷", "€", "£", "¥", "µ", "«", "»", "…", "–",
                          "—", "•", "←", "→", "↑", "↓", "½", "¼", "¾", "≤", "≥", "≠", "∞"})
        symbols->addItem(QString::fromUtf8(s));
    dialog.Fields->addRow("Symbole", symbols);
    if (!dialog.Run()) return;
    mDocRtf->textCursor().insertText(symbols->currentText());
}

void TFormEditarDocRtf::TableDialog() {
    if (RefuseEdit(mDocRtf->textCursor())) return;
    TFieldsDialog dialog(this, "DlgTableau", "Tableau");
    QFormLayout* layout = dialog.Fields;
    auto* rows = new QSpinBox(&dialog);
    auto* columns = new QSpinBox(&dialog);
    rows->setObjectName("edLignes"), columns->setObjectName("edColonnes");
    rows->setRange(1, 500), columns->setRange(1, 60);
    rows->setValue(2), columns->setValue(2);
    layout->addRow("Lignes", rows);
    layout->addRow("Colonnes", columns);
    if (!dialog.Run()) return;
    QTextTableFormat f;
    f.setBorder(1);
    f.setCellPadding(2);
    f.setBorderCollapse(true);
    QTextCursor cursor = mDocRtf->textCursor();
    // Columns share the room evenly, on screen as in the file: the page's
    // text width, or the cell's for a table inside a table.
    const int count = columns->value();
    // A width in twips can be given for a table of its own. The room never goes below 1440 twips,
    // one inch. On paper 11906 wide with margins of 1134, 9638 remain, and each of 3 columns gets
    // 9638 / 3 = 3212 twips.
    if (cursor.currentTable() == nullptr) {
        const richtext::TPageSetup& page = Document.Page;
        const int room = std::max(1440, page.PaperWidth - page.MarginLeft - page.MarginRight);
        f.setColumnWidthConstraints(
            QList<QTextLength>(count, QTextLength(QTextLength::FixedLength, room / count / richtext::kTwipsPerPixel)));
    } else {
        f.setColumnWidthConstraints(QList<QTextLength>(count, QTextLength(QTextLength::PercentageLength, 100.0 / count)));
    }
    QTextTable* table = cursor.insertTable(rows->value(), count, f);
    // Puts the cursor into the first cell, so the user can start filling the table.
    mDocRtf->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
}

void TFormEditarDocRtf::HyperlinkDialog() {
    // A selection only takes the link's format; without one the address is
    // written at the cursor.
    if (!mDocRtf->textCursor().hasSelection() && RefuseEdit(mDocRtf->textCursor())) return;
    QInputDialog dialog(this);
    dialog.setObjectName("DlgLienHypertexte");
    dialog.setWindowTitle("Lien hypertexte");
    dialog.setLabelText("Adresse ou nom du marqueur");
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    const QString target = dialog.textValue().trimmed();
    if (target.isEmpty()) return;
    QTextCursor c = mDocRtf->textCursor();
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(target);
    f.setForeground(Qt::blue);
    f.setFontUnderline(true);
    // Merging adds the link, colour and underline to the selected text and leaves its font and
    // size alone.
    if (c.hasSelection()) c.mergeCharFormat(f);
    else c.insertText(target, f);
}

void TFormEditarDocRtf::PageSetupDialog() {
    TFieldsDialog dialog(this, "DlgFormatPage", "Format de la page");
    QFormLayout* layout = dialog.Fields;
    richtext::TPageSetup& page = Document.Page;
    const auto field = [&](const char* name, const char* label, int twips) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setObjectName(name);
        box->setRange(0, 100);
        box->setSuffix(" cm");
        // The page is measured in twips, 1440 to the inch, which makes 566.929 to the centimetre.
        // A4 paper, 11906 twips wide, shows as 21 cm.
        box->setValue(twips / 566.929);
        layout->addRow(label, box);
        return box;
    };
    auto* width = field("edLargeur", "Largeur du papier", page.PaperWidth);
    auto* height = field("edHauteur", "Hauteur du papier", page.PaperHeight);
    auto* left = field("edMargeGauche", "Marge gauche", page.MarginLeft);
    auto* right = field("edMargeDroite", "Marge droite", page.MarginRight);
    auto* top = field("edMargeHaut", "Marge haut", page.MarginTop);
    auto* bottom = field("edMargeBas", "Marge bas", page.MarginBottom);
    auto* header = field("edMargeEnTete", "Marge d'en-tête", page.HeaderY);
    auto* footer = field("edMargePied", "Marge de pied de page", page.FooterY);
    if (!dialog.Run()) return;
    // Rounded to the nearest twip, so an unchanged value comes back the same: 21 cm is 11905.5 and
    // becomes 11906 again.
    const auto twips = [](QDoubleSpinBox* box) { return int(std::lround(box->value() * 566.929)); };
    // A paper smaller than its margins would leave no room for text.
    page.PaperWidth = std::max(twips(width), twips(left) + twips(right) + 720);
    // 720 twips, half an inch, are left for text. Margins of 2.5 cm above and below are 1417 each,
    // so the paper is at least 3554 high, whatever was entered.
    page.PaperHeight = std::max(twips(height), twips(top) + twips(bottom) + 720);
    page.MarginLeft = twips(left), page.MarginRight = twips(right);
    page.MarginTop = twips(top), page.MarginBottom = twips(bottom);
    page.HeaderY = twips(header), page.FooterY = twips(footer);
    Changed();
    // The sheets, the rulers, the wrap width and the automatic zooms all depend on the page's
    // measures.
    ApplyViewSettings();
}

// ---- pages, printing, PDF ----

const TDocumentPages& TFormEditarDocRtf::Pages() {
    // Lays the document out on demand and keeps the result until the next change. The reference
    // must not be kept across an edit, because Changed() takes the layout away from pages_.
    if (!pages_) pages_ = std::make_unique<TDocumentPages>(Document);
    return *pages_;
}

void TFormEditarDocRtf::PlaceRulers() {
    // The scroll bars can still send signals while the window is being destroyed, when there is no
    // control left.
    if (mDocRtf == nullptr) return;
    auto* across = static_cast<TRuler*>(WPHRuler);
    auto* down = static_cast<TRuler*>(WPVRuler);
    across->Scale = down->Scale = zoom_ / 100.0;
    // The paper's edges: the sheet of the page at the top of the view, or
    // the text's own edge outside the page view.
    const QPoint viewport = mDocRtf->viewport()->mapTo(WPHRuler->parentWidget(), QPoint(0, 0));
    // In a normal layout the text's edge is simply the scroll position turned negative.
    QPoint edge(-mDocRtf->horizontalScrollBar()->value(), -mDocRtf->verticalScrollBar()->value());
    if (ViewPageCount() > 0) {
        // Finds the last sheet whose top has reached the top of the view, so the vertical ruler
        // measures from the page being read.
        int page = 0;
        while (page + 1 < ViewPageCount() && PageInView(page + 1).top() <= 0) ++page;
        edge = PageInView(page).topLeft();
    }
    // The ruler and the viewport have different origins, so the edge is carried from one to the
    // other: a viewport at 160, a ruler at 0 and an edge 20 into the view give an origin of 180.
    across->Origin = viewport.x() - WPHRuler->x() + edge.x();
    down->Origin = viewport.y() - WPVRuler->y() + edge.y();
    across->update();
    down->update();
}

// When none of the three is ticked, the percentage reached with zoom in or out stays. The
// automatic ones are worked out from the paper and the viewport at every call, which is why a
// resize calls this again.
void TFormEditarDocRtf::ApplyZoom() {
    if (AccZoom100->isChecked()) zoom_ = 100;
    const TPageViewGeometry geometry(Document.Page);
    const QSize view = mDocRtf->viewport()->size();
    if (AccZoomWidth->isChecked()) zoom_ = geometry.ZoomForWidth(view.width());
    if (AccZoomFull->isChecked()) zoom_ = geometry.ZoomForPage(view);
    Status(0, QString("%1%").arg(zoom_));
    ApplyPageView();
}

// Hands the layout, layer and zoom to the view in one go. It is called when any of them changes,
// and the rulers follow because the sheets have moved.
void TFormEditarDocRtf::ApplyPageView() {
    // The page layouts lay the body out on its pages; the header and footer
    // are edited on their own.
    const bool pages = (AccPageLayout->isChecked() || AccFullPageLayout->isChecked()) && Layer() == 0;
    static_cast<TDocumentView*>(mDocRtf)->SetPageView(pages ? std::optional(TPageViewGeometry(Document.Page))
                                                            : std::nullopt,
                                                      AccFullPageLayout->isChecked(),
                                                      AccNormalWithPageBreak->isChecked() && Layer() == 0,
                                                      zoom_ / 100.0);
    PlaceRulers();
}

// 0 outside the page view, which PlaceRulers uses as its test for it.
int TFormEditarDocRtf::ViewPageCount() const { return static_cast<TDocumentView*>(mDocRtf)->PageCount(); }

QRect TFormEditarDocRtf::PageInView(int page) const { return static_cast<TDocumentView*>(mDocRtf)->SheetInView(page); }

QRect TFormEditarDocRtf::CursorInView() const { return static_cast<TDocumentView*>(mDocRtf)->CursorInView(); }

bool TFormEditarDocRtf::CursorShown() const { return static_cast<TDocumentView*>(mDocRtf)->CursorShown(); }

QString TFormEditarDocRtf::ShownText(int position) const {
    return static_cast<TDocumentView*>(mDocRtf)->ShownText(position);
}

// Counted from 0. A header or footer counts as the first page. For the body this may lay out the
// whole document, so UpdatePageStatus calls it only when a layout exists.
int TFormEditarDocRtf::CurrentPage() {
    if (Layer() != 0) return 0;
    return Pages().PageOfPosition(mDocRtf->textCursor().position());
}

void TFormEditarDocRtf::UpdatePageStatus() {
    if (mDocRtf == nullptr || !isVisible()) return;
    // This runs at every cursor move and scroll, so it does not lay the pages out itself. It
    // leaves that to the timer, whose handler comes back here.
    if (!pages_) {
        // Laid out when the timer fires.
        if (!timerPages_->IsActive()) timerPages_->Start();
        return;
    }
    const int current = CurrentPage();
    const int count = pages_->PageCount();
    Status(2, QString("%1/%2").arg(current + 1).arg(count > 0 ? count : 1));
    if (AccShowPages->isChecked()) {
        const int rows = ThumbnailRows(PanelPreviewPages->height(), PanelPreviewPages->width());
        ScrollBarPages->setMaximum(std::max(0, count - 1));
        ScrollBarPages->setPageStep(rows);
        const int first = ScrollBarPages->value();
        // Going past the last row puts the current page in the top row; going above the first
        // moves back by a full column. With 4 rows from page 0, page 4 makes the column start at
        // 4, and returning to page 3 makes it start at 0 again.
        if (first + rows - 1 < current) ScrollBarPages->setValue(current);
        else if (current < first) ScrollBarPages->setValue(std::max(0, first - rows));
        PanelPreviewPages->update();
    }
}

// Both tests matter because a resize can arrive before the first show, when the settings have not
// been applied yet.
void TFormEditarDocRtf::resizeEvent(QResizeEvent* event) {
    tFormBase::resizeEvent(event);
    if (firstPaint_ && AccShowPages->isChecked()) UpdatePageStatus();
    // The automatic zooms follow the window's size.
    if (isVisible() && (AccZoomWidth->isChecked() || AccZoomFull->isChecked())) ApplyZoom();
    PlaceRulers();
}

// Returns what PrintDocument reports, or 0 when it failed and a message was shown.
int TFormEditarDocRtf::PrintRequest(const TPrintRequest& request) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int printed = 0;
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QString("Document de %1").arg(QString::fromStdString(Versiones::GetProgramTitle())));
        // A negative number means that no printer was chosen in this window, and Qt's default
        // printer is used.
        if (ChosenPrinter >= 0) CurrentPrinters().Select(printer, ChosenPrinter);
        // With an output file set, the print goes to that file instead of to paper.
        if (!PrinterOutputFile.empty()) printer.setOutputFileName(QString::fromStdString(PrinterOutputFile));
        printed = PrintDocument(Document, printer, request);
    } catch (const std::exception& e) {
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
    }
    QApplication::restoreOverrideCursor();
    return printed;
}

void TFormEditarDocRtf::PrintPages() {
    // The dialog counts pages from 1, CurrentPage from 0.
    auto dialog = MakeForm<TFormEditarDocRtfPages>(CurrentPage() + 1, Pages().PageCount());
    ApplyEditorTexts(*dialog, "TFormEditarDocRtfPages");
    if (ui::CurrentDialogs().ExecModal(*dialog) != QDialog::Accepted) return;
    // The request lives for this print only: the next one is all pages once.
    PrintRequest(dialog->Request());
}

void TFormEditarDocRtf::Preview() {
    TOptionRecord& options = Comun::Options();
    RunDocumentPreview(Document, State.Caption(ui::CurrentClock().Now()), &options.DocumentEditor,
                       options.chbParamVentanas, this);
}

// Has its own dialog code instead of ChooseFile, and it remembers its folder in the option record.
void TFormEditarDocRtf::ExportPdfAsked() {
    TOptionRecord& options = Comun::Options();
    QFileDialog dialog(this);
    dialog.setObjectName("DlgCrearPdf");
    dialog.setNameFilter("*.pdf");
    dialog.setDefaultSuffix("pdf");
    dialog.setWindowTitle("Sélectionner un fichier PDF");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    std::error_code ec;
    const std::string folder = options.PdfExportLastFolder.Get();
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) dialog.setDirectory(QString::fromStdString(folder));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    std::string path = dialog.selectedFiles().front().toStdString();
    // Added before the test for an existing file, so the question is about the file that will
    // really be written.
    if (std::filesystem::path(path).extension().empty()) path += ".pdf";
    try {
        options.PdfExportLastFolder.Set(std::filesystem::path(path).parent_path().string());
    } catch (const EPathTooLong&) {
        // A folder too long to remember is not remembered.
    }
    if (std::filesystem::exists(path, ec) &&
        !Avisos::AskQuestion("",
                             "Le fichier PDF sélectionné existe déjà :\r" + path +
                                 "\r\rVoulez-vous sauvegarder le rapport dans ce fichier PDF ?",
                             true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A steady clock, so that a change of the system time during the export does not falsify the
    // seconds shown.
    const auto start = std::chrono::steady_clock::now();
    Status(3, QString("Création du fichier PDF : %1").arg(QString::fromStdString(path)));
    // The export keeps the program from handling events, so the message has to be painted now to
    // be seen at all.
    StatusBar1->repaint();
    try {
        ExportPdf(Document, path, QString::fromStdString(State.Caption(ui::CurrentClock().Now())),
                  QString::fromStdString(UtilSistema::GetProgramFileName(false)));
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        Status(3, "");
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
        return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Status(3, QString("Fichier PDF créé dans %1 secondes").arg(seconds, 0, 'f', 1));
    QApplication::restoreOverrideCursor();
    // After the wait cursor is gone. Without this service the file is written and simply not
    // opened.
    if (DocumentEditorServices().OpenPdf) DocumentEditorServices().OpenPdf(path);
}

// Panels are numbered 0 to 3 and the number is not checked.
void TFormEditarDocRtf::Status(int panel, const QString& text) { panels_[std::size_t(panel)]->setText(text); }

// Returning true ends an event here. Whatever is not handled goes on to the base class and to the
// widget it was meant for.
bool TFormEditarDocRtf::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::StatusTip) {
        // The long part of every hint goes to the last panel.
        Status(3, static_cast<QStatusTipEvent*>(event)->tip());
        // Stops the main window from showing the hint as its own status message as well.
        return true;
    }
    if (mDocRtf != nullptr && watched == mDocRtf && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        // The control's own undo would reach past the last ten steps.
        Undo();
        return true;
    }
    if (mDocRtf != nullptr && watched == mDocRtf->viewport()) {
        // When the editor was opened as an enlarged view of a record's memo, a double click closes
        // it again, by way of the question about unsaved changes.
        if (event->type() == QEvent::MouseButtonDblClick && args_.MaximiseMemos && args_.Source != nullptr) {
            CloseForm();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A link is followed on Ctrl+click, never on a plain click.
            const QString href =
                mDocRtf->anchorAt(static_cast<TDocumentView*>(mDocRtf)->ToControl(mouse->position()).toPoint());
            if (!href.isEmpty() && (mouse->modifiers() & Qt::ControlModifier)) {
                ActivateLink(href);
                return true;
            }
        }
    }
    // Fills the list just before it drops down. The event is not ended here, so the press still
    // opens it.
    if (watched == BookmarkList && event->type() == QEvent::MouseButtonPress) {
        BookmarkList->clear();
        BookmarkList->addItems(richtext::BookmarkNames(Document.Body()));
    }
    return tFormBase::eventFilter(watched, event);
}

// ---- entry points ----

bool EditarDocRtfBd(int mode, TDataSource* source, const std::string& fieldName, bool maximiseMemos,
                    bool postOnAccept, const std::string& caption) {
    // A second call while an editor is open is refused and reported as not accepted.
    if (gEditorOpen) return false;
    gEditorOpen = true;
    // Its destructor clears the flag on every way out, an exception included, so the editor cannot
    // stay locked.
    struct TOpen {
        ~TOpen() { gEditorOpen = false; }
    } open;
    auto form = MakeForm<TFormEditarDocRtf>(
        TDocumentEditorArgs{mode, source, fieldName.empty() ? "mDocRtf" : fieldName, maximiseMemos, postOnAccept,
                            caption});
    const bool accepted = ui::CurrentDialogs().ExecModal(*form) == QDialog::Accepted;
    // The window and its control are gone before the record is posted, so nothing of them is left
    // to react to the dataset's changes.
    form.reset();
    // In a read-only mode the result is false even if the window was accepted, as there is nothing
    // for the caller to store.
    if (!accepted || IsReadOnlyMode(mode)) return false;
    // The record may have been posted or cancelled in the meantime, so its state is looked at
    // again. Without postOnAccept the changed field stays in the open record for the caller to
    // post.
    if (postOnAccept && source != nullptr && source->DataSet() != nullptr &&
        (source->DataSet()->State() == dsEdit || source->DataSet()->State() == dsInsert))
        source->DataSet()->Post();
    return true;
}

// Shows a document without an editor window, using the editor's stored settings and with no owner.
// It neither checks nor sets gEditorOpen.
void PrevisualizarDocRtf(const richtext::TRichDocument& document, const std::string& caption) {
    TOptionRecord& options = Comun::Options();
    RunDocumentPreview(document, caption, &options.DocumentEditor, options.chbParamVentanas, nullptr);
}

}  // namespace vesora::notes
