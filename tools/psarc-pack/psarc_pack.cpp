// psarc-pack: packs files and folders into a PSARC archive of zlib blocks, compressed on every
// processor; `psarc-pack --help` says how.

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/common/console/console.h"
#include "tools/common/console/display_text.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/console/progress_bar.h"
#include "tools/common/options/version.h"
#include "tools/common/run/stop_request.h"
#include "tools/common/system/command_line.h"
#include "tools/common/system/processor_count.h"
#include "tools/common/system/write_failures.h"
#include "tools/psarc-pack/dropped_folder.h"
#include "tools/psarc-pack/folder_packer.h"
#include "tools/psarc-pack/pack_command_line.h"
#include "tools/psarc-pack/pack_summary.h"

namespace {

using host::Stream;
using host::WriteText;

constexpr char kPrefix[] = "psarc-pack: ";

void Say(const std::string& line) { WriteText(Stream::kErr, kPrefix + line + "\n"); }

// `wait_for_key`: the window closes with the program, and what it showed must stay until a key
// is pressed (a folder dropped on the program, a start with nothing to do).
int Run(const std::vector<std::string>& args, bool* wait_for_key) {
  archive_builder::PackRequest request;
  std::string problem;
  if (args.empty() && host::ConsoleClosesWithProgram()) {
    // Started with nothing to do, as a double-click starts it: the help, to be read.
    *wait_for_key = true;
    WriteText(Stream::kOut, archive_builder::kPackHelp);
    return host::kExitSuccess;
  }
  if (args.size() == 1 && args[0].rfind('-', 0) != 0 && archive_builder::NamesAFolder(args[0])) {
    // As Explorer passes a folder dropped on the program: into an archive beside it.
    *wait_for_key = host::ConsoleClosesWithProgram();
    const archive_builder::DroppedFolder dropped = archive_builder::PlanDroppedFolder(args[0]);
    request.archive = dropped.archive;
    request.like = dropped.like;
    request.inputs = {args[0]};
    Say(archive_builder::DroppedFolderLine(dropped));
  } else if (!archive_builder::ParsePackCommandLine(args, &request, &problem)) {
    WriteText(Stream::kErr, kPrefix + problem + "\n" + archive_builder::kPackUsage);
    return host::kExitUsageOrIo;
  }
  if (request.show_help) {
    WriteText(Stream::kOut, archive_builder::kPackHelp);
    return host::kExitSuccess;
  }
  if (request.show_version) {
    WriteText(Stream::kOut, std::string("psarc-pack ") + host::kToolsVersion + "\n");
    return host::kExitSuccess;
  }
  if (request.jobs == 0) request.jobs = host::ProcessorCount();
  host::TakeFailedWritesAsErrors();

  const auto start = std::chrono::steady_clock::now();
  // Declared before the packer, so that a closing console waits until the packer has removed
  // its temporary.
  const host::StopRequest stop;
  std::unique_ptr<host::ProgressBar> bar;
  std::uint64_t file_bytes_shown = 0;  // of the file under way, by its blocks
  archive_builder::PackObserver observer;
  observer.stop = &host::StopRequest::Flag();
  observer.inputs_read = [&](const archive_builder::PackInputs& inputs) {
    bar = std::make_unique<host::ProgressBar>(inputs.files.size(), inputs.bytes, !request.quiet);
  };
  observer.file_started = [&](const archive_builder::FileToPack& file) {
    file_bytes_shown = 0;
    if (!request.verbose) return;
    bar->ClearLine();
    WriteText(Stream::kOut, host::EscapeControls(file.name) + "\n");
  };
  // The bar moves block by block within a large file, as psarc-host's does within an entry.
  observer.blocks_read = [&](std::uint64_t bytes) {
    file_bytes_shown += bytes;
    bar->BytesDone(bytes);
  };
  observer.file_packed = [&](const archive_builder::FileToPack& file) {
    bar->EntryDone(file.item.size - file_bytes_shown);
    file_bytes_shown = 0;
  };

  archive_builder::Packer packer(request, observer);
  const bool packed = packer.Prepare() && packer.Write();
  const archive_builder::PackOutcome& outcome = packer.Outcome();
  if (bar) bar->ClearLine();
  if (!request.quiet) {
    if (request.verbose) {
      for (const std::string& link : outcome.links) {
        Say("left out the symbolic link \"" + host::EscapeControls(link) + "\"");
      }
    }
    for (const std::string& skipped : outcome.skipped) Say("left out " + skipped);
    const std::string links = archive_builder::LinksLine(outcome.links.size());
    if (!links.empty()) Say(links);
  }
  if (outcome.interrupted) {
    Say("interrupted; nothing was written to the archive's name");
    return host::kExitInterrupted;
  }
  if (!packed) {
    Say(outcome.problem);
    return host::kExitUsageOrIo;
  }
  if (!request.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WriteText(Stream::kErr, archive_builder::PackSummaryLine(outcome, seconds) + "\n");
  }
  return host::kExitSuccess;
}

int RunGuarded(int argc, char** argv, bool* wait_for_key) {
  try {
    std::vector<std::string> args = host::Utf8Arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    return Run(args, wait_for_key);
  } catch (const std::bad_alloc&) {
    Say("memory could not be obtained");
    return host::kExitNoMemory;
  } catch (const std::exception& failure) {
    Say(failure.what());
    return host::kExitUsageOrIo;
  } catch (...) {
    Say("an unexpected failure ended the pack");
    return host::kExitUsageOrIo;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool wait_for_key = false;
  const int status = RunGuarded(argc, argv, &wait_for_key);
  // The window Explorer opened would close before its lines were read.
  if (wait_for_key) {
    Say("press a key to close");
    host::WaitForKeyPress();
  }
  return status;
}
