#include "platform/media/filters/rgb_converter.h"

#include <cstring>

namespace dvmedia {
namespace {

struct Bgrx {
    uint8_t b, g, r, x;
};

uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Widen6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

Bgrx ReadPixel(const uint8_t* p, RgbKind kind) {
    switch (kind) {
    case RgbKind::Rgb24: return {p[0], p[1], p[2], 0};
    case RgbKind::Rgb32: return {p[0], p[1], p[2], p[3]};
    case RgbKind::Rgb555: {
        const unsigned w = p[0] | (p[1] << 8);
        return {Widen5(w & 0x1F), Widen5((w >> 5) & 0x1F), Widen5((w >> 10) & 0x1F), 0};
    }
    case RgbKind::Rgb565: {
        const unsigned w = p[0] | (p[1] << 8);
        return {Widen5(w & 0x1F), Widen6((w >> 5) & 0x3F), Widen5((w >> 11) & 0x1F), 0};
    }
    }
    return {0, 0, 0, 0};
}

void ConvertRow(const uint8_t* in, RgbKind inKind, uint8_t* out, RgbKind outKind, int width) {
    const int inBytes = BitsPerPixel(inKind) / 8;
    const int outBytes = BitsPerPixel(outKind) / 8;
    if (inKind == outKind) {
        std::memcpy(out, in, static_cast<size_t>(width) * outBytes);
        return;
    }
    for (int x = 0; x < width; ++x, in += inBytes, out += outBytes) {
        const Bgrx px = ReadPixel(in, inKind);
        out[0] = px.b;
        out[1] = px.g;
        out[2] = px.r;
        if (outBytes == 4) out[3] = px.x;
    }
}

bool HoldsRows(int64_t stride, int width, RgbKind kind) {
    return stride >= static_cast<int64_t>(width) * BitsPerPixel(kind) / 8;
}

}  // namespace

bool ConvertRgbImage(const RgbImageView& in, const RgbImageTarget& out) {
    if (in.data == nullptr || out.data == nullptr) return false;
    if (in.width <= 0 || in.height <= 0) return false;
    if (in.width != out.width || in.height != out.height) return false;
    if (out.kind != RgbKind::Rgb24 && out.kind != RgbKind::Rgb32) return false;
    if (!HoldsRows(in.stride, in.width, in.kind) || !HoldsRows(out.stride, out.width, out.kind)) {
        return false;
    }
    for (int y = 0; y < in.height; ++y) ConvertRow(in.Row(y), in.kind, out.Row(y), out.kind, in.width);
    return true;
}

}  // namespace dvmedia
