// DvFeed's version resource on Linux: the same VS_VERSIONINFO block the Windows resource
// compiler makes from DvFeed.rc, served through the module's resource table.
#include "feed/version_info.h"

#include <dv_resources.h>
#include <module_export.h>
#include <windows.h>

#include "host/version_resource.h"

namespace {

// What marks a filter module that registers itself.
constexpr host::VersionString kFilterStrings[] = {{"ActiveMovie", "Filter dll"}, {"OLESelfRegister", "AM20"}};

constexpr host::VersionDescription kDvFeedVersion = {
    {DVFEED_VERSION_BINARY}, DVFEED_VERSION_TEXT, DVFEED_FILE_DESCRIPTION, DVFEED_FILE_NAME,
    kFilterStrings,          sizeof kFilterStrings / sizeof kFilterStrings[0]};
constexpr auto kDvFeedVersionBytes = host::EncodeVersion<host::VersionEncodedSize(kDvFeedVersion)>(kDvFeedVersion);

static_assert(host::kVersionLanguage == DVFEED_LANGUAGE && host::kVersionCodePage == DVFEED_CODE_PAGE,
              "DvFeed.rc's string table is the shared encoder's");

}  // namespace

EXTERN_C DV_MODULE_EXPORT const DvResourceEntry* DvModuleResources(uint32_t* count) {
    static const DvResourceEntry entries[] = {
        {nullptr, host::kVersionResourceType, nullptr, host::kVersionResourceName, DVFEED_LANGUAGE,
         kDvFeedVersionBytes.data(), static_cast<uint32_t>(kDvFeedVersionBytes.size())},
    };
    if (count) *count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}
