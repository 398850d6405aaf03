#pragma once

namespace host {

// The release psarc-host and psarc-pack belong to, set from the project's version by the build.
constexpr char kToolsVersion[] = PSARC_VERSION;

}  // namespace host
