#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace platform {

// Which addresses the app may reach: https anywhere, plain http only on this
// machine (127.0.0.0/8, ::1, localhost), nothing else.

// The refusal text for a URL the app must not reach, or nothing when allowed.
// The text names the scheme and host only (never a path or user info).
std::optional<std::string> refusalFor(const std::string& url);

// True for "localhost", an IPv4 literal in 127.0.0.0/8 and ::1 (with or
// without brackets, also as ::ffff:127.x.y.z).
bool isLoopbackHost(std::string_view host);

// The same test for a socket address about to be connected.
bool isLoopbackAddress(const sockaddr* address);

// For a connection about to be opened to address on the way to url (the
// first address or a redirect's): the refusal text, or nothing when allowed.
// Checks the address itself too, so a loopback name that resolves elsewhere,
// or a proxy in the way, cannot carry plain http off this machine.
std::optional<std::string> refusalForConnection(const std::string& url, const sockaddr* address);

// True when the URL parses and its scheme is http or https.
bool isWebUrl(const std::string& url);

} // namespace platform
