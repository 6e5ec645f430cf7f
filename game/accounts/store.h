#pragma once
// The player-name rule shared by the login flow, the remembered name and the test server.
//
// Names are compared and stored in one form: `Normalize` removes surrounding white space
// and lower-cases; `ValidUsername` then accepts 3 to 24 bytes of ASCII letters, digits and
// "_". Callers normalise before they validate, so stored names are lower-case.

#include <string>
#include <string_view>

namespace accounts {

// The name with surrounding (Unicode) white space removed, then lower-cased.
std::string Normalize(std::string_view name);

// True for 3 to 24 bytes made only of 0-9, A-Z, a-z and "_".
bool ValidUsername(std::string_view name);

}  // namespace accounts
