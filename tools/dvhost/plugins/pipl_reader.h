// Reads a plug-in property list back from its resource bytes. Every length is checked
// against the bytes there are; a malformed list is refused with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PiplProperty {
    uint32_t vendor = 0;
    uint32_t key = 0;
    int32_t id = 0;
    std::vector<uint8_t> value;  // without its padding
};

struct PluginProperties {
    std::vector<PiplProperty> all;
    // The properties the host acts on; empty or 0 when the list lacks them.
    std::string kind;
    std::string name;
    std::string vendorName;
    bool hasPluginVersion = false;
    uint16_t pluginVersion[2] = {0, 0};  // ePVR
    bool hasSdkVersion = false;
    uint32_t sdkVersion = 0;  // eSVR
    bool hasVersion = false;
    uint32_t version = 0;  // eVER
};

bool ReadPipl(const std::vector<uint8_t>& bytes, PluginProperties* properties, std::string* error);

// A four-character code as text ("CMPM"); characters outside printable ASCII as '.'.
std::string FourCCText(uint32_t code);
