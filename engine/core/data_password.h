// A table password: its text, its MD5 digest (which is also the cipher key)
// and the cipher context keyed with that digest. A password that took
// another's context by Assign shares it: the context lives as long as any
// password holding it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/cipher_context.h"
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
    // Copies text and digest and shares the other's context.
    void Assign(const TDataPassword& other);

    TDataSession& Session() const { return Session_; }
    const std::string& Text() const { return Text_; }
    const TDigest& PasswordDigest() const { return PasswordDigest_; }
    void* CipherContext() const { return CipherContext_.Get(); }
    // The size CryptoInit reported for the context; 0 without one.
    int32_t ContextSize() const { return CipherContext_.Size(); }

private:
    TDataSession& Session_;
    std::string Text_;
    TDigest PasswordDigest_{};
    TCipherContext CipherContext_;
};

}  // namespace vesora
