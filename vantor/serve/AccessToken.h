// The access token of a cockpit reachable from other machines: made up from
// the system's random source when none is given, and compared in constant
// time.
#pragma once

#include <string>
#include <string_view>

namespace vantor::serve {

// 128 random bits as 32 hexadecimal digits. Throws std::runtime_error when
// the system gives no random bytes.
std::string newAccessToken();

// Whether a token given with --token may be used: at least 16 characters,
// each a letter, digit, '-', '.', '_' or '~' (it travels in a URL and a cookie).
bool isValidAccessToken(std::string_view token);

// Compares two secrets in time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace vantor::serve
