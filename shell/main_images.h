// The program's own pictures, drawn at run time: the six module pictures in
// the three sizes the main window uses (32 and 24 pixels for the toolbar, 16
// for menus and tabs), the program's icon, the padlock of the status bar,
// the wallpaper shown when no picture file is chosen, and the pictures of
// the splash window and the about box.
//
// Index layout of the module lists (ilVentanas32, ilVentanas24,
// ilVentanasMenu): 0 the program, 1..6 the modules by number, 7 the options,
// 8 the end button. ilMiniBotones: 7 the open padlock (data not protected),
// 8 the closed padlock, 11 and 14 and 17 the network-message pictures
// (users, no message, unread messages).
//
// The common-commands form keeps these lists for every window; until it
// exists the main window takes them from ShellImages().
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/ui/image_list.h"

namespace vesora {

struct TShellImages {
    ui::ImageList ilVentanas32{32, 32};
    ui::ImageList ilVentanas24{24, 24};
    ui::ImageList ilVentanasMenu{16, 16};
    ui::ImageList ilMiniBotones{16, 16};
};

// The lists, drawn on first use (a QApplication must exist).
TShellImages& ShellImages();

QIcon ProgramIcon();
// A picture of the given size with the program's name, for the splash window
// (subtitle empty) and the about box.
QPixmap BrandPicture(QSize size, const QString& subtitle);
// The main window's background when no wallpaper file is chosen.
QPixmap DefaultWallpaper(QSize size);

}  // namespace vesora
