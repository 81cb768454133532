// The contact editor's rules: captions and controls by mode, the accept
// state, the fixed lists against stored codes (in and out of range), the
// warnings of a type change, the alarm-date checks and the tab marks.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/record_texts.h"
#include "foundation/options/comun.h"
#include "modules/contacts/contact_editor_rules.h"
#include "tests/data/comun_scope.h"
#include "tests/foundation/scripted_boxes.h"

namespace vesora::Direcciones {
namespace {

// Each row gives the inputs first and then what the rules must return for them. Navigation matters
// in view mode only: the edit, add and delete rows pass true and still expect no toolbar, while
// the two view rows differ in nothing else.
TEST(ContactEditorRules, CaptionsAndControlsByMode) {
    testing::TScriptedBoxes boxes;
    testing::TComunScope comun(boxes);
    struct TCase {
        int Mode;
        bool Copying, Navigation;
        const char* Caption;
        int Colour;
        bool Toolbar, Sync, Communicate, LocalTimes;
        bool ContactHint;
    };
    const TCase cases[] = {
        {emView, false, true, "Afficher adresses", 0, true, false, true, true, true},
        {emView, false, false, "Afficher adresses", 0, false, false, true, true, true},
        {emEdit, false, true, "Éditer adresse", 1, false, true, true, false, false},
        {emAdd, false, true, "Ajouter adresse", 1, false, true, true, false, false},
        {emAdd, true, true, "Copier adresse", 1, false, true, true, false, false},
        {emDelete, false, true, "Supprimer adresse", 2, false, false, false, true, true},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(EditorCaption(c.Mode, c.Copying), c.Caption);
        EXPECT_EQ(ColourModeOf(c.Mode), c.Colour) << c.Caption;
        // ModeControls is not told about copying, so the two emAdd rows expect the same controls
        // and differ only in their caption.
        const TModeControls m = ModeControls(c.Mode, c.Navigation);
        EXPECT_EQ(m.Toolbar, c.Toolbar) << c.Caption;
        EXPECT_EQ(m.SyncCheck, c.Sync) << c.Caption;
        EXPECT_EQ(m.CommunicateButtons, c.Communicate) << c.Caption;
        EXPECT_EQ(m.LocalTimesVisible, c.LocalTimes) << c.Caption;
        // The hint is tested for being there, not for its words: view and delete give one, edit
        // and add give a null pointer.
        EXPECT_EQ(m.ListEditHint != nullptr, c.ContactHint) << c.Caption;
    }
    // Accept needs both a mode other than view and a name. A filled name does not help in view
    // mode, and an empty one blocks an edit.
    EXPECT_FALSE(AcceptEnabled(emView, "Dupont"));
    EXPECT_FALSE(AcceptEnabled(emEdit, ""));
    EXPECT_TRUE(AcceptEnabled(emAdd, "Dupont"));
    EXPECT_TRUE(AcceptEnabled(emDelete, "Dupont"));
}

// A stored code outside its list never selects past the end.
TEST(ContactEditorRules, StoredCodesSelectWithinTheLists) {
    // The four numbers are the expected item indexes for one stored code, where -1 means that
    // nothing is selected. The type list differs from the others: null and unknown codes fall back
    // to item 3 instead of -1.
    struct TCase {
        std::optional<int> Stored;
        int Type, Sex, Order, Offset;
    };
    // The hour offset list runs from -12 to 12, so its item is the code plus 12: -12 gives 0, 0
    // gives 12, 12 gives 24, and 13 or -13 gives -1. The name orders take codes 0 to 4, so 4 is
    // still an item and 5 is not.
    const TCase cases[] = {
        {std::nullopt, 3, -1, -1, -1}, {0, 0, 0, 0, 12},  {1, 1, 1, 1, 13}, {3, 3, -1, 3, 15}, {4, 3, -1, 4, 16},
        {5, 3, -1, -1, 17},            {-1, 3, -1, -1, 11}, {-12, 3, -1, -1, 0}, {12, 3, -1, -1, 24}, {13, 3, -1, -1, -1},
        {-13, 3, -1, -1, -1},          {99999, 3, -1, -1, -1},
    };
    for (const TCase& c : cases) {
        const std::string what = c.Stored ? std::to_string(*c.Stored) : "null";
        EXPECT_EQ(TypeItem(c.Stored), c.Type) << what;
        EXPECT_EQ(SexItem(c.Stored), c.Sex) << what;
        EXPECT_EQ(NameOrderItemOf(c.Stored), c.Order) << what;
        EXPECT_EQ(HourOffsetItem(c.Stored), c.Offset) << what;
    }
    // The item text counts from one while the code counts from zero, so code 4 reads "5". A code
    // past the end gives an empty text.
    EXPECT_EQ(NameOrderItem(0), "1  Prénom, Second prénom, Nom, Suffixe");
    EXPECT_EQ(NameOrderItem(4), "5  Prénom, Nom, Suffixe");
    EXPECT_EQ(NameOrderItem(5), "");
}

TEST(ContactEditorRules, TypeChangesThatHideData) {
    struct TCase {
        TTypeChange Change;
        const char* Warning;
    };
    // A warning needs data on the pages that are shown now and a new type that takes those pages
    // away. With the company pages shown, types 1 and 2 lose them and type 0 keeps them. Without
    // them, type 0 loses the professional data and type 3 does not. Members left out of a row keep
    // their default.
    const TCase cases[] = {
        {{.CompanyPagesShown = true, .NewType = 2, .CompanyFieldsFilled = true}, kLoseCompanyInfo},
        {{.CompanyPagesShown = true, .NewType = 1, .CompanyContactsMarked = true}, kLoseCompanyInfo},
        {{.CompanyPagesShown = true, .NewType = 2}, ""},
        {{.CompanyPagesShown = true, .NewType = 0, .CompanyFieldsFilled = true}, ""},
        // The professional fields are not on the company's pages.
        {{.CompanyPagesShown = true, .NewType = 2, .ProfessionalFieldsFilled = true}, ""},
        {{.CompanyPagesShown = false, .NewType = 0, .ProfessionalFieldsFilled = true}, kLoseProfessionalInfo},
        {{.CompanyPagesShown = false, .NewType = 3, .ProfessionalFieldsFilled = true}, ""},
        {{.CompanyPagesShown = false, .NewType = 0, .CompanyFieldsFilled = true}, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(TypeChangeWarning(cases[i].Change), cases[i].Warning) << i;
}

// Only the first failing check is reported.
TEST(ContactEditorRules, AlarmSwitchesNeedTheirDates) {
    // The arguments come in two pairs, each a switch followed by whether its date is there:
    // birthday first, wedding second. A problem is a switch that is on without its date, so all
    // off and all on both pass.
    EXPECT_FALSE(FindAlarmDateProblem(false, false, false, false));
    EXPECT_FALSE(FindAlarmDateProblem(true, true, true, true));
    const auto both = FindAlarmDateProblem(true, false, true, false);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->Check, 0);
    EXPECT_STREQ(both->Message,
                 "Sans date de naissance, nous ne pouvons pas activer l'alarme d'anniversaire de naissance");
    // With the birthday switch off, the same missing wedding date that was held back above is now
    // reported, as check 1.
    const auto wedding = FindAlarmDateProblem(false, false, true, false);
    ASSERT_TRUE(wedding);
    EXPECT_EQ(wedding->Check, 1);
}

TEST(ContactEditorRules, TabsMarkThePagesThatHoldData) {
    // The pointers to members let a row name the mark it expects, so one loop can test every page.
    // Marked is the page that holds the data and Parent the top page above it. They are the same
    // when the data sits directly on a top page.
    struct TCase {
        std::map<std::string, std::string> Fields;
        bool Emergency = false;
        std::string Categories;
        std::string Country;
        bool TEditorPageMarks::*Marked;
        bool TEditorPageMarks::*Parent;
    };
    const auto none = &TEditorPageMarks::Image;  // never set by fields
    // The field names must be spelled as MarkFilledPages asks for them, because the map compares
    // case. The emergency flag and the country mark a page without any field. The categories row
    // sets only the last of 256 characters, so a scan that stops early would miss it.
    const TCase cases[] = {
        {{{"Puesto", "Directeur"}}, false, "", "", &TEditorPageMarks::CompanyInfo, &TEditorPageMarks::General},
        {{}, true, "", "", &TEditorPageMarks::CompanyInfo, &TEditorPageMarks::General},
        {{{"sJefe", "Paul"}}, false, "", "", &TEditorPageMarks::ProfessionalInfo, &TEditorPageMarks::General},
        {{{"mTelefonos", "x\r\n"}}, false, "", "", &TEditorPageMarks::OtherPhones, &TEditorPageMarks::General},
        {{}, false, "", "France", &TEditorPageMarks::General, &TEditorPageMarks::General},
        {{{"sMovilPers", "06"}}, false, "", "", &TEditorPageMarks::PersonalCommunication, &TEditorPageMarks::Personal},
        {{{"mWebPers", "w"}}, false, "", "", &TEditorPageMarks::Internet, &TEditorPageMarks::Personal},
        {{{"sCodigoPers", "75001"}}, false, "", "", &TEditorPageMarks::PersonalAddress, &TEditorPageMarks::Personal},
        {{{"FECHANACIM", "12/05/1970"}}, false, "", "", &TEditorPageMarks::Personal, &TEditorPageMarks::Personal},
        {{{"mPasswords", "p"}}, false, "", "", &TEditorPageMarks::Confidential, &TEditorPageMarks::Confidential},
        {{{"NOTASMINI", "n"}}, false, "", "", &TEditorPageMarks::Notes, &TEditorPageMarks::Notes},
        {{{"mCampoUsuario10", "u"}}, false, "", "", &TEditorPageMarks::UserFields, &TEditorPageMarks::UserFields},
        {{}, false, std::string(255, '0') + "1", "", &TEditorPageMarks::Categories, &TEditorPageMarks::Categories},
        {{{"mDocRtf", "{\\rtf1}"}}, false, "", "", &TEditorPageMarks::Document, &TEditorPageMarks::Document},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        TPageMarkInputs in;
        // A field that the row does not list reads as empty text. The function refers to the row
        // of this pass, so it must not be kept beyond it.
        in.Text = [&](const char* field) {
            const auto found = c.Fields.find(field);
            return found == c.Fields.end() ? std::string() : found->second;
        };
        in.Emergency = c.Emergency;
        in.Categories = c.Categories;
        in.Country = c.Country;
        const TEditorPageMarks marks = MarkFilledPages(in);
        EXPECT_TRUE(marks.*c.Marked) << i;
        EXPECT_TRUE(marks.*c.Parent) << i;
        EXPECT_FALSE(marks.*none) << i;
        // Nothing else on another top page.
        const int tops = marks.General + marks.Personal + marks.Confidential + marks.Notes + marks.UserFields +
                         marks.Categories + marks.Document;
        EXPECT_EQ(tops, 1) << i;
    }
    // The category string of a contact without categories is 256 zeros, not an empty text, so the
    // mark has to depend on a '1' and not on the length.
    TPageMarkInputs empty;
    empty.Text = [](const char*) { return std::string(); };
    empty.Categories = std::string(256, '0');
    const TEditorPageMarks marks = MarkFilledPages(empty);
    EXPECT_FALSE(marks.General || marks.Personal || marks.Categories || marks.Notes);
}

TEST(ContactEditorRules, PageButtonsAndLocalTimes) {
    // The mode comes before the page: the arguments that allow a button in edit or add mode give
    // nothing in view or delete mode. The last argument decides about clearing the image, as the
    // two emAdd calls differ only there.
    EXPECT_TRUE(PageButtons(emEdit, true, false, false).SelectPhoto);
    EXPECT_FALSE(PageButtons(emView, true, false, false).SelectPhoto);
    EXPECT_FALSE(PageButtons(emAdd, false, true, false).ClearImage);
    EXPECT_TRUE(PageButtons(emAdd, false, true, true).ClearImage);
    EXPECT_FALSE(PageButtons(emDelete, false, true, true).FindImage);
    // The red colour needs view mode and an offset other than zero, so 3 hours in delete mode stay
    // in the normal colour.
    EXPECT_TRUE(LocalTimeRed(emView, -5));
    EXPECT_FALSE(LocalTimeRed(emView, 0));
    EXPECT_FALSE(LocalTimeRed(emDelete, 3));
}

// The full name of a compound name by order, with the cases where parts are empty.
TEST(ContactEditorRules, NameComposition) {
    struct TCase {
        int Order;
        const char *First, *Middle, *Surname, *Suffix, *Name;
    };
    // Orders 1 to 3 put a comma between two parts, and it must vanish when either side is empty:
    // order 2 gives "Dupont, Jean Paul", but "Jean" or "Dupont Jr" alone. Order 3 leaves the
    // middle name out even when there is no first name. Order 7 is outside the list and composes
    // like order 0. Blanks around a part are trimmed.
    const TCase cases[] = {
        {0, "Jean", "Paul", "Dupont", "Jr", "Jean Paul Dupont Jr"},
        {0, " Jean ", "", "Dupont", "", "Jean Dupont"},
        {7, "Jean", "Paul", "Dupont", "", "Jean Paul Dupont"},
        {1, "Jean", "Paul", "Dupont", "Jr", "Paul Dupont Jr, Jean"},
        {1, "Jean", "", "", "", "Jean"},
        {1, "", "Paul", "Dupont", "", "Paul Dupont"},
        {2, "Jean", "Paul", "Dupont", "", "Dupont, Jean Paul"},
        {2, "Jean", "", "", "", "Jean"},
        {2, "", "", "Dupont", "Jr", "Dupont Jr"},
        {3, "Jean", "Paul", "Dupont", "", "Dupont, Jean"},
        {3, "", "Paul", "Dupont", "", "Dupont"},
        {3, "Jean", "Paul", "", "", "Jean"},
        {4, "Jean", "Paul", "Dupont", "", "Jean Dupont"},
        {0, "Éloïse", "", "Çelik", "", "Éloïse Çelik"},
        {0, "", "", "", "", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RecordTexts::ComposeName(c.Order, c.First, c.Middle, c.Surname, c.Suffix), c.Name)
            << c.Order << " " << c.First << "|" << c.Middle << "|" << c.Surname;
}

}  // namespace
}  // namespace vesora::Direcciones
