/*
 * Clears three capabilities of the calling thread in the constructor and restores the saved sets
 * in the destructor.
 */
#include "support/ordinaryuser.h"

#include <initializer_list>

#include <sys/syscall.h>
#include <unistd.h>

namespace testenv {

namespace {

__user_cap_header_struct header()
{
    return {_LINUX_CAPABILITY_VERSION_3, 0};
}

} // namespace

OrdinaryUser::OrdinaryUser()
{
    auto head = header();
    syscall(SYS_capget, &head, previous);
    __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
        reduced[i] = previous[i];
    // Clears only the effective bits. The permitted ones stay, and they allow the destructor to
    // raise the effective ones again.
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        reduced[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    syscall(SYS_capset, &head, reduced);
}

OrdinaryUser::~OrdinaryUser()
{
    auto head = header();
    syscall(SYS_capset, &head, previous);
}

} // namespace testenv
