#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The names of a program's temporaries. Each run has a name of its own: the program's lead, its
// process id and a random part. psarc-host's lead is ".psarc-host-partial-"
// (".psarc-host-partial-4242-9f0c3a71d2b4e865"), and its run name is also the name of the folder
// of temporaries a run may keep; each file it writes is made under the run's name and a number
// ("...-e865-17"). psarc-pack's lead is the archive's name and ".partial-"
// ("a.psarc.partial-4242-9f0c3a71d2b4e865"), its one file's name. Names of exactly a program's
// form are the only ones it ever removes as leftovers, so a user's file that merely begins with
// the lead is never touched.
namespace host {

// The form of one program's temporaries' names.
class TemporaryForm {
 public:
  // `numbered`: a run makes many files, each under the run's name and a number, and may keep
  // them in a folder of the run's name.
  TemporaryForm(std::string lead, bool numbered);

  const std::string& Lead() const { return lead_; }
  bool Numbered() const { return numbered_; }
  // The name of the run of process `process` whose random part is `random`.
  std::string RunName(std::uint64_t process, std::uint64_t random) const;
  // True when `name` has the form of a run's name or (numbered) of one of its files' names,
  // compared as the file system compares names (on Windows without letter case, by the system's
  // own table).
  bool Takes(std::string_view name) const;

 private:
  std::string lead_;
  std::vector<char32_t> lead_points_;  // the lead as code points, as names are compared
  bool numbered_;
};

// The names of one run.
class TemporaryNames {
 public:
  explicit TemporaryNames(const TemporaryForm& form);  // a new run's name

  const std::string& RunName() const { return run_name_; }
  // The name of the run's `number`-th file, in `buffer`, which keeps its room from file to
  // file: the calls made for every file allocate nothing.
  std::string_view FileName(std::uint64_t number, std::string& buffer) const;

 private:
  std::string run_name_;
};

}  // namespace host
