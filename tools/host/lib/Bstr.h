// An owned BSTR: allocated from a text, freed when it goes out of scope. The
// empty one is a null BSTR, which a component reads as an empty text (or a
// host as "no name").
#pragma once

#include <string>

#include <windows.h>
#include <oleauto.h>

namespace host {

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& s) : s_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    Bstr(Bstr&& other) noexcept : s_(other.s_) { other.s_ = nullptr; }
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) {
            SysFreeString(s_);
            s_ = other.s_;
            other.s_ = nullptr;
        }
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s_); }

    BSTR get() const { return s_; }

private:
    BSTR s_ = nullptr;
};

}  // namespace host
