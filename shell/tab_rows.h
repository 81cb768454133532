// Page names on as many rows as the width needs. A tab bar keeps one row and
// scrolls the names that do not fit; with the multi-line tabs option this
// strip stands in its place above the pages, whether the bar belongs to a
// tab widget or stands alone over a stack of pages. It keeps nothing of its
// own: the names, their marks and colours, the hidden tabs and the current
// page are read from the bar each time the strip is laid out or painted, and
// a click on a name does what a click on the bar would.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <utility>
#include <vector>

class QTabBar;
class QTabWidget;

namespace vesora {

class TTabRows : public QWidget {
public:
    // Puts the strip over pages in the box layout that holds them and hides
    // the tab bar; null, with the tab bar left as it was, when pages lies in
    // no box layout. A second call gives the strip already there.
    static TTabRows* Attach(QTabWidget& pages);
    // Takes the strip away and shows the tab bar again.
    static void Detach(QTabWidget& pages);
    static TTabRows* Of(const QTabWidget& pages);
    // The same for a bare tab bar over its pages: the strip takes the bar's
    // place in its box layout.
    static TTabRows* Attach(QTabBar& tabs);
    static void Detach(QTabBar& tabs);
    static TTabRows* Of(const QTabBar& tabs);

    // The visible tabs (page index, place) laid out in rows at a width: in
    // page order, a name that would pass the right edge starting a new row.
    std::vector<std::pair<int, QRect>> TabRects(int width) const;
    int RowCount() const;
    // Lays the strip out again when its height at the present width changed,
    // and paints it again: for changes the hidden bar cannot tell (a new
    // current tab set quietly, a mark, a colour).
    void Follow();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // stand is what holds the bar's place in the layout: the tab widget, or
    // the bar itself.
    TTabRows(QTabBar& tabs, QWidget& stand);
    static TTabRows* Of(const QTabBar& tabs, const QWidget& stand);
    static TTabRows* Attach(QTabBar& tabs, QWidget& stand);
    static void Detach(QTabBar& tabs, QWidget& stand);
    QSize TabSize(int index) const;
    int RowHeight() const;

    QPointer<QTabBar> tabs_;
    QPointer<QWidget> stand_;
    int laidHeight_ = -1;
};

}  // namespace vesora
