#include "modules/notes/event_type_icon.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace vesora {

std::string IconBitmap(const QImage& picture, int width, int height) {
    if (picture.isNull()) return {};
    const QImage icon = picture.convertToFormat(QImage::Format_ARGB32)
                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "BMP");
    return bytes.toStdString();
}

std::optional<std::string> IconBitmapFromFile(const std::string& path, int width, int height) {
    QImageReader reader(QString::fromStdString(path));
    const QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    return IconBitmap(picture, width, height);
}

QImage StoredIcon(const std::string& bytes) {
    QImage image;
    if (!bytes.empty()) image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return image;
}

}  // namespace vesora
