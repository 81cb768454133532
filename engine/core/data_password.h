// A table password: its text, its MD5 digest (which is also the cipher key)
// and the cipher context keyed with that digest. A password that made its
// context owns it and frees it when it goes; one that took another's context
// by Assign only borrows it, so the session keeps the owner alive as long as
// open tables use the context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/digest.h"

namespace vesora {

class TDataSession;

inline constexpr std::size_t MaxPasswordText = 255;

class TDataPassword {
public:
    explicit TDataPassword(TDataSession& session);
    ~TDataPassword();
    TDataPassword(const TDataPassword&) = delete;
    TDataPassword& operator=(const TDataPassword&) = delete;

    // Stores the text (cut to 255 bytes on a character boundary), its digest,
    // and a new context from the engine's CryptoInit keyed with the digest.
    // When CryptoInit fails the password keeps its previous state.
    void SetText(const std::string& text);
    // True when the 16-byte check block of a table, deciphered on a copy with
    // this password's context, equals the password's digest; false without a context.
    bool CheckBlock(const TDigest& checkBlock) const;
    // The stored text equals the given one, letter case significant.
    bool MatchesText(std::string_view text) const;
    // Copies text, digest and the context reference; the copy borrows the
    // context (its ContextSize is 0).
    void Assign(const TDataPassword& other);

    TDataSession& Session() const { return Session_; }
    const std::string& Text() const { return Text_; }
    const TDigest& PasswordDigest() const { return PasswordDigest_; }
    void* CipherContext() const { return CipherContext_; }
    // The size CryptoInit reported when this password made its context; 0
    // for a borrowed context or none.
    int32_t ContextSize() const { return ContextSize_; }

private:
    void ReleaseContext();

    TDataSession& Session_;
    std::string Text_;
    TDigest PasswordDigest_{};
    void* CipherContext_ = nullptr;
    int32_t ContextSize_ = 0;
    bool OwnsContext = false;
};

}  // namespace vesora
