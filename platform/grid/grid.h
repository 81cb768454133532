// A grid: one or more table views, each shown by a level; with two levels or
// more the levels are tabs above the views, and changing tab shows another
// level's view. Views and levels belong to the grid. The look-and-feel
// settings are kept for the layouts and menus that read them; the widgets
// take the program's own style.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/grid/grid_styles.h"

class QStackedWidget;
class QTabBar;

namespace vesora::grid {

class TGrid;
class TGridTableView;

struct TLookAndFeel {
    bool NativeStyle = true;
    std::string Kind;
    std::string SkinName;
};

class TGridLevel {
public:
    TGridLevel(TGrid& grid, TGridTableView* view) : grid_(grid), view_(view) {}
    TGrid& Grid() const { return grid_; }
    TGridTableView* GridView() const { return view_; }
    int Index() const;

    std::string Name;
    std::string Caption;
    int Tag = 0;
    bool Visible = true;
    TGridStylePtr TabStyle;

private:
    TGrid& grid_;
    TGridTableView* view_;
};

enum class TTabsPosition { None, Top };

class TGrid : public QWidget {
    Q_OBJECT
public:
    explicit TGrid(QWidget* parent = nullptr);
    ~TGrid() override;

    std::string Name() const { return objectName().toStdString(); }

    // A new view and the level that shows it.
    TGridTableView* CreateView(const std::string& name);
    TGridLevel* AddLevel(TGridTableView* view, const std::string& caption = {});
    int ViewCount() const { return int(views_.size()); }
    TGridTableView* View(int index) const { return views_.at(std::size_t(index)); }
    TGridTableView* FindView(const std::string& name) const;
    int LevelCount() const { return int(levels_.size()); }
    TGridLevel* Level(int index) const { return levels_.at(std::size_t(index)).get(); }
    TGridLevel* LevelOf(const TGridTableView* view) const;

    TGridLevel* ActiveLevel() const;
    // Shows another level's view; the tab-change handler runs after.
    void SetActiveLevel(TGridLevel* level);
    TGridTableView* ActiveView() const;

    TTabsPosition TabsPosition = TTabsPosition::None;
    TLookAndFeel LookAndFeel;
    // The handler of a tab change (the new level).
    std::function<void(TGrid& grid, TGridLevel* level)> OnActiveTabChanged;

    // Shows the levels' captions and the tabs as set.
    void LevelsChanged();
    QTabBar* Tabs() const { return tabs_; }

private:
    QTabBar* tabs_;
    QStackedWidget* stack_;
    std::vector<TGridTableView*> views_;
    std::vector<std::unique_ptr<TGridLevel>> levels_;
    int active_ = -1;
};

}  // namespace vesora::grid
