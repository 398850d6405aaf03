#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The names of this host's temporaries. Each run has a name of its own, the prefix, its process
// id and a random part (".psarc-host-partial-4242-9f0c3a71d2b4e865"), which is also the name of
// the folder of temporaries a run may keep; each file it writes is made under the run's name and
// a number ("...-e865-17"). Names of exactly this form are the only ones ever removed as
// leftovers, so a user's file that merely begins with the prefix is never touched.
namespace host {

class TemporaryNames {
 public:
  static constexpr std::string_view kPrefix = ".psarc-host-partial-";

  TemporaryNames();  // a new run's name

  const std::string& RunName() const { return run_name_; }
  // The name of the run's `number`-th file, in `buffer`, which keeps its room from file to
  // file: the calls made for every file allocate nothing.
  std::string_view FileName(std::uint64_t number, std::string& buffer) const;

 private:
  std::string run_name_;
};

// True when `name` has the form of a run's name or of one of its files' names, compared as the
// file system compares names (on Windows without letter case, by the system's own table).
bool IsTemporaryName(std::string_view name);

}  // namespace host
