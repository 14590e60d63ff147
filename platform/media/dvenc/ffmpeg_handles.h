// Owning holders for the FFmpeg objects the encoder keeps. Only forward declarations here,
// so the encoder's users need no FFmpeg headers or include paths.
#pragma once

#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace dvmedia {

struct CodecContextFree { void operator()(AVCodecContext* context) const; };
struct FrameFree { void operator()(AVFrame* frame) const; };
struct PacketFree { void operator()(AVPacket* packet) const; };

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace dvmedia
