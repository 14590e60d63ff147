#include "baseclasses/filter_setup.h"

#include <objbase.h>

namespace {

// The mapper answers "file not found" for a filter it never held.
HRESULT TreatMissingAsSuccess(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

}  // namespace

HRESULT WINAPI AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata,
                                          IFilterMapper2* pIFM2, BOOL bRegister) {
    if (!psetupdata || !pIFM2) return E_POINTER;
    HRESULT hr = TreatMissingAsSuccess(
        pIFM2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *psetupdata->clsID));
    if (!bRegister || FAILED(hr)) return hr;

    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    return pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr,
                                 &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
}

HRESULT WINAPI AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata,
                                         IFilterMapper* pIFM, BOOL bRegister) {
    if (!psetupdata || !pIFM) return E_POINTER;
    const CLSID& clsid = *psetupdata->clsID;
    HRESULT hr = TreatMissingAsSuccess(pIFM->UnregisterFilter(clsid));
    if (!bRegister || FAILED(hr)) return hr;

    hr = pIFM->RegisterFilter(clsid, psetupdata->strName, psetupdata->dwMerit);
    for (UINT p = 0; SUCCEEDED(hr) && p < psetupdata->nPins; ++p) {
        const AMOVIESETUP_PIN& pin = psetupdata->lpPin[p];
        hr = pIFM->RegisterPin(clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                               pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                               pin.strConnectsToPin);
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
            hr = pIFM->RegisterPinType(clsid, pin.strName, *type.clsMajorType, *type.clsMinorType);
        }
    }
    if (FAILED(hr)) pIFM->UnregisterFilter(clsid);
    return hr;
}

HRESULT AMovieSetupRegisterWithMapper(const AMOVIESETUP_FILTER* psetupdata, BOOL bRegister) {
    IFilterMapper2* mapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&mapper2));
    if (SUCCEEDED(hr)) {
        hr = AMovieSetupRegisterFilter2(psetupdata, mapper2, bRegister);
        mapper2->Release();
        return hr;
    }
    IFilterMapper* mapper = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    hr = AMovieSetupRegisterFilter(psetupdata, mapper, bRegister);
    mapper->Release();
    return hr;
}
