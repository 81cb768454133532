// The grid companion and the chains of dataset handlers companions share.
#include "controls/info_cx_grid.h"

#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "controls/util_dev_express.h"
#include "foundation/cursor_stack.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"

namespace vesora {

namespace {

// The companions following one dataset, and the handlers the dataset had
// before the first of them.
struct TCompanionChain {
    TDataSet* DataSet = nullptr;
    TDataSetNotifyEvent AfterOpen, AfterPost, AfterDelete, AfterRefresh;
    // In joining order, which is also the calling order. The pointers are not owned; a companion
    // takes itself out through Leave when it is destroyed.
    std::vector<tInfocxGrid*> Members;
};

// The map holds the lasting reference to each chain and the dispatchers only weak ones, so erasing
// an entry ends the chain.
std::map<TDataSet*, std::shared_ptr<TCompanionChain>>& Chains() {
    static std::map<TDataSet*, std::shared_ptr<TCompanionChain>> chains;
    return chains;
}

// A dataset event: the handler that was there first, then each companion.
TDataSetNotifyEvent Dispatcher(const std::weak_ptr<TCompanionChain>& weak, TDataSetNotifyEvent TCompanionChain::*saved,
                               void (tInfocxGrid::*event)(TDataSet*)) {
    return [weak, saved, event](TDataSet* dataSet) {
        const std::shared_ptr<TCompanionChain> chain = weak.lock();
        if (!chain) return;
        if (const TDataSetNotifyEvent& own = (*chain).*saved) own(dataSet);
        // A companion may go while the others run: walk a copy, skip the gone.
        const std::vector<tInfocxGrid*> members = chain->Members;
        // If A, B and C are members and A's handler destroys C, the copy still lists C but the
        // search in the live list fails and C is not called. A companion that joins during the run
        // waits for the next event.
        for (tInfocxGrid* member : members)
            if (std::find(chain->Members.begin(), chain->Members.end(), member) != chain->Members.end())
                (member->*event)(dataSet);
    };
}

// The dataset's handlers are saved and replaced only when its chain is created. Doing so again for
// a second companion would save the dispatcher as the handler it has to call first, and it would
// call itself without end.
void Join(tInfocxGrid* companion, TDataSet* dataSet) {
    std::shared_ptr<TCompanionChain>& chain = Chains()[dataSet];
    if (!chain) {
        chain = std::make_shared<TCompanionChain>();
        chain->DataSet = dataSet;
        chain->AfterOpen = dataSet->AfterOpen;
        chain->AfterPost = dataSet->AfterPost;
        chain->AfterDelete = dataSet->AfterDelete;
        chain->AfterRefresh = dataSet->AfterRefresh;
        const std::weak_ptr<TCompanionChain> weak = chain;
        dataSet->AfterOpen = Dispatcher(weak, &TCompanionChain::AfterOpen, &tInfocxGrid::Evento_AfterOpen);
        dataSet->AfterPost = Dispatcher(weak, &TCompanionChain::AfterPost, &tInfocxGrid::Evento_AfterPost);
        dataSet->AfterDelete = Dispatcher(weak, &TCompanionChain::AfterDelete, &tInfocxGrid::Evento_AfterDelete);
        dataSet->AfterRefresh = Dispatcher(weak, &TCompanionChain::AfterRefresh, &tInfocxGrid::Evento_AfterRefresh);
    }
    chain->Members.push_back(companion);
}

// With two companions, the first to leave only shortens the list; the second finds it empty and
// puts the saved handlers back. The map entry goes last, because chain refers to the object it
// holds.
void Leave(tInfocxGrid* companion, TDataSet* dataSet) {
    const auto found = Chains().find(dataSet);
    if (found == Chains().end()) return;
    TCompanionChain& chain = *found->second;
    std::erase(chain.Members, companion);
    if (!chain.Members.empty()) return;
    dataSet->AfterOpen = chain.AfterOpen;
    dataSet->AfterPost = chain.AfterPost;
    dataSet->AfterDelete = chain.AfterDelete;
    dataSet->AfterRefresh = chain.AfterRefresh;
    Chains().erase(found);
}

}  // namespace

tInfocxGrid::tInfocxGrid(QWidget* form) : QObject(form), Form(form) {}

tInfocxGrid::~tInfocxGrid() {
    // Uses joined_ and not DataSet, which is public and may have been changed since the chain was
    // joined.
    if (joined_ != nullptr) Leave(this, joined_);
}

void tInfocxGrid::JoinDataSetChain() {
    // Joining the same dataset again does nothing, so a companion is never listed twice and counts
    // once per event.
    if (DataSet == nullptr || joined_ == DataSet) return;
    if (joined_ != nullptr) Leave(this, joined_);
    joined_ = DataSet;
    Join(this, DataSet);
}

// Climbs from the component through its parents and looks only at the direct children of each, so
// the nearest holder of the name wins. A component "Orders" with the prefix "InfocxGrid" is looked
// up as "InfocxGridOrders". A null component or one that is not a widget gives nullptr.
tInfocxGrid* FindCompanion(const QObject* component, const char* prefix) {
    const auto* widget = qobject_cast<const QWidget*>(component);
    if (widget == nullptr) return nullptr;
    const QString name = QString::fromLatin1(prefix) + component->objectName();
    // The companion belongs to the form, which holds the component somewhere inside.
    for (const QWidget* form = widget; form != nullptr; form = form->parentWidget())
        if (auto* companion = form->findChild<tInfocxGrid*>(name, Qt::FindDirectChildrenOnly)) return companion;
    return nullptr;
}

// A grid takes precedence over the dataset. No active view, a closed dataset, a negative count or
// an exception from the dataset is reported as 0.
void tInfocxGrid::ReportRecordCount() {
    if (!OnRecordCount) return;
    int count = 0;
    if (Grid != nullptr) {
        if (grid::TGridTableView* view = Grid->ActiveView()) count = UtilDevExpress::CountViewRecords(*view);
    } else if (DataSet != nullptr) {
        try {
            count = DataSet->Active() ? std::max(0, DataSet->RecordCount()) : 0;
        } catch (...) {
            count = 0;
        }
    }
    OnRecordCount(count);
}

// These four share the signature Dispatcher takes as a member pointer. The dataset passed in is
// ignored, since the count comes from the companion's own fields.
void tInfocxGrid::Evento_AfterOpen(TDataSet*) { ReportRecordCount(); }
void tInfocxGrid::Evento_AfterPost(TDataSet*) { ReportRecordCount(); }
void tInfocxGrid::Evento_AfterDelete(TDataSet*) { ReportRecordCount(); }
void tInfocxGrid::Evento_AfterRefresh(TDataSet*) { ReportRecordCount(); }

void tInfocxGrid::Evento_FilterChanged(grid::TGridTableView& sender) {
    if (SavedFilterChanged) SavedFilterChanged(sender);
    ReportRecordCount();
}

void tInfocxGrid::Evento_ActiveTabChanged(grid::TGrid& sender, grid::TGridLevel* level) {
    if (SavedActiveTabChanged) SavedActiveTabChanged(sender, level);
    if (DataSet != nullptr && level != nullptr) {
        UtilSistema::THourglass busy;
        DataSet->DisableControls();
        // The scroll handler is set aside while views are rebound and the dataset may open. It is
        // cleared explicitly because a moved-from std::function has no guaranteed state.
        TDataSetNotifyEvent afterScroll = std::move(DataSet->AfterScroll);
        DataSet->AfterScroll = nullptr;
        // Only the view of the active tab is bound to the data source.
        struct TBack {
            TDataSet& Data;
            TDataSetNotifyEvent& AfterScroll;
            // Runs on an exception too, for instance from Open. Controls are enabled first, so a
            // scroll event raised by that still finds no handler.
            ~TBack() {
                Data.EnableControls();
                Data.AfterScroll = AfterScroll;
            }
        } back{*DataSet, afterScroll};
        UtilDevExpress::DetachGridViews(sender);
        if (level->GridView() != nullptr) level->GridView()->SetDataSource(DataSource);
        UtilDevExpress::UpdateGridModes(sender);
        if (!DataSet->Active()) DataSet->Open();
    }
    // Called once here, after the handler is back, in place of the calls held off above.
    if (DataSet != nullptr && DataSet->AfterScroll) DataSet->AfterScroll(DataSet);
    ReportRecordCount();
}

}  // namespace vesora
