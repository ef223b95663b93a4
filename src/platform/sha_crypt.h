#pragma once
// The SHA-256 and SHA-512 crypt formats ("$5$...", "$6$...", with an optional "rounds=N$"), computed
// with OpenSSL's digests, so that an authentication file hashed on one system checks on another
// whatever crypt(3) the system has (Windows has none).
#include <optional>
#include <string>
#include <string_view>

namespace syncservice::platform {

// The hash of `password` under `setting` ("$6$salt", "$6$rounds=10000$salt", or a whole hash of
// those forms: its salt and rounds are taken). nullopt for any other format.
std::optional<std::string> shaCrypt(std::string_view password, std::string_view setting);

}  // namespace syncservice::platform
