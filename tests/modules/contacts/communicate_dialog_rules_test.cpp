// The communicate dialog's rules: which page a caller's number opens, what
// the action button reads and when it acts, and what a row's action does.
#include <gtest/gtest.h>

#include "modules/contacts/communicate_dialog_rules.h"

namespace vesora::Direcciones {
namespace {

// Checks how a page number, the state of the list and a row's values become what the dialog shows
// and does, with one table of cases for each rule. CommunicatePage turns the caller's number into
// a tab and sub-page, and its Number then picks the list through CommunicateList. Page 6 opens
// only for a company. On that page both ActionButton and RowAction take the mobile ahead of the
// e-mail, so the caption agrees with what the row does.
TEST(CommunicateDialogRules, PagesByNumber) {
    struct TCase {
        int Number;
        bool Company;
        // Shown is the page really opened. It differs from Number when the request falls back, as
        // with 8, which opens 0.
        int Tab, Sub, Shown;
        const char* Field;
    };
    // Numbers 0 to 5 come in pairs on one tab: 4 is tab 2, sub 0 and 5 is tab 2, sub 1. Numbers 6
    // and 7 each have a tab of their own.
    const TCase cases[] = {
        {0, false, 0, 0, 0, "mTelefonos"}, {1, false, 0, 1, 1, "mTelefonosPers"}, {2, false, 1, 0, 2, "meMail"},
        {3, false, 1, 1, 3, "meMailPers"}, {4, false, 2, 0, 4, "mWeb"},           {5, true, 2, 1, 5, "mWebPers"},
        {6, true, 3, 0, 6, "mContactos"},  {7, false, 4, 0, 7, "mPasswords"},
        // A hidden page or a number outside the pages opens the first one.
        {6, false, 0, 0, 0, "mTelefonos"}, {8, true, 0, 0, 0, "mTelefonos"},    {-1, true, 0, 0, 0, "mTelefonos"},
    };
    for (const TCase& c : cases) {
        const TCommunicatePage page = CommunicatePage(c.Number, c.Company);
        EXPECT_EQ(page.Tab, c.Tab) << c.Number;
        EXPECT_EQ(page.Sub, c.Sub) << c.Number;
        EXPECT_EQ(page.Number, c.Shown) << c.Number;
        // The field is a C string, so STREQ is needed to compare the text and not the addresses.
        EXPECT_STREQ(CommunicateList(page.Number).Field, c.Field) << c.Number;
    }
}

TEST(CommunicateDialogRules, TheActionButton) {
    struct TCase {
        TActionInputs In;
        const char* Caption;
        int Glyph;
        bool Enabled;
    };
    // Modes 1 and 2 read "Valider" and are enabled without looking at focus or rows. In mode 0 the
    // button needs a focused grid, a row and a value: the disabled cases lack one of these in
    // turn.
    const TCase cases[] = {
        {{.Mode = 1, .Page = 3}, "&Valider", 111, true},
        {{.Mode = 2}, "&Valider", 111, true},
        {{.Mode = 0, .Page = 0, .GridFocused = true, .Rows = 2, .Key = "01"}, "&Appeler le contact", 72, true},
        {{.Mode = 0, .Page = 1, .GridFocused = false, .Rows = 2, .Key = "01"}, "&Appeler le contact", 72, false},
        {{.Mode = 0, .Page = 2, .GridFocused = true, .Rows = 0}, "&Envoyer un e-mail au contact", 74, false},
        {{.Mode = 0, .Page = 5, .GridFocused = true, .Rows = 1, .Key = ""}, "&Visiter la page web du contact", 73,
         false},
        {{.Mode = 0, .Page = 7, .GridFocused = true, .Rows = 1, .Key = "x"},
         "&Visiter la page web protégée du contact", 124, true},
        {{.Mode = 0, .Page = 6, .GridFocused = true, .Rows = 1, .Key = "01"}, "&Appeler le contact", 72, true},
        {{.Mode = 0, .Page = 6, .GridFocused = true, .Rows = 1, .Mobile = "06", .Email = "a@b.fr"},
         "&Appeler le contact", 128, true},
        {{.Mode = 0, .Page = 6, .GridFocused = true, .Rows = 1, .Email = "a@b.fr"}, "&Envoyer un e-mail au contact", 74,
         true},
        {{.Mode = 0, .Page = 6, .GridFocused = true, .Rows = 1}, "&Appeler le contact", 72, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TActionButton b = ActionButton(cases[i].In);
        EXPECT_EQ(b.Caption, cases[i].Caption) << i;
        EXPECT_EQ(b.Glyph, cases[i].Glyph) << i;
        EXPECT_EQ(b.Enabled, cases[i].Enabled) << i;
    }
    // Calling the mobile has the same caption as calling the key, so the glyph, 128 against 72,
    // and this hint tell them apart.
    EXPECT_EQ(ActionButton({.Mode = 0, .Page = 6, .GridFocused = true, .Rows = 1, .Mobile = "06"}).Hint,
              kHintCallMobile);
}

TEST(CommunicateDialogRules, WhatARowDoes) {
    using A = TListAction;
    struct TCase {
        int Page;
        const char *Key, *Mobile, *Email;
        A Action;
        const char* Value;
    };
    // On page 6 the key wins over the mobile, and the mobile over the e-mail. On page 1 an empty
    // key gives None.
    const TCase cases[] = {
        {0, "01 23", "", "", A::Dial, "01 23"}, {3, "a@b.fr", "", "", A::Mail, "a@b.fr"},
        {4, "www.b.fr", "", "", A::Web, "www.b.fr"}, {7, "site.fr", "", "", A::Web, "site.fr"},
        {1, "", "", "", A::None, ""},            {6, "01", "06", "a@b.fr", A::Dial, "01"},
        {6, "", "06", "a@b.fr", A::Dial, "06"},  {6, "", "", "a@b.fr", A::Mail, "a@b.fr"},
        {6, "", "", "", A::None, ""},
    };
    for (const TCase& c : cases) {
        const TRowAction action = RowAction(c.Page, c.Key, c.Mobile, c.Email);
        EXPECT_EQ(action.Action, c.Action) << c.Page << c.Key;
        EXPECT_EQ(action.Value, c.Value) << c.Page << c.Key;
    }
}

}  // namespace
}  // namespace vesora::Direcciones
