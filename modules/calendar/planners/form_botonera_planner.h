// The tasks window's planner toolbar: a vertical bar at the right of the
// planner page that moves the planner by month, picks a month, prints the
// planner and adds a task on the selected days.
#pragma once

#include "modules/calendar/planners/planner_toolbar.h"

namespace vesora::planners {

class TFormBotoneraPlanner : public TPlannerToolbar {
    Q_OBJECT
public:
    explicit TFormBotoneraPlanner(QWidget* owner = nullptr);

    QAction* AccNuevoItem;
    QMenu* PopupMenuPlanner;

    // Moves the planner to the months of a date, reading its items again.
    using TNavigate = std::function<void(TDateTime date)>;
    // Docks the toolbar; the new task goes to services.NewTaskAt, with its
    // caption and hint. Nothing without a panel or a host.
    void Attach(QWidget* panel, TPlannerHost* host, TNavigate navigate, const std::string& moduleName,
                const TPlannerServices& services);

private:
    void NewItem();
    TDateTime ShownFirstDay() const;

    TNavigate FNavigate;
    std::string FModuleName;
};

}  // namespace vesora::planners
