#pragma once

#include <string>

namespace host {

// Whether `name` matches `pattern`, case-sensitively: '*' and '?' stand for any run of
// characters and any one character within a path component, "**" for any run across
// components ("**/" also for none at all).
bool MatchesPattern(const std::string& pattern, const std::string& name);

}  // namespace host
