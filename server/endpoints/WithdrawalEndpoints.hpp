#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// "Withdraw.php" records a payout request and takes its coins; "Trans.php"
// lists the newest five.
class WithdrawalEndpoints {
public:
    static constexpr std::int64_t kMinimum = 20000;
    static constexpr std::int64_t kPaypalMinimum = 45000;
    static constexpr int kHistoryLength = 5;

    explicit WithdrawalEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void withdraw(Call call);
    void history(Call call);

    EndpointContext context_;
};

} // namespace zorvane::server
