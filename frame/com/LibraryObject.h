// Process-wide objects of a library, one way for all three: each is made on
// first use and lives until the library is unloaded by FreeLibrary, when
// DllMain destroys them, newest first. When the process exits with the
// library still loaded they are left alone: nothing may close a port,
// destroy a window or free memory inside the loader lock then.
//
// A LibraryObject is a namespace-scope variable with a trivial destructor,
// so the C runtime registers nothing to run for it at unload.
#pragma once

#include <utility>

namespace platform {
class Win32System;
}

namespace frame::com {

class LibraryObjectBase {
protected:
    using Destroy = void (*)(LibraryObjectBase&);
    constexpr explicit LibraryObjectBase(Destroy destroy) : destroy_(destroy) {}
    ~LibraryObjectBase() = default;
    // Puts a newly made object on the list that destroyLibraryObjects() empties.
    void enlist();

private:
    friend void destroyLibraryObjects();
    Destroy destroy_;
    LibraryObjectBase* next_ = nullptr;
};

// Destroys every object made so far, the newest first (DllMain, FreeLibrary).
void destroyLibraryObjects();

template <class T>
class LibraryObject : private LibraryObjectBase {
public:
    constexpr LibraryObject() : LibraryObjectBase(&LibraryObject::destroy) {}
    LibraryObject(const LibraryObject&) = delete;
    LibraryObject& operator=(const LibraryObject&) = delete;

    // The object; made (default-constructed) on first use. Everything runs on
    // the host's thread, so no lock is taken.
    T& get() {
        if (!object_) {
            object_ = new T();
            enlist();
        }
        return *object_;
    }
    bool made() const { return object_ != nullptr; }

private:
    static void destroy(LibraryObjectBase& base) {
        auto& self = static_cast<LibraryObject&>(base);
        delete std::exchange(self.object_, nullptr);
    }
    T* object_ = nullptr;
};

// The library's one set of Win32 seams (clock, pump, ports, timers, settings
// files), made on first use.
platform::Win32System& librarySystem();

}  // namespace frame::com
