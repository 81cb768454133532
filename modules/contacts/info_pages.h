// The information panel under the contacts list: its sixteen pages, the
// sub-pages of three of them, which company and professional tabs a contact
// shows, which tabs are marked as holding data, and how choosing a page
// opens or collapses the panel.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "modules/contacts/contact_record.h"
#include "platform/os/date_time.h"

namespace vesora::Direcciones {

enum TInfoPage : int {
    ipTodos = 0,
    ipGeneral = 1,
    ipGeneral2 = 2,
    ipPersonal = 3,
    ipPersonal2 = 4,
    ipSeguridad = 5,
    ipNotas = 6,
    ipNotasBolsillo = 7,
    ipCamposUsuario = 8,
    ipCategorias = 9,
    ipHistorial = 10,
    ipDocRtf = 11,
    ipHojaCalc = 12,
    ipDocumento = 13,
    ipImagen = 14,
    ipNinguna = 15,
};
inline constexpr int kInfoPageCount = 16;

// Sub-pages of "General adicional".
enum TGeneral2Page : int { gpEmpresa = 0, gpContactos = 1, gpProfesional = 2, gpTelefonos = 3, gpEmails = 4, gpWebs = 5 };
// Sub-pages of "Personal adicional" and "Confidencial".
enum TPersonal2Page : int { ppPersonal = 0, ppTelefonos = 1, ppEmails = 2, ppWebs = 3 };
enum TSeguridadPage : int { spBancos = 0, spPasswords = 1 };

// Now, by the user interface's clock (which tests move by hand).
TDateTime WindowClockNow();

// The caption of a page (and of its item in the information menu).
std::string InfoPageCaption(int page);
// The sub-page captions of a page; empty for a page without sub-pages.
std::vector<std::string> SubPageCaptions(int page);
// How many sub-pages the page holds (0 for none).
int SubPageCount(int page);

// The tabs of "General adicional" a contact type shows, and the sub-page
// that stays active: the previous one while its tab still shows, else the
// company page when it shows, else the professional page.
struct TGeneral2Tabs {
    bool Empresa = false;
    bool Contactos = false;
    bool Profesional = false;
    int Active = gpEmpresa;
};
TGeneral2Tabs General2TabsFor(int tipoContacto, int previousActive);

// The panel's height and page. Choosing "&Ninguna" remembers the height and
// collapses the panel; choosing another page on a collapsed panel gives the
// remembered height back. page -1 is the page after the active one.
struct TInfoPanel {
    int Page = ipTodos;
    int Height = 0;
    int RememberedHeight = 0;

    void Select(int page);
    bool SplitterVisible() const { return Height != 0; }
};

// The size of a picture drawn into a cell from its top-left corner, keeping
// its proportions: the cell's full width, unless the picture would then be
// taller than the cell, in which case the cell's full height. Sizes round to
// the nearest pixel, halves to even.
struct TPhotoSize {
    int Width = 0;
    int Height = 0;
};
TPhotoSize PhotoFit(int cellWidth, int cellHeight, int pictureWidth, int pictureHeight);

// Whether a stored contact type has an icon: only 0..3 do (an empty or
// imported value shows none). text is the field's text.
bool HasTypeIcon(const std::string& text, int* type = nullptr);

// Which tabs hold data for the contact: the sixteen pages and the sub-pages.
struct TPageMarks {
    std::array<bool, kInfoPageCount> Pages{};
    std::array<bool, 6> General2{};
    std::array<bool, 4> Personal2{};
    std::array<bool, 2> Seguridad{};
};
// categoryString is the 256-character string of the category boxes.
TPageMarks MarkFilledPages(const TContactRecord& contact, const std::string& categoryString);

}  // namespace vesora::Direcciones
