// Table passwords and their check blocks.
#include "engine/core/data_password.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// Keeps a password's text, digest and cipher context in step: SetText derives the other two from
// the text, CheckBlock tests a table's block against them, and Assign takes all three from another
// password.
TDataPassword::TDataPassword(TDataSession& session) : Session_(session) {}

TDataPassword::~TDataPassword() = default;

void TDataPassword::SetText(const std::string& text) {
    std::string cut = CutUtf8(text, MaxPasswordText);
    const TDigest digest = MD5OfString(cut);
    TCipherContext context = Session_.Engine().CryptoInit(digest.data(), static_cast<int32_t>(digest.size()));
    // The members change only after CryptoInit has succeeded, so text, digest and context never
    // come from different passwords.
    Text_ = std::move(cut);
    PasswordDigest_ = digest;
    CipherContext_ = std::move(context);
}

bool TDataPassword::CheckBlock(const TDigest& checkBlock) const {
    if (!CipherContext_) return false;
    // DecryptBuffer works in place, and the caller's block must stay as it was.
    TDigest copy = checkBlock;
    Session_.Engine().DecryptBuffer(CipherContext_.Get(), copy.data(), static_cast<int64_t>(copy.size()));
    return SameDigest(copy, PasswordDigest_);
}

bool TDataPassword::MatchesText(std::string_view text) const { return Text_ == text; }

void TDataPassword::Assign(const TDataPassword& other) {
    if (&other == this) return;
    Text_ = other.Text_;
    PasswordDigest_ = other.PasswordDigest_;
    CipherContext_ = other.CipherContext_;
}

}  // namespace vesora
