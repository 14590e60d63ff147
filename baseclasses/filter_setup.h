// Entering a filter described by an AMOVIESETUP_FILTER in the filter mapper, and removing it.
// Registering first removes any earlier entry, so registering twice leaves one.
#pragma once

#include "baseclasses/setup_records.h"

// Through IFilterMapper2 (legacy filter category). bRegister FALSE only removes the entry;
// removing an entry that does not exist succeeds.
HRESULT WINAPI AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata,
                                          IFilterMapper2* pIFM2, BOOL bRegister);
// The same through the older IFilterMapper.
HRESULT WINAPI AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata,
                                         IFilterMapper* pIFM, BOOL bRegister);
// Creates the filter mapper (IFilterMapper2, else IFilterMapper) and does one of the above.
HRESULT AMovieSetupRegisterWithMapper(const AMOVIESETUP_FILTER* psetupdata, BOOL bRegister);
