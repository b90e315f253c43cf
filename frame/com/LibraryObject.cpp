/*
 * Keeps the library objects made so far on a linked list.
 */
#include "frame/com/LibraryObject.h"

#include "platform/win32/Win32System.h"

namespace frame::com {
namespace {

LibraryObjectBase* g_made = nullptr;   // newest first
LibraryObject<platform::Win32System> g_system;

}  // namespace

void LibraryObjectBase::enlist() {
    next_ = g_made;
    g_made = this;
}

void destroyLibraryObjects() {
    while (LibraryObjectBase* o = g_made) {
        // Unlinked before its destructor runs, so an object made meanwhile becomes the new head
        // and is destroyed too.
        g_made = o->next_;
        o->next_ = nullptr;
        o->destroy_(*o);
    }
}

platform::Win32System& librarySystem() { return g_system.get(); }

}  // namespace frame::com
