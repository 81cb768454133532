// The rich-text controls that show or edit a record's document: their look,
// their links and their double-click, the same in every window.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTextDocument>
#include <QTextEdit>

#include "foundation/forms/control_events.h"
#include "foundation/options/comun.h"
#include "shell/form_comun.h"

namespace vesora {

namespace {

const QColor kLinkColour(0, 0, 128);  // navy
constexpr char kLinksName[] = "DocumentLinks";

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
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (!control_.anchorAt(mouse->position().toPoint()).isEmpty())
                    control_.viewport()->setCursor(Qt::PointingHandCursor);
                else
                    RestoreCursor();
                return false;
            }
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton || mouse->modifiers() != Qt::NoModifier) return false;
                if (editor_ && !control_.isReadOnly()) return false;
                if (control_.textCursor().hasSelection()) return false;
                const QString link = control_.anchorAt(mouse->position().toPoint());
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
    void Refresh() {
        control_.setFocusPolicy(control_.isReadOnly() ? Qt::ClickFocus : Qt::StrongFocus);
        RestoreCursor();
    }
    // Default when read-only, an arrow while editable.
    void RestoreCursor() {
        if (control_.isReadOnly())
            control_.viewport()->unsetCursor();
        else
            control_.viewport()->setCursor(Qt::ArrowCursor);
    }

private:
    TFormComun& comun_;
    QTextEdit& control_;
    const QObject* viewport_;
    bool editor_;
};

void SetupDocument(TFormComun& comun, QTextEdit& control, bool editor) {
    control.setLineWrapMode(QTextEdit::WidgetWidth);
    QPalette palette = control.palette();
    palette.setColor(QPalette::Link, kLinkColour);
    control.setPalette(palette);
    control.document()->setDefaultStyleSheet(QStringLiteral("a { color: #000080; }"));
    auto* links = control.findChild<TDocumentLinks*>(QString::fromLatin1(kLinksName), Qt::FindDirectChildrenOnly);
    if (links == nullptr) links = new TDocumentLinks(comun, control, editor);
    links->Refresh();
}

}  // namespace

void TFormComun::SetupDocumentViewer(QTextEdit& control) {
    SetupDocument(*this, control, false);
    TControlEvents::Of(&control).PopupMenu = Menu("MenuDocRtf");
}

void TFormComun::SetupDocumentEditor(QTextEdit& control) {
    SetupDocument(*this, control, true);
    control.setAcceptDrops(true);
}

void TFormComun::DocumentDoubleClick(const QTextEdit& control) {
    if (!Comun::Options().chbMaximizarMemos) return;
    DocumentCommand(control.isReadOnly() ? 0 : 1);
}

}  // namespace vesora
