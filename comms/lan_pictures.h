// The pictures of the messaging windows, drawn at run time: the users'
// states (ilGridUsr, 24 x 22: 0 another user online, 1 another user offline,
// 2 the station's own row online or messaging active, 3 its own row offline
// or messaging inactive), the message kinds (ilTipo, by Tipo 0..3) and the
// message cells (ilGrid: 1 an answer, 2 acknowledged, 3 not acknowledged,
// 4 unread, 5 read, 6 urgent).
//
// The grids draw them through their cell readers: a picture cell has no
// text, only its picture, centred; an online user's name is bold while the
// bold grid texts option is on.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/image_list.h"

class QTableView;
class QTreeWidgetItem;

namespace vesora {

class TDBGrid;

namespace lan {

const ui::ImageList& UserImages();
const ui::ImageList& MessageKindImages();
const ui::ImageList& MessageCellImages();

// A message row as its picture cells read it; a missing flag is null.
struct TMessageCells {
    int Kind = 0;
    bool Urgent = false;
    std::optional<bool> Read;
    std::optional<bool> Acknowledged;
    int Answers = 0;  // pOrigRespuesta
};
// The picture of a message cell of that field in ilGrid (ilTipo for "Tipo");
// -1 for none.
int MessageCellImage(const std::string& field, const TMessageCells& row);

// The users grid: the fOnline column shows the user's picture and the
// names of online users are bold while bold() says so.
void AttachUserPictures(TDBGrid& grid, std::string ownUser, std::string ownComputer, std::function<bool()> bold);
// A row of a recipient list: the same picture in column 0 and the bold name in column 1.
void ShowUserPicture(QTreeWidgetItem& item, bool own, bool online, bool bold);
// The messages grid's picture cells.
void AttachMessagePictures(TDBGrid& grid);

// The role under which a picture cell gives its picture's index (-1 none).
inline constexpr int kPictureRole = 0x0100 + 60;

}  // namespace lan
}  // namespace vesora
