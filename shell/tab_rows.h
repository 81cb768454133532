// A tab widget's page names on as many rows as its width needs. The tab
// widget's own bar keeps one row and scrolls the names that do not fit; with
// the multi-line tabs option this strip stands above the pages in its place.
// It keeps nothing of its own: the names, their marks, the hidden tabs and
// the current page are read from the tab widget each time the strip is laid
// out or painted, and a click on a name shows its page.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <utility>
#include <vector>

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

    // The visible tabs (page index, place) laid out in rows at a width: in
    // page order, a name that would pass the right edge starting a new row.
    std::vector<std::pair<int, QRect>> TabRects(int width) const;
    int RowCount() const;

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
    explicit TTabRows(QTabWidget& pages);
    QSize TabSize(int index) const;
    int RowHeight() const;
    // Lays the strip out again when its height at the present width changed.
    void Follow();

    QPointer<QTabWidget> pages_;
    int laidHeight_ = -1;
};

}  // namespace vesora
