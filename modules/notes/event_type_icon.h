// Small icons stored in records: an event type's 16 x 16 and a favourite
// group's 24 x 18 picture, kept as Windows bitmap files. A picture of any
// size is scaled to the icon's size; nothing depends on the screen's scaling.
#pragma once

#include <optional>
#include <string>

class QImage;

namespace vesora {

inline constexpr int kEventIconWidth = 16, kEventIconHeight = 16;
inline constexpr int kGroupIconWidth = 24, kGroupIconHeight = 18;

// The picture scaled to width x height, as a bitmap file's bytes.
std::string IconBitmap(const QImage& picture, int width, int height);
// The picture in a file, scaled and stored as IconBitmap does; none when the
// file cannot be read as a picture.
std::optional<std::string> IconBitmapFromFile(const std::string& path, int width, int height);
// A stored icon as a picture; a null image when the bytes are no picture.
QImage StoredIcon(const std::string& bytes);

// The icon of a picture file the user chose, scaled and stored as
// IconBitmap does; the file's folder becomes the icons folder. None, after
// a warning, when the file does not exist; none, after the error with
// failureText, when it is no picture.
std::optional<std::string> ChosenIcon(const std::string& file, int width, int height, const std::string& failureText);
// The question asked before an icon is removed from the program.
bool ConfirmIconRemoval();

}  // namespace vesora
