// The messaging dialogs' rules.
#include "comms/lan_dialog_rules.h"

#include "comms/lan_datagram.h"
#include "platform/os/formatting.h"

namespace vesora::lan {

std::optional<std::string> MessageTextRefusal(const std::string& text) {
    // A text of exactly 64,000 characters passes; 64,001 is refused.
    if (WireLength(text) > kMaxMessageCharacters)
        return Format(kTooLongText, static_cast<int>(kMaxMessageCharacters));
    // Names just the first such character, so a text with several is refused again until the last
    // one is replaced.
    if (const auto outside = FirstCharacterOutsideWire(text)) return Format(kOutsideCodePageText, outside->c_str());
    return std::nullopt;
}

std::vector<int> RecipientsToSelect(const std::vector<TListedUser>& listed, TRecipientChoice choice,
                                    const std::string& ownUser, const std::string& ownComputer) {
    std::vector<int> ids;
    for (const TListedUser& user : listed) {
        if (user.User == ownUser && user.Computer == ownComputer) continue;
        if (choice == TRecipientChoice::Conectados && !user.Online) continue;
        ids.push_back(user.Id);
    }
    return ids;
}

bool CanAcceptMessage(bool collective, bool choiceShown, int selected, bool recipientShown, const std::string& text) {
    if (text.empty()) return false;
    // The two kinds use different arguments: the selection count has no effect on an individual
    // message, nor the recipient on a collective one.
    return collective ? choiceShown && selected > 0 : recipientShown;
}

bool TPopupCountdown::Tick() {
    // Covers both a countdown started below 1 and one that has already fired, so true is returned
    // at most once.
    if (!Running()) return false;
    --left_;
    // Started at 3, the first two ticks leave 2 and 1 and return false; the third leaves 0 and
    // closes.
    if (left_ > 0) return false;
    done_ = true;
    return true;
}

bool CanDeleteUser(bool gridOpen, bool windowActive, bool hasRows, bool online, const std::string& user,
                   const std::string& computer, const std::string& ownUser, const std::string& ownComputer) {
    return gridOpen && windowActive && hasRows && !online && !(user == ownUser && computer == ownComputer);
}

TSwitchLook SwitchLook(bool active) {
    // The caption offers the opposite of the present state: while active, the switch deactivates.
    if (active)
        return {"Désactiver les messages sur le réseau",
                "Ne pas permettre la communication avec d'autres utilisateurs du réseau", 7};
    return {"Activer les messages sur le réseau", "Permettre la communication avec d'autres utilisateurs du réseau", 6};
}

}  // namespace vesora::lan
