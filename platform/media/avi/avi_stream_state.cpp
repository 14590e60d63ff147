#include "platform/media/avi/avi_stream_state.h"

namespace dvmedia {

namespace riff = dvsupport::riff;
namespace {

// Chunk ids carry the stream number as two decimal digits ahead of the two-letter kind.
uint32_t NumberedFourcc(unsigned number, char c, char d, bool numberFirst) {
    const char tens = static_cast<char>('0' + number / 10 % 10);
    const char ones = static_cast<char>('0' + number % 10);
    return numberFirst ? riff::Fourcc(tens, ones, c, d) : riff::Fourcc(c, d, tens, ones);
}

}  // namespace

AviStreamState::AviStreamState(unsigned number, const AviStreamDesc& desc)
    : chunkId(desc.fccType == riff::kVids ? NumberedFourcc(number, 'd', 'c', true)
                                          : NumberedFourcc(number, 'w', 'b', true)),
      indexId(NumberedFourcc(number, 'i', 'x', false)),
      sampleSize(desc.sampleSize),
      isVideo(desc.fccType == riff::kVids) {}

}  // namespace dvmedia
