#include "platform/media/filters/hresult_from_errno.h"

#include <cerrno>

namespace dvmedia {

HRESULT HresultFromErrno(int error) {
    switch (error) {
    case 0: return S_OK;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case ENOMEM: return E_OUTOFMEMORY;
    case EINVAL: return E_INVALIDARG;
    case EBADF: return E_HANDLE;
    case ECANCELED: return E_ABORT;
    case EBUSY:
    case ETXTBSY: return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    default: return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
}

HRESULT HresultFromCoreResult(int result) {
    if (result >= 0) return S_OK;
    if (result < -0xFFFF) return static_cast<HRESULT>(result);
    return HresultFromErrno(-result);
}

}  // namespace dvmedia
