#pragma once

#include <linux/capability.h>

namespace testenv {

// Takes from the calling thread, while it lives, the rights by which root
// reads and writes past file permissions, so that a read-only file or folder
// stays read-only in tests run as root. Does nothing for an ordinary user.
class OrdinaryUser {
public:
    OrdinaryUser();
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    __user_cap_data_struct previous[_LINUX_CAPABILITY_U32S_3]{};
};

} // namespace testenv
