// The held temporary both programs write their files under, through its own calls, in a table of
// hostile scenes (a link in the held folder's place, names taken by a file, a folder or a link,
// leftovers of dead runs and temporaries of live ones, a user's files of a like name), each
// played for psarc-host's configuration and for psarc-pack's.

#include "tools/common/temporary/held_temporary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/make_link.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_folder.h"
#include "tools/psarc-host/output/output_folder.h"
#include "tools/psarc-pack/archive_output.h"

namespace {

using testing_support::ReadBack;
using testing_support::TempFolder;
using testing_support::TextOf;

namespace fs = std::filesystem;
using testing_support::MakeLink;

// How a program uses the held temporary.
struct Use {
  const char* program;
  host::TemporaryForm form;
  host::Naming naming;
  bool folder_of_temporaries;  // it asks for one (made on Windows only)
  bool closes_first;           // it closes the file, checked, before it names it
};

const std::vector<Use>& Uses() {
  static const std::vector<Use> uses = {
      {"psarc-host", host::HostTemporaryForm(), host::Naming::kNamelessWhereItCan, true, false},
      {"psarc-pack", archive_builder::TemporaryFormOf("a.psarc"), host::Naming::kNamed, false,
       true},
  };
  return uses;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string TextAt(const fs::path& path) { return TextOf(ReadBack(path.u8string())); }

// Every file and link under `root`, by its path below it; folders are not listed.
std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory() || entry.is_symlink()) {
      found.push_back(entry.path().lexically_relative(root).generic_u8string());
    }
  }
  return found;
}

std::unique_ptr<host::OutputDirectory> Held(const fs::path& folder) {
  host::SystemCode error = 0;
  std::unique_ptr<host::OutputDirectory> held =
      host::OutputDirectory::OpenExisting(folder.u8string(), &error);
  EXPECT_NE(held, nullptr) << folder.u8string() << ": " << error;
  return held;
}

// What a later run of the program sweeps from `folder` when it opens it.
void Sweep(const fs::path& folder, const host::TemporaryForm& form) {
  if (const std::unique_ptr<host::OutputDirectory> held = Held(folder)) held->RemoveLeftovers(form);
}

// One run's temporary in a held folder, as its program makes, names and discards it.
class Run {
 public:
  Run(const Use& use, const host::OutputDirectory& folder)
      : use_(use), folder_(folder), names_(use.form) {
    if (use.folder_of_temporaries) temporaries_ = folder.MakeTemporaryFolder(names_.RunName());
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    file_.Discard(Home(), temporary_);
    if (temporaries_ == nullptr) return;
    temporaries_.reset();
    folder_.RemoveEmptyFolder(names_.RunName());
  }

  // Made and written; `naming` as the program asks unless told.
  bool Make(const std::string& bytes) { return Make(bytes, use_.naming); }
  bool Make(const std::string& bytes, host::Naming naming) {
    temporary_ = use_.form.Numbered() ? std::string(names_.FileName(1, buffer_)) : names_.RunName();
    host::SystemCode error = 0;
    return file_.Create(Home(), temporary_, naming, &error) &&
           file_.Write(bytes.data(), bytes.size(), &error);
  }

  // Gives the file `name` in the held folder as the program does; the system's code on failure.
  host::SystemCode Name(const std::string& name, host::IfTaken if_taken) {
    host::SystemCode error = 0;
    if (use_.closes_first) {
      return file_.CloseAndName(Home(), temporary_, folder_, name, if_taken, &error) ? 0 : error;
    }
    if (!file_.Name(Home(), temporary_, folder_, name, if_taken, &error)) return error;
    return file_.Close(&error) ? 0 : error;
  }

  void Discard() { file_.Discard(Home(), temporary_); }

  // Up to `length` bytes read back at `offset`, as far as the first failure or the file's end;
  // "!" for a read that failed.
  std::string ReadAt(std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t read = 0;
    host::SystemCode error = 0;
    if (!file_.ReadAt(offset, bytes.data(), length, &read, &error)) return "!";
    bytes.resize(read);
    return bytes;
  }

 private:
  const host::OutputDirectory& Home() const {
    return temporaries_ != nullptr ? *temporaries_ : folder_;
  }

  const Use& use_;
  const host::OutputDirectory& folder_;
  const host::TemporaryNames names_;
  std::unique_ptr<host::OutputDirectory> temporaries_;
  host::TemporaryFile file_;
  std::string temporary_;
  std::string buffer_;
};

// A leftover's name of `use`'s form, of a run of another process.
std::string DeadRunsName(const Use& use) {
  const std::string run = use.form.RunName(4242, 0x0123456789abcdefull);
  return use.form.Numbered() ? run + "-7" : run;
}

struct Scene {
  const char* what;
  // Plays the scene in `root`, a folder of its own, with `outside` another; false when it cannot
  // be set up here (a link that cannot be made).
  std::function<bool(const Use& use, const fs::path& root, const fs::path& outside)> play;
};

const Scene kScenes[] = {
    {"a link put in the held folder's place is never written through",
     [](const Use& use, const fs::path& root, const fs::path& outside) {
       fs::create_directory(root / "d");
       const std::unique_ptr<host::OutputDirectory> held = Held(root / "d");
       if (held == nullptr) return true;
       // Windows refuses to move a folder that is held; the link then finds the name taken.
       std::error_code moved;
       fs::rename(root / "d", root / "moved", moved);
       if (!moved && !MakeLink(outside, root / "d", true)) return false;
       Run run(use, *held);
       EXPECT_TRUE(run.Make("new"));
       const host::SystemCode named = run.Name("f", host::IfTaken::kRefuse);
       run.Discard();
       EXPECT_EQ(FilesUnder(outside), std::vector<std::string>{}) << "written through the link";
       const fs::path folder = moved ? root / "d" : root / "moved";
       if (named == 0) {
         EXPECT_EQ(TextAt(folder / "f"), "new");
       }
       return true;
     }},
    {"a name taken by a file is refused, or the file replaced",
     [](const Use& use, const fs::path& root, const fs::path&) {
       const std::unique_ptr<host::OutputDirectory> held = Held(root);
       for (const host::IfTaken if_taken : {host::IfTaken::kRefuse, host::IfTaken::kReplace}) {
         WriteText(root / "f", "old");
         Run run(use, *held);
         EXPECT_TRUE(run.Make("new"));
         const host::SystemCode named = run.Name("f", if_taken);
         run.Discard();
         if (if_taken == host::IfTaken::kRefuse) {
           EXPECT_TRUE(host::IsAlreadyThere(named)) << named;
           EXPECT_EQ(TextAt(root / "f"), "old");
         } else {
           EXPECT_EQ(named, 0u);
           EXPECT_EQ(TextAt(root / "f"), "new");
         }
       }
       EXPECT_EQ(FilesUnder(root), std::vector<std::string>{"f"});
       return true;
     }},
    {"a name taken by a folder is refused whatever is asked, and the folder kept",
     [](const Use& use, const fs::path& root, const fs::path&) {
       fs::create_directory(root / "f");
       WriteText(root / "f" / "inside.txt", "theirs");
       const std::unique_ptr<host::OutputDirectory> held = Held(root);
       for (const host::IfTaken if_taken : {host::IfTaken::kRefuse, host::IfTaken::kReplace}) {
         Run run(use, *held);
         EXPECT_TRUE(run.Make("new"));
         const host::SystemCode named = run.Name("f", if_taken);
         run.Discard();
         EXPECT_NE(named, 0u);
         if (if_taken == host::IfTaken::kRefuse) {
           EXPECT_TRUE(host::IsAlreadyThere(named)) << named;
         }
         EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "f")));
       }
       EXPECT_EQ(FilesUnder(root), std::vector<std::string>{"f/inside.txt"});
       EXPECT_EQ(TextAt(root / "f" / "inside.txt"), "theirs");
       return true;
     }},
    {"a name taken by a link is refused, or the link itself replaced",
     [](const Use& use, const fs::path& root, const fs::path& outside) {
       WriteText(outside / "target.txt", "theirs");
       const std::unique_ptr<host::OutputDirectory> held = Held(root);
       for (const host::IfTaken if_taken : {host::IfTaken::kRefuse, host::IfTaken::kReplace}) {
         fs::remove(root / "f");
         if (!MakeLink(outside / "target.txt", root / "f", false)) return false;
         Run run(use, *held);
         EXPECT_TRUE(run.Make("new"));
         const host::SystemCode named = run.Name("f", if_taken);
         run.Discard();
         if (if_taken == host::IfTaken::kRefuse) {
           EXPECT_TRUE(host::IsAlreadyThere(named)) << named;
           EXPECT_TRUE(fs::is_symlink(root / "f"));
         } else {
           EXPECT_EQ(named, 0u);
           EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "f")));
           EXPECT_EQ(TextAt(root / "f"), "new");
         }
         EXPECT_EQ(TextAt(outside / "target.txt"), "theirs");
       }
       EXPECT_EQ(FilesUnder(root), std::vector<std::string>{"f"});
       return true;
     }},
    {"a dead run's leftover is swept",
     [](const Use& use, const fs::path& root, const fs::path&) {
       WriteText(root / DeadRunsName(use), "half");
       Sweep(root, use.form);
       EXPECT_EQ(FilesUnder(root), std::vector<std::string>{});
       return true;
     }},
    {"a live run's temporary is not swept, and is gone once discarded",
     [](const Use& use, const fs::path& root, const fs::path&) {
       const std::unique_ptr<host::OutputDirectory> held = Held(root);
       Run live(use, *held);
       EXPECT_TRUE(live.Make("live", host::Naming::kNamed));
       const std::vector<std::string> before = FilesUnder(root);
       EXPECT_EQ(before.size(), 1u);
       Sweep(root, use.form);
       EXPECT_EQ(FilesUnder(root), before);
       live.Discard();
       EXPECT_EQ(FilesUnder(root), std::vector<std::string>{});
       return true;
     }},
    {"a user's files of a like name are never touched, nor a link's target",
     [](const Use& use, const fs::path& root, const fs::path& outside) {
       const std::string& lead = use.form.Lead();
       const std::vector<std::string> users = {
           lead + "notes.txt", lead + "12-0123456789abcdef.txt", lead + "12-0123456789abcde",
           "x" + DeadRunsName(use)};
       for (const std::string& name : users) WriteText(root / name, "mine");
       WriteText(outside / "target.txt", "theirs");
       const bool linked = MakeLink(outside / "target.txt", root / DeadRunsName(use), false);
       // psarc-pack keeps no folder of temporaries: a folder of its form is the user's.
       if (!use.folder_of_temporaries) {
         fs::create_directory(root / use.form.RunName(77, 1));
         WriteText(root / use.form.RunName(77, 1) / use.form.RunName(77, 2), "mine");
       }
       Sweep(root, use.form);
       for (const std::string& name : users) EXPECT_EQ(TextAt(root / name), "mine") << name;
       if (linked) {
         EXPECT_TRUE(fs::is_symlink(root / DeadRunsName(use)));
       }
       if (!use.folder_of_temporaries) {
         EXPECT_EQ(TextAt(root / use.form.RunName(77, 1) / use.form.RunName(77, 2)), "mine");
       }
       EXPECT_EQ(TextAt(outside / "target.txt"), "theirs");
       return true;
     }},
    {"a temporary whose name is taken reads back what was written, at any offset",
     [](const Use& use, const fs::path& root, const fs::path&) {
       WriteText(root / "f", "theirs");
       const std::unique_ptr<host::OutputDirectory> held = Held(root);
       for (const host::Naming naming : {host::Naming::kNamelessWhereItCan, host::Naming::kNamed}) {
         Run run(use, *held);
         EXPECT_TRUE(run.Make("0123456789", naming));
         EXPECT_TRUE(host::IsAlreadyThere(run.Name("f", host::IfTaken::kRefuse)));
         EXPECT_EQ(run.ReadAt(0, 4), "0123");
         EXPECT_EQ(run.ReadAt(7, 16), "789");
         EXPECT_EQ(run.ReadAt(10, 16), "");
         EXPECT_EQ(run.ReadAt(400, 16), "");
         EXPECT_EQ(run.ReadAt(2, 3), "234");
         run.Discard();
       }
       EXPECT_EQ(TextAt(root / "f"), "theirs");
       EXPECT_EQ(FilesUnder(root), std::vector<std::string>{"f"});
       return true;
     }},
    {"a discarded temporary leaves nothing",
     [](const Use& use, const fs::path& root, const fs::path&) {
       {
         const std::unique_ptr<host::OutputDirectory> held = Held(root);
         Run run(use, *held);
         EXPECT_TRUE(run.Make("never named"));
         run.Discard();
       }
       EXPECT_TRUE(fs::is_empty(root));
       return true;
     }},
};

TEST(HeldTemporaryTest, HostileScenesForEachProgramsUse) {
  for (const Use& use : Uses()) {
    for (const Scene& scene : kScenes) {
      SCOPED_TRACE(std::string(use.program) + ": " + scene.what);
      const TempFolder root;
      const TempFolder outside;
      if (!scene.play(use, root.FsPath(), outside.FsPath())) {
        std::printf("[ skipped  ] %s: %s (no links here)\n", use.program, scene.what);
      }
    }
  }
}

TEST(HeldTemporaryTest, FormsTakeOnlyTheirOwnProgramsNames) {
  const host::TemporaryForm& host_form = host::HostTemporaryForm();
  const host::TemporaryForm pack_form = archive_builder::TemporaryFormOf("a.psarc");
  const std::string host_run = host_form.RunName(12, 0xfedcba9876543210ull);
  const std::string pack_run = pack_form.RunName(12, 0xfedcba9876543210ull);
  EXPECT_EQ(host_run, ".psarc-host-partial-12-0123456789abcdef");
  EXPECT_EQ(pack_run, "a.psarc.partial-12-0123456789abcdef");
  struct Case {
    std::string name;
    bool host;
    bool pack;
  };
  const Case cases[] = {
      {host_run, true, false},
      {host_run + "-3", true, false},  // a file of a host run
      {pack_run, false, true},
      {pack_run + "-3", false, false},  // psarc-pack's files are not numbered
      {"b.psarc.partial-12-0123456789abcdef", false, false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(host_form.Takes(item.name), item.host) << item.name;
    EXPECT_EQ(pack_form.Takes(item.name), item.pack) << item.name;
  }
}

}  // namespace
