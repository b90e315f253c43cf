// Move-only owners of one Win32 handle each, for the Win32 adapters and the
// COM frame above them: UniqueFile closes a kernel handle from CreateFileW
// (empty: INVALID_HANDLE_VALUE), UniqueKernelHandle one that is empty when
// null (a mutex, a file mapping), UniqueRegistryKey closes a registry key,
// UniqueWindow destroys a window, UniqueGdiObject<HFONT> (and HBRUSH,
// HBITMAP) deletes its object with DeleteObject, UniqueCoTaskMem<T> frees a
// COM task allocator block (a shell item list, for one). UniqueHandle<H,
// Traits> makes another: Traits::close(h), and Traits::empty() the value
// that holds nothing.
#pragma once

#include <cstddef>
#include <utility>

#include <windows.h>
#include <objbase.h>

namespace platform {

template <class H, class Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(H h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    void reset(H h = empty()) {
        H old = std::exchange(h_, h);
        if (old != empty()) Traits::close(old);
    }
    [[nodiscard]] H release() { return std::exchange(h_, empty()); }
    H* put() {
        reset();
        return &h_;
    }

    H get() const { return h_; }
    explicit operator bool() const { return h_ != empty(); }

private:
    static H empty() { return static_cast<H>(Traits::empty()); }

    H h_ = empty();
};

// The traits of a handle that is empty when null (most of them).
struct NullIsEmpty {
    static std::nullptr_t empty() { return nullptr; }
};

struct FileTraits {
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};

struct KernelTraits : NullIsEmpty {
    static void close(HANDLE h) { CloseHandle(h); }
};

struct RegistryKeyTraits : NullIsEmpty {
    static void close(HKEY key) { RegCloseKey(key); }
};

struct WindowTraits : NullIsEmpty {
    static void close(HWND w) { DestroyWindow(w); }
};

struct GdiObjectTraits : NullIsEmpty {
    static void close(HGDIOBJ h) { DeleteObject(h); }
};

struct CoTaskMemTraits : NullIsEmpty {
    static void close(void* p) { CoTaskMemFree(p); }
};

using UniqueFile = UniqueHandle<HANDLE, FileTraits>;
using UniqueKernelHandle = UniqueHandle<HANDLE, KernelTraits>;
using UniqueRegistryKey = UniqueHandle<HKEY, RegistryKeyTraits>;
using UniqueWindow = UniqueHandle<HWND, WindowTraits>;

template <class H>
using UniqueGdiObject = UniqueHandle<H, GdiObjectTraits>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;

template <class T>
using UniqueCoTaskMem = UniqueHandle<T*, CoTaskMemTraits>;

}  // namespace platform
