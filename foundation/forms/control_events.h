// The event handlers a form assigns to its controls, one per event as the
// form descriptions bind them, and the control's Tag. Qt offers signals to
// which any number of receivers connect; the system's rule is different: a
// control event has at most one handler, the form's own, and the routines
// that give controls a behaviour of their own install theirs only where the
// form has set none. TControlEvents keeps those handlers for one widget and
// calls them from the widget's events.
//
// OnEnter runs when the focus comes to the control, OnExit when it goes to
// another control; a window losing and regaining the activation (a box
// shown over it) runs neither.
//
// Keys: OnKeyPress receives the typed character and may change it (0
// swallows it); OnKeyDown and OnKeyUp receive the Qt key code and may set it
// to 0 to swallow it.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QEvent;
class QItemSelection;
class QMenu;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace vesora {

class TControlEvents : public QObject {
    Q_OBJECT
public:
    // The handlers of a widget, created on first use and owned by it.
    static TControlEvents& Of(QWidget* widget);
    // The handlers of a widget when it has any; nullptr otherwise.
    static TControlEvents* Find(const QWidget* widget);

    QWidget* Control() const { return control_; }

    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void(char32_t& key)> OnKeyPress;
    std::function<void(int& key)> OnKeyDown;
    std::function<void(int& key)> OnKeyUp;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // Check lists: a click on an item's check box.
    std::function<void()> OnClickCheck;
    // Lists and grids: paint one item or cell. The handler may change the
    // option and calls defaultDraw for the drawing the view would have done.
    using TDrawEvent = std::function<void(QPainter& painter, QStyleOptionViewItem& option, const QModelIndex& index,
                                          const std::function<void(const QStyleOptionViewItem&)>& defaultDraw)>;
    TDrawEvent OnDrawItem;        // lists
    TDrawEvent OnDrawColumnCell;  // grids
    // Grids: a column was dragged from one display position to another.
    std::function<void(int from, int to)> OnColumnMoved;
    // Toolbars: paints the background before the buttons.
    std::function<void(QPainter& painter)> OnCustomDraw;

    // The integer each control carries for its form's own use.
    int Tag = 0;
    // The menu that pops up over the control (its context menu). A table's
    // column titles open it too, as its rows do.
    QPointer<QMenu> PopupMenu;
    // Runs as the control's menu is asked for, before it shows.
    std::function<void()> OnContextPopup;
    // The control over which a popup menu was last opened.
    static QWidget* PopupComponent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TControlEvents(QWidget* control);
    void Connect();
    bool Key(QEvent* event);
    bool Popup(QEvent* event);

    QPointer<QWidget> control_;
    bool resending_ = false;
    bool entered_ = false;
    bool keyboardMove_ = false;
};

// A control's Tag (0 when it has none).
int Tag(const QWidget* widget);
void SetTag(QWidget* widget, int tag);

}  // namespace vesora
