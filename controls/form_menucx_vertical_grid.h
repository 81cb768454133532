// The context menu of a record view: a report of the current record,
// opening and folding every category, and copying the text of the value
// under the mouse (what the view shows: an image combo's description, a
// confidential memo's mask). The form itself is never shown.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "foundation/forms/base_form.h"

class QAction;
class QMenu;

namespace vesora {

namespace grid {
class TRecordView;
}

class TFormMenucxVerticalGrid : public tFormBase {
    Q_OBJECT
public:
    explicit TFormMenucxVerticalGrid(QWidget* owner);

    QPointer<grid::TRecordView> VerticalGrid;
    // The form's component printer; none hides the report item.
    QPointer<QObject> Printer;
    std::string CopiedText;
    std::function<std::string()> ReportTitleFn;

    QMenu* MenucxVerticalGrid;
    QAction* OpcInforme;
    QAction* OpcExpandir;
    QAction* OpcContraer;
    QAction* OpcCopiar;

    // Prepares the items for a right-click at a point of the view's rows.
    void MenucxVerticalGridPopup(const QPoint& viewportPos);
    void OpcInformeClick();
    void OpcExpandirClick();
    void OpcContraerClick();
    void OpcCopiarClick();

private:
    void GetHitValue(const QPoint& viewportPos);
};

namespace UtilDevExpress {
// Makes the menu of a record view, owned by the form, and shows it on the
// view's right-clicks.
TFormMenucxVerticalGrid* AttachVerticalGridMenu(QWidget& form, grid::TRecordView& view, QObject* printer,
                                                std::function<std::string()> reportTitleFn);
// Every record view a companion is given from now on gets its menu.
void InstallVerticalGridMenuHook();
}  // namespace UtilDevExpress

}  // namespace vesora
