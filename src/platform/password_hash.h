#pragma once
// Password hashes in the crypt(3) format of the authentication file ("$6$...", "$y$...").
#include <string>

namespace syncservice::platform {

// True when `password` gives `hash`; the comparison takes the same time wherever they differ.
bool passwordMatchesHash(const std::string& password, const std::string& hash);

// A hash of a throw-away password in the default strong format (SHA-512 crypt), made once; empty
// when this system makes none. Checking an unknown user against it spends the same work as a
// known one.
const std::string& decoyPasswordHash();

}  // namespace syncservice::platform
