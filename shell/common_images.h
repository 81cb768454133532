// The picture lists of the common form that other windows draw from, and
// the routines that take single pictures out of the program's lists: a
// list's picture on the transparent base, a module's window icon and its
// 32- and 16-pixel pictures. The lists are drawn on first use (a
// QApplication must exist) and live as long as the program.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/ui/image_list.h"

namespace vesora {

struct TCommonImages {
    // 0 close the program, 1 shut the computer down.
    ui::ImageList il24x24{24, 24};
    // The same two pictures at 16 x 16, for menus and small buttons.
    ui::ImageList il16x16{16, 16};
    // Embedded-document kinds: 0 other, 1 text document, 2 spreadsheet.
    ui::ImageList ilBlobOle{16, 16};
    // 0 unchecked, 1 checked.
    ui::ImageList ilBoolean{16, 16};
    // Priorities: 0 urgent, 1 normal, 2 low, in their colours.
    ui::ImageList ilPrioridad{16, 16};
    // Contact kinds: 0 company, 1 professional, 2 private, 3 undetermined.
    ui::ImageList ilTipoContacto{16, 16};
    // No pictures: a list that gives rows their height and nothing else.
    ui::ImageList ilDummy{16, 16};
    // A record without a photo.
    QPixmap FotoVacia;
    // The transparent base that single pictures are drawn on (16 x 16).
    QPixmap ImgTransp;
};

TCommonImages& CommonImages();

namespace Comun {

// The list's picture at index drawn on the transparent base of the list's
// size; false (and the bare base) for an index outside the list.
bool GetImageListBitmap(const ui::ImageList& list, int index, QPixmap& bitmap);
// A module's window icon and its 32-pixel picture; a null icon and false
// for a number outside 1..6.
QIcon GetModuleIcon(int module);
bool GetModuleBitmap(int module, QPixmap& bitmap);
// The 32-pixel picture brought down to 16 x 16 on a transparent ground.
bool GetModuleBitmap16(int module, QPixmap& bitmap);

}  // namespace Comun

}  // namespace vesora
