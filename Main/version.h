#pragma once

namespace version {

// The program version, which is also the version of the database schema.
inline constexpr const char APP_VERSION[] = "3.3";
inline constexpr const char APP_NAME[] = "Kwedrix";

} // namespace version
