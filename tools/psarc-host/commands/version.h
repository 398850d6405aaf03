#pragma once

namespace host {

// The release this host belongs to, set from the project's version by the build.
constexpr char kHostVersion[] = PSARC_VERSION;

}  // namespace host
