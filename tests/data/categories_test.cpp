// A contact's categories and the names of its user fields, over the engine:
// the free ids, the check boxes a form shows and reads back, the category
// names of the current contact, and the ten user-field labels and memos.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "platform/db/field.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// Check boxes as a scroll box holds them.
class TFakeChecks : public TCategoryChecks {
public:
    // The defaults are those of a box nobody has set up: visible, unticked and with Tag 0, which
    // stands for no category.
    struct TBox {
        bool Visible = true;
        std::string Caption;
        int Tag = 0;
        bool Checked = false;
    };
    explicit TFakeChecks(int count) : Boxes(static_cast<std::size_t>(count)) {}
    // Public, so that a test can tick boxes and read captions directly, without the interface
    // under test.
    std::vector<TBox> Boxes;

    int Count() const override { return static_cast<int>(Boxes.size()); }
    void SetVisible(int i, bool visible) override { Box(i).Visible = visible; }
    void SetCaption(int i, const std::string& caption) override { Box(i).Caption = caption; }
    int Tag(int i) const override { return Boxes.at(static_cast<std::size_t>(i)).Tag; }
    void SetTag(int i, int tag) override { Box(i).Tag = tag; }
    bool Checked(int i) const override { return Boxes.at(static_cast<std::size_t>(i)).Checked; }
    void SetChecked(int i, bool checked) override { Box(i).Checked = checked; }

private:
    // at() throws for an index outside the boxes, so a routine that runs past Count() fails the
    // test instead of writing elsewhere.
    TBox& Box(int i) { return Boxes.at(static_cast<std::size_t>(i)); }
};

// The flags with "1" at the positions given (1-based).
std::string Flags(std::initializer_list<int> positions, std::size_t length = 256) {
    // Positions must lie in 1..length, since the index is not checked. Flags({2, 4}) sets the
    // characters at index 1 and 3.
    std::string flags(length, '0');
    for (int position : positions)
        flags[static_cast<std::size_t>(position - 1)] = '1';
    return flags;
}

// Replaces the category table with four known rows before each test. Ids 1, 2 and 4 leave a gap at
// 3, and 300 lies beyond the 256 flags a contact can hold, so it must not show up among the boxes.
class TCategoriesTest : public TEngineModuleTest {
protected:
    TCategoriesTest() {
        // In place of the starting categories.
        auto shipped = Table("BdCategorias");
        shipped->Open();
        // Each Delete moves on to a remaining record, so the loop ends when the table is empty.
        while (!shipped->IsEmpty())
            shipped->Delete();
        shipped->Close();
        Insert("BdCategorias", {{{"IdRegistro", 1}, {"Categoria", "Amis"}},
                                {{"IdRegistro", 2}, {"Categoria", "Travail"}},
                                {{"IdRegistro", 4}, {"Categoria", "Sport"}},
                                {{"IdRegistro", 300}, {"Categoria", "Hors plage"}}});
    }
};

TEST_F(TCategoriesTest, TheFreeIdIsTheLowestUnusedAndNoneWhenAllAreTaken) {
    TDataSet& categories = Data("TblCategorias");
    // Asked on a closed table, the search must leave it closed.
    EXPECT_EQ(Module->FindFreeCategoryId(categories), 3);
    EXPECT_FALSE(categories.Active());
    // An open, filtered table keeps its filter and place.
    categories.SetFilter("IdRegistro > 1");
    categories.SetFiltered(true);
    categories.Open();
    categories.Last();
    // The filter hides id 1, yet the answer is still 3: a search that obeyed the filter would take
    // 1 for free.
    EXPECT_EQ(Module->FindFreeCategoryId(categories), 3);
    EXPECT_TRUE(categories.Filtered());
    // Last stood on id 300, and the search has to return to that record after its own walk.
    EXPECT_EQ(categories.FieldByName("Categoria")->AsString(), "Hors plage");
    EXPECT_FALSE(categories.ControlsDisabled());
    categories.Close();
    categories.SetFiltered(false);

    std::vector<std::map<std::string, Variant>> rows;
    // Filling 3 and then 5 to 256 next to the existing 1, 2 and 4 takes up the whole range. Id 300
    // plays no part in it.
    for (int id : {3})
        rows.push_back({{"IdRegistro", id}});
    for (int id = 5; id <= 256; ++id)
        rows.push_back({{"IdRegistro", id}});
    Insert("BdCategorias", rows);
    EXPECT_EQ(Module->FindFreeCategoryId(categories), 0) << "no id fits the 256 flags any more";
}

TEST_F(TCategoriesTest, ChecksShowTheCategoriesAndReadBackTheFlags) {
    // "Martin" has the full 256 flags, while "Court" has 255, one fewer than the full length, to
    // exercise the padding.
    Insert("BdDirecc", {{{"NOMBRE", "Martin"}, {"ATRIBUTOS", Flags({2, 4})}},
                        {{"NOMBRE", "Court"}, {"ATRIBUTOS", std::string(255, '1')}}});
    TDataSet& contacts = Data("QryDireccion");
    Module->RebuildContactsQuery(contacts, 1, "", false);
    contacts.Open();
    ASSERT_TRUE(contacts.Locate("NOMBRE", Variant(std::string("Martin")), {}));

    // Six boxes for three categories that can be shown. The last one carries leftovers from an
    // earlier use: it must be hidden and lose its Tag, while its caption may stay, because a
    // hidden box shows none.
    TFakeChecks checks(6);
    checks.Boxes[5] = {true, "reste", 4, true};
    Module->ShowCategoryControls(checks);
    std::vector<std::tuple<bool, std::string, int>> shown;
    for (const auto& box : checks.Boxes)
        shown.emplace_back(box.Visible, box.Caption, box.Tag);
    EXPECT_EQ(shown, (std::vector<std::tuple<bool, std::string, int>>{{true, "Amis", 1},
                                                                      {true, "Travail", 2},
                                                                      {true, "Sport", 4},
                                                                      {false, "", 0},
                                                                      {false, "", 0},
                                                                      {false, "reste", 0}}));

    // A box is tied to its flag by Tag and not by its place: the third box has Tag 4 and reads the
    // fourth flag. Boxes with Tag 0 belong to no flag, so the string built from the boxes is that
    // of the contact again.
    Module->LoadCategoryChecks(contacts, checks);
    EXPECT_FALSE(checks.Boxes[0].Checked);
    EXPECT_TRUE(checks.Boxes[1].Checked);
    EXPECT_TRUE(checks.Boxes[2].Checked);
    EXPECT_EQ(Module->BuildCategoryString(checks), Flags({2, 4}));
    EXPECT_EQ(Module->GetContactCategoryNames(), "Travail, Sport");

    // The string is built from the boxes alone; the contact still holds {2, 4} while they already
    // say {1, 2}.
    checks.Boxes[0].Checked = true;
    checks.Boxes[2].Checked = false;
    EXPECT_EQ(Module->BuildCategoryString(checks), Flags({1, 2}));

    // A shorter value is read padded with "0": its categories stay, and
    // saving it writes the full 256 flags.
    ASSERT_TRUE(contacts.Locate("NOMBRE", Variant(std::string("Court")), {}));
    Module->LoadCategoryChecks(contacts, checks);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(checks.Boxes[static_cast<std::size_t>(i)].Checked) << i;
    // The contact had 255 flags set, but three of them have a box. Flags without a category drop
    // out when the string is built.
    EXPECT_EQ(Module->BuildCategoryString(checks), Flags({1, 2, 4}));
    EXPECT_EQ(Module->GetContactCategoryNames(), "Amis, Travail, Sport");

    // A tag outside 1..256 is skipped; fewer boxes than categories: those there.
    TFakeChecks two(2);
    Module->ShowCategoryControls(two);
    EXPECT_EQ(two.Boxes[1].Caption, "Travail");
    // Tag 300 would point past the 256 flags. The box adds nothing to the string, and loading
    // leaves its tick untouched.
    two.Boxes[0].Tag = 300;
    two.Boxes[0].Checked = true;
    two.Boxes[1].Checked = true;
    EXPECT_EQ(Module->BuildCategoryString(two), Flags({2}));
    ASSERT_TRUE(contacts.Locate("NOMBRE", Variant(std::string("Martin")), {}));
    Module->LoadCategoryChecks(contacts, two);
    EXPECT_TRUE(two.Boxes[0].Checked) << "left as it was";
    EXPECT_TRUE(two.Boxes[1].Checked);
    // The routines open the category table for themselves and close it again.
    EXPECT_FALSE(Data("TblCategorias").Active());
}

// --- User fields
// ----------------------------------------------------------------------------------------------

class TFakeUserFields : public TUserFieldControls {
public:
    bool Report = false;
    // What the form was given, by control number, so that the caption and the memo of one position
    // can be compared.
    std::map<int, std::string> Captions, Memos;
    bool IsReport() const override { return Report; }
    bool SetLabelCaption(int n, const std::string& caption) override {
        Captions[n] = caption;
        return true;
    }
    bool BindMemo(int n, const std::string& field) override {
        Memos[n] = field;
        return true;
    }
};

TEST_F(TEngineModuleTest, UnnamedUserFieldsAreNumbered) {
    struct TCase {
        bool Accelerator, Report;
        std::string First, Tenth;
    };
    // The accelerator goes before the last digit, because "&1" for both 1 and 10 would give two
    // fields the same key. A report gets a colon after the number.
    const TCase cases[] = {
        {false, false, "Champ utilisateur 1", "Champ utilisateur 10"},
        {true, false, "Champ utilisateur &1", "Champ utilisateur 1&0"},
        {false, true, "Champ utilisateur 1:", "Champ utilisateur 10:"},
    };
    for (const TCase& c : cases) {
        // A new form for each case, so that the count of ten proves what this call has set.
        TFakeUserFields form;
        form.Report = c.Report;
        Module->ApplyUserFieldNames(form, c.Accelerator);
        ASSERT_EQ(form.Captions.size(), 10u);
        EXPECT_EQ(form.Captions[1], c.First);
        EXPECT_EQ(form.Captions[10], c.Tenth);
        for (int n = 1; n <= 10; ++n)
            EXPECT_EQ(form.Memos[n], "mCampoUsuario" + std::to_string(n));
    }
    // The label of the dataset field has neither the accelerator nor the colon, although the last
    // case asked for a report.
    EXPECT_EQ(Data("QryDireccion").FieldByName("mCampoUsuario10")->DisplayLabel(), "Champ utilisateur 10");
}

TEST_F(TEngineModuleTest, NamedUserFieldsAreSortedByNameAndKeepTheirMemos) {
    // An id outside 1..10 is left out.
    Insert("BdDireccCampos", {{{"IdRegistro", 3}, {"NombreCampo", "Banque"}},
                              {{"IdRegistro", 1}, {"NombreCampo", "R&D"}},
                              {{"IdRegistro", 12}, {"NombreCampo", "Au-delà"}}});
    TFakeUserFields form;
    Module->ApplyUserFieldNames(form, false);
    // The named fields take the first positions in order of name, and the unnamed ones follow in
    // order of id. "Banque" (3) and "R&D" (1) fill positions 1 and 2, so position 3 shows memo 2;
    // from position 4 on, position and memo agree again.
    EXPECT_EQ(form.Captions[1], "Banque");
    EXPECT_EQ(form.Memos[1], "mCampoUsuario3");
    EXPECT_EQ(form.Captions[2], "R&D");
    EXPECT_EQ(form.Memos[2], "mCampoUsuario1");
    // The number in the caption is that of the position and not of the memo behind it.
    EXPECT_EQ(form.Captions[3], "Champ utilisateur 3");
    EXPECT_EQ(form.Memos[3], "mCampoUsuario2");
    EXPECT_EQ(form.Memos[4], "mCampoUsuario4");
    EXPECT_EQ(form.Memos[10], "mCampoUsuario10");
    TDataSet& contacts = Data("QryDireccion");
    // Dataset labels are stored by memo, so mCampoUsuario2 gets the caption of position 3, where
    // it is shown.
    EXPECT_EQ(contacts.FieldByName("mCampoUsuario3")->DisplayLabel(), "Banque");
    EXPECT_EQ(contacts.FieldByName("mCampoUsuario2")->DisplayLabel(), "Champ utilisateur 3");

    // With the accelerator, the user's "&" stays a character.
    Module->ApplyUserFieldNames(form, true);
    // The "&" in the name is doubled to be shown as it is, and the accelerator follows as the
    // number of the position.
    EXPECT_EQ(form.Captions[2], "R&&D &2");

    // Ids 1, 3 and 12 are in use, so 2 is the lowest free one. Once 1 to 10 are taken the answer
    // is 0, and the row with id 12 does not matter.
    EXPECT_EQ(Module->FindFreeUserFieldId(Data("TblDireccCampos")), 2);
    std::vector<std::map<std::string, Variant>> rows;
    for (int id : {2, 4, 5, 6, 7, 8, 9, 10})
        rows.push_back({{"IdRegistro", id}, {"NombreCampo", "x"}});
    Insert("BdDireccCampos", rows);
    EXPECT_EQ(Module->FindFreeUserFieldId(Data("TblDireccCampos")), 0);
}

}  // namespace
}  // namespace vesora::testing
