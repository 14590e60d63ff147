#include "import/frame_import.h"

#include <cstring>

#include "common/com_ptr.h"
#include "common/dv_facts.h"
#include "import/pixel_mapping.h"

static_assert(sizeof(DDSURFACEDESC) == 108);
static_assert(sizeof(DDPIXELFORMAT) == 32);

namespace {

// The request's own copy of the decoded picture (GPTR: fixed, zero-filled).
class GlobalBlock {
public:
    explicit GlobalBlock(SIZE_T bytes) : block_(GlobalAlloc(GPTR, bytes)) {}
    ~GlobalBlock() {
        if (block_) GlobalFree(block_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    uint8_t* Bytes() const { return static_cast<uint8_t*>(block_); }

private:
    HGLOBAL block_;
};

void SeekGraph(IGraphBuilder* graph, REFTIME seconds) {
    if (!graph) return;
    ComPtr<IMediaPosition> position;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaPosition, position.PutVoid())) && position) {
        position->put_CurrentPosition(seconds);
    }
}

// Copies the surface's top `height` rows of `width` pixels into `out`, row by row at the pitch
// the lock reports. False when the surface cannot be locked or is smaller than that.
bool CopySurface(IDirectDrawSurface* surface, int32_t width, int32_t height, uint8_t* out) {
    DDSURFACEDESC locked;
    std::memset(&locked, 0, sizeof locked);
    locked.dwSize = sizeof locked;
    if (FAILED(surface->Lock(nullptr, &locked, 0, nullptr)) || !locked.lpSurface) return false;
    const size_t rowBytes = size_t(width) * 3;
    const bool fits = int64_t(locked.dwWidth) >= width && int64_t(locked.dwHeight) >= height &&
                      locked.lPitch >= LONG(rowBytes);
    if (fits) {
        const auto* in = static_cast<const uint8_t*>(locked.lpSurface);
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(out + size_t(y) * rowBytes, in + size_t(y) * size_t(locked.lPitch), rowBytes);
        }
    }
    surface->Unlock(nullptr);
    return fits;
}

}  // namespace

DDSURFACEDESC FrameSurfaceDescription() {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwHeight = DWORD(dv::kNtsc.height);
    desc.dwWidth = DWORD(dv::kNtsc.width);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 24;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    return desc;
}

void ImportFrame(const DvFileRecord& file, const host::FrameRequestRecord& request) {
    const HostPicture destination{request.pixels, request.width, request.height, request.rowBytes,
                                  request.bufferBytes};
    if (!HostPictureFits(destination) || !file.multiMediaStream) return;
    const int32_t sourceWidth = file.sourceWidth;
    const int32_t sourceHeight = file.sourceHeight;
    if (sourceWidth <= 0 || sourceHeight <= 0) return;

    IAMMultiMediaStream* stream = file.multiMediaStream;
    // Declared in the reverse of the order they are given up in.
    ComPtr<IDirectDraw> directDraw;
    ComPtr<IGraphBuilder> graph;
    stream->GetFilterGraph(graph.Put());
    ComPtr<IMediaStream> video;
    stream->GetMediaStream(MSPID_PrimaryVideo, video.Put());
    ComPtr<IDirectDrawMediaStream> drawStream;
    if (video) video.QueryInto(IID_IDirectDrawMediaStream, &drawStream);
    if (!drawStream) return;
    drawStream->GetDirectDraw(directDraw.Put());
    if (!directDraw) return;

    DDSURFACEDESC desc = FrameSurfaceDescription();
    ComPtr<IDirectDrawSurface> surface;
    if (FAILED(directDraw->CreateSurface(&desc, surface.Put(), nullptr)) || !surface) return;
    stream->SetState(STREAMSTATE_RUN);
    ComPtr<IDirectDrawStreamSample> sample;
    drawStream->CreateSample(surface.Get(), nullptr, 0, sample.Put());
    if (!sample) return;  // nothing could draw into the surface

    const REFTIME seconds = double(request.position) / double(host::kImportTimeScale);
    GlobalBlock picture(SIZE_T(sourceHeight) * SIZE_T(sourceWidth) * 3);
    if (!picture.Bytes()) return;
    SeekGraph(graph.Get(), seconds);
    // A failed update leaves the new surface as it was made; that is what the host then gets.
    sample->Update(0, nullptr, nullptr, 0);
    if (!CopySurface(surface.Get(), sourceWidth, sourceHeight, picture.Bytes())) return;
    MapToHostPicture(SourcePicture{picture.Bytes(), sourceWidth, sourceHeight}, destination);
}
