#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "tools/psarc-pack/pack_system.h"

// The folders below one root, listed on several threads at once, each listing naming the folders
// to list next, so that a tree of many small folders is read in a fraction of the time one
// thread takes. The listings are held for the walk, which goes through them in its own order.
namespace archive_builder {

class FolderListing {
 public:
  static constexpr std::size_t kNotAFolder = static_cast<std::size_t>(-1);

  struct Folder {
    std::string path;                // as the system opens it
    FileIdentity identity;           // what ListFolder expects to find there
    bool listed = false;
    std::string reason;              // why it could not be listed
    std::vector<FolderEntry> entries;
    std::vector<std::size_t> below;  // each entry's folder here, or kNotAFolder
  };

  // Lists `root`, which must be the folder `identity` names, and every folder below it, links
  // not followed, on up to `threads` threads, this one among them. A folder that cannot be
  // listed is kept with its reason and its folders are not looked at.
  FolderListing(const std::string& root, const FileIdentity& identity, unsigned threads);
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The root is folder 0.
  Folder& At(std::size_t index) { return folders_[index]; }

 private:
  std::deque<Folder> folders_;  // stays in place as it grows, while other threads list
};

}  // namespace archive_builder
