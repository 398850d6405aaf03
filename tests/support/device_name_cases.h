#pragma once

// One table of names for every reader that marks what Windows opens as a device (the plug-in's
// listing, psarc-host's output), so that they answer alike: the reserved stems in several
// letter cases, with and without an extension, and the names that only look like one. No name
// ends in a dot or a space or holds a character Windows refuses, so a reserved one changes by
// its mark alone, and no two meet without letter case, marked or not, so all land in one folder.

#include <ostream>

namespace testing_support {

struct DeviceNameCase {
  const char* component;  // one file name, UTF-8
  bool reserved;          // Windows opens it as a device
};

inline std::ostream& operator<<(std::ostream& out, const DeviceNameCase& c) {
  return out << '"' << c.component << '"';
}

inline constexpr DeviceNameCase kDeviceNameCases[] = {
    {"CON", true},
    {"prn", true},
    {"Aux.txt", true},
    {"nul .txt", true},
    {"con.txt", true},
    {"Con.tar.gz", true},
    {"CONIN$", true},
    {"conin$.txt", true},
    {"CONOUT$.dat", true},
    {"Conout$.log", true},
    {"COM0", true},
    {"com1.log", true},
    {"COM9", true},
    {"lpt0.txt", true},
    {"Lpt9", true},
    {"COM\xC2\xB9", true},
    {"COM\xC2\xB9.txt", true},
    {"com\xC2\xB2", true},
    {"cOm\xC2\xB3.bin", true},
    {"LPT\xC2\xB9", true},
    {"lpt\xC2\xB2.txt", true},
    {"LPT\xC2\xB3", true},
    // Look-alikes Windows opens as plain files.
    {"COM10", false},
    {"LPT10.txt", false},
    {"COM1x", false},
    {"xCOM1", false},
    {"COM", false},
    {"LPT.txt", false},
    {"CONIN", false},
    {"CONOUT", false},
    {"CONIN$$", false},
    {"CON$", false},
    {"CONSOLE", false},
    {"auxx.txt", false},
    {"nul_", false},
    {"LPT\xC2\xB9" "0", false},
    {"COM\xC2\xB9\xC2\xB9", false},
    {"COM\xC2\xB0", false},      // the degree sign
    {"LPT\xE2\x81\xB4", false},  // superscript four, beyond ISO 8859-1
};

}  // namespace testing_support
