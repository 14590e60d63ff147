// The multimedia streaming identifiers, with the values Microsoft documents for them.
#include <amstream.h>

#define DV_DEFINE_GUID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    EXTERN_C const GUID name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}

// {xxxxxxxx-xxxx-11D0-8FDE-00C04FD9189D}: the stream interfaces.
#define DV_DEFINE_MMSTREAM_GUID(name, d1, d2) \
    DV_DEFINE_GUID(name, d1, d2, 0x11D0, 0x8F, 0xDE, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D)
// {xxxxxxxx-xxxx-11D0-8212-00C04FC32C45}: the classes and the audio interfaces.
#define DV_DEFINE_AMSTREAM_GUID(name, d1, d2) \
    DV_DEFINE_GUID(name, d1, d2, 0x11D0, 0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45)

DV_DEFINE_MMSTREAM_GUID(IID_IMultiMediaStream, 0xB502D1BC, 0x9A57);
DV_DEFINE_MMSTREAM_GUID(IID_IMediaStream, 0xB502D1BD, 0x9A57);
DV_DEFINE_MMSTREAM_GUID(IID_IStreamSample, 0xB502D1BE, 0x9A57);
DV_DEFINE_MMSTREAM_GUID(IID_IAMMultiMediaStream, 0xBEBE595C, 0x9A6F);
DV_DEFINE_MMSTREAM_GUID(IID_IDirectDrawMediaStream, 0xF4104FCE, 0x9A70);
DV_DEFINE_MMSTREAM_GUID(IID_IDirectDrawStreamSample, 0xF4104FCF, 0x9A70);
DV_DEFINE_GUID(MSPID_PrimaryVideo, 0xA35FF56A, 0x9FDA, 0x11D0, 0x8F, 0xDF, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D);
DV_DEFINE_GUID(MSPID_PrimaryAudio, 0xA35FF56B, 0x9FDA, 0x11D0, 0x8F, 0xDF, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D);

DV_DEFINE_AMSTREAM_GUID(IID_IAudioMediaStream, 0xF7537560, 0xA3BE);
DV_DEFINE_AMSTREAM_GUID(IID_IAudioStreamSample, 0x345FEE00, 0xABA5);
DV_DEFINE_AMSTREAM_GUID(IID_IMemoryData, 0x327FC560, 0xAF60);
DV_DEFINE_AMSTREAM_GUID(IID_IAudioData, 0x54C719C0, 0xAF60);
DV_DEFINE_AMSTREAM_GUID(CLSID_AMMultiMediaStream, 0x49C47CE5, 0x9BA4);
DV_DEFINE_AMSTREAM_GUID(CLSID_AMAudioData, 0xF2468580, 0xAF8A);
