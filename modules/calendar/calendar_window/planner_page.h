// What the calendar window needs of the planner on its day, week and month
// pages: a widget that shows the items of the calendar table around a date,
// with its own toolbar. The window asks for one page per planner page
// through TPlannerPageFactory; a page it is not given stays empty.
#pragma once

#include <functional>
#include <memory>

#include "platform/os/date_time.h"

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace vesora {

class TDataSet;
class TDataSource;

class TPlannerPage {
public:
    virtual ~TPlannerPage() = default;
    virtual QWidget* Widget() = 0;
    // The toolbar's "today" and go-to-date commands.
    virtual void GoToToday() = 0;
    virtual void GoToDate(TDateTime date) = 0;
    // Switches the page's item source on (the planner reads its items from
    // the calendar table) or off.
    virtual void SetItemSourceActive(bool active) = 0;
    // Reads the items again and redraws the view (the toolbar's refresh).
    virtual void RefreshView() = 0;
    // The selected item's key (the calendar table's IdRegistro), 0 for none.
    virtual int SelectedKey() const = 0;
    // The selected item's kind: 0 none, 1 a task (rectangle), 2 an alarm.
    virtual int SelectedKind() const = 0;
    // Selects the item with that key; false when the page shows none.
    virtual bool SelectItem(int key) = 0;
    // The start and end of the selected item as shown (one occurrence of a
    // series); false without a selected item.
    virtual bool SelectedItemSpan(TDateTime& start, TDateTime& end) const = 0;
    // The appearance settings changed.
    virtual void ApplyAppearance() {}
};

// What the window gives each planner page.
struct TPlannerPageServices {
    // The calendar table the planners show ("\memory\BdCalendario").
    TDataSet* Calendar = nullptr;
    TDataSource* CalendarSource = nullptr;
    // Run after the selection or the shown period changed.
    std::function<void()> Notify;
    // The window's menus of task and alarm items and its edit commands, for
    // a planner that shows them itself.
    QMenu* TaskMenu = nullptr;
    QMenu* AlarmMenu = nullptr;
    QAction* EditTask = nullptr;
    QAction* EditAlarm = nullptr;
    // A double click on an item: kind 1 task, 2 alarm.
    std::function<void(int kind)> EditItem;
    // The item menu asked for at a screen point: kind 1 task, 2 alarm.
    std::function<void(int kind, const QPoint& globalPos)> ItemMenu;
};

// page: 1 day, 2 week, 3 month.
using TPlannerPageFactory = std::function<std::unique_ptr<TPlannerPage>(
    int page, QWidget* parent, const TPlannerPageServices& services)>;

}  // namespace vesora
