#include "platform/support/text_convert.h"

#include <cstring>

namespace dvsupport {

bool RegistryStringToGuid(const std::string& text, GUID* guid) {
    const std::u16string wide = Utf8ToUtf16(text);
    return !wide.empty() && SUCCEEDED(CLSIDFromString(wide.c_str(), guid));
}

BSTR AllocBstr(const std::u16string& text) {
    return SysAllocStringLen(text.c_str(), UINT(text.size()));
}

LPOLESTR AllocTaskString(const std::u16string& text) {
    const size_t bytes = (text.size() + 1) * sizeof(OLECHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

}  // namespace dvsupport
