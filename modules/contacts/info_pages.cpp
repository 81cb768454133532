// Pages, tabs and marks of the contacts window's information panel.
#include "modules/contacts/info_pages.h"

#include <cmath>
#include <initializer_list>

#include "platform/ui/ui_services.h"

namespace vesora::Direcciones {

namespace {

// Indexed by TInfoPage, so the order must follow the enum. A caption left out at the end would
// leave a null pointer, from which InfoPageCaption cannot build a string. The & marks the shortcut
// letter.
constexpr const char* kPageCaptions[kInfoPageCount] = {
    "Información completa", "General",     "General adicional", "Personal",
    "Personal adicional",   "Confidencial", "N&otas",            "Notas de &Bolsillo",
    "C&ampos de usuario",   "&Categorías", "Historial",         "Documento de texto",
    "Hoja de cálculo",      "Documento incrustado", "Imagen",   "&Ninguna",
};

bool AnyText(const TContactRecord& contact, std::initializer_list<const char*> fields) {
    for (const char* field : fields)
        if (!contact.Text(field).empty()) return true;
    return false;
}

// Unlike AnyText, this leaves it to the record's Filled to decide whether a field holds data.
bool AnyFilled(const TContactRecord& contact, std::initializer_list<const char*> fields) {
    for (const char* field : fields)
        if (contact.Filled(field)) return true;
    return false;
}

// A template because the mark arrays of the three pages with sub-pages differ in size: 6, 4 and 2.
template <std::size_t N>
bool Any(const std::array<bool, N>& marks) {
    for (bool mark : marks)
        if (mark) return true;
    return false;
}

}  // namespace

// The clock is read once, so the date and the time belong to the same instant; two reads around
// midnight could join one day's date to the next day's time.
TDateTime WindowClockNow() {
    const ui::LocalDateTime t = ui::CurrentClock().Now();
    return EncodeDate(t.Year, t.Month, t.Day) + EncodeTime(t.Hour, t.Minute, t.Second, t.Millisecond);
}

std::string InfoPageCaption(int page) { return page >= 0 && page < kInfoPageCount ? kPageCaptions[page] : ""; }

// Each list follows the order of its sub-page enum, so a caption's position is the sub-page
// number, and its length matches the array for that page in TPageMarks.
std::vector<std::string> SubPageCaptions(int page) {
    switch (page) {
        case ipGeneral2:
            return {"Información de la empresa", "Contactos de la empresa", "Información profesional",
                    "Otros teléfonos", "Otros emails", "Otras webs"};
        case ipPersonal2:
            return {"Información personal", "Otros teléfonos personales", "Otros emails personales",
                    "Otras webs personales"};
        case ipSeguridad:
            return {"Datos confidenciales", "Direcciones con clave de acceso"};
        default:
            return {};
    }
}

// Counted from the captions themselves, so the two cannot disagree: 6, 4, 2, or 0 for other pages.
int SubPageCount(int page) { return static_cast<int>(SubPageCaptions(page).size()); }

// Type 0 is a company; any other value gets the professional tab. The phone, email and web tabs
// show for both. Going from a company to type 2 with gpContactos active moves to gpProfesional,
// while gpTelefonos stays active.
TGeneral2Tabs General2TabsFor(int tipoContacto, int previousActive) {
    TGeneral2Tabs tabs;
    const bool company = tipoContacto == 0;
    tabs.Empresa = company;
    tabs.Contactos = company;
    tabs.Profesional = !company;
    const bool previousShows = (previousActive == gpEmpresa && tabs.Empresa) ||
                               (previousActive == gpContactos && tabs.Contactos) ||
                               (previousActive == gpProfesional && tabs.Profesional) ||
                               (previousActive >= gpTelefonos && previousActive <= gpWebs);
    if (previousShows)
        tabs.Active = previousActive;
    else
        tabs.Active = tabs.Empresa ? gpEmpresa : gpProfesional;
    return tabs;
}

void TInfoPanel::Select(int page) {
    // Any page out of range, not just -1, steps to the next one, and the step wraps from 15 to 0.
    if (page < 0 || page >= kInfoPageCount) page = (Page + 1) % kInfoPageCount;
    Page = page;
    if (page == ipNinguna) {
        // Choosing ipNinguna twice must not overwrite the remembered height with 0: a panel 120
        // high stores 120 the first time and skips this block the second time.
        if (Height > 0) {
            RememberedHeight = Height;
            Height = 0;
        }
    } else if (Height == 0) {
        Height = RememberedHeight;
    }
}

TPhotoSize PhotoFit(int cellWidth, int cellHeight, int pictureWidth, int pictureHeight) {
    // Checked before the division; a picture without a size gives 0 by 0.
    if (pictureWidth <= 0 || pictureHeight <= 0) return {};
    const double ratio = static_cast<double>(pictureWidth) / pictureHeight;
    // In a cell of 100 by 50, a 400 by 100 picture has ratio 4 and needs height 25, so it is drawn
    // 100 by 25. A 200 by 200 picture would need height 100, so it takes the cell's height and
    // becomes 50 by 50.
    const int heightAtFullWidth = static_cast<int>(std::nearbyint(cellWidth / ratio));
    if (cellHeight < heightAtFullWidth)
        return {static_cast<int>(std::nearbyint(ratio * cellHeight)), cellHeight};
    return {cellWidth, heightAtFullWidth};
}

// The text must be exactly one character, so "2" gives 2 but "02" is refused. On false, *type is
// left as it was.
bool HasTypeIcon(const std::string& text, int* type) {
    if (text.empty() || text.size() > 1 || text[0] < '0' || text[0] > '3') return false;
    if (type != nullptr) *type = text[0] - '0';
    return true;
}

// Fills the sub-page marks first and derives the marks of their three parent pages from them, so
// each Any call must come after the last mark of its array. ipTodos and ipNinguna are never
// marked.
TPageMarks MarkFilledPages(const TContactRecord& contact, const std::string& categoryString) {
    TPageMarks marks;
    auto& pages = marks.Pages;
    pages[ipGeneral] = AnyText(contact, {"TELEFONO", "TELEFONO2", "MOVIL", "FAX", "sEmailPpal", "sWebPpal",
                                         "mDireccion", "sPoblacionCalc", "sProvinciaCalc", "sPais"});
    // Compared as text, so an empty type counts as professional. Only one of the gpEmpresa and
    // gpProfesional marks can be set, by the same split as in General2TabsFor.
    const bool company = contact.Text("pTipoContacto") == "0";
    const bool emergency = contact.Filled("FEMERGENCIA");
    if (company)
        marks.General2[gpEmpresa] =
            emergency || AnyText(contact, {"sIdEmpresa", "CONTACTO", "Puesto", "OCUPACION", "sCodigo"});
    else
        marks.General2[gpProfesional] =
            emergency || AnyText(contact, {"Empresa", "Cargo", "Departamento", "sOficina", "sCodigo", "sJefe",
                                           "sAsistente", "OCUPACION"});
    marks.General2[gpContactos] = contact.Filled("mContactos");
    marks.General2[gpTelefonos] = contact.Filled("mTelefonos");
    marks.General2[gpEmails] = contact.Filled("meMail");
    marks.General2[gpWebs] = contact.Filled("mWeb");
    pages[ipGeneral2] = Any(marks.General2);

    pages[ipPersonal] = AnyText(contact, {"sTfnoPers", "sTfno2Pers", "sMovilPers", "sFaxPers", "sEmailPpalPers",
                                          "sWebPpalPers", "mDireccionPers", "sPoblacionPersCalc",
                                          "sProvinciaPersCalc", "sPaisPers"});
    // Text fields and the two dates are tested differently: the dates go through Filled, as
    // FEMERGENCIA does above.
    marks.Personal2[ppPersonal] =
        AnyText(contact, {"sSexo", "sApodo", "mFoto", "Conyuge", "DNI", "SegSocial", "mHijos"}) ||
        contact.Filled("FECHANACIM") || contact.Filled("FechaAniversario");
    marks.Personal2[ppTelefonos] = contact.Filled("mTelefonosPers");
    marks.Personal2[ppEmails] = contact.Filled("meMailPers");
    marks.Personal2[ppWebs] = contact.Filled("mWebPers");
    pages[ipPersonal2] = Any(marks.Personal2);

    marks.Seguridad[spBancos] = contact.Filled("mBancos");
    marks.Seguridad[spPasswords] = contact.Filled("mPasswords");
    pages[ipSeguridad] = Any(marks.Seguridad);

    pages[ipCamposUsuario] =
        AnyFilled(contact, {"mCampoUsuario1", "mCampoUsuario2", "mCampoUsuario3", "mCampoUsuario4", "mCampoUsuario5",
                            "mCampoUsuario6", "mCampoUsuario7", "mCampoUsuario8", "mCampoUsuario9",
                            "mCampoUsuario10"});
    // A single '1' at any position marks the page; an empty string leaves it unmarked.
    pages[ipCategorias] = categoryString.find('1') != std::string::npos;
    pages[ipNotas] = contact.Filled("Notas");
    pages[ipNotasBolsillo] = contact.Filled("NotasMini");
    pages[ipHistorial] = contact.Filled("NumHistoriales");
    pages[ipDocRtf] = contact.Filled("mDocRtf");
    // The spreadsheet has its own test on the record instead of a field name passed to Filled.
    pages[ipHojaCalc] = contact.HasSpreadsheet();
    pages[ipDocumento] = contact.Filled("BlobOle");
    pages[ipImagen] = contact.Filled("Imagen");
    return marks;
}

}  // namespace vesora::Direcciones
