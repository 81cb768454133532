// Column titles shown whole.
#include "foundation/forms/header_titles.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>

namespace vesora {
namespace {

// Widens columns that are narrower than their titles. An application-wide event filter sees each
// header's first show and attaches a keeper as the header's child; the keeper listens to the
// header's size signals and queues a single pass through the event loop. Waiting for the queue
// lets a window finish setting its widths before they are compared with the titles.
constexpr const char* kKeeperName = "vesoraHeaderTitles";

// Widens the header's columns once the changes of the moment are done.
class THeaderTitles final : public QObject {
public:
    explicit THeaderTitles(QHeaderView& header) : QObject(&header), header_(header) {
        setObjectName(kKeeperName);
        connect(&header, &QHeaderView::sectionResized, this, &THeaderTitles::Later);
        connect(&header, &QHeaderView::sectionCountChanged, this, &THeaderTitles::Later);
        connect(&header, &QHeaderView::geometriesChanged, this, &THeaderTitles::Later);
        Later();
    }

    void Later() {
        // Twenty resized columns in one go emit twenty signals but queue one pass.
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] { Widen(); }, Qt::QueuedConnection);
    }

private:
    void Widen() {
        // Cleared first, because the resizing below signals sectionResized and must be able to
        // queue another pass. That pass finds the titles fitting and resizes nothing, which ends
        // the cycle.
        pending_ = false;
        // A column the user is dragging is the user's.
        if (QApplication::mouseButtons() != Qt::NoButton && header_.underMouse()) return;
        if (header_.model() == nullptr) return;
        const bool lastStretches = header_.stretchLastSection();
        for (int i = 0; i < header_.count(); ++i) {
            if (header_.isSectionHidden(i)) continue;
            // In the other modes the header computes the size itself and resizeSection has no
            // lasting effect.
            if (header_.sectionResizeMode(i) != QHeaderView::Interactive &&
                header_.sectionResizeMode(i) != QHeaderView::Fixed)
                continue;
            if (lastStretches && header_.visualIndex(i) == header_.count() - 1 - header_.hiddenSectionCount()) continue;
            if (header_.model()->headerData(i, header_.orientation()).toString().isEmpty()) continue;
            const int title = header_.sectionSizeHint(i);
            // Columns only grow: with a title needing 85, a width of 60 becomes 85 and one of 120
            // stays.
            if (header_.sectionSize(i) < title) header_.resizeSection(i, title);
        }
    }

    QHeaderView& header_;
    bool pending_ = false;
};

// Gives each header its keeper as it first shows.
class THeaderWatcher final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* header = qobject_cast<QHeaderView*>(watched)) KeepHeaderTitlesWhole(*header);
        // False lets the event go on to its widget; the filter only watches.
        return false;
    }
};

QPointer<THeaderWatcher>& Watcher() {
    // The QPointer turns null when the watcher is deleted, so the watching can be started again
    // later and ending it twice does no harm.
    static QPointer<THeaderWatcher> watcher;
    return watcher;
}

}  // namespace

void KeepHeaderTitlesWhole(QHeaderView& header) {
    if (header.orientation() != Qt::Horizontal) return;
    // A header shown again already has its keeper; a second one would double the work, so the
    // first just takes another look.
    if (auto* keeper = header.findChild<THeaderTitles*>(kKeeperName, Qt::FindDirectChildrenOnly)) {
        keeper->Later();
        return;
    }
    new THeaderTitles(header);
}

void KeepEveryHeaderTitleWhole() {
    if (!Watcher().isNull() || QApplication::instance() == nullptr) return;
    Watcher() = new THeaderWatcher;
    QApplication::instance()->installEventFilter(Watcher());
}

void EndKeepingHeaderTitlesWhole() {
    // Qt drops the event filter with the object. Keepers already attached belong to their headers
    // and go with them.
    delete Watcher().data();
}

}  // namespace vesora
