#pragma once

// The pictures of the main window and the translation window (wiklor.qrc).
// Compiled into a static library, nothing would pull them into a program by
// itself, so every file that includes this header registers them before main
// runs; the forms that show the pictures include it.
namespace wiklor_rc {

// Registers the pictures with Qt's resource system; repeating it is harmless.
void qInitResources();

namespace detail {
struct Registration {
    Registration() { qInitResources(); }
};
inline const Registration registration;
} // namespace detail

} // namespace wiklor_rc
