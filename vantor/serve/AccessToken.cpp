/*
 * Makes access tokens from the kernel's random source, checks the form of tokens and compares
 * secrets.
 */
#include "serve/AccessToken.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace vantor::serve {

std::string newAccessToken() {
    std::array<uint8_t, 16> bytes{};
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from got until all 16 are filled.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no random bytes for the access token");
        got += static_cast<std::size_t>(n);
    }
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        // High digit first: 0x3F gives "3f".
        token += hex[b >> 4];
        token += hex[b & 0xF];
    }
    return token;
}

bool isValidAccessToken(std::string_view token) {
    return token.size() >= 16 && token.size() <= 256 && std::all_of(token.begin(), token.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
           });
}

bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;  // the length is no secret
    volatile unsigned char differ = 0;
    // Gathers the differences of all bytes without leaving early; volatile keeps the compiler from
    // cutting the loop short.
    for (std::size_t i = 0; i < a.size(); ++i) differ = differ | static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

}  // namespace vantor::serve
