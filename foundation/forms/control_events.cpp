// Dispatch of a control's events to its handlers.
#include "foundation/forms/control_events.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>

#include "platform/os/exception_handler.h"

namespace vesora {
namespace {

// Turns the Qt events and signals of a widget into calls of the single handlers stored for it. The
// handler object is a child of its widget, found again by this name, and it filters the events of
// the widget and, for views, of the viewport and column titles. Connect chooses the signals by
// widget type, and a view also gets a delegate that sends painting through the draw handlers. In
// the filter, keys go through Key and menu requests through Popup; the flags for focus, keyboard
// moves and resent keys carry state from one event to the next.
constexpr const char* kEventsName = "vesora_control_events";

QPointer<QWidget>& LastPopupComponent() {
    static QPointer<QWidget> component;
    return component;
}

// Paints through the view's handler when it has one, else as the delegate
// it replaced would have.
class TEventDelegate : public QStyledItemDelegate {
public:
    // Reads the view's delegate before Connect installs this one in its place, so the earlier
    // drawing stays available to defaultDraw.
    TEventDelegate(QAbstractItemView* view, TControlEvents& events)
        : QStyledItemDelegate(view), events_(events), previous_(view->itemDelegate()) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& handler =
            qobject_cast<QTableView*>(parent()) ? events_.OnDrawColumnCell : events_.OnDrawItem;
        auto defaultDraw = [&](const QStyleOptionViewItem& o) {
            if (previous_)
                previous_->paint(painter, o, index);
            else
                QStyledItemDelegate::paint(painter, o, index);
        };
        if (!handler) return defaultDraw(option);
        // The handler may change the option, and the one passed in is const, so it works on a
        // copy.
        QStyleOptionViewItem copy(option);
        handler(*painter, copy, index, defaultDraw);
    }

    // Where the item's check box lies in the view.
    QRect CheckRect(QAbstractItemView* view, const QModelIndex& index) const {
        // Builds the option as painting would, with the item's rectangle and data, because the
        // style places the check box from these.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        initStyleOption(&option, index);
        return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    }

private:
    TControlEvents& events_;
    QPointer<QAbstractItemDelegate> previous_;
};

}  // namespace

TControlEvents::TControlEvents(QWidget* control) : QObject(control), control_(control) {
    setObjectName(kEventsName);
    control->installEventFilter(this);
    Connect();
}

// The widget must not be null here, while Find accepts null. The new object belongs to the widget
// through its parent.
TControlEvents& TControlEvents::Of(QWidget* widget) {
    if (TControlEvents* events = Find(widget)) return *events;
    return *new TControlEvents(widget);
}

TControlEvents* TControlEvents::Find(const QWidget* widget) {
    if (!widget) return nullptr;
    // Looks at direct children only; a deeper search on a panel could return the handlers of a
    // control inside it.
    return widget->findChild<TControlEvents*>(kEventsName, Qt::FindDirectChildrenOnly);
}

void TControlEvents::Connect() {
    QWidget* w = control_;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (OnClick) OnClick();
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        connect(combo, &QComboBox::activated, this, [this] {
            if (OnClick) OnClick();
        });
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        connect(list, &QListWidget::itemClicked, this, [this] {
            if (OnClick) OnClick();
        });
        // A move with the keyboard counts as a click, as in a list box.
        connect(list, &QListWidget::currentRowChanged, this, [this] {
            // A mouse click can change the row as well and already arrives through itemClicked.
            // The flag is set only while a key press is being handled or held, so one click does
            // not run OnClick twice.
            if (keyboardMove_ && OnClick) OnClick();
        });
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        view->setItemDelegate(new TEventDelegate(view, *this));
        view->viewport()->installEventFilter(this);
    }
    if (auto* table = qobject_cast<QTableView*>(w)) {
        table->horizontalHeader()->installEventFilter(this);
        table->horizontalHeader()->viewport()->installEventFilter(this);
        connect(table->horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
            if (OnColumnMoved) OnColumnMoved(from, to);
        });
    }
}

// Returns true when the key is to be swallowed. For a press, OnKeyDown comes first and may stop it
// before OnKeyPress sees the character. A code changed to something other than 0 has no effect;
// only 0 is tested.
bool TControlEvents::Key(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyRelease) {
        if (!OnKeyUp) return false;
        int code = key->key();
        OnKeyUp(code);
        return code == 0;
    }
    if (OnKeyDown) {
        int code = key->key();
        OnKeyDown(code);
        if (code == 0) return true;
    }
    if (!OnKeyPress || key->text().isEmpty()) return false;
    const QList<uint> chars = key->text().toUcs4();
    // Only the first character of the key's text is offered to the handler.
    char32_t c = chars.isEmpty() ? 0 : char32_t(chars.front());
    const char32_t typed = c;
    OnKeyPress(c);
    if (c == 0) return true;
    if (c == typed) return false;
    // The handler typed another character: send it in place of this one.
    QKeyEvent replaced(key->type(), key->key(), key->modifiers(), QString::fromUcs4(&c, 1));
    // The new event passes through this same filter. Without the flag the handler would run again
    // on its own result: a '.' turned into ',' would come back as a typed ','. sendEvent returns
    // after delivery, so the flag covers just this event.
    resending_ = true;
    QCoreApplication::sendEvent(control_, &replaced);
    resending_ = false;
    return true;
}

bool TControlEvents::Popup(QEvent* event) {
    if (!PopupMenu) return false;
    // Set before the handler runs, so that OnContextPopup can already ask PopupComponent which
    // control is meant.
    LastPopupComponent() = control_;
    if (OnContextPopup) OnContextPopup();
    // The handler may have taken the menu away.
    if (!PopupMenu) return true;
    PopupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
}

bool TControlEvents::eventFilter(QObject* watched, QEvent* event) {
    if (!control_) return false;
    if (watched != control_) {
        // The viewport of a list or grid, or a table's column titles. Its
        // context menu is the control's.
        if (event->type() == QEvent::ContextMenu) return Popup(event);
        // A release over an item's check box is a click on the box, told
        // before the list toggles it.
        auto* list = qobject_cast<QListWidget*>(control_);
        if (list && event->type() == QEvent::MouseButtonRelease && OnClickCheck) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = list->indexAt(at);
            auto* delegate = dynamic_cast<TEventDelegate*>(list->itemDelegate());
            if (index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) && delegate &&
                delegate->CheckRect(list, index).contains(at))
                OnClickCheck();
        }
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusIn:
            // Still true when the focus returns after a window change or a popup, since those
            // focus losses leave below without clearing it. OnEnter and OnExit thus stay paired.
            if (!entered_) {
                entered_ = true;
                if (OnEnter) OnEnter();
            }
            return false;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
            entered_ = false;
            if (!OnExit) return false;
            // A data-aware control stores its value before its exit handler runs.
            if (control_->metaObject()->indexOfMethod("UpdateRecord()") >= 0) {
                try {
                    // The direct connection makes the call finish before OnExit runs. An exception
                    // is handled here because it must not pass through Qt's event dispatch; OnExit
                    // runs even then.
                    QMetaObject::invokeMethod(control_, "UpdateRecord", Qt::DirectConnection);
                } catch (...) {
                    HandleApplicationException(nullptr);
                }
            }
            OnExit();
            return false;
        }
        case QEvent::KeyPress: {
            if (resending_) return false;
            // Set before the list sees the key, because the row change that follows reads it. A
            // swallowed key moves nothing, so the flag is dropped again.
            keyboardMove_ = true;
            const bool swallowed = Key(event);
            if (swallowed) keyboardMove_ = false;
            return swallowed;
        }
        case QEvent::KeyRelease:
            keyboardMove_ = false;
            return resending_ ? false : Key(event);
        case QEvent::ContextMenu: return Popup(event);
        case QEvent::MouseButtonDblClick:
            if (OnDblClick) OnDblClick();
            return false;
        case QEvent::Paint:
            if (OnCustomDraw && qobject_cast<QToolBar*>(control_)) {
                QPainter painter(control_);
                OnCustomDraw(painter);
                // Keeps the toolbar's own paintEvent from drawing over the handler's background;
                // the buttons are child widgets and paint themselves.
                return true;
            }
            return false;
        default: return false;
    }
}

QWidget* TControlEvents::PopupComponent() { return LastPopupComponent(); }

// Reading a Tag creates no handler object, whereas SetTag does when the widget has none.
int Tag(const QWidget* widget) {
    const TControlEvents* events = TControlEvents::Find(widget);
    return events ? events->Tag : 0;
}

void SetTag(QWidget* widget, int tag) { TControlEvents::Of(widget).Tag = tag; }

}  // namespace vesora
