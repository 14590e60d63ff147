/*
 * Builds a PNG whole in memory from a bottom-up 32-bit picture, then puts it on disk in one go.
 * The encoder flips and reorders the pixels into one raw buffer, wraps that in a zlib stream and
 * frames it with chunks that each carry a length and a CRC. The writer sends the bytes to a
 * temporary file and renames it over the target only after both write and close have succeeded.
 */
#include "tools/dvhost/import/png_file.h"

#include "common/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <array>
#include <cstdio>

namespace {

// Each entry is the CRC register after eight low-bit-first shifts of one byte value, which lets
// Crc32 take a byte per step instead of a bit.
std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The register is inverted on entry and on exit, so an earlier result passed as `crc` carries on
// from there and 0 starts afresh.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>* out, const char type[5], const std::vector<uint8_t>& data) {
    PutBig32(out, uint32_t(data.size()));
    // Taken after the length is out: the CRC covers type and data but not the length.
    const size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    PutBig32(out, Crc32(out->data() + typeAt, out->size() - typeAt));
}

// A zlib stream holding `raw` in stored deflate blocks of at most 65535 bytes.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    // A do loop, so that empty input still gets its one final block. 70000 bytes make a block of
    // 65535 and a last one of 4465.
    do {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement: 4465 (0x1171) is stored as 71 11 8E
        // EE.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed bytes
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(&z, (b << 16) | a);
    return z;
}

}  // namespace

std::vector<uint8_t> EncodeHostPicturePng(const uint8_t* pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (int32_t y = 0; y < height; ++y) {
        // The top row is last in memory: with a height of 3, y = 0 reads row 2.
        const uint8_t* row = pixels + size_t(height - 1 - y) * size_t(width) * 4;
        raw.push_back(0);  // filter: none
        for (int32_t x = 0; x < width; ++x) {
            raw.push_back(row[4 * x + 2]);
            raw.push_back(row[4 * x + 1]);
            raw.push_back(row[4 * x + 0]);
        }
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(&header, uint32_t(width));
    PutBig32(&header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "IDAT", StoredZlib(raw));
    PutChunk(&png, "IEND", {});
    return png;
}

bool WriteHostPicturePng(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height,
                         std::string* why) {
    const std::vector<uint8_t> png = EncodeHostPicturePng(pixels, width, height);
    const size_t slash = path.find_last_of('/');
    // Keeps the slash, so "out/a.png" gives "out/.a.png.XXXXXX"; in the same folder the rename
    // stays within one file system.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string temporary = folder + "." + path.substr(folder.size()) + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so `temporary` names the real file from here
    // on.
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        *why = std::string("cannot create a file in ") + (folder.empty() ? "." : folder) + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0644);
    int error = dvposix::WriteFull(fd, png.data(), png.size()) ? 0 : errno;
    // Closed even after a failed write, but the first error is the one kept for the message.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        *why = "cannot write " + path + ": " + std::strerror(error);
        return false;
    }
    return true;
}
