#include "platform/media/dvenc/rgb_picture.h"

#include "common/dv_facts.h"
#include "platform/media/dvenc/dv_result.h"

namespace dvmedia {
namespace {

int Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return kDvInvalidArgument;
}

bool IsKnownLayout(RgbLayout layout) {
    return layout == RgbLayout::Rgb24 || layout == RgbLayout::Rgb32;
}

}  // namespace

int CheckDvSourcePicture(const RgbPicture& picture, std::string* why) {
    if (!picture.data) return Refuse(why, "picture has no pixel data (null pointer)");
    if (!IsKnownLayout(picture.layout)) return Refuse(why, "picture layout is neither RGB24 nor RGB32");
    if (picture.width != dv::kNtsc.width || picture.height != dv::kNtsc.height) {
        return Refuse(why, "picture is " + std::to_string(picture.width) + " x " +
                               std::to_string(picture.height) + "; NTSC DV needs 720 x 480");
    }
    if (picture.stride < RowBytes(picture)) {
        return Refuse(why, "stride of " + std::to_string(picture.stride) +
                               " bytes is shorter than a row of " +
                               std::to_string(RowBytes(picture)) + " bytes");
    }
    return kDvOk;
}

}  // namespace dvmedia
