#include "tests/device/staged_answers.h"

#include <dv_com_builtin.h>

#include "tests/support/staged_object.h"

namespace devicetest {
namespace {

struct Answers {
    bool active = false;
    HRESULT next = S_OK;
    HRESULT read = S_OK;
};
Answers g_answers;
IClassFactory* g_platformEnumerator = nullptr;  // the platform's class, kept for the process

using dvtest::StagedObject;

HRESULT Changed(HRESULT hr, HRESULT answer) { return hr == S_OK ? answer : hr; }

class Bag final : public StagedObject<IPropertyBag> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return AnswerFor(iid, {&IID_IPropertyBag}, ppv);
    }
    explicit Bag(IPropertyBag* real) : real_(real) {}
    ~Bag() override { real_->Release(); }
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override {
        return Changed(real_->Read(name, value, log), g_answers.read);
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override { return real_->Write(name, value); }

private:
    IPropertyBag* real_;
};

class Moniker final : public StagedObject<IMoniker> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return AnswerFor(iid, {&IID_IMoniker}, ppv);
    }
    explicit Moniker(IMoniker* real) : real_(real) {}
    ~Moniker() override { real_->Release(); }
    STDMETHODIMP BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override {
        const HRESULT hr = real_->BindToStorage(bc, left, riid, ppv);
        if (SUCCEEDED(hr) && riid == IID_IPropertyBag && ppv && *ppv) {
            *ppv = static_cast<IPropertyBag*>(new Bag(static_cast<IPropertyBag*>(*ppv)));
        }
        return hr;
    }
    // The rest as the platform's moniker answers.
    STDMETHODIMP BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override {
        return real_->BindToObject(bc, left, riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override { return real_->GetClassID(clsid); }
    STDMETHODIMP IsDirty() override { return real_->IsDirty(); }
    STDMETHODIMP Load(IStream* stream) override { return real_->Load(stream); }
    STDMETHODIMP Save(IStream* stream, BOOL clear) override { return real_->Save(stream, clear); }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override { return real_->GetSizeMax(size); }
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP Enum(BOOL, IEnumMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP IsEqual(IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP Hash(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Inverse(IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetDisplayName(IBindCtx* bc, IMoniker* left, LPOLESTR* name) override {
        return real_->GetDisplayName(bc, left, name);
    }
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override { return real_->IsSystemMoniker(kind); }

private:
    IMoniker* real_;
};

class MonikerList final : public StagedObject<IEnumMoniker> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return AnswerFor(iid, {&IID_IEnumMoniker}, ppv);
    }
    explicit MonikerList(IEnumMoniker* real) : real_(real) {}
    ~MonikerList() override { real_->Release(); }
    STDMETHODIMP Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        ULONG got = 0;
        const HRESULT hr = real_->Next(count, monikers, &got);
        for (ULONG i = 0; monikers && i < got; ++i) monikers[i] = new Moniker(monikers[i]);
        if (fetched) *fetched = got;
        return Changed(hr, g_answers.next);
    }
    STDMETHODIMP Skip(ULONG count) override { return real_->Skip(count); }
    STDMETHODIMP Reset() override { return real_->Reset(); }
    STDMETHODIMP Clone(IEnumMoniker**) override { return E_NOTIMPL; }

private:
    IEnumMoniker* real_;
};

class DeviceEnumerator final : public StagedObject<ICreateDevEnum> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return AnswerFor(iid, {&IID_ICreateDevEnum}, ppv);
    }
    explicit DeviceEnumerator(ICreateDevEnum* real) : real_(real) {}
    ~DeviceEnumerator() override { real_->Release(); }
    STDMETHODIMP CreateClassEnumerator(REFCLSID category, IEnumMoniker** list, DWORD flags) override {
        const HRESULT hr = real_->CreateClassEnumerator(category, list, flags);
        if (hr == S_OK && list && *list) *list = new MonikerList(*list);
        return hr;
    }

private:
    ICreateDevEnum* real_;
};

// The platform's enumerator, behind the stage while answers are staged.
HRESULT CreateEnumerator(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!g_platformEnumerator) return E_FAIL;
    if (!g_answers.active || outer) return g_platformEnumerator->CreateInstance(outer, riid, ppv);
    ICreateDevEnum* real = nullptr;
    HRESULT hr = g_platformEnumerator->CreateInstance(nullptr, IID_ICreateDevEnum, reinterpret_cast<void**>(&real));
    if (FAILED(hr) || !real) return FAILED(hr) ? hr : E_POINTER;
    DeviceEnumerator* staged = new DeviceEnumerator(real);
    hr = staged->QueryInterface(riid, ppv);
    staged->Release();
    return hr;
}

bool Install() {
    if (!g_platformEnumerator) {
        if (FAILED(CoGetClassObject(CLSID_SystemDeviceEnum, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                    reinterpret_cast<void**>(&g_platformEnumerator))) ||
            !g_platformEnumerator) {
            return false;
        }
        DvRegisterBuiltinClass(CLSID_SystemDeviceEnum, "System device enumerator (staged answers)",
                               &CreateEnumerator);
    }
    return true;
}

class TimecodeReader final : public StagedObject<IAMTimecodeReader> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return AnswerFor(iid, {&IID_IAMTimecodeReader}, ppv);
    }
    TimecodeReader(HRESULT answer, DWORD tracks) : answer_(answer), tracks_(tracks) {}
    STDMETHODIMP GetTCRMode(LONG, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTCRMode(LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP put_VITCLine(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_VITCLine(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimecode(PTIMECODE_SAMPLE sample) override {
        if (!sample) return E_POINTER;
        sample->timecode.dwFrames = tracks_;
        return answer_;
    }

private:
    HRESULT answer_;
    DWORD tracks_;
};

}  // namespace

ScopedEnumerationAnswers::ScopedEnumerationAnswers(HRESULT next, HRESULT friendlyNameRead) : ready_(Install()) {
    g_answers = Answers{ready_, next, friendlyNameRead};
}

ScopedEnumerationAnswers::~ScopedEnumerationAnswers() { g_answers = Answers{}; }

IAMTimecodeReader* StagedTimecodeReader(HRESULT answer, DWORD tracks) { return new TimecodeReader(answer, tracks); }

}  // namespace devicetest
