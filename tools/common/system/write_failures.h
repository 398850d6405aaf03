#pragma once

namespace host {

// Writes that fail come back to the caller as errors (EPIPE, EFBIG) instead of ending the
// process by a signal, so that the files under way are removed and the reason is told: a
// standard output whose reader has gone, a file-size limit (ulimit -f).
void TakeFailedWritesAsErrors();

}  // namespace host
