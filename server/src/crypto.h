// Secrets, tokens and codes: made from the system's random source, kept
// only as hashes (libsodium).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace chibiserver {

// Fails when libsodium cannot start (no random source).
void cryptoInit();

// `bytes` random bytes as unpadded base64url.
std::string randomToken(size_t bytes);
// `length` characters from the transfer-code alphabet (Crockford's base32:
// no I, L, O or U, so a code read aloud or typed is not misread).
std::string randomCode(size_t length);
// Upper-cases and drops the characters a person may type between groups;
// maps the look-alikes (O to 0, I and L to 1) as Crockford's base32 does.
std::string normalizeCode(std::string_view typed);

// Argon2id, as libsodium's self-describing string (parameters and salt in
// it), so the costs can rise later without breaking stored hashes.
std::string passwordHash(std::string_view secret);
bool passwordVerify(const std::string& hash, std::string_view secret);

// For lookups by a high-entropy value (tokens, codes): hex of SHA-256.
std::string lookupHash(std::string_view value);

std::string base64Encode(std::string_view bytes);
// Standard base64 with padding; nullopt when it is not that.
std::optional<std::string> base64Decode(std::string_view text);

// Constant-time comparison of equal-length strings.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace chibiserver
