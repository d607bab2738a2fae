/*
 * Checks the fields of a call, works out which client sent it, and turns a Failure into its HTTP
 * answer. Endpoints run requirePlayer or requireField before they act and pass a failed Result
 * through refusalOf to refusal; store replies go through answerWith and end in ok or refusal.
 * Nothing here keeps state between calls.
 */
#include "endpoints/EndpointSupport.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace field = protocol::field;

namespace zorvane::server {
namespace {

// Copies nothing: the result points into text, and input of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

HttpResponse ok(std::string body) { return textResponse(200, std::move(body)); }

// noneLeft, busy and internal send fixed bodies, so why does not reach the client for them and may
// hold detail meant for this side.
HttpResponse refusal(Failure failure, const std::string& why)
{
    switch (failure) {
    case Failure::invalid: return textResponse(400, "Failed: " + why);
    case Failure::unknownPlayer: return textResponse(404, "Failed: " + why);
    case Failure::notFound: return textResponse(404, "Failed: " + why);
    case Failure::conflict: return textResponse(409, "Failed: " + why);
    // The turns left, so a client whose earlier answer was lost learns it has none.
    case Failure::limited:
    case Failure::rateLimited: return textResponse(429, "Failed: " + why);
    case Failure::noneLeft: return textResponse(409, "0");
    case Failure::busy: {
        auto response = textResponse(503, "busy, try again later");
        response.headers.emplace_back("Retry-After", "1");
        return response;
    }
    case Failure::internal: break;
    }
    return textResponse(500, "internal error");
}

// The key is built from call.identity, which must be filled in before this runs; the Email text is
// only checked. Its length is counted in code points, not bytes.
Result<PlayerKey> requirePlayer(const Call& call)
{
    const auto email = call.form.get(field::kEmail);
    if (!email)
        return Result<PlayerKey>::fail(Failure::invalid, "missing Email");
    if (email->empty() || !call.identity)
        return Result<PlayerKey>::fail(Failure::invalid, "empty Email");
    if (codePointCount(*email) > kMaxIdentifierLength)
        return Result<PlayerKey>::fail(Failure::invalid, "Email too long");
    return Result<PlayerKey>::success(PlayerKey{*call.identity});
}

// Success holds a view, not a copy, so the text behind it must outlive the result.
Result<std::string_view> requireField(const Form& form, std::string_view name, std::size_t maxChars)
{
    const auto value = form.get(name);
    if (!value)
        return Result<std::string_view>::fail(Failure::invalid, fmt::format("missing {}", name));
    if (codePointCount(*value) > maxChars)
        return Result<std::string_view>::fail(Failure::invalid, fmt::format("{} too long", name));
    return Result<std::string_view>::success(*value);
}

} // namespace zorvane::server

namespace zorvane::server {

// X-Forwarded-For counts only when the peer is a trusted proxy; then the
// right-most entry that is not itself a trusted proxy is the client.
std::string clientAddressOf(const Call& call, const std::vector<std::string>& trustedProxies)
{
    // Both sides go through canonicalIpAddress, so two spellings it maps to one form count as the
    // same proxy.
    auto isTrusted = [&](const std::string& address) {
        const auto canonical = canonicalIpAddress(address);
        return std::any_of(trustedProxies.begin(), trustedProxies.end(), [&](const std::string& proxy) {
            return canonicalIpAddress(proxy) == canonical;
        });
    };
    std::string client = call.peerAddress;
    if (call.forwardedFor.empty() || !isTrusted(client))
        return client;
    std::string_view rest = call.forwardedFor;
    // With trusted proxies P1 and P2, peer P1 and the header "A, B, P2", client becomes P2, which
    // is trusted, then B, which is not, so B is returned and A is never read. If the entries run
    // out first, the left-most one read is the answer.
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        const auto entry = trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
        const auto address = canonicalIpAddress(entry);
        if (!address)
            break;  // a forged or broken entry: trust nothing further left
        client = *address;
        if (!isTrusted(client))
            break;
    }
    return client;
}

} // namespace zorvane::server
