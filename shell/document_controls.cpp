// The rich-text controls that show or edit a record's document: their look,
// their links and their double-click, the same in every window.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>

#include "foundation/forms/control_events.h"
#include "foundation/options/comun.h"
#include "shell/form_comun.h"

namespace vesora {

namespace {

const QColor kLinkColour(0, 0, 128);  // navy
const QColor kHotGround(0xDD, 0xE6, 0xF5);
constexpr char kLinksName[] = "DocumentLinks";
// Marks the extra selection that shows the link under the mouse.
constexpr int kHotProperty = QTextFormat::UserProperty + 0x4C;

// The whole link (the neighbouring pieces that lead to href) around
// position, or a cursor without selection.
QTextCursor LinkRange(const QTextEdit& control, int position, const QString& href) {
    const QTextBlock block = control.document()->findBlock(position);
    int start = -1, end = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment piece = it.fragment();
        const QTextCharFormat format = piece.charFormat();
        if (!format.isAnchor() || format.anchorHref() != href) {
            if (start >= 0 && position <= end) break;
            start = end = -1;
            continue;
        }
        if (start < 0 || piece.position() != end) start = piece.position();
        end = piece.position() + piece.length();
    }
    QTextCursor range(control.document());
    if (start < 0 || position < start || position > end) return range;
    range.setPosition(start);
    range.setPosition(end, QTextCursor::KeepAnchor);
    return range;
}

// Follows the mouse over a document's viewport: a hand over links, a link
// opened by one click where the control allows it, and the common
// double-click where the form gave the control none of its own.
class TDocumentLinks : public QObject {
public:
    TDocumentLinks(TFormComun& comun, QTextEdit& control, bool editor)
        : QObject(&control), comun_(comun), control_(control), viewport_(control.viewport()), editor_(editor) {
        setObjectName(QString::fromLatin1(kLinksName));
        control.viewport()->installEventFilter(this);
        control.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &control_) {
            // Opening for editing or closing it moves the control in or out
            // of the tab order and changes its cursor.
            if (event->type() == QEvent::ReadOnlyChange) Refresh();
            return false;
        }
        // The viewport is known by its address: while the control is being
        // freed it can no longer be asked for it.
        if (watched != viewport_) return false;
        switch (event->type()) {
            case QEvent::MouseMove: {
                const QPoint at = ToControl(static_cast<QMouseEvent*>(event)->position());
                const QString link = control_.anchorAt(at);
                if (!link.isEmpty())
                    control_.viewport()->setCursor(Qt::PointingHandCursor);
                else
                    RestoreCursor();
                ShowHot(link.isEmpty()
                            ? QTextCursor()
                            : LinkRange(control_, control_.cursorForPosition(at).position(), link));
                return false;
            }
            case QEvent::Leave:
                ShowHot(QTextCursor());
                return false;
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton || mouse->modifiers() != Qt::NoModifier) return false;
                if (editor_ && !control_.isReadOnly()) return false;
                if (control_.textCursor().hasSelection()) return false;
                const QString link = control_.anchorAt(ToControl(mouse->position()));
                if (link.isEmpty()) return false;
                return comun_.OpenHyperlink(link.toStdString());
            }
            case QEvent::MouseButtonDblClick: {
                const TControlEvents* events = TControlEvents::Find(&control_);
                if (events == nullptr || !events->OnDblClick) comun_.DocumentDoubleClick(control_);
                return false;
            }
            default:
                return false;
        }
    }
    // The link under the mouse stands out as a raised button would: a light
    // ground under the whole link, underlined, until the mouse leaves it.
    void ShowHot(const QTextCursor& range) {
        QList<QTextEdit::ExtraSelection> selections = control_.extraSelections();
        QList<QTextEdit::ExtraSelection> kept;
        const QTextEdit::ExtraSelection* shown = nullptr;
        for (const QTextEdit::ExtraSelection& selection : selections)
            if (selection.format.hasProperty(kHotProperty))
                shown = &selection;
            else
                kept.push_back(selection);
        const bool wanted = !range.isNull() && range.hasSelection();
        if (shown != nullptr && wanted && shown->cursor.selectionStart() == range.selectionStart() &&
            shown->cursor.selectionEnd() == range.selectionEnd())
            return;
        if (shown == nullptr && !wanted) return;
        if (wanted) {
            QTextEdit::ExtraSelection hot;
            hot.cursor = range;
            hot.format.setBackground(kHotGround);
            hot.format.setFontUnderline(true);
            hot.format.setProperty(kHotProperty, true);
            kept.push_back(hot);
        }
        control_.setExtraSelections(kept);
    }
    void Refresh() {
        control_.setFocusPolicy(control_.isReadOnly() ? Qt::ClickFocus : Qt::StrongFocus);
        RestoreCursor();
    }
    void SetMapping(std::function<QPointF(QPointF)> toControl) { toControl_ = std::move(toControl); }
    // Default when read-only, an arrow while editable.
    void RestoreCursor() {
        if (control_.isReadOnly())
            control_.viewport()->unsetCursor();
        else
            control_.viewport()->setCursor(Qt::ArrowCursor);
    }

private:
    QPoint ToControl(QPointF at) const { return (toControl_ ? toControl_(at) : at).toPoint(); }

    TFormComun& comun_;
    QTextEdit& control_;
    const QObject* viewport_;
    bool editor_;
    std::function<QPointF(QPointF)> toControl_;
};

void SetupDocument(TFormComun& comun, QTextEdit& control, bool editor, std::function<QPointF(QPointF)> toControl) {
    control.setLineWrapMode(QTextEdit::WidgetWidth);
    control.viewport()->setMouseTracking(true);  // the hand and the hot link follow the mouse
    QPalette palette = control.palette();
    palette.setColor(QPalette::Link, kLinkColour);
    control.setPalette(palette);
    control.document()->setDefaultStyleSheet(QStringLiteral("a { color: #000080; }"));
    auto* links = control.findChild<TDocumentLinks*>(QString::fromLatin1(kLinksName), Qt::FindDirectChildrenOnly);
    if (links == nullptr) links = new TDocumentLinks(comun, control, editor);
    links->SetMapping(std::move(toControl));
    links->Refresh();
}

}  // namespace

void TFormComun::SetupDocumentViewer(QTextEdit& control) {
    SetupDocument(*this, control, false, {});
    TControlEvents::Of(&control).PopupMenu = Menu("MenuDocRtf");
}

void TFormComun::SetupDocumentEditor(QTextEdit& control, std::function<QPointF(QPointF)> toControl) {
    SetupDocument(*this, control, true, std::move(toControl));
    control.setAcceptDrops(true);
}

void TFormComun::DocumentDoubleClick(const QTextEdit& control) {
    if (!Comun::Options().chbMaximizarMemos) return;
    DocumentCommand(control.isReadOnly() ? 0 : 1);
}

}  // namespace vesora
