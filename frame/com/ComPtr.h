// ComPtr<I>: owns one reference to a COM interface and releases it once.
// Copying adds a reference, moving hands it over; attach() takes a reference
// the caller already holds, detach() gives it back; put() releases what is
// held and gives the address for an out-parameter; query<J>() asks for
// another interface by its __uuidof.
#pragma once

#include <utility>

#include <windows.h>
#include <unknwn.h>

namespace frame::com {

template <class I>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference to `p` (use attach() to take one that is already held).
    explicit ComPtr(I* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) ComPtr(other).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Takes over a reference the caller holds.
    static ComPtr attached(I* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    void attach(I* p) {
        reset();
        p_ = p;
    }
    // Gives the reference to the caller, who must release it.
    [[nodiscard]] I* detach() {
        I* p = p_;
        p_ = nullptr;
        return p;
    }
    // Releases the reference; the field is empty before Release runs, so a
    // Release that calls back into the owner sees it empty.
    void reset() {
        if (I* p = p_) {
            p_ = nullptr;
            p->Release();
        }
    }

    // For out-parameters: releases what is held first.
    I** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    // QueryInterface for J; empty when the object does not offer it.
    template <class J>
    ComPtr<J> query() const;
    template <class J>
    ComPtr<J> query(REFIID iid) const;

private:
    I* p_ = nullptr;
};

// Asks `object` for interface `iid` (an empty pointer when it is null or lacks it).
template <class J, class I>
ComPtr<J> queryInterface(I* object, REFIID iid) {
    void* p = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(iid, &p))) return ComPtr<J>::attached(static_cast<J*>(p));
    return {};
}

template <class J, class I>
ComPtr<J> queryInterface(I* object) {
    return queryInterface<J>(object, __uuidof(J));
}

template <class I>
template <class J>
ComPtr<J> ComPtr<I>::query(REFIID iid) const {
    return queryInterface<J>(p_, iid);
}

template <class I>
template <class J>
ComPtr<J> ComPtr<I>::query() const {
    return queryInterface<J>(p_, __uuidof(J));
}

}  // namespace frame::com
