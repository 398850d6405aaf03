#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/archive_builder/md5.h"
#include "tools/common/archive/archive.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/psarc-pack/archive_output.h"
#include "tools/psarc-pack/ordered_compressor.h"
#include "tools/psarc-pack/pack_command_line.h"
#include "tools/psarc-pack/pack_inputs.h"
#include "tools/psarc-pack/repack_comparison.h"
#include "tools/psarc-pack/repack_layout.h"
#include "tools/psarc-pack/repack_matching.h"
#include "tools/psarc-pack/repack_names.h"
#include "tools/psarc-pack/repack_original.h"

// psarc-pack --like ORIGINAL: the archive made as ORIGINAL was, with the given files in it.
// ORIGINAL is read through the plug-in beside the program, as psarc-host reads it; each file
// stands for the entry psarc-host extract writes as that file. A file with the entry's bytes
// keeps the entry's stored blocks as they are; a changed one is compressed anew in the entry's
// place; one that stands for no entry is added after the entries; an entry no file stands for
// is copied as it is, or left out when asked. Everything else of ORIGINAL (the order of its
// table of contents and of its data, its names block, flags, version and the bytes between its
// entries) is copied, so that unchanged files give ORIGINAL's bytes.
namespace archive_builder {

struct RepackCounts {
  std::uint64_t unchanged = 0;  // files with their entry's bytes
  std::uint64_t changed = 0;    // files compressed anew in their entry's place
  std::uint64_t added = 0;      // files that stand for no entry
  std::uint64_t kept = 0;       // entries no file stands for, copied as they are
  std::uint64_t dropped = 0;    // entries no file stands for, left out (--drop-missing)
};

// What psarc-pack's console follows: each file found unchanged, as it is found.
using UnchangedFile = std::function<void(const FileToPack&)>;
// Streams a file's blocks into the compressor, as the packer reads every file.
using FilePacker = std::function<bool(const FileToPack&, OrderedCompressor&)>;

class Repack {
 public:
  Repack(const PackRequest& request, const std::atomic<bool>* stop);
  Repack(const Repack&) = delete;
  Repack& operator=(const Repack&) = delete;
  ~Repack();

  // Loads the plug-in, reads ORIGINAL, matches the files of `inputs` (which must outlive this)
  // to its entries and starts comparing those of the entry's size with their entries. Every
  // refusal comes here, before anything is written: where a comparison decides one (an entry
  // whose blocks another shares, an original that cannot be laid out anew), it is waited for.
  // False with the problem.
  bool Prepare(const PackInputs& inputs, const UnchangedFile& unchanged, std::string* problem);
  // Writes the archive after its head into `output`, and gives the head to put at its start.
  // Each entry whose comparison is still under way is waited for when its stored bytes are
  // next, so that copying keeps pace with comparing.
  bool Write(ArchiveOutput& output, const FilePacker& pack_file, std::vector<std::uint8_t>* head,
             std::string* problem);
  // Lets ORIGINAL go, so that the archive may take its name.
  void Close();

  bool Interrupted() const { return interrupted_; }
  const RepackCounts& Counts() const { return counts_; }

 private:
  bool Fail(std::string problem, std::string* out);
  // Waits for the comparison of `entry`'s file, and counts it unchanged or makes it rewritten.
  bool Resolve(std::size_t entry, std::string* problem);

  PackRequest request_;
  const std::atomic<bool>* stop_;
  PluginModule plugin_;
  std::unique_ptr<host::Archive> archive_;
  OriginalLayout original_;
  FileMatch match_;
  const std::vector<FileToPack>* files_ = nullptr;  // the inputs Prepare was given, which outlive it
  std::vector<Fate> fates_;
  std::vector<std::size_t> pair_of_entry_;  // by entry: its comparison, until resolved; kNoFile
  std::unique_ptr<EntryComparison> comparison_;
  UnchangedFile unchanged_;
  std::vector<std::uint64_t> rewritten_sizes_;  // by entry
  std::string names_;                 // the new names block, when it changes
  std::vector<Digest> added_digests_;
  RepackLayout layout_;
  bool whole_copy_ = false;  // nothing changes an archive the layout cannot describe
  bool interrupted_ = false;
  RepackCounts counts_;
};

}  // namespace archive_builder
