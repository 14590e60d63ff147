// External-device constants (IAMExtDevice, IAMExtTransport, IAMTimecodeReader) for the Linux
// build: capabilities, device types, transport modes and status items, with their documented
// values. Only the names the suite uses exist.
#pragma once

// IAMExtDevice::GetCapability
#define ED_DEVCAP_CAN_RECORD 0x00001001
#define ED_DEVCAP_HAS_AUDIO 0x00001003
#define ED_DEVCAP_HAS_VIDEO 0x00001004
#define ED_DEVCAP_CAN_SAVE 0x00001006
#define ED_DEVCAP_DEVICE_TYPE 0x00001007
#define ED_DEVTYPE_VCR 0x00001008
// IAMTimecodeReader::GetTimecode: TIMECODE_SAMPLE.dwFlags selects what is read.
#define ED_DEVCAP_TIMECODE_READ 0x00001019
#define ED_DEVCAP_ATN_READ 0x000013B7  // 5047: absolute track number

// IAMExtDevice::put_DevicePower / get_DevicePower
#define ED_POWER_ON 0x00001032
#define ED_POWER_OFF 0x00001033

// IAMExtTransport::put_Mode / get_Mode
#define ED_MODE_PLAY 0x000010C8
#define ED_MODE_STOP 0x000010C9
#define ED_MODE_FREEZE 0x000010CA  // pause
#define ED_MODE_FF 0x000010CC
#define ED_MODE_REW 0x000010CD
#define ED_MODE_RECORD 0x000010CE
#define ED_MODE_RECORD_FREEZE 0x00001328

// IAMExtTransport::GetStatus items
#define ED_MODE 0x000011F4
#define ED_MEDIA_PRESENT 0x000011F9

#define OATRUE (-1)
#define OAFALSE (0)
