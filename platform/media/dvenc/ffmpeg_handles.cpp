#include "platform/media/dvenc/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace dvmedia {

void CodecContextFree::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }

}  // namespace dvmedia
