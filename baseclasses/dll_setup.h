// Self-registration of a COM server module from g_Templates: each class under
// HKEY_CLASSES_ROOT\CLSID with its in-process server path and threading model "Both", and
// each class that carries setup data in the filter mapper. Unregistering what was never
// registered succeeds.
#pragma once

#include <windows.h>

STDAPI AMovieDllRegisterServer2(BOOL bRegister);

// One COM class entry: CLSID\{clsid} = name, InprocServer32 = path, ThreadingModel.
STDAPI AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCSTR szFileName,
                                 LPCSTR szThreadingModel, LPCSTR szServerType);
STDAPI AMovieSetupUnregisterServer(CLSID clsServer);
