#include "tests/wine/device_host.h"

#include <cstring>

#include "tests/wine/record_bytes.h"

DeviceHost::DeviceHost(bool grantMemory)
    : ServiceHost(host::kServeHandles | host::kServeHostWindow),
      m_grantMemory(grantMemory),
      m_record(new host::DeviceRecord) {
    // Every byte the plug-in has no business with holds the marker.
    std::memset(static_cast<void*>(m_record.get()), kRecordMarker, sizeof *m_record);
    m_record->stateHandle = nullptr;
    WireDevice(m_record.get());
    m_recordAddress = m_record.get();
}

DeviceHost::~DeviceHost() = default;

std::vector<uint8_t> DeviceHost::RecordBytes() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_record.get());
    return std::vector<uint8_t>(bytes, bytes + sizeof *m_record);
}

const uint8_t* DeviceHost::StateBlock() const {
    return m_blockAddress ? m_block.get() : nullptr;
}

char** DeviceHost::AllocateHandle(int32_t bytes) {
    calls.push_back("alloc " + std::to_string(bytes));
    if (!m_grantMemory || bytes <= 0 || m_block) return nullptr;
    m_block.reset(new uint8_t[size_t(bytes)]);
    std::memset(m_block.get(), kRecordMarker, size_t(bytes));
    m_blockSize = size_t(bytes);
    m_blockAddress = reinterpret_cast<char*>(m_block.get());
    return &m_blockAddress;
}

void DeviceHost::ReleaseHandle(char** handle) {
    calls.push_back("release");
    releasedOwnHandle = handle == &m_blockAddress && m_blockAddress != nullptr;
    m_blockAddress = nullptr;
}

HWND DeviceHost::HostWindow() {
    calls.push_back("window");
    return m_hostWindow;
}
