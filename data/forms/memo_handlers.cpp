// The memo controls' handlers: an event filter on the control's viewport for
// the double click, a context-menu request for the pop-up menu.
#include "data/forms/memo_handlers.h"

#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>

#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/windows/memo_viewer.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"

namespace vesora {
namespace {

// Gives a memo control its viewer and pop-up menu by hanging a small named object on it.
// AttachMemoHandlers creates that object with the control, module, data source and field, and the
// other functions find it again among the control's direct children. A double click, whether
// caught on the viewport or asked for through RunMemoDoubleClick, ends in OpenMemoViewer, which
// checks the options at each call.
constexpr const char* kHandlersName = "MemoHandlers";

class TMemoHandlers : public QObject {
public:
    TMemoHandlers(QPlainTextEdit& control, TFormModuloDatos& module, TDataSource* dataSource, std::string dataField)
        : QObject(&control),
          Control(control),
          Module(module),
          DataSource(dataSource),
          DataField(std::move(dataField)),
          viewport_(control.viewport()) {
        setObjectName(kHandlersName);
        // A text edit receives its mouse events on the viewport, so a filter on the control itself
        // would miss the double click.
        viewport_->installEventFilter(this);
    }

    QPlainTextEdit& Control;
    TFormModuloDatos& Module;
    TDataSource* DataSource;
    std::string DataField;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The viewport is known from the start: while the control is being
        // destroyed its own members can no longer be asked for.
        if (event->type() == QEvent::MouseButtonDblClick && watched == viewport_) {
            // A double click that opens nothing selects a word, as usual.
            const bool opens = Comun::Globals().MemoMaximizing || Comun::Options().chbMaximizarMemos;
            // opens is worked out before this call, since the viewer may run for a while and the
            // settings could change meanwhile. Its condition must match the one in OpenMemoViewer.
            OpenMemoViewer(Control);
            return opens;
        }
        return false;
    }

private:
    QObject* viewport_;
};

// The class has no Q_OBJECT, so the search by type accepts any QObject child; the name is what
// singles the handlers out and must stay unique among the control's children.
TMemoHandlers* HandlersOf(QWidget& control) { return control.findChild<TMemoHandlers*>(kHandlersName, Qt::FindDirectChildrenOnly); }

}  // namespace

void AttachMemoHandlers(TFormModuloDatos& module, QPlainTextEdit& control, TDataSource* dataSource,
                        const std::string& dataField) {
    // Attaching again replaces the old handlers, so one double click does not pass through two
    // filters.
    delete HandlersOf(control);
    new TMemoHandlers(control, module, dataSource, dataField);
    const TDataSet* dataSet = dataSource != nullptr ? dataSource->DataSet() : nullptr;
    const bool browsing = dataSet != nullptr && dataSet->State() == dsBrowse;
    if (browsing || control.isReadOnly() || !control.isEnabled()) control.viewport()->setCursor(Qt::ArrowCursor);

    if (QMenu* menu = ShellServices().MenuMemo) {
        control.setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is not owned by the control and may go first; the QPointer then turns null and
        // the request does nothing.
        QObject::connect(&control, &QWidget::customContextMenuRequested, &control,
                         [&control, menu = QPointer<QMenu>(menu)](const QPoint& at) {
                             if (!menu) return;
                             // Set before popup(), which returns at once while the menu's commands
                             // run later and need to know their memo.
                             menu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(&control));
                             menu->popup(control.viewport()->mapToGlobal(at));
                         });
    }
}

void OpenMemoViewer(QPlainTextEdit& control) {
    if (!Comun::Globals().MemoMaximizing && !Comun::Options().chbMaximizarMemos) return;
    TMemoHandlers* handlers = HandlersOf(control);
    if (handlers == nullptr) return;
    const TDataSet* dataSet = handlers->DataSource != nullptr ? handlers->DataSource->DataSet() : nullptr;
    // Without a dataset there is no record to take a title from, so the field name is empty.
    const std::string titleField = dataSet != nullptr ? handlers->Module.GetMemoTitleFieldName(*dataSet) : "";
    VerMemo::ShowMemoViewer(&control, handlers->DataSource, handlers->DataField, titleField);
}

bool RunMemoDoubleClick(QWidget& control) {
    TMemoHandlers* handlers = HandlersOf(control);
    if (handlers == nullptr) return false;
    OpenMemoViewer(handlers->Control);
    return true;
}

TDataSource* MemoDataSource(QWidget& control) {
    const TMemoHandlers* handlers = HandlersOf(control);
    return handlers != nullptr ? handlers->DataSource : nullptr;
}

}  // namespace vesora
