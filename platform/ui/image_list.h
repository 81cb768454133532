// A list of pictures of one size, addressed by index: the images that combo
// boxes draw before their items and that the tray icon picks its icon from.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <vector>

class QPainter;

namespace vesora::ui {

class ImageList {
public:
    ImageList(int width = 16, int height = 16) : width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }

    // Adds a picture, scaled to the list's size when it differs; gives its index.
    int Add(const QPixmap& picture);
    // The picture at index, or a null picture for an index outside the list.
    QPixmap Image(int index) const;
    QIcon Icon(int index) const;
    void Draw(QPainter& painter, int x, int y, int index) const;

private:
    int width_;
    int height_;
    std::vector<QPixmap> images_;
};

}  // namespace vesora::ui
