// The messaging dialogs' rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/lan_dialog_rules.h"

namespace vesora::lan {
namespace {

// Acceptance comes back as an empty result and a refusal as the text to show. The limit counts
// characters after conversion to the wire: 64000 é take 128000 bytes in UTF-8 and still pass.
TEST(LanDialogRules, MessageTextsUpToTheLimitInWireCharacters) {
    EXPECT_FALSE(MessageTextRefusal(std::string(64000, 'a')));
    std::string accented;
    for (int i = 0; i < 64000; ++i) accented += "é";
    EXPECT_FALSE(MessageTextRefusal(accented)) << "an accented letter is one character on the wire";
    const auto tooLong = MessageTextRefusal(std::string(64001, 'a'));
    ASSERT_TRUE(tooLong);
    EXPECT_NE(tooLong->find("est de 64000 caractères."), std::string::npos);
    const auto outside = MessageTextRefusal("Prix : 5 Ω");
    ASSERT_TRUE(outside);
    EXPECT_NE(outside->find("« Ω »"), std::string::npos);
    EXPECT_FALSE(MessageTextRefusal("Coût : 5 € – « ok »"));
}

TEST(LanDialogRules, TodosSelectsEveryoneButTheStationItself) {
    std::vector<TListedUser> listed;
    for (int i = 1; i <= 12; ++i) listed.push_back({i, "u" + std::to_string(i), "PC", i % 2 == 0});
    listed[4] = {5, "luis", "POSTE7", true};
    listed[5] = {6, "LUIS", "POSTE7", true};  // another user, by case
    EXPECT_EQ(RecipientsToSelect(listed, TRecipientChoice::Todos, "luis", "POSTE7").size(), 11u);
    const auto online = RecipientsToSelect(listed, TRecipientChoice::Conectados, "luis", "POSTE7");
    EXPECT_EQ(online, (std::vector<int>{2, 4, 6, 8, 10, 12}));
}

TEST(LanDialogRules, AcceptNeedsARecipientAndAText) {
    EXPECT_FALSE(CanAcceptMessage(true, true, 0, false, "Bonjour")) << "Seleccionados with nothing selected";
    EXPECT_TRUE(CanAcceptMessage(true, true, 1, false, "Bonjour"));
    EXPECT_FALSE(CanAcceptMessage(true, true, 3, false, ""));
    // Here the first argument is false and the count is 0 in both calls, so the fourth argument
    // decides.
    EXPECT_FALSE(CanAcceptMessage(false, false, 0, false, "Bonjour"));
    EXPECT_TRUE(CanAcceptMessage(false, false, 0, true, "Bonjour"));
    EXPECT_FALSE(CanReplyTo(-1));
    EXPECT_TRUE(CanReplyTo(3));
}

// Tick reports the end once: from 5, the fifth call returns true and the sixth false. A start of 0
// or below never runs, so the countdown does not close such a popup.
TEST(LanDialogRules, ThePopupCountsDownOnlyFromOneSecond) {
    TPopupCountdown five(5);
    std::vector<bool> closes;
    for (int i = 0; i < 6; ++i) closes.push_back(five.Tick());
    EXPECT_EQ(closes, (std::vector<bool>{false, false, false, false, true, false}));
    for (int seconds : {0, -3}) {
        TPopupCountdown never(seconds);
        EXPECT_FALSE(never.Running());
        EXPECT_FALSE(never.Tick());
    }
}

TEST(LanDialogRules, OnlyOfflineUsersOfOtherStationsCanBeDeleted) {
    struct Case {
        bool online;
        const char* user;
        const char* computer;
        bool deletable;
    } cases[] = {{false, "ana", "POSTE1", true},
                 {true, "ana", "POSTE1", false},
                 {false, "luis", "POSTE7", false},
                 {false, "LUIS", "POSTE7", true}};
    for (const Case& c : cases)
        EXPECT_EQ(CanDeleteUser(true, true, true, c.online, c.user, c.computer, "luis", "POSTE7"), c.deletable)
            << c.user << c.online;
    // The same offline ana is deletable in the table above, so each refusal here comes from the
    // one flag that is false.
    EXPECT_FALSE(CanDeleteUser(true, false, true, false, "ana", "POSTE1", "luis", "POSTE7"));
    EXPECT_FALSE(CanDeleteUser(false, true, true, false, "ana", "POSTE1", "luis", "POSTE7"));
    EXPECT_EQ(StatusImage(true, true, false), 3);
    EXPECT_EQ(UserImage(true, false), 3);
    // The caption names what a click will do, so it offers to switch messaging off while it is on.
    EXPECT_STREQ(SwitchLook(true).Caption, "Désactiver les messages sur le réseau");
}

}  // namespace
}  // namespace vesora::lan
