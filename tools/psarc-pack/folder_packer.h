#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/psarc-pack/pack_command_line.h"
#include "tools/psarc-pack/pack_inputs.h"
#include "tools/psarc-pack/repack.h"

// Packs files and folders into a PSARC archive: the inputs are read first, then every file is
// streamed block by block through the workers, which read and compress the blocks, into the
// archive, which takes its name only once whole. What it holds at once is a few blocks per
// worker, the table of contents and the names, whatever the size of the files.
namespace archive_builder {

struct PackOutcome {
  bool packed = false;
  bool like = false;                 // made --like an original; `repack` counts its entries
  bool interrupted = false;          // stopped by the caller's stop flag
  std::string problem;               // why nothing was packed, when !packed
  std::vector<std::string> skipped;  // left out, each with why (not links)
  std::vector<std::string> links;    // symbolic links left out, by name
  std::uint64_t files = 0;           // entries packed besides the names block
  std::uint64_t bytes_in = 0;        // of the files packed
  std::uint64_t bytes_stored = 0;    // the archive's size
  RepackCounts repack;
};

// What psarc-pack's console follows; each member may be left empty.
struct PackObserver {
  std::function<void(const PackInputs&)> inputs_read;
  std::function<void(const FileToPack&)> file_started;
  // Bytes of the file under way, as each of its blocks is read, compressed and written.
  std::function<void(std::uint64_t)> blocks_read;
  std::function<void(const FileToPack&)> file_packed;
  const std::atomic<bool>* stop = nullptr;  // checked between blocks
};

class ArchiveOutput;
class OrderedCompressor;

class Packer {
 public:
  explicit Packer(PackRequest request, PackObserver observer = {});
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;
  ~Packer();  // a temporary not given the archive's name is removed

  // Checks what stands at ARCHIVE, removes temporaries that killed packs left beside it, makes
  // this run's temporary and reads the inputs.
  bool Prepare();
  const PackInputs& Inputs() const { return inputs_; }
  // Packs the inputs into the temporary and gives it the archive's name.
  bool Write();
  const PackOutcome& Outcome() const { return outcome_; }
  // The temporary's path, once Prepare made it.
  const std::string& TemporaryPath() const;

 private:
  bool Fail(const std::string& problem);
  // Hands the file's blocks to the workers, which read and compress them; the observer hears
  // of each as it is written.
  bool SubmitFile(const FileToPack& file, OrderedCompressor& compressor);
  // Why the compressor stopped: a block that could not be read, or a failed write.
  bool StopFailure(const OrderedCompressor& compressor);
  bool WriteLike();
  bool WriteFailure();

  PackRequest request_;
  PackObserver observer_;
  PackInputs inputs_;
  PackOutcome outcome_;
  std::string archive_path_;    // as the system opens it
  std::unique_ptr<ArchiveOutput> output_;
  std::unique_ptr<Repack> repack_;  // with --like
  bool offsets_exhausted_ = false;  // the archive would pass 2^40 bytes
};

// Prepare and Write in one.
PackOutcome Pack(const PackRequest& request, const PackObserver& observer = {});

}  // namespace archive_builder
