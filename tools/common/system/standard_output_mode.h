#pragma once

namespace host {

// Entry bytes go to stdout unchanged, with no line-end translation, and messages go to stderr
// likewise: every line of both streams ends in LF, also where the two share one file.
void UseBinaryStandardStreams();

}  // namespace host
