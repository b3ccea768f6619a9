/*
 * Loads the C library by its file name, calls the strlen found in it, and checks that an unknown
 * function or a library that is not there gives a null pointer.
 */
#include "Main/counting/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using counting::SharedLibrary;

TEST(SharedLibrary, FindsTheFunctionsOfALibraryThatIsThere)
{
    const SharedLibrary c("libc.so.6");
    ASSERT_TRUE(c.loaded());
    auto* const length = c.find<decltype(std::strlen)>("strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_EQ(c.find<void()>("no_such_function_anywhere"), nullptr);
}

TEST(SharedLibrary, AMissingLibraryFindsNothing)
{
    const SharedLibrary missing("libno-such-library.so.0");
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.find<decltype(std::strlen)>("strlen"), nullptr);
}

} // namespace
