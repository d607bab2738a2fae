/*
 * Owns one object per endpoint group and registers them all on a router. The groups are held by
 * value, so they end with this object, which therefore has to outlive the router's use of their
 * handlers.
 */
#pragma once

#include "endpoints/CoinEndpoints.hpp"
#include "endpoints/ContentEndpoints.hpp"
#include "endpoints/DayEndpoints.hpp"
#include "endpoints/ProfileEndpoints.hpp"
#include "endpoints/ReferralEndpoints.hpp"
#include "endpoints/ReferralHostEndpoints.hpp"
#include "endpoints/ServiceEndpoints.hpp"
#include "endpoints/TaskEndpoints.hpp"
#include "endpoints/TurnEndpoints.hpp"
#include "endpoints/UsageEndpoints.hpp"
#include "endpoints/WithdrawalEndpoints.hpp"

namespace zorvane::server {

// Every endpoint the app calls, plus the operator's health and metrics.
class Routes {
public:
    explicit Routes(EndpointContext context);
    // Adds the routes of each group in turn; one call per router is enough.
    void addTo(Router& router);

private:
    ProfileEndpoints profile_;
    DayEndpoints day_;
    CoinEndpoints coins_;
    TurnEndpoints turns_;
    WithdrawalEndpoints withdrawals_;
    ReferralEndpoints referrals_;
    TaskEndpoints tasks_;
    UsageEndpoints usage_;
    ReferralHostEndpoints referralHost_;
    ContentEndpoints content_;
    ServiceEndpoints service_;
};

} // namespace zorvane::server
