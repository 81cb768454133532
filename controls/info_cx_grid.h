// tInfocxGrid: the companion of a grid, record view, spreadsheet book or
// database tree view. It carries what later operations need (the title of
// reports, the printer, the report header and footer providers, the user
// whose layouts are saved, whether grid mode may be chosen by itself) and
// keeps the form's record counter right: it joins the dataset's after-open,
// after-post, after-delete and after-refresh handlers and the grid's tab and
// filter handlers. It is owned by the component's form and named after the
// component with a prefix ("InfocxGrid", "InfoVerticalGrid",
// "InfoSpreadSheet"), which is how menus and printing find it again.
//
// Several companions may follow one dataset (two grids of two windows on
// the same query). They join one chain per dataset: the handler that was in
// place before the first of them runs first, then each companion in the
// order it joined. A companion that goes leaves the chain; the last one
// puts the dataset's own handlers back. The dataset outlives its companions
// (the data module's datasets outlive every window).
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "platform/db/db_types.h"

class QWidget;

namespace vesora {

class TDataSet;
class TDataSource;
class TSpreadsheetBook;

namespace grid {
class TGrid;
class TGridLevel;
class TGridStyleRepository;
class TGridTableView;
class TRecordView;
}  // namespace grid

class tInfocxGrid : public QObject {
    Q_OBJECT
public:
    // Owned by the form; nameless until a setup routine names it.
    explicit tInfocxGrid(QWidget* form);
    // Leaves the dataset's chain (the grid's tab and filter handlers stay).
    ~tInfocxGrid() override;

    QWidget* Form = nullptr;
    // The grid, record view or book widget; none for a tree view.
    QObject* Component = nullptr;
    grid::TGrid* Grid = nullptr;
    QWidget* TreeView = nullptr;
    TSpreadsheetBook* Book = nullptr;
    TDataSource* DataSource = nullptr;
    TDataSet* DataSet = nullptr;
    int UserId = 0;
    // The form's component printer for reports; may be none.
    QObject* Printer = nullptr;
    std::function<void(grid::TGrid& grid, grid::TGridLevel* level)> SavedActiveTabChanged;
    std::function<void(grid::TGridTableView& view)> SavedFilterChanged;
    // The form's record counter; none for record views, books and trees.
    std::function<void(int count)> OnRecordCount;
    std::function<std::string()> HeaderTextFn;
    std::function<std::string()> FooterTextFn;
    std::string Title;
    bool NoAutoGridMode = false;

    // The settings part of SetupGrid.
    static void AttachToGrid(tInfocxGrid& companion, grid::TGrid& grid, QWidget& form, const std::string& title,
                             grid::TGridStyleRepository* styleRepository);
    // Joins the chain of the dataset found (nothing without one).
    void JoinDataSetChain();
    // Calls OnRecordCount with the count of the grid's active view (by SQL)
    // or the dataset's record count.
    void ReportRecordCount();

    void Evento_ActiveTabChanged(grid::TGrid& sender, grid::TGridLevel* level);
    void Evento_FilterChanged(grid::TGridTableView& sender);
    void Evento_AfterOpen(TDataSet* dataSet);
    void Evento_AfterPost(TDataSet* dataSet);
    void Evento_AfterDelete(TDataSet* dataSet);
    void Evento_AfterRefresh(TDataSet* dataSet);

private:
    TDataSet* joined_ = nullptr;
};

// The companion of a component: the object named prefix + the component's
// name among the children of its form; nullptr when none.
tInfocxGrid* FindCompanion(const QObject* component, const char* prefix = "InfocxGrid");

}  // namespace vesora
