// Move-only owners of one Win32 handle each: UniqueGdiObject<HFONT> (and
// HBRUSH, HBITMAP) deletes its object with DeleteObject, UniqueCoTaskMem<T>
// frees a COM task allocator block (a shell item list, for one),
// UniqueWindow destroys a window.
#pragma once

#include <utility>

#include <windows.h>
#include <objbase.h>

namespace frame::com {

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

    void reset(H h = H()) {
        H old = std::exchange(h_, h);
        if (old) Traits::close(old);
    }
    [[nodiscard]] H release() { return std::exchange(h_, H()); }
    H* put() {
        reset();
        return &h_;
    }

    H get() const { return h_; }
    explicit operator bool() const { return h_ != H(); }

private:
    H h_ = H();
};

struct GdiObjectTraits {
    static void close(HGDIOBJ h) { DeleteObject(h); }
};

struct CoTaskMemTraits {
    static void close(void* p) { CoTaskMemFree(p); }
};

struct WindowTraits {
    static void close(HWND w) { DestroyWindow(w); }
};

template <class H>
using UniqueGdiObject = UniqueHandle<H, GdiObjectTraits>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;

template <class T>
using UniqueCoTaskMem = UniqueHandle<T*, CoTaskMemTraits>;

using UniqueWindow = UniqueHandle<HWND, WindowTraits>;

}  // namespace frame::com
