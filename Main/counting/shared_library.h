#pragma once

// A library opened by its soname when first needed rather than linked: each
// linked library costs the dynamic loader time at every start, though only
// later work needs it. Only the library's headers are built against.
namespace counting {

class SharedLibrary {
public:
    // Opened now; loaded() tells whether it was found.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }

    // The library's function `name`, typed as its declaration `Function`;
    // null when the library or the name is missing.
    template <typename Function> Function* find(const char* name) const
    {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    // Never closed: the functions found stay in use until the end.
    void* const handle;
};

} // namespace counting

// In a function defined in place of the library's own `name`: `function`,
// the library's one, looked up once; null without it.
#define ZEQ_LIBRARY_FUNCTION(library, name)                                                        \
    static auto* const function = (library).find<decltype(name)>(#name)
