/*
 * Builds the archive in one growing string: each Add appends a 512-byte header, the data and zero
 * padding, and Finish returns a copy with two zero blocks, so more files may follow.
 */
#include "platform/tar.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {
// An octal field of `width` bytes: digits, then a NUL.
void Octal(char* at, size_t width, unsigned long long v) {
    at[width - 1] = 0;
    // Fills from the right with leading zeros: 0600 in width 8 gives "0000600" and a NUL. Digits
    // that do not fit are lost, so callers bound the value.
    for (size_t i = width - 1; i-- > 0;) {
        at[i] = char('0' + (v & 7));
        v >>= 3;
    }
}
}  // namespace

bool TarWriter::Add(const std::string& name, const std::string& data, long long mtime) {
    if (name.empty() || name.size() > 99) return false;
    char h[512];
    std::memset(h, 0, sizeof h);
    std::memcpy(h, name.data(), name.size());
    if (uint64_t(data.size()) >= (uint64_t(1) << 33)) return false;  // 8 GiB: ustar's size field
    Octal(h + 100, 8, 0600);
    Octal(h + 108, 8, 0);
    Octal(h + 116, 8, 0);
    Octal(h + 124, 12, data.size());
    Octal(h + 136, 12, static_cast<unsigned long long>(mtime < 0 ? 0 : mtime) & 077777777777ull);
    std::memset(h + 148, ' ', 8);  // the checksum counts itself as spaces
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    Octal(h + 148, 7, sum);
    h[155] = ' ';
    body_.append(h, sizeof h);
    body_ += data;
    // 700 bytes get 324 of padding; the outer remainder makes it 0, not 512, for 1024.
    body_.append((512 - data.size() % 512) % 512, '\0');
    ++count_;
    return true;
}

std::string TarWriter::Finish() const { return body_ + std::string(1024, '\0'); }

}  // namespace platform
