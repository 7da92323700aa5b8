/*
 * Runs a test function in a separate process by re-executing the test program with "--agro-child
 * <name>" and extra arguments. At start-up, `main` calls `dispatchChild`, which records the
 * program's absolute path and, in a child, runs the registered function and returns its result as
 * the exit code. `registry` and `self` are function-local statics, so registrations made during
 * static initialization in any file find them already built.
 */
#include "support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace testsupport {
namespace {
std::map<std::string, ChildMain>& registry() {
  static std::map<std::string, ChildMain> r;
  return r;
}

// The test program's own path, taken from argv[0] before any test changes folder.
std::string& self() {
  static std::string path;
  return path;
}
}  // namespace

ChildRegistration::ChildRegistration(const std::string& name, ChildMain fn) { registry()[name] = std::move(fn); }

// If `execv` fails, `_exit(127)` ends the forked copy at once, without running the parent's
// remaining tests or flushing its stdio buffers.
int startChild(const std::string& name, const std::vector<std::string>& args) {
  const std::string program = self();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> all = {program, "--agro-child", name};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int waitChild(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A child killed by a signal maps to 128 plus the signal number; SIGKILL (9), for example, gives
  // 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every child is started before any is waited on, so all of them run at the same time.
std::vector<int> runChildren(const std::string& name, const std::vector<std::vector<std::string>>& argLists) {
  std::vector<int> pids;
  for (const auto& a : argLists) pids.push_back(startChild(name, a));
  std::vector<int> codes;
  for (int pid : pids) codes.push_back(waitChild(pid));
  return codes;
}

int dispatchChild(int argc, char** argv, bool* handled) {
  *handled = false;
  if (argc > 0) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(argv[0], ec);
    self() = ec ? std::string(argv[0]) : absolute.string();
  }
  if (argc < 3 || std::string(argv[1]) != "--agro-child") return 0;
  *handled = true;
  auto it = registry().find(argv[2]);
  // 126 marks a child name that was never registered.
  if (it == registry().end()) return 126;
  std::vector<std::string> args(argv + 3, argv + argc);
  return it->second(args);
}

}  // namespace testsupport
