/*
 * Starts a program from the test program's own folder with its output and errors sent to files,
 * and waits for it. An exit with any status gives true; a failed start, a failed wait or an end by
 * signal gives false and a failure text.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/peak_run.h"
#include "tests/support/read_back.h"

extern char** environ;

namespace testing_support {

bool RunBesideTestProgram(const std::string& name, const std::vector<std::string>& arguments,
                          const std::string& scratch, PeakRun* run) {
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must not change before the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::string out_path = scratch + "/stdout.txt";
  const std::string err_path = scratch + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t child = 0;
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    run->failure = "cannot start " + program + ": " + std::strerror(started);
    return false;
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
    // A signal handled in this process can interrupt the wait while the child still runs.
    if (errno == EINTR) continue;
    run->failure = "cannot wait for " + program + ": " + std::strerror(errno);
    return false;
  }
  // Read before the exit check, so that a program ended by a signal still hands over its errors.
  run->err = TextOf(ReadBack(err_path));
  if (!WIFEXITED(wait_status)) {
    run->failure = program + " ended by signal " + std::to_string(WTERMSIG(wait_status));
    return false;
  }
  run->status = WEXITSTATUS(wait_status);
  return true;
}

}  // namespace testing_support
