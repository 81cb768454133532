/*
 * Turns a picture file into a small group icon and converts icons to and from stored bytes.
 * LoadGroupPicture recognises metafiles by their leading bytes, converts them to SVG and draws
 * that; other data goes to Qt's image readers. GroupIconFromPicture then shrinks the result and
 * cuts the icon from its middle. Loading reports failure by throwing, whereas IconFromBytes
 * returns a null image.
 */
#include "modules/contacts/group_icons.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace vesora::contacts {

namespace {

constexpr int kBox = 20;
constexpr int kIcon = 16;
// Metafiles are drawn at this size before the picture box stretches them.
constexpr int kDrawSize = 64;

// Reads four bytes, lowest first, so D7 CD C6 9A gives 0x9AC6CDD7. Data too short gives 0, which
// matches neither signature tested below.
std::uint32_t Le32(const std::string& data, std::size_t at) {
    if (data.size() < at + 4) return 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    return value;
}

// The first record type alone is too weak a test, so the " EMF" mark at offset 40 must match too;
// that needs at least 44 bytes.
bool IsEmf(const std::string& data) { return Le32(data, 0) == 1 && data.size() >= 44 && data.compare(40, 4, " EMF") == 0; }

bool IsWmf(const std::string& data) {
    if (Le32(data, 0) == 0x9AC6CDD7u) return true;  // placeable header
    if (data.size() < 18) return false;
    const auto type = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8;
    // A metafile without the placeable header is known by its header length, counted in 16-bit
    // words: 9 words are the 18 bytes required above.
    const auto header = static_cast<unsigned char>(data[2]) | static_cast<unsigned char>(data[3]) << 8;
    return (type == 1 || type == 2) && header == 9;
}

// Stretches the drawing over the whole square whatever its proportions; the transparent fill
// matters because a new QImage starts with undefined pixels.
QImage FromSvg(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) throw std::runtime_error("dessin vectoriel illisible");
    QImage image(kDrawSize, kDrawSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// Takes the data by value because emf2svg wants a writable buffer.
QImage FromEmf(std::string data) {
    generatorOptions options{};
    // No namespace prefix: plain SVG elements (a prefix is also a string the
    // library never frees).
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.emfplus = true;
    options.imgWidth = kDrawSize;
    options.imgHeight = kDrawSize;
    char* out = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(data.data(), data.size(), &out, &length, &options);
    // The text is copied and the C buffer freed before the result is tested, so the throw below
    // leaks nothing.
    const QByteArray svg = out != nullptr ? QByteArray(out, static_cast<qsizetype>(length)) : QByteArray();
    std::free(out);
    if (ok == 0 || svg.isEmpty()) throw std::runtime_error("métafichier EMF illisible");
    return FromSvg(svg);
}

QImage FromWmf(std::string data) {
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL, &options) != wmf_E_None) {
        if (api != nullptr) wmf_api_destroy(api);
        throw std::runtime_error("métafichier WMF illisible");
    }
    char* out = nullptr;
    unsigned long length = 0;
    bool played = false;
    wmfD_Rect bounds{};
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), static_cast<long>(data.size())) ==
        wmf_E_None) {
        // The scan comes first because it yields the bounds that both the SVG device and wmf_play
        // need.
        if (wmf_scan(api, 0, &bounds) == wmf_E_None) {
            wmf_svg_t* device = WMF_SVG_GetData(api);
            device->out = wmf_stream_create(api, nullptr);
            device->Description = const_cast<char*>("icon");
            device->bbox = bounds;
            device->width = kDrawSize;
            device->height = kDrawSize;
            played = wmf_play(api, 0, &bounds) == wmf_E_None;
            // Closing the memory stream is what hands over the text and its length, so it happens
            // even when playing failed; played keeps the outcome for later.
            wmf_stream_destroy(api, device->out, &out, &length);
        }
        wmf_mem_close(api);
    }
    // The library owns what it allocated, the stream's text included, until
    // the API goes.
    const QByteArray svg = out != nullptr ? QByteArray(out, static_cast<qsizetype>(length)) : QByteArray();
    wmf_api_destroy(api);
    // Tested only after the API is destroyed, so a failure leaves nothing allocated.
    if (!played || svg.isEmpty()) throw std::runtime_error("métafichier WMF illisible");
    return FromSvg(svg);
}

}  // namespace

// Throws for a missing path, a folder, a file that cannot be read, or content no reader accepts,
// an empty file included. The error_code overload keeps the filesystem check itself from throwing.
QImage LoadGroupPicture(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error("pas un fichier ordinaire : " + path);
    std::ifstream file(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) throw std::runtime_error("lecture impossible : " + path);
    // The metafile tests run before Qt's readers, which get only what neither test claims.
    if (IsEmf(data)) return FromEmf(std::move(data));
    if (IsWmf(data)) return FromWmf(std::move(data));
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size())) || image.isNull())
        throw std::runtime_error("format de graphique inconnu : " + path);
    return image;
}

// Ignores proportions: a 40 by 10 picture also becomes 20 by 20.
QImage PictureBoxImage(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_ARGB32).scaled(kBox, kBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage GroupIconFromPicture(const QImage& picture) {
    QImage icon(kIcon, kIcon, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Copies pixels 2 to 17 of the 20-pixel box in each direction, dropping a 2-pixel edge on
    // every side instead of scaling again.
    painter.drawImage(QPoint(0, 0), PictureBoxImage(picture), QRect(2, 2, kIcon, kIcon));
    painter.end();
    return icon;
}

std::string IconBytes(const QImage& icon) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "BMP");
    return bytes.toStdString();
}

// Empty or undecodable bytes give a null image, so callers test isNull rather than catch.
QImage IconFromBytes(const std::string& bytes) {
    QImage image;
    if (bytes.empty()) return image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return image;
}

}  // namespace vesora::contacts
