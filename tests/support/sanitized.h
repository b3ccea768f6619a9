#pragma once

namespace testenv {

// Built with AddressSanitizer or ThreadSanitizer (make sanitize): such a
// program maps terabytes of shadow memory, so no limit of its address space
// holds, and it renders the heaviest templates tens of times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif

} // namespace testenv
