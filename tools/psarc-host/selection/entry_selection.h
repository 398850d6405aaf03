#pragma once

// selection/: which entries a command takes, from the patterns a user typed, compared as the
// file system compares names.

#include <cstddef>
#include <string>
#include <vector>

#include "contract/host_interface.h"
#include "tools/common/archive/record_list.h"

// Which entries of a listing a command works on, from the patterns on its command line.
namespace host {

// Patterns, as extract, test and list take them:
// - "#N" is the entry at index N;
// - a pattern with no '/' matches the last component of a name at any depth ("*.xml");
// - a pattern with a '/' matches the whole name ("d/*.xml", "**/arr/*.xml");
// - a leading "./" is dropped and anchors the rest to the whole name, which also reaches a name
//   that itself begins with '#' ("./#1.txt").
// Wildcards and letters as MatchesPattern takes them (name_patterns.h).
struct Selection {
  std::vector<std::size_t> entries;  // indices into the listing, in its order
  std::vector<std::string> unused;   // the patterns that selected no entry
};

enum class NamesBlock {
  kLeftOut,  // extract, test: entry 0 holds the names, not a file of the archive
  kListed,   // list: the plug-in lists it, and a host may want it
};

// With no patterns, every entry, the names block as `names_block` says. With patterns, those
// that any pattern selects; the names block only when a pattern without wildcards names it or
// it is given as "#0", so that "**" selects what no pattern selects.
Selection SelectEntries(RecordList records,
                        const std::vector<std::string>& patterns, NamesBlock names_block);

// cat's ENTRY: "#N", a listed name, or "./" and a listed name; names compare as patterns do.
// Returns the entry's index, or records.size() when there is none.
std::size_t FindEntry(RecordList records, const std::string& wanted);

}  // namespace host
