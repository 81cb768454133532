// The rules of the messaging dialogs that need no display: the checks of a
// message text, the state of the editor's accept button and its recipient
// choices, the reply's refusal when the sender is unknown, the pop-up's
// countdown, and the users window's commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesora::lan {

// --- Message texts ----------------------------------------------------------------------------------
inline constexpr const char* kTooLongText =
    "Le message est trop long pour pouvoir être envoyé par la réseau.\rLa dimension maximum d'un message de "
    "réseau est de %d caractères.";
inline constexpr const char* kOutsideCodePageText =
    "Le caractère « %s » ne peut pas être envoyé par le réseau.\rRemplacez-le avant d'envoyer le message.";
// The box to show before a text is accepted: too long (counted in the wire's
// characters), or holding a character the wire cannot carry; none when it can go.
std::optional<std::string> MessageTextRefusal(const std::string& text);

// --- The editor ---------------------------------------------------------------------------------------
enum class TRecipientChoice { Todos = 0, Conectados = 1, Seleccionados = 2 };
// A user listed in the editor's grid.
struct TListedUser {
    int Id = 0;
    std::string User;
    std::string Computer;
    bool Online = false;
};
// The rows "Todos", "Conectados" and "BtnTodos" select: every listed row
// (only the online ones for Conectados) but the station's own (user and
// computer compared exactly).
std::vector<int> RecipientsToSelect(const std::vector<TListedUser>& listed, TRecipientChoice choice,
                                    const std::string& ownUser, const std::string& ownComputer);
// The accept button: a collective message needs a choice shown, a text and a
// row selected; an individual one a recipient and a text.
bool CanAcceptMessage(bool collective, bool choiceShown, int selected, bool recipientShown,
                      const std::string& text);

// --- Replies ---------------------------------------------------------------------------------------------
inline constexpr const char* kUnknownSenderText =
    "L'expéditeur de ce message n'est pas connu sur le réseau : il est impossible de lui répondre.";
// A reply goes to the received message's sender row; none exists below 1.
inline bool CanReplyTo(int senderId) { return senderId >= 1; }

// --- The pop-up's countdown -------------------------------------------------------------------------------
// Seconds left before the pop-up closes by itself; below 1 it never does.
class TPopupCountdown {
public:
    explicit TPopupCountdown(int seconds) : left_(seconds) {}
    bool Running() const { return left_ >= 1 && !done_; }
    int Left() const { return left_; }
    // One second passed; true when the pop-up closes now.
    bool Tick();

private:
    int left_;
    bool done_ = false;
};

// --- The users window ---------------------------------------------------------------------------------------
// Whether the selected row may be deleted: the grid open, the window active,
// a row there, offline and not the station's own (exact comparison).
bool CanDeleteUser(bool gridOpen, bool windowActive, bool hasRows, bool online, const std::string& user,
                   const std::string& computer, const std::string& ownUser, const std::string& ownComputer);

struct TSwitchLook {
    const char* Caption;
    const char* Hint;
    int Image;
};
TSwitchLook SwitchLook(bool active);
inline constexpr const char* kDeactivateQuestion = "Désirez-vous désactiver temporairement les messages du réseau ?";
inline constexpr const char* kStatusOnHint = "Messages du réseau activés";
inline constexpr const char* kStatusOffHint = "Messages du réseau désactivés";
// Why the sending entries are greyed while the messages are not allowed.
inline constexpr const char* kMessagesOffHint =
    "Les messages du réseau sont désactivés : cochez « Permettre les messages sur le réseau local » "
    "dans Outils > Options, page Messages.";
// The status image of ilGridUsr: 2 when allowed, active and listening, else 3.
inline int StatusImage(bool allowed, bool active, bool listening) { return allowed && active && listening ? 2 : 3; }
// The image of a user's fOnline cell.
inline int UserImage(bool own, bool online) { return own ? (online ? 2 : 3) : (online ? 0 : 1); }

}  // namespace vesora::lan
