// COM on the test thread for the whole run: the pins create their allocators through
// CoCreateInstance.
#include <objbase.h>

#include <gtest/gtest.h>

namespace {

class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }

private:
    HRESULT m_result = E_FAIL;
};

const ::testing::Environment* const kCom = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

}  // namespace
