/*
 * Converts pictures to the bitmap bytes in which icons are stored, and back. A chosen file passes
 * through ChosenIcon, IconBitmapFromFile and IconBitmap, while StoredIcon decodes the bytes for
 * display. An empty string stands for no icon, whereas nullopt means that no icon could be made
 * from the file.
 */
#include "modules/notes/event_type_icon.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <stdexcept>

#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"

namespace vesora {

std::string IconBitmap(const QImage& picture, int width, int height) {
    if (picture.isNull()) return {};
    // Both sides are forced to the given size: 64 x 32 becomes 16 x 16, squeezed in width. The
    // last conversion drops the alpha channel, so no transparency is stored.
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
    // Empty or undecodable bytes leave a null image, which callers must test with isNull.
    if (!bytes.empty()) image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return image;
}

std::optional<std::string> ChosenIcon(const std::string& file, int width, int height,
                                      const std::string& failureText) {
    if (!std::filesystem::exists(file)) {
        Avisos::ShowMessageBox("", "Le fichier suivant n'existe pas :\r\r" + file, Avisos::mkWarning);
        return std::nullopt;
    }
    auto icon = IconBitmapFromFile(file, width, height);
    if (!icon) {
        // Nothing was thrown: the exception is made only to carry the file name to the error
        // handler.
        Excepciones::ExcepcionGlobal().HandleException(std::make_exception_ptr(std::runtime_error(file)), failureText);
        return std::nullopt;
    }
    // The folder is remembered only once the picture has been read.
    Comun::Options().IconsFolder.Set(std::filesystem::path(file).parent_path().string());
    return icon;
}

bool ConfirmIconRemoval() {
    return Avisos::AskQuestion("",
                               "En éliminant le graphique il disparaîtra du programme. Si vous désirez l'utiliser "
                               "plus tard, vous devez l'enregistrer dans un fichier sur disque avant de le "
                               "supprimer.\r\rDésirez-vous supprimer le graphique maintenant ?",
                               true, Avisos::mkConfirmation, Avisos::bsYesNo);
}

}  // namespace vesora
