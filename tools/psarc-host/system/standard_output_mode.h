#pragma once

namespace host {

// Entry bytes go to stdout unchanged, with no line-end translation.
void UseBinaryStdout();

}  // namespace host
