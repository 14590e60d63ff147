#include "tests/wine/device_host.h"

#include <cstring>

#include "tests/wine/record_bytes.h"

DeviceHost* DeviceHost::s_active = nullptr;

DeviceHost::DeviceHost(bool grantMemory)
    : m_grantMemory(grantMemory), m_record(new host::DeviceRecord) {
    // Every byte the plug-in has no business with holds the marker.
    std::memset(static_cast<void*>(m_record.get()), kRecordMarker, sizeof *m_record);
    m_record->stateHandle = nullptr;
    m_record->hostHook1 = &DeviceHost::HostHook1;
    m_record->hostHook2 = &DeviceHost::HostHook2;
    m_memory.allocateHandle = &DeviceHost::AllocateHandle;
    m_memory.releaseHandle = &DeviceHost::ReleaseHandle;
    m_windows.getHostWindow = &DeviceHost::GetHostWindow;
    m_services.memoryServices = &m_memory;
    m_services.windowServices = &m_windows;
    m_record->hostServices = &m_services;
    m_recordAddress = m_record.get();
    s_active = this;
}

DeviceHost::~DeviceHost() {
    if (s_active == this) s_active = nullptr;
}

std::vector<uint8_t> DeviceHost::RecordBytes() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_record.get());
    return std::vector<uint8_t>(bytes, bytes + sizeof *m_record);
}

const uint8_t* DeviceHost::StateBlock() const {
    return m_blockAddress ? m_block.get() : nullptr;
}

char** DeviceHost::AllocateHandle(int32_t bytes) {
    DeviceHost* h = s_active;
    if (!h) return nullptr;
    h->calls.push_back("alloc " + std::to_string(bytes));
    if (!h->m_grantMemory || bytes <= 0 || h->m_block) return nullptr;
    h->m_block.reset(new uint8_t[size_t(bytes)]);
    std::memset(h->m_block.get(), kRecordMarker, size_t(bytes));
    h->m_blockSize = size_t(bytes);
    h->m_blockAddress = reinterpret_cast<char*>(h->m_block.get());
    return &h->m_blockAddress;
}

void DeviceHost::ReleaseHandle(char** handle) {
    DeviceHost* h = s_active;
    if (!h) return;
    h->calls.push_back("release");
    h->releasedOwnHandle = handle == &h->m_blockAddress && h->m_blockAddress != nullptr;
    h->m_blockAddress = nullptr;
}

HWND DeviceHost::GetHostWindow() {
    DeviceHost* h = s_active;
    if (!h) return nullptr;
    h->calls.push_back("window");
    return h->m_hostWindow;
}

void DeviceHost::HostHook1() {
    if (s_active) s_active->calls.push_back("hook1");
}

void DeviceHost::HostHook2() {
    if (s_active) s_active->calls.push_back("hook2");
}
