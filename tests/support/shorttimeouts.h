#pragma once

#include "Main/accounting/base.h"

#include <chrono>

namespace testenv {

// Time-outs of the accounting and exchange-rate requests short enough for a
// test, while it lives.
class ShortTimeouts {
public:
    ShortTimeouts()
        : previous(accounting::base::install_request_timeout(
              {std::chrono::seconds(1), std::chrono::milliseconds(300)}))
    {
    }
    ~ShortTimeouts() { accounting::base::install_request_timeout(previous); }
    ShortTimeouts(const ShortTimeouts&) = delete;
    ShortTimeouts& operator=(const ShortTimeouts&) = delete;

private:
    accounting::base::Timeouts previous;
};

} // namespace testenv
