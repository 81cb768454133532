// The confidential-cell guard on a clock of the test's own, the cards' group
// filter, orders, label text and editor rules, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/notes/cards_rules.h"
#include "tests/data/comun_scope.h"
#include "tests/data/module_fixture.h"

namespace vesora::Fichas {
namespace {

constexpr std::int64_t kMinute = 60'000;

// A guard whose clock, password dialog and notice the test drives.
struct TGuardFixture {
    std::int64_t Clock = 1'000'000;
    std::vector<std::string> Asked;
    bool RightPassword = true;
    bool NoticeAnswer = true;
    bool TickDontShow = false;
    int Notices = 0, SwitchedOff = 0;
    TConfidentialAccessGuard Guard;
    // The hooks capture this, so a fixture must stay where it was built: a copy's guard would
    // still read the first one's clock and answers.
    TGuardFixture() {
        Guard.MonotonicMs = [this] { return Clock; };
        Guard.AskPassword = [this](const std::string& caption) {
            Asked.push_back(caption);
            return RightPassword;
        };
        // Clearing showAgain stands for the user's tick against further notices, while the return
        // value says whether to go on editing.
        Guard.ShowNotice = [this](bool& showAgain) {
            ++Notices;
            if (TickDontShow) showAgain = false;
            return NoticeAnswer;
        };
        Guard.NoticeSwitchedOff = [this] { ++SwitchedOff; };
    }
};

TEST(CardsAccessGuard, ThePasswordIsAskedAgainOnlyAfterTheGracePeriod) {
    TGuardFixture f;
    TAccessOptions options{.ProtectWithPassword = true, .Minutes = 10, .PasswordDefined = true};
    f.Guard.WindowShown(options);
    EXPECT_TRUE(f.Guard.Check(options));
    EXPECT_EQ(f.Asked, std::vector<std::string>{"Accès à un champ confidentiel"}) << "first access asks";
    f.Clock += 5 * kMinute;
    EXPECT_TRUE(f.Guard.Check(options));
    EXPECT_EQ(f.Asked.size(), 1u) << "five minutes later it does not";
    // That makes 17 minutes since the first grant and 12 since the last check, past the 10 allowed
    // either way.
    f.Clock += 12 * kMinute;
    f.RightPassword = false;
    EXPECT_FALSE(f.Guard.Check(options)) << "twelve minutes after the last grant it asks, a wrong password refuses";
    EXPECT_EQ(f.Asked.size(), 2u);
    // The clock has not moved: a refused password leaves no grant behind, so the next check has to
    // ask again.
    EXPECT_FALSE(f.Guard.Check(options)) << "a refusal grants nothing";
    EXPECT_EQ(f.Asked.size(), 3u);
}

TEST(CardsAccessGuard, TheGracePeriodIgnoresTheWallClockAndStartsWithTheModulesOwnPassword) {
    // The wall clock going back an hour (the autumn change) is not seen by the
    // monotonic clock: 12 minutes are 12 minutes.
    TGuardFixture f;
    // CardsProtected says the module itself was opened with the password, so WindowShown already
    // starts the grace period.
    TAccessOptions options{.ProtectWithPassword = true, .Minutes = 10, .PasswordDefined = true, .CardsProtected = true};
    f.Guard.WindowShown(options);
    EXPECT_TRUE(f.Guard.Check(options));
    EXPECT_TRUE(f.Asked.empty()) << "the password that opened the module counts as the first grant";
    f.Clock += 12 * kMinute;
    EXPECT_TRUE(f.Guard.Check(options));
    EXPECT_EQ(f.Asked.size(), 1u);

    // A grace period of 0 minutes counts as 1.
    options.Minutes = 0;
    // 30 seconds stay within the one minute, where a period of 0 taken literally would ask at
    // once; another minute makes 90 seconds and it asks.
    f.Clock += 30'000;
    EXPECT_TRUE(f.Guard.Check(options));
    EXPECT_EQ(f.Asked.size(), 1u);
    f.Clock += kMinute;
    EXPECT_TRUE(f.Guard.Check(options));
    EXPECT_EQ(f.Asked.size(), 2u);
}

TEST(CardsAccessGuard, WithoutProtectionTheNoticeDecidesUntilItIsSwitchedOff) {
    TGuardFixture f;
    TAccessOptions options{.ProtectWithPassword = false};
    f.NoticeAnswer = false;
    EXPECT_FALSE(f.Guard.Check(options)) << "\"&Ne pas éditer le champ\"";
    f.NoticeAnswer = true;
    f.TickDontShow = true;
    EXPECT_TRUE(f.Guard.Check(options));
    // Check writes to the options it is given, and the hook lets the owner hear of it. From there
    // on even a refusing NoticeAnswer changes nothing, as no notice is shown.
    EXPECT_FALSE(options.NoticeEnabled);
    EXPECT_EQ(f.SwitchedOff, 1);
    f.NoticeAnswer = false;
    EXPECT_TRUE(f.Guard.Check(options)) << "notice off: no question";
    EXPECT_EQ(f.Notices, 2);
    EXPECT_TRUE(f.Asked.empty());
}

TEST(CardsRules, GroupFilterOrdersAndCaptions) {
    testing::TScriptedBoxes boxes;
    testing::TComunScope comun(boxes);
    const TGroupFilter tree = CardGroupFilter(true, 4, "PGrupo in (4,7,9)");
    // With subgroups the ready-made condition passes through unchanged; without them it is ignored
    // and the filter is made from the id, 4.
    EXPECT_EQ(tree.Filter, "PGrupo in (4,7,9)");
    EXPECT_FALSE(tree.HideGroupColumn) << "subgroups differ, so their column stays";
    const TGroupFilter single = CardGroupFilter(false, 4, "PGrupo in (4,7,9)");
    EXPECT_EQ(single.Filter, "pGrupo = 4");
    EXPECT_TRUE(single.HideGroupColumn);

    // The orders form a ring, 0 to 1 to 2 and back to 0.
    EXPECT_EQ((std::vector<int>{NextCardOrder(0), NextCardOrder(1), NextCardOrder(2)}), (std::vector<int>{1, 2, 0}));
    for (int order = 0; order < kCardOrders; ++order) {
        SCOPED_TRACE(order);
        EXPECT_EQ(CardOrderOfColumn(SortColumnOfOrder(order)), order) << "the bold column orders by itself";
    }
    EXPECT_FALSE(CardOrderOfColumn("sVinculo"));

    EXPECT_EQ(CardEditorCaption(0, false), "Afficher fiches");
    EXPECT_EQ(CardEditorCaption(1, false), "Éditer fiche");
    EXPECT_EQ(CardEditorCaption(2, true), "Copier fiche");
    EXPECT_EQ(CardEditorCaption(2, false), "Ajouter fiche");
    EXPECT_EQ(CardEditorCaption(3, false), "Supprimer fiche");
    // The result names the control that needs attention, the group before the description; a
    // description of blanks counts as missing, and an empty text means that no check failed.
    EXPECT_EQ(FirstFailedCardCheck(false, "Clés"), "luGrupo");
    EXPECT_EQ(FirstFailedCardCheck(true, " "), "edDescripcion");
    EXPECT_EQ(FirstFailedCardCheck(true, "Clés"), "");
}

TEST(CardsRules, LabelLinesTakeTheLayoutsOffsets) {
    // The vertical offset 2 gives two empty lines first and the horizontal offset 3 puts three
    // blanks before each text. A card without a link keeps its second line, empty.
    EXPECT_EQ(CardLabelLines("Clés", "/home/a/clés.txt", 2, 3),
              (std::vector<std::string>{"", "", "   Clés", "   /home/a/clés.txt"}));
    EXPECT_EQ(CardLabelLines("Clés", "", 0, 0), (std::vector<std::string>{"Clés", ""})) << "envelopes and letters";
}

// A card's link reaches the desktop's opener as one URI or not at all: an
// imported text never becomes a command line or a mail with extra headers.
TEST(CardsRules, LinksBecomeURIsAndNeverCommands) {
    const struct {
        const char* Link;
        const char* Uri;
    } cases[] = {
        {"https://exemple.fr/a?b=1", "https://exemple.fr/a?b=1"},
        {"  www.exemple.fr ", "http://www.exemple.fr"},
        {"marie@exemple.fr", "mailto:marie@exemple.fr"},
        {"mailto:marie@exemple.fr?bcc=espion@x.fr", "mailto:marie@exemple.fr%3Fbcc%3Despion@x.fr"},
        {"/home/a/clés et notes.txt", "file:///home/a/cl%C3%A9s%20et%20notes.txt"},
        {"file:///home/a/", "file:///home/a/"},
        {"/bin/rm -rf ~", "file:///bin/rm%20-rf%20~"},
        {"calc.exe", "http://calc.exe"},  // a bare name is a host, never a program
        {"rm -rf ~", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LinkUri(c.Link), c.Uri) << c.Link;
}

}  // namespace
}  // namespace vesora::Fichas
