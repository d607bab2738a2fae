#include "endpoints/EndpointSupport.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"

#include <fmt/format.h>

namespace field = protocol::field;

namespace zorvane::server {

HttpResponse ok(std::string body) { return textResponse(200, std::move(body)); }

HttpResponse refusal(Failure failure, const std::string& why)
{
    switch (failure) {
    case Failure::invalid: return textResponse(400, "Failed: " + why);
    case Failure::unknownPlayer: return textResponse(404, "Failed: " + why);
    case Failure::notFound: return textResponse(404, "Failed: " + why);
    case Failure::conflict: return textResponse(409, "Failed: " + why);
    // The turns left, so a client whose earlier answer was lost learns it has none.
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
