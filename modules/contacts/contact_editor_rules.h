// The contact editor's rules, free of widgets: what each mode shows and
// allows, when the accept button is on, which value a stored code selects
// in the fixed lists, what a change of contact type warns about, which
// alarm switch lacks its date, and which tabs carry the mark of a page that
// holds data. The editor window applies them; tests drive them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vesora::Direcciones {

// The editor's modes.
enum TEditorMode : std::uint8_t { emView = 0, emEdit = 1, emAdd = 2, emDelete = 3 };

// "Afficher adresses", "Éditer adresse", "Ajouter adresse", "Copier adresse",
// "Supprimer adresse"; module names from the common lists.
std::string EditorCaption(int mode, bool copying);
// The colour mode of the edits: 0 read-only (view), 1 editable (edit, add), 2 delete.
int ColourModeOf(int mode);
// Whether the controls may change the record (edit and add).
inline bool IsEditableMode(int mode) { return mode == emEdit || mode == emAdd; }

// What the mode enables, beside the editable groups.
struct TModeControls {
    bool Toolbar = false;           // navigator, find, find again, locate
    bool SyncCheck = false;         // chbSincPDA
    bool CommunicateButtons = false;  // call, mail, web and list buttons
    bool LocalTimesVisible = false;   // edHora, edHoraPers and their labels
    const char* ListEditHint = nullptr;  // nullptr: each button's own hint
};
TModeControls ModeControls(int mode, bool allowNavigation);

// The accept button: never in view mode, and only with a full name.
bool AcceptEnabled(int mode, const std::string& fullName);

// The fixed lists.
inline constexpr const char* kContactTypes = "Entreprise;Professionnel;Particulier;Indéterminé";
inline constexpr const char* kSexes = "Homme;Femme";
inline constexpr const char* kNameOrders =
    "Prénom, Second prénom, Nom, Suffixe;Second prénom, Nom, Suffixe, Prénom;Nom, Suffixe, Prénom, Second prénom;"
    "Nom, Suffixe, Prénom;Prénom, Nom, Suffixe";
inline constexpr int kCompanyType = 0;
inline constexpr int kUndeterminedType = 3;
// The order list's items as shown: "1  Prénom, Second prénom, Nom, Suffixe", ...
std::string NameOrderItem(int index);

// The item a stored code selects: the type shows "Indéterminé" for null or a
// code outside 0..3; the sex, the name order and the hour offset (-12..12,
// item = offset + 12) select nothing (-1) for null or a code outside.
int TypeItem(std::optional<int> stored);
int SexItem(std::optional<int> stored);
int NameOrderItemOf(std::optional<int> stored);
int HourOffsetItem(std::optional<int> stored);

// The warning of a type change that hides data, empty for none.
struct TTypeChange {
    bool CompanyPagesShown = false;  // the type was "Entreprise"
    int NewType = 0;
    bool CompanyContactsMarked = false;
    // sIdEmpresa, CONTACTO, Puesto
    bool CompanyFieldsFilled = false;
    // Empresa, Cargo, Departamento, sOficina, sJefe, sAsistente
    bool ProfessionalFieldsFilled = false;
};
std::string TypeChangeWarning(const TTypeChange& change);
inline constexpr const char* kLoseCompanyInfo =
    "En changeant le type de contact vous allez perdre l'information sur l'entreprise";
inline constexpr const char* kLoseProfessionalInfo =
    "En changeant le type de contact vous allez perdre l'information professionnelle";

// The first alarm switch without its date: 0 birthday, 1 anniversary, none.
struct TAlarmDateProblem {
    int Check;
    const char* Message;
};
std::optional<TAlarmDateProblem> FindAlarmDateProblem(bool birthdayAlarm, bool hasBirthday, bool anniversaryAlarm,
                                                      bool hasAnniversary);
inline constexpr const char* kAlarmNotCreated = "L'alarme d'anniversaire de naissance n'a pas pu être créée ";

// The pages that carry the mark "holds data". The reader gives the text of
// a field of the record as the editor shows it (empty for null).
struct TEditorPageMarks {
    bool General = false, CompanyInfo = false, CompanyContacts = false, ProfessionalInfo = false,
         OtherPhones = false, OtherEmails = false, OtherWebs = false;
    bool Personal = false, PersonalCommunication = false, Internet = false, PersonalAddress = false;
    bool Confidential = false, Notes = false, UserFields = false, Categories = false, Document = false,
         Image = false;
};
struct TPageMarkInputs {
    std::function<std::string(const char* field)> Text;
    bool Emergency = false;           // chbEmergencia
    bool ProfessionalEmergency = false;  // chbEmergencia2
    std::string Country, PersonalCountry;  // as the lookups show them
    std::string Sex;                  // the item shown
    std::string Categories;           // the string of the check boxes
    bool HasImage = false;
};
TEditorPageMarks MarkFilledPages(const TPageMarkInputs& in);

// The buttons that depend on the page shown.
struct TPageButtons {
    bool SelectPhoto = false, FindImage = false, ClearImage = false;
};
TPageButtons PageButtons(int mode, bool personalShown, bool imageShown, bool hasImage);

// The local time of a contact: the time text and whether it shows red
// (another offset than 0 in view mode).
bool LocalTimeRed(int mode, int offset);

}  // namespace vesora::Direcciones
