// Pictures of one size by index.
#include <QPainter>

#include "platform/ui/image_list.h"

namespace vesora::ui {

int ImageList::Add(const QPixmap& picture) {
    // An empty place (a null picture) stays empty: there is nothing to scale.
    if (picture.isNull() || (picture.width() == width_ && picture.height() == height_)) {
        images_.push_back(picture);
    } else {
        images_.push_back(picture.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return Count() - 1;
}

QPixmap ImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return QPixmap();
    return images_[static_cast<size_t>(index)];
}

QIcon ImageList::Icon(int index) const {
    const QPixmap picture = Image(index);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

void ImageList::Draw(QPainter& painter, int x, int y, int index) const {
    const QPixmap picture = Image(index);
    if (!picture.isNull()) painter.drawPixmap(x, y, picture);
}

}  // namespace vesora::ui
