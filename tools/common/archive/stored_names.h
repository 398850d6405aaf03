#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"

// The names as the archive stores them, one line of its names block (entry 0) for each entry
// from 1 on, read here to tell where the plug-in listed an entry under another name: the
// plug-in makes names safe to join to a folder (no drive prefix or leading separator, ".." as
// "_", a device name with a leading "_") and a record holds at most 255 bytes of one.
namespace host {

struct ListedNameChange {
  std::size_t index = 0;           // the entry's index in the listing
  std::string stored;              // its line of the names block, cut past what a record holds
  std::uint64_t stored_length = 0;  // the whole line's length in bytes
};

struct StoredNameChanges {
  std::vector<ListedNameChange> changes;  // in the order of the selection
  std::string unreadable;  // why the names block could not be read; empty when it was
};

// The entries among `selected` whose listed name is not their stored line. The names block is
// read as the plug-in reads it: in spans of its blocks, only as far as the lines the entries
// need, a zero byte ending the names, and of each line only what a record holds is kept.
StoredNameChanges ListedNameChanges(const Archive& archive,
                                    const std::vector<std::size_t>& selected);

// What became of a stored name in the listing. A kind of change is told once for all the names
// it touched, as tar tells "Removing leading '/' from member names" once.
enum class NameChange {
  kLeadingSeparator,  // "/a/b.xml" listed as "a/b.xml"
  kDrive,             // "C:\\a.xml" as "a.xml"
  kDotDot,            // "../a.xml" as "_/a.xml"
  kDeviceName,        // "con.txt" as "_con.txt"
  kCut,               // longer than a listing's 255 bytes
  kOther,             // more than one of these at once
};
NameChange KindOfChange(const ListedNameChange& change, const ArchiveEntryRecord& record);

// What -v says of one change after the entry's label: "stored as "/a/b.xml"", or for a name past
// what a listing holds, how long it was.
std::string ListedNameChangeText(const ListedNameChange& change, const ArchiveEntryRecord& record);

// The one line for `count` names of `kind`, with the first of them as the example: "3 names
// lost their leading "/", as "/a/b.xml" became "a/b.xml"". `verbose`: each is named besides,
// else the line says how to have them named.
std::string NameChangesLine(NameChange kind, std::size_t count, const ListedNameChange& first,
                            const ArchiveEntryRecord& first_record, bool verbose);

}  // namespace host
