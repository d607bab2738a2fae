/*
 * Decides which addresses may be contacted, using curl's own URL parser to split them.
 * refusalFor() judges the text of a URL; refusalForConnection() repeats that and also checks the
 * numeric address, since a host name alone does not prove where it leads. Both return the reason
 * for a refusal, or nothing when the address is allowed. isWebUrl() is the wider test: it accepts
 * plain http to any host.
 */
#include "platform/http/UrlPolicy.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace platform {
namespace {

struct UrlParts {
    std::string scheme; // lower case
    std::string host;   // as curl normalised it; IPv6 in brackets
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> urlPart(CURLU* handle, CURLUPart part)
{
    char* value = nullptr;
    // curl allocates the text, so it is copied and then released with curl_free.
    if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || value == nullptr)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

std::optional<UrlParts> parse(const std::string& url)
{
    // Control characters and blanks are never part of a well-formed URL; curl
    // would refuse some of them, but not all, so refuse them all here.
    if (url.empty() || std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
        return std::nullopt;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    // The flag lets unknown schemes parse, so refusalFor() can name the scheme instead of calling
    // the address malformed.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    auto host = urlPart(handle.get(), CURLUPART_HOST);
    if (!scheme)
        return std::nullopt;
    // A missing host becomes an empty one, which callers test for themselves.
    return UrlParts { lower(*scheme), host ? lower(*host) : std::string() };
}

bool isLoopbackV6(const in6_addr& address)
{
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
}

} // namespace

bool isLoopbackHost(std::string_view host)
{
    std::string name = lower(std::string(host));
    if (name == "localhost")
        return true;
    // URLs write IPv6 hosts in brackets, but inet_pton takes them bare: "[::1]" becomes "::1".
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    in_addr v4 {};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return isLoopbackV6(v6);
    return false;
}

bool isLoopbackAddress(const sockaddr* address)
{
    if (address == nullptr)
        return false;
    if (address->sa_family == AF_INET) {
        sockaddr_in v4 {};
        // Copied into the right type instead of cast; the caller must supply a full structure for
        // the family it states.
        std::memcpy(&v4, address, sizeof v4);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6 {};
        std::memcpy(&v6, address, sizeof v6);
        return isLoopbackV6(v6.sin6_addr);
    }
    return false;
}

std::optional<std::string> refusalFor(const std::string& url)
{
    auto parts = parse(url);
    if (!parts)
        return std::string("Refused a malformed address");
    if (parts->scheme != "http" && parts->scheme != "https")
        return "Refused a " + parts->scheme + " address: only http and https are allowed";
    if (parts->host.empty())
        return std::string("Refused an address without a host");
    if (parts->scheme == "http" && !isLoopbackHost(parts->host))
        return "Refused plain http to " + parts->host + ": only loopback hosts may be reached without TLS";
    return std::nullopt;
}

std::optional<std::string> refusalForConnection(const std::string& url, const sockaddr* address)
{
    if (auto refusal = refusalFor(url))
        return refusal;
    // parse() cannot come back empty here because refusalFor() has just accepted the same URL.
    // With https any address passes; with http a null address is refused.
    if (parse(url)->scheme == "http" && !isLoopbackAddress(address))
        return std::string("Refused plain http to an address off this machine: only loopback may be reached without TLS");
    return std::nullopt;
}

bool isWebUrl(const std::string& url)
{
    auto parts = parse(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

} // namespace platform
