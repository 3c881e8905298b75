/*
 * Wraps libsodium for the server's secrets. Random tokens and codes come from its generator,
 * passwords are hashed with Argon2id through a shared pool of slots that caps parallel hashing,
 * and high-entropy values get a plain SHA-256 so they can be looked up by equality. The base64 and
 * comparison helpers carry bytes to and from text. cryptoInit has to succeed before the other
 * functions are used.
 */
#include "crypto.h"

#include <sodium.h>

#include <algorithm>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace chibiserver {
namespace {
// OWASP's floor for Argon2id (19 MiB, 2 passes): a sign-in costs a few tens
// of milliseconds, and 64 at once stay within about 1.2 GiB.
constexpr unsigned long long kOps = 2;
constexpr size_t kMem = 19u * 1024u * 1024u;
// Exactly 32 characters, matching the bound of 32 in randomCode, so each index hits a character
// and never the terminator.
constexpr char kCodeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// At most one hash a core at a time: a burst of sign-ins then waits its
// turn instead of taking 19 MiB a request thread and thrashing the CPU.
std::counting_semaphore<1024>& hashSlots() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp then gives 2 slots.
    // The upper bound matches the semaphore's template maximum.
    static std::counting_semaphore<1024> slots(
        static_cast<std::ptrdiff_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 1024u)));
    return slots;
}
// Holds a slot for its scope, so a throw in passwordHash releases it too.
struct HashSlot {
    HashSlot() { hashSlots().acquire(); }
    ~HashSlot() { hashSlots().release(); }
};
}  // namespace

void cryptoInit() {
    // A second call returns 1, not an error, so only negative values fail.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

std::string randomToken(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // The encoded length counts the terminator: 32 bytes give 44, trimmed to 43 characters below.
    std::string out(sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(raw.data(), raw.size());
    out.resize(out.size() - 1);  // the terminator
    return out;
}

std::string randomCode(size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out += kCodeAlphabet[randombytes_uniform(32)];
    return out;
}

// Upper-casing comes before the look-alikes, so lower-case ones are mapped too: "ab-o1l" becomes
// "AB011". Other characters pass through, and the length is not checked.
std::string normalizeCode(std::string_view typed) {
    std::string out;
    for (char c : typed) {
        if (c == '-' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 'O') c = '0';
        if (c == 'I' || c == 'L') c = '1';
        out += c;
    }
    return out;
}

std::string passwordHash(std::string_view secret) {
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(out, secret.data(), secret.size(), kOps, kMem) != 0)
        throw std::runtime_error("out of memory hashing a secret");
    return out;
}

bool passwordVerify(const std::string& hash, std::string_view secret) {
    HashSlot slot;
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

// Unsalted on purpose: the same value must give the same 64 hex digits to be found again.
std::string lookupHash(std::string_view value) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(value.data()), value.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

std::string base64Encode(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Room for the largest result, with slack for a length that is no multiple of 4: 8 characters
    // reserve 9 bytes and decode to at most 6.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character without failing, so the
    // end must be compared with the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

bool sameSecret(std::string_view a, std::string_view b) {
    // The size check comes first, so the comparison never reads past the shorter string.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace chibiserver
