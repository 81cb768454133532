/*
 * Lays out and paints the tabs of a hidden tab bar in wrapped rows. TabRects is the one source of
 * geometry: painting, clicks, the row count and the height all read its rectangles, so they agree
 * at a given width. Attach inserts the strip just before its stand in a box layout and calls
 * Follow, which fixes the height; later the event filter and resizeEvent call Follow again. Bar
 * and stand are held by QPointer, and the measuring and painting methods test the bar for null
 * before they reach TabSize, which does not.
 */
#include "shell/tab_rows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace vesora {

namespace {

constexpr char kRowsName[] = "TabRows";
const QSize kMarkSize(16, 16);

}  // namespace

TTabRows::TTabRows(QTabBar& tabs, QWidget& stand) : tabs_(&tabs), stand_(&stand) {
    setObjectName(QString::fromLatin1(kRowsName));
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    // A repaint is enough here, since TabSize does not depend on which tab is current.
    connect(&tabs, &QTabBar::currentChanged, this, [this] { update(); });
    // A name, a mark or a hidden tab changed asks the bar's holder for a new
    // layout; the strip follows.
    if (QWidget* container = stand.parentWidget()) container->installEventFilter(this);
    stand.installEventFilter(this);
    // For a bare bar the stand is the bar itself, which already has the filter from the line
    // above.
    if (&stand != &tabs) tabs.installEventFilter(this);
}

// Finds a strip by object name and bar, so no list of strips is kept. Only direct children are
// searched, which leaves out strips of nested pages; the bar is compared because one container may
// hold several strips.
TTabRows* TTabRows::Of(const QTabBar& tabs, const QWidget& stand) {
    QWidget* container = stand.parentWidget();
    if (container == nullptr) return nullptr;
    for (auto* rows :
         container->findChildren<TTabRows*>(QString::fromLatin1(kRowsName), Qt::FindDirectChildrenOnly))
        if (rows->tabs_ == &tabs) return rows;
    return nullptr;
}

// The layout and the stand's place in it are checked before anything is created or hidden, so a
// null result has changed nothing. The strip takes the stand's index and pushes the stand one
// further: a stand at 2 moves to 3.
TTabRows* TTabRows::Attach(QTabBar& tabs, QWidget& stand) {
    if (TTabRows* rows = Of(tabs, stand)) return rows;
    QWidget* container = stand.parentWidget();
    auto* box = container != nullptr ? qobject_cast<QBoxLayout*>(container->layout()) : nullptr;
    const int at = box != nullptr ? box->indexOf(&stand) : -1;
    if (at < 0) return nullptr;
    auto* rows = new TTabRows(tabs, stand);
    // The container now owns the strip, and Of can find it among the children.
    rows->setParent(container);
    box->insertWidget(at, rows);
    tabs.hide();
    // laidHeight_ starts at -1 and a computed height is at least 0, so this first call sets the
    // height.
    rows->Follow();
    return rows;
}

// The strip is deleted at once, not later, so an Attach straight afterwards cannot find the old
// one. Without a strip the bar's own visibility is left alone.
void TTabRows::Detach(QTabBar& tabs, QWidget& stand) {
    TTabRows* rows = Of(tabs, stand);
    if (rows == nullptr) return;
    delete rows;
    tabs.show();
}

TTabRows* TTabRows::Of(const QTabWidget& pages) { return Of(*pages.tabBar(), pages); }
TTabRows* TTabRows::Attach(QTabWidget& pages) { return Attach(*pages.tabBar(), pages); }
void TTabRows::Detach(QTabWidget& pages) { Detach(*pages.tabBar(), pages); }
TTabRows* TTabRows::Of(const QTabBar& tabs) { return Of(tabs, tabs); }
TTabRows* TTabRows::Attach(QTabBar& tabs) { return Attach(tabs, tabs); }
void TTabRows::Detach(QTabBar& tabs) { Detach(tabs, tabs); }

// The size the style gives one tab. The caller must have checked tabs_ and pass a valid index. A
// text 50 wide with a mark starts as 50 + 16 + 4 = 70, before the style adds its spacing. The
// height allows for the mark even on a tab that has none.
QSize TTabRows::TabSize(int index) const {
    const QFontMetrics metrics = fontMetrics();
    const QString text = tabs_->tabText(index);
    const bool marked = !tabs_->tabIcon(index).isNull();
    QSize content(metrics.size(Qt::TextShowMnemonic, text).width() + (marked ? kMarkSize.width() + 4 : 0),
                  std::max(metrics.height(), kMarkSize.height()));
    content += QSize(style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this),
                     style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, this));
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.text = text;
    if (marked) option.icon = tabs_->tabIcon(index);
    option.iconSize = kMarkSize;
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, content, this);
}

// The tallest visible tab sets the height of all rows; it is 0 when no tab is visible.
int TTabRows::RowHeight() const {
    int height = 0;
    if (tabs_ != nullptr)
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->isTabVisible(i)) height = std::max(height, TabSize(i).height());
    return height;
}

std::vector<std::pair<int, QRect>> TTabRows::TabRects(int width) const {
    std::vector<std::pair<int, QRect>> rects;
    if (tabs_ == nullptr) return rects;
    const int rowHeight = RowHeight();
    int x = 0, y = 0;
    for (int i = 0; i < tabs_->count(); ++i) {
        // A hidden tab takes no room, but i still counts it, so the index in each pair is the
        // bar's own and not the place in the list.
        if (!tabs_->isTabVisible(i)) continue;
        const int tabWidth = TabSize(i).width();
        // At width 100, tabs of 60, 30 and 50 put the third on a new row, since 90 + 50 passes
        // 100; a tab ending exactly at 100 stays. The test x > 0 keeps a tab wider than the strip
        // from leaving an empty row before it.
        if (x > 0 && x + tabWidth > width) {
            x = 0;
            y += rowHeight;
        }
        rects.emplace_back(i, QRect(x, y, tabWidth, rowHeight));
        x += tabWidth;
    }
    return rects;
}

int TTabRows::RowCount() const {
    const auto rects = TabRects(width());
    // bottom() is the last pixel inside the rectangle: two rows of 20 end at 39, and 39 / 20 + 1 =
    // 2. The max avoids a division by zero.
    return rects.empty() ? 0 : rects.back().second.bottom() / std::max(1, RowHeight()) + 1;
}

int TTabRows::heightForWidth(int width) const {
    const auto rects = TabRects(width);
    return rects.empty() ? 0 : rects.back().second.bottom() + 1;
}

QSize TTabRows::sizeHint() const {
    int widest = 0;
    // At this width the tabs normally share one row, so the last value kept is the right edge of
    // the last tab, the width of them all.
    for (const auto& [index, rect] : TabRects(QWIDGETSIZE_MAX))
        widest = rect.right() + 1;
    return {widest, heightForWidth(width() > 0 ? width() : widest)};
}

QSize TTabRows::minimumSizeHint() const {
    // A minimum width of 0 lets the layout make the strip narrower than its tabs, which then wrap.
    return {0, heightForWidth(width())};
}

void TTabRows::Follow() {
    const int height = heightForWidth(width());
    if (height != laidHeight_) {
        // Stored before the height is set, because setFixedHeight can resize the strip and so
        // enter Follow again. The comparison also ends the circle in which updateGeometry asks the
        // container for a layout and the filter answers that request with Follow.
        laidHeight_ = height;
        setFixedHeight(height);
        updateGeometry();
    }
    update();
}

// Only listens: the events go on to their widgets.
bool TTabRows::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
            if (tabs_ != nullptr && stand_ != nullptr &&
                (watched == tabs_ || watched == stand_ || watched == stand_->parentWidget()))
                Follow();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void TTabRows::paintEvent(QPaintEvent*) {
    if (tabs_ == nullptr) return;
    QPainter painter(this);
    const auto rects = TabRects(width());
    for (std::size_t n = 0; n < rects.size(); ++n) {
        const auto& [index, rect] = rects[n];
        QStyleOptionTab option;
        option.initFrom(this);
        option.rect = rect;
        option.shape = QTabBar::RoundedNorth;
        option.text = tabs_->tabText(index);
        option.icon = tabs_->tabIcon(index);
        option.iconSize = kMarkSize;
        const QColor textColour = tabs_->tabTextColor(index);
        if (textColour.isValid()) option.palette.setColor(foregroundRole(), textColour);
        // Rows have equal height, so the top gives the row number: 40 / 20 = 2.
        option.row = rect.top() / std::max(1, rect.height());
        // Neighbours with another top lie on another row. Tops of 0, 0, 0 and 20 give Beginning,
        // Middle, End and OnlyOneTab.
        const bool first = n == 0 || rects[n - 1].second.top() != rect.top();
        const bool last = n + 1 == rects.size() || rects[n + 1].second.top() != rect.top();
        option.position = first && last ? QStyleOptionTab::OnlyOneTab
                          : first       ? QStyleOptionTab::Beginning
                          : last        ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
        if (index == tabs_->currentIndex()) option.state |= QStyle::State_Selected;
        // initFrom took the enabled state from the strip, so a disabled tab has to clear it for
        // itself.
        if (!tabs_->isTabEnabled(index)) option.state &= ~QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    }
}

void TTabRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Follow();
}

void TTabRows::mousePressEvent(QMouseEvent* event) {
    if (tabs_ == nullptr || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The same width as in paintEvent, so the click is matched against the places painted. A
    // disabled tab does not match, and the press goes to the base class.
    for (const auto& [index, rect] : TabRects(width()))
        if (rect.contains(event->position().toPoint()) && tabs_->isTabEnabled(index)) {
            // As a click on the bar: the click is told, then the tab becomes current.
            emit tabs_->tabBarClicked(index);
            // A slot told of the click may have deleted the bar, which clears tabs_.
            if (tabs_ != nullptr) tabs_->setCurrentIndex(index);
            update();
            return;
        }
    QWidget::mousePressEvent(event);
}

}  // namespace vesora
