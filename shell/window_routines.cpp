// Placement memory of dialogs and the information pages' captions.
#include "shell/window_routines.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QMenu>
#include <QTabWidget>
#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <exception>

#include "foundation/forms/form_appearance.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/common_routine_rules.h"
#include "shell/module_window_rules.h"
#include "shell/tab_rows.h"

namespace vesora::Comun {

void SaveFormPlacement(const QWidget& form, TFormPlacement& placement) {
    if (!Options().chbPosicionVentanas) return;
    const auto state = form.windowState();
    // A minimised or maximised window keeps the bounds stored earlier, so its normal size is not
    // overwritten by the size of that state.
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        placement.Left = form.x();
        placement.Top = form.y();
        placement.Width = form.width();
        placement.Height = form.height();
    }
    // Maximised is tested first: a window that carries both flags is stored as 2.
    placement.State = (state & Qt::WindowMaximized) ? 2 : (state & Qt::WindowMinimized) ? 1 : 0;
    placement.Valid = true;
}

void RestoreFormPlacement(QWidget& form, const TFormPlacement& placement, bool sizeOnly) {
    // A placement not marked valid still counts when it brings a size, such as one preset by the
    // caller.
    if (Options().chbPosicionVentanas && (placement.Valid || placement.Width + placement.Height > 0)) {
        const std::vector<QRect> monitors = ui::CurrentScreens().Monitors();
        // With sizeOnly the present position stands in for the stored one, so the monitor check
        // works from where the form is now; only the size is then used.
        QRect bounds(sizeOnly ? form.pos() : QPoint(placement.Left, placement.Top),
                     QSize(placement.Width, placement.Height));
        // A window left on a monitor that is gone would stay out of sight.
        bounds = PullOntoMonitors(bounds, monitors);
        // The position saved is the frame's (x() and y() of a window), so it
        // goes back through move(), which places the frame too: setGeometry
        // would place the client area there, and the window would creep down
        // by its title bar at every opening.
        if (!sizeOnly) form.move(bounds.topLeft());
        form.resize(bounds.size());
        // Only state 2 is brought back. A form saved while minimised has state 1 and opens with
        // its normal bounds.
        if (placement.State == 2) form.setWindowState(form.windowState() | Qt::WindowMaximized);
        return;
    }
    if (sizeOnly && !Options().chbPosicionVentanas && form.minimumWidth() > 0 && form.minimumHeight() > 0)
        form.resize(form.minimumSize());
}

void CaptionInfoPages(QTabWidget& pages, const QMenu& menu) {
    std::vector<std::string> pageCaptions, menuCaptions;
    for (int i = 0; i < pages.count(); ++i) pageCaptions.push_back(pages.tabText(i).toStdString());
    // Separators are not counted as items: a menu of A, separator, B gives two captions, and the
    // pictures of pages 0 and 1 are removed below.
    for (const QAction* item : menu.actions())
        if (!item->isSeparator()) menuCaptions.push_back(item->text().toStdString());
    const auto captions = InfoPageCaptions(pageCaptions, menuCaptions);
    for (int i = 0; i < pages.count(); ++i) {
        // Indexed by page, so InfoPageCaptions has to give at least one caption for each page.
        pages.setTabText(i, QString::fromStdString(captions[i]));
        if (i < static_cast<int>(menuCaptions.size())) pages.setTabIcon(i, QIcon());
    }
}

namespace {

// Selects a single-line display's text when it takes the focus.
class TSelectOnEntry : public QObject {
public:
    explicit TSelectOnEntry(QObject* parent) : QObject(parent) {}
    // The selection waits for the event loop, because the mouse press that brought the focus is
    // handled after this event and would clear it. The edit is the timer's context, so the call is
    // dropped if the edit is deleted first. Returning false lets the edit handle its focus event
    // as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        return false;
    }
};

void GiveInfoLook(QWidget& widget) {
    const TOptionRecord& options = Options();
    QPalette palette = widget.palette();
    const QColor colour = ui::ColorValueToQColor(options.edColorControlesInfo);
    // Base colours the field of an edit, Window the background of a plain container, so both are
    // set.
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    UtilSistema::ApplyFontRecord(options.edFontInfo, &widget);
    // Tab passes over the widget, while a click still gives it the focus, for instance to copy its
    // text.
    widget.setFocusPolicy(Qt::ClickFocus);
}

}  // namespace

// Can be called again on the same container: looks are simply set anew, and the focus filter is
// guarded by a property. Children that are not edits are left as they are.
void StyleInfoPanel(QWidget& container, const QMenu* menu) {
    const auto edits = container.findChildren<QWidget*>();
    bool any = false;
    for (QWidget* child : edits) {
        auto* line = qobject_cast<QLineEdit*>(child);
        auto* plain = qobject_cast<QPlainTextEdit*>(child);
        auto* rich = qobject_cast<QTextEdit*>(child);
        if (line == nullptr && plain == nullptr && rich == nullptr) continue;
        any = true;
        GiveInfoLook(*child);
        if (line != nullptr) {
            line->setReadOnly(true);
            line->setFrame(true);
            // The property marks an edit that has its filter, so another call adds no second one.
            // The filter is a child of the edit and is deleted with it.
            if (!line->property("SelectsOnEntry").toBool()) {
                line->installEventFilter(new TSelectOnEntry(line));
                line->setProperty("SelectsOnEntry", true);
            }
        } else {
            // Both remaining kinds of edit derive from QFrame, so the cast holds in this branch.
            auto* frame = static_cast<QFrame*>(child);
            frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            if (plain != nullptr) plain->setReadOnly(true);
            if (rich != nullptr) rich->setReadOnly(true);
        }
    }
    // A container with children but no edits among them gets no look at all; only one without
    // child widgets is coloured itself.
    if (!any && container.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
        GiveInfoLook(container);
        // Without this a plain widget may leave its background unpainted, and the colour would not
        // show.
        container.setAutoFillBackground(true);
    }
    if (auto* pages = qobject_cast<QTabWidget*>(&container); pages != nullptr && menu != nullptr &&
                                                              container.objectName() == QStringLiteral("pcInfo"))
        CaptionInfoPages(*pages, *menu);
}

void SetupPageControl(QTabWidget& pages, bool applyTabOption) {
    // isVisible is false for every page of a window not yet shown, so the visibility saved below
    // would mean nothing.
    if (!pages.window()->isVisible()) return;
    // Hiding the pages takes the focus from a control inside them, so it is noted first. The
    // QPointer becomes null if that control is deleted meanwhile.
    QPointer<QWidget> focused = QApplication::focusWidget();
    const TOptionRecord& options = Options();
    QWidget* active = pages.currentWidget();
    const bool wasVisible = pages.isVisible();
    pages.setVisible(false);
    // With three pages the loop treats 0 and 1. Without pages this is -1, so the loop does not run
    // and the block for the last page is skipped.
    const int last = pages.count() - 1;
    for (int i = 0; i < last; ++i) {
        pages.setTabIcon(i, QIcon());
        if (applyTabOption) pages.setTabVisible(i, options.chbVerTabsInfo);
    }
    // Hiding the current tab makes the bar choose another page, so the earlier one is set back
    // once the loop is done.
    if (active != nullptr) pages.setCurrentWidget(active);
    if (applyTabOption && last >= 0) {
        QWidget* lastPage = pages.widget(last);
        const bool holdsControl = !lastPage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
        if (!holdsControl) pages.setTabVisible(last, false);
    }
    // Page names on several rows when they do not fit on one.
    if (options.chbTabsInfoMultilinea)
        TTabRows::Attach(pages);
    else
        TTabRows::Detach(pages);
    // Puts back the visibility found at the start, so pages that were hidden on purpose stay
    // hidden.
    pages.setVisible(wasVisible);
    pages.update();
    if (focused) focused->setFocus();
}

// May be called after each change of the option: Attach returns a strip already there, and Detach
// without a strip does nothing.
void SetupTabBarRows(QTabBar& tabs) {
    if (Options().chbTabsInfoMultilinea)
        TTabRows::Attach(tabs);
    else
        TTabRows::Detach(tabs);
}

bool ConfirmDeleteByOption(const std::string& description, bool forMessages) {
    const TOptionRecord& options = Options();
    // With only the second option on, a message asks and another record does not. The question
    // opens only when ask is true, since the test below stops at !ask.
    const bool ask = options.chbConfirmarBorrar || (forMessages && options.chbVerRegBorrar);
    return !ask || UtilSistema::ConfirmDeleteRecord(description);
}

// A missing field gives no hint and a null one the bare text. The size is that of the stored
// string in bytes, not in letters, and a failed read ends in an empty hint instead of reaching the
// caller.
std::string DocumentHint(const TDataSet& dataSet) {
    try {
        TField* field = dataSet.FindField("mDocRtf");
        if (field == nullptr) return {};
        if (field->IsNull()) return "Document texte";
        return "Document texte (" + std::to_string(field->AsString().size()) + " bytes)";
    } catch (const std::exception&) {
        return {};
    }
}

// The label stands alone for a null field. If reading the value fails after the label was taken,
// the label is dropped too and the hint is empty.
std::string MemoHint(const TField& field) {
    try {
        std::string hint = field.DisplayLabel();
        if (!field.IsNull()) hint += " (" + std::to_string(field.AsString().size()) + " bytes)";
        return hint;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace vesora::Comun
