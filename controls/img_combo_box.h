// TImgComboBox: a combo box that draws image N of its image list before item
// N, in its list and in its closed box. With a list its items are image
// height + 3 pixels high; without one it is a plain combo box. OnDrawItem,
// when assigned, draws the items in its place.
#pragma once

#include <QComboBox>
#include <functional>

namespace vesora {

namespace ui {
class ImageList;
}

class TImgComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TImgComboBox(QWidget* parent = nullptr);

    ui::ImageList* GetImageList() const { return imageList_; }
    void SetImageList(ui::ImageList* list);

    // Draws item `index` (-1 for none) in the rectangle.
    std::function<void(QPainter& painter, int index, const QRect& rect, bool selected)> OnDrawItem;

    // The drawing of one item: the image at (left + 2, top + 1), the text
    // after the image, centred in height.
    void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ImageList* imageList_ = nullptr;
};

}  // namespace vesora
