/*
 * Opens a library at run time and looks up functions in it, with null for failure.
 */
#include "Main/counting/shared_library.h"

#include <dlfcn.h>

namespace counting {

SharedLibrary::SharedLibrary(const char* soname)
    : handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
}

void* SharedLibrary::symbol(const char* name) const
{
    return handle ? dlsym(handle, name) : nullptr;
}

} // namespace counting
