#pragma once

#include <string>

// The operating system's own words for why a call failed, for messages such as
// "cannot open x.psarc: No such file or directory".
namespace host {

// The reason for the last failed call on this thread (errno, or GetLastError on Windows).
// Take it right after the call, before anything else can change it.
std::string LastSystemReason();
// The reason for a given code of the platform's kind (an errno value, or a Windows error code).
std::string SystemReason(unsigned long code);

}  // namespace host
