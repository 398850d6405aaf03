#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/psarc-pack/pack_inputs.h"

// Whether a given file holds exactly the decoded bytes of the entry it stands for. Both go run
// by run (a few blocks of the entry decoded through the plug-in, the same bytes of the file),
// so that memory stays a few runs per job whatever the entries' sizes. The pairs go to `jobs`
// threads from the start, in the order the writer copies them, so that the copying of
// unchanged entries goes on while the later ones are compared.
namespace archive_builder {

struct ComparedPair {
  std::size_t entry = 0;
  std::size_t file = 0;  // its place in the files
};

class EntryComparison {
 public:
  enum class Result { kSame, kDifferent, kFailed };

  // Starts comparing `pairs`, in their order. Throws std::system_error when no thread starts.
  EntryComparison(const host::Archive& archive, const std::vector<FileToPack>& files,
                  std::vector<ComparedPair> pairs, unsigned jobs, const std::atomic<bool>* stop);
  EntryComparison(const EntryComparison&) = delete;
  EntryComparison& operator=(const EntryComparison&) = delete;
  ~EntryComparison();  // stops the workers after the runs they are comparing

  const std::vector<ComparedPair>& Pairs() const { return pairs_; }
  // Waits for pair `k`. An entry that does not decode is not the file's bytes. kFailed when
  // the comparison failed (Problem(): a file that cannot be read, an archive that changed while
  // it was read) or was stopped (Interrupted()); a lack of memory is thrown as std::bad_alloc.
  Result Wait(std::size_t k);
  const std::string& Problem() const { return problem_; }
  bool Interrupted() const { return interrupted_; }

 private:
  enum class State : unsigned char { kPending, kSame, kDifferent, kFailed };

  void Work();
  State Compare(const ComparedPair& pair, std::vector<std::uint8_t>& buffer);
  void Fail(std::exception_ptr exception, const std::string& problem);
  bool Stopped() const;

  const host::Archive& archive_;
  const std::vector<FileToPack>& files_;
  const std::vector<ComparedPair> pairs_;
  const std::atomic<bool>* stop_;
  std::vector<State> states_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> abandoned_{false};
  std::exception_ptr exception_;
  std::string problem_;
  bool interrupted_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
};

}  // namespace archive_builder
