// Storing and decoding record pictures.
#include "modules/notes/picture_storage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <stdexcept>

#include "modules/notes/image_rules.h"

namespace vesora::notes {

QImage DecodePicture(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return {};
    // The array borrows the vector's memory instead of copying it, so bytes must stay unchanged
    // until read() is done; the returned image has its own pixels.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kPictureMemoryLimitMb);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    return image;
}

// A JPEG goes back byte for byte without being decoded, which spares it a second lossy
// compression; anything else is decoded, flattened and encoded.
std::vector<uint8_t> PictureBytesForStorage(const std::vector<uint8_t>& fileBytes) {
    if (IsJpeg(fileBytes)) return fileBytes;
    QImage image = DecodePicture(fileBytes);
    if (image.isNull()) throw std::runtime_error("image illisible");
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kStoredJpegQuality);
    // JPEG has no transparency: transparent pixels become white.
    QImage opaque(image.size(), QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so the fill must come before the drawing.
    opaque.fill(Qt::white);
    {
        // The inner block ends the painter before the writer reads the image.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    if (!writer.write(opaque)) throw std::runtime_error(writer.errorString().toStdString());
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace vesora::notes
