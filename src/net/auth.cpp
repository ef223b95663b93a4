/*
 * Loads a users file into a map from user name to crypt password hash and checks Basic
 * Authorization header values against it. fromFile reads the whole file and passes the text to
 * fromText, which parses it line by line and turns authentication on; check decodes a header and
 * returns the user only when the password matches the stored hash.
 */
#include "net/auth.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/password_hash.h"
#include "server/server_methods.h"

namespace syncservice::net {

BasicAuth BasicAuth::fromFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the users file " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return fromText(text.str());
}

// The text is split on '\n' and a trailing '\r' is dropped, so CRLF files parse. The user is
// everything before the first colon, so a hash may itself contain colons. A repeated user keeps
// its last line. Empty text still turns authentication on, with no users, so every header is
// refused.
BasicAuth BasicAuth::fromText(std::string_view text) {
    BasicAuth auth;
    auth.enabled_ = true;
    std::size_t lineNo = 0, i = 0;
    while (i < text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view line = text.substr(i, j - i);
        i = j + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos || colon + 1 == line.size() || line[colon + 1] != '$')
            throw std::runtime_error("users file line " + std::to_string(lineNo) +
                                     " is not user:$hash (a crypt password hash)");
        auth.users_[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
    }
    return auth;
}

std::optional<std::string> BasicAuth::check(std::string_view authorization) const {
    // ASCII capitals are lowered before comparing, so "Basic ", "BASIC " and "basic " are all
    // accepted. A value no longer than the scheme carries no credentials.
    constexpr std::string_view scheme = "basic ";
    if (authorization.size() <= scheme.size()) return std::nullopt;
    for (std::size_t k = 0; k < scheme.size(); ++k) {
        char c = authorization[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[k]) return std::nullopt;
    }
    std::string decoded;
    try {
        // A value that fails to decode is a refusal, not an error passed to the caller.
        decoded = server::DecodeFile(authorization.substr(scheme.size())).bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Split at the first colon: a password may contain colons, a user name cannot.
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string user = decoded.substr(0, colon), password = decoded.substr(colon + 1);
    const auto it = users_.find(user);
    if (it == users_.end()) {
        // Spends the same work for an unknown user as for a known one.
        if (const auto& decoy = platform::decoyPasswordHash(); !decoy.empty())
            (void)platform::passwordMatchesHash(password, decoy);
        return std::nullopt;
    }
    if (!platform::passwordMatchesHash(password, it->second)) return std::nullopt;
    return user;
}

}  // namespace syncservice::net
