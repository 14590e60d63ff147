// Global memory blocks. A fixed block's handle is its address; a moveable block has a
// separate handle that GlobalLock turns into the address (the block never actually moves).
// Every live block is recorded, so a wrong or freed handle is refused, never dereferenced.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct GlobalBlock {
    void* data = nullptr;
    SIZE_T size = 0;
    bool moveable = false;
    UINT locks = 0;
};

struct GlobalBlocks {
    std::mutex lock;
    std::unordered_map<HGLOBAL, GlobalBlock*> byHandle;
};

GlobalBlocks& Blocks() {
    static GlobalBlocks* blocks = new GlobalBlocks;
    return *blocks;
}

// Called with the table lock held.
GlobalBlock* FindLocked(HGLOBAL handle) {
    auto it = Blocks().byHandle.find(handle);
    return it == Blocks().byHandle.end() ? nullptr : it->second;
}

}  // namespace

EXTERN_C HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto* block = new GlobalBlock;
    block->size = bytes;
    block->moveable = (flags & GMEM_MOVEABLE) != 0;
    block->data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (!block->data) {
        delete block;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block) : block->data;
    std::lock_guard<std::mutex> guard(Blocks().lock);
    Blocks().byHandle[handle] = block;
    return handle;
}

EXTERN_C HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
    if (!handle) return nullptr;
    GlobalBlock* block = nullptr;
    {
        std::lock_guard<std::mutex> guard(Blocks().lock);
        block = FindLocked(handle);
        if (block) Blocks().byHandle.erase(handle);
    }
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;  // failure returns the handle, as on Windows
    }
    std::free(block->data);
    delete block;
    return nullptr;
}

EXTERN_C LPVOID WINAPI GlobalLock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(Blocks().lock);
    GlobalBlock* block = FindLocked(handle);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->moveable) ++block->locks;
    return block->data;
}

// Non-zero while the block stays locked; zero with NO_ERROR once it is unlocked.
EXTERN_C BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(Blocks().lock);
    GlobalBlock* block = FindLocked(handle);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->moveable && block->locks > 0 && --block->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

EXTERN_C SIZE_T WINAPI GlobalSize(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(Blocks().lock);
    GlobalBlock* block = FindLocked(handle);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}
