/*
 * Builds a record view's right-click menu and carries out its commands. Each right-click first
 * goes through MenucxVerticalGridPopup, which sets the item states and stores the text under the
 * mouse in CopiedText, and only then is the menu shown. Copying therefore uses the text taken at
 * the click, wherever the mouse has moved since. The view is held by a guarded pointer, so once it
 * is destroyed the commands that need it do nothing.
 */
#include "controls/form_menucx_vertical_grid.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTreeView>

#include "controls/grid_printing.h"
#include "controls/util_dev_express.h"
#include "platform/db/dataset.h"
#include "platform/grid/record_view.h"

namespace vesora {

TFormMenucxVerticalGrid::TFormMenucxVerticalGrid(QWidget* owner) : tFormBase(owner) {
    setObjectName("FormMenucxVerticalGrid");
    MenucxVerticalGrid = new QMenu(this);
    MenucxVerticalGrid->setObjectName("MenucxVerticalGrid");
    // The member pointer is captured by value because the connection outlives this call. Passing
    // the form as context ends the connection along with the form.
    auto add = [this](const char* name, const QString& caption, void (TFormMenucxVerticalGrid::*click)()) {
        QAction* action = MenucxVerticalGrid->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, click] { (this->*click)(); });
        return action;
    };
    OpcInforme = add("OpcInforme", QString::fromUtf8("Rapport de l'enregistrement actuel"),
                     &TFormMenucxVerticalGrid::OpcInformeClick);
    OpcInforme->setStatusTip(QString::fromUtf8("Afficher le rapport avec information de l'enregistrement actuel"));
    MenucxVerticalGrid->addSeparator();
    OpcExpandir = add("OpcExpandir", "Allonger tous les groupes", &TFormMenucxVerticalGrid::OpcExpandirClick);
    OpcContraer = add("OpcContraer", "Contracter tous les groupes", &TFormMenucxVerticalGrid::OpcContraerClick);
    MenucxVerticalGrid->addSeparator();
    OpcCopiar = add("OpcCopiar", "Copier", &TFormMenucxVerticalGrid::OpcCopiarClick);
}

void TFormMenucxVerticalGrid::GetHitValue(const QPoint& viewportPos) {
    // Clearing first means that every early return below leaves no text from an earlier click.
    CopiedText.clear();
    if (!VerticalGrid) return;
    try {
        const grid::TRecordViewHit hit = VerticalGrid->HitTest(viewportPos);
        if (!hit.ValueCell) return;
        const auto editors = hit.Row->AllEditors();
        // With two editors in the row, only indexes 0 and 1 pass; -1 or 2 leaves the text empty.
        if (hit.EditorIndex < 0 || std::size_t(hit.EditorIndex) >= editors.size()) return;
        CopiedText = VerticalGrid->EditorText(*editors[std::size_t(hit.EditorIndex)]);
    } catch (...) {
        CopiedText.clear();
    }
}

void TFormMenucxVerticalGrid::MenucxVerticalGridPopup(const QPoint& viewportPos) {
    bool hasRecords = false;
    try {
        // The tests run in this order so that the record count is asked only of an open data set.
        // An exception on the way counts as having no records.
        TDataSet* data = VerticalGrid ? VerticalGrid->DataSet() : nullptr;
        hasRecords = data != nullptr && data->Active() && data->RecordCount() > 0;
    } catch (...) {
        hasRecords = false;
    }
    OpcInforme->setEnabled(hasRecords);
    OpcInforme->setVisible(Printer != nullptr);
    // Must run before the copy item is set, since that state depends on the text found here.
    GetHitValue(viewportPos);
    OpcCopiar->setEnabled(!CopiedText.empty());
}

void TFormMenucxVerticalGrid::OpcInformeClick() {
    if (!VerticalGrid) return;
    try {
        // The title is asked for at the click, inside the try, so a failing title function is also
        // absorbed.
        UtilDevExpress::PrintVerticalGrid(*VerticalGrid, Printer, ReportTitleFn ? ReportTitleFn() : std::string(),
                                          false);
    } catch (...) {
        // A report that cannot be made leaves the window as it was.
    }
}

void TFormMenucxVerticalGrid::OpcExpandirClick() {
    if (VerticalGrid) VerticalGrid->FullExpand();
}

void TFormMenucxVerticalGrid::OpcContraerClick() {
    if (VerticalGrid) VerticalGrid->FullCollapse();
}

void TFormMenucxVerticalGrid::OpcCopiarClick() {
    // With no text the clipboard keeps its content.
    if (!CopiedText.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(CopiedText));
}

namespace UtilDevExpress {

TFormMenucxVerticalGrid* AttachVerticalGridMenu(QWidget& form, grid::TRecordView& view, QObject* printer,
                                                std::function<std::string()> reportTitleFn) {
    auto* menu = CreateForm<TFormMenucxVerticalGrid>(&form);
    menu->VerticalGrid = &view;
    menu->Printer = printer;
    menu->ReportTitleFn = std::move(reportTitleFn);
    QTreeView* site = view.Site();
    // Qt emits customContextMenuRequested only under this policy.
    site->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(site, &QWidget::customContextMenuRequested, menu, [menu, site](const QPoint& at) {
        menu->MenucxVerticalGridPopup(at);
        // A scroll area reports this position in viewport coordinates, so the viewport does the
        // mapping.
        menu->MenucxVerticalGrid->popup(site->viewport()->mapToGlobal(at));
    });
    return menu;
}

void InstallVerticalGridMenuHook() {
    // Requests lacking a form or a view are ignored.
    Hooks().AttachVerticalGridMenu = [](const TRecordViewMenuRequest& r) {
        if (r.Form != nullptr && r.RecordView != nullptr)
            AttachVerticalGridMenu(*r.Form, *r.RecordView, r.Printer, r.ReportTitleFn);
    };
}

}  // namespace UtilDevExpress
}  // namespace vesora
