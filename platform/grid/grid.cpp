// The grid: its levels as tabs over its views.
#include "platform/grid/grid.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/grid/grid_errors.h"
#include "platform/grid/table_view.h"
#include "platform/os/text_case.h"

namespace vesora::grid {

// Keeps the levels, the tab bar and the stack of views in step. Tabs are added in level order, so
// a tab index is also a level index, and active_ holds the active one, -1 until the first level
// arrives. A click on a tab and a call from code both go through SetActiveLevel, which moves the
// stack and the bar, then runs the handler. Captions, visibility and tab position are plain
// fields, so a change to them shows only after LevelsChanged.
int TGridLevel::Index() const {
    for (int i = 0; i < grid_.LevelCount(); ++i)
        if (grid_.Level(i) == this) return i;
    return -1;
}

TGrid::TGrid(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("Tabs");
    tabs_->setDrawBase(true);
    stack_ = new QStackedWidget(this);
    layout->addWidget(tabs_);
    layout->addWidget(stack_, 1);
    tabs_->hide();
    // QTabBar reports -1 when no tab is current, so the range is checked before Level, whose at()
    // would throw.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < LevelCount() && index != active_) Guarded([&] { SetActiveLevel(Level(index)); });
    });
}

TGrid::~TGrid() = default;

TGridTableView* TGrid::CreateView(const std::string& name) {
    auto* view = new TGridTableView(stack_);
    view->setObjectName(QString::fromStdString(name));
    // The stack is the Qt parent and deletes the view; views_ only points to it.
    views_.push_back(view);
    stack_->addWidget(view);
    return view;
}

TGridLevel* TGrid::AddLevel(TGridTableView* view, const std::string& caption) {
    levels_.push_back(std::make_unique<TGridLevel>(*this, view));
    TGridLevel* level = levels_.back().get();
    level->Caption = caption;
    // The count already includes the new level: the first one in a grid named Main becomes
    // MainLevel1.
    level->Name = Name() + "Level" + std::to_string(levels_.size());
    if (view != nullptr) view->SetOwner(this, level);
    // The first level becomes active without a call to OnActiveTabChanged.
    if (active_ < 0) {
        active_ = 0;
        if (view != nullptr) stack_->setCurrentWidget(view);
    }
    LevelsChanged();
    return level;
}

TGridTableView* TGrid::FindView(const std::string& name) const {
    for (TGridTableView* view : views_)
        if (SameText(view->Name(), name)) return view;
    return nullptr;
}

TGridLevel* TGrid::LevelOf(const TGridTableView* view) const {
    for (const auto& level : levels_)
        if (level->GridView() == view) return level.get();
    return nullptr;
}

TGridLevel* TGrid::ActiveLevel() const { return active_ >= 0 && active_ < LevelCount() ? Level(active_) : nullptr; }

TGridTableView* TGrid::ActiveView() const {
    TGridLevel* level = ActiveLevel();
    return level != nullptr ? level->GridView() : nullptr;
}

void TGrid::SetActiveLevel(TGridLevel* level) {
    const int index = level != nullptr ? level->Index() : -1;
    if (index < 0 || index == active_) return;
    active_ = index;
    if (level->GridView() != nullptr) stack_->setCurrentWidget(level->GridView());
    {
        // Blocked so that moving the bar from code does not come back through currentChanged.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(index);
    }
    if (OnActiveTabChanged) OnActiveTabChanged(*this, level);
}

void TGrid::LevelsChanged() {
    // QTabBar selects the first tab added to it and signals that; blocked, a rebuild cannot pass
    // for a user's click.
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > LevelCount()) tabs_->removeTab(tabs_->count() - 1);
    for (int i = 0; i < LevelCount(); ++i) {
        const QString caption = QString::fromStdString(Level(i)->Caption);
        if (i < tabs_->count())
            tabs_->setTabText(i, caption);
        else
            tabs_->addTab(caption);
        tabs_->setTabVisible(i, Level(i)->Visible);
    }
    if (active_ >= 0) tabs_->setCurrentIndex(active_);
    tabs_->setVisible(TabsPosition == TTabsPosition::Top);
}

}  // namespace vesora::grid
