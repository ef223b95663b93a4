#pragma once
// Optional HTTP Basic authentication, checked when a session is created. Off unless the setting
// "auth-users-file" names a file of "user:hash" lines, where hash is a crypt(3) password hash
// (yescrypt "$y$", SHA-512 "$6$", SHA-256 "$5$", bcrypt "$2b$"), for example made with
// `mkpasswd -m yescrypt` or `openssl passwd -6`. Blank lines and lines starting with '#' are
// skipped. Passwords are never stored or logged in clear.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace syncservice::net {

class BasicAuth {
public:
    BasicAuth() = default;  // off
    // Throws std::runtime_error for a file that cannot be read or a malformed line.
    static BasicAuth fromFile(const std::filesystem::path& file);
    static BasicAuth fromText(std::string_view text);

    bool enabled() const { return enabled_; }
    // The user an Authorization header value ("Basic <base64 user:password>") proves, if any.
    std::optional<std::string> check(std::string_view authorization) const;

private:
    bool enabled_ = false;
    std::map<std::string, std::string, std::less<>> users_;  // user -> password hash, crypt(3) format
};

}  // namespace syncservice::net
