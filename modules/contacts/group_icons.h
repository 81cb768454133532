// Group icons: the picture a user picks for a group (JPEG, BMP, or the
// vector metafiles EMF and WMF, drawn through SVG) and the 16 x 16 bitmap
// the group table keeps of it.
#pragma once

#include <QImage>
#include <string>

namespace vesora::contacts {

// Reads a picture file. Only regular files are read; a file that is none of
// the formats above, or damaged, raises std::runtime_error with the reason.
QImage LoadGroupPicture(const std::string& path);

// The picture as the editor's 20 x 20 picture box shows it (stretched).
QImage PictureBoxImage(const QImage& picture);
// The stored icon: the 16 x 16 pixels from (2, 2) of the picture box, on a
// transparent bitmap.
QImage GroupIconFromPicture(const QImage& picture);

// The icon as the table's graphic field holds it (a bitmap file), and back;
// a null image for empty or unreadable bytes.
std::string IconBytes(const QImage& icon);
QImage IconFromBytes(const std::string& bytes);

}  // namespace vesora::contacts
