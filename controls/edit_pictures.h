// The pictures of the common editing image list (24 x 18), drawn at run time.
// Forms address them by their place in the list, so the places are fixed;
// the places between them hold empty pictures. The common-commands form
// keeps a copy as its ilEdicion; windows that may open before it (or
// without it) take EditPictures().
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include "platform/ui/image_list.h"

namespace vesora {

enum TEditPicture {
    epAccept = 2,          // a tick: accepting buttons
    epCancel = 22,         // a cross: refusing buttons
    epEdit = 71,           // a pencil over a sheet: editing a list
    epPhone = 72,          // a desk telephone
    epWeb = 73,            // a globe
    epMail = 74,           // an envelope
    epMailContacts = 75,   // an envelope with a person: mail to the contacts
    epMailList = 76,       // an envelope with a list: mail to a list of addresses
    epEditContact = 80,    // a card with a pencil
    epMailRecord = 81,     // an envelope with a sheet: a record's information
    epMailArchive = 82,    // an envelope with a box: an export archive
    epMailText = 83,       // an envelope with lines of text
    epKeys = 124,          // a key: protected addresses
    epMobile = 128,        // a mobile telephone
    epFax = 129,           // a fax machine
    epContacts = 130,      // two persons
    epSecurity = 131,      // a shield with a warning mark
    epSms = 132,           // a mobile with a speech bubble: SMS by the phone
    epSmsWeb = 133,        // a globe with a speech bubble: SMS by a web gateway
};

inline constexpr int kEditPictureWidth = 24;
inline constexpr int kEditPictureHeight = 18;

// The picture at a place, drawn at the given size (keeping its proportions,
// centred); a null picture for a place that has none.
QPixmap EditPicture(int index, QSize size = QSize(kEditPictureWidth, kEditPictureHeight));
// The picture as an icon for menus (16) and toolbars (24 and 32).
QIcon EditIcon(int index);

// Fills an empty list with every place up to the last picture.
void FillEditPictures(ui::ImageList& list);

// The list, drawn on first use (a QGuiApplication must exist).
const ui::ImageList& EditPictures();

}  // namespace vesora
