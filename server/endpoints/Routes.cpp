/*
 * Builds the endpoint groups from one context and registers them together on a router.
 */
#include "endpoints/Routes.hpp"

namespace zorvane::server {

Routes::Routes(EndpointContext context)
    : profile_(context), day_(context), coins_(context), turns_(context), withdrawals_(context), referrals_(context),
      tasks_(context), usage_(context), referralHost_(context), content_(context), service_(context)
{
}

// Groups such as profile_ register handlers that point back to the group, so this object must stay
// in place while the router can call them.
void Routes::addTo(Router& router)
{
    profile_.addTo(router);
    day_.addTo(router);
    coins_.addTo(router);
    turns_.addTo(router);
    withdrawals_.addTo(router);
    referrals_.addTo(router);
    tasks_.addTo(router);
    usage_.addTo(router);
    referralHost_.addTo(router);
    content_.addTo(router);
    service_.addTo(router);
}

} // namespace zorvane::server
