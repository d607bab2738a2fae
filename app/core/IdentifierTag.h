#pragma once

#include <string>
#include <string_view>

// A short tag for log lines that must tell devices apart without showing the
// identifier: the first 8 hex digits of its SHA-256, as the server logs it.
std::string identifierTag(std::string_view identifier);
