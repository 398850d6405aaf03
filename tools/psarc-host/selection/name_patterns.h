#pragma once

#include <string>

namespace host {

// Whether the whole of `name` matches `pattern`: '*' and '?' stand for any run of characters
// and any one character within a path component, "**" for any run across components ("**/"
// also for none at all). Characters compare as the platform's file names do (name_comparison.h):
// case-sensitively natively; on Windows without letter case, '\' separating as '/' does.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// Whether two names are the same under the rules of MatchesPattern, with no wildcards.
bool SameName(const std::string& a, const std::string& b);

}  // namespace host
