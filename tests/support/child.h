#pragma once
// Lets a test start copies of its own test program as separate processes, to check what
// happens when several processes share one table. A child entry is registered by name and
// started with `runChildren`; the child runs the function and exits with its result.
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using ChildMain = std::function<int(const std::vector<std::string>& args)>;

struct ChildRegistration {
  ChildRegistration(const std::string& name, ChildMain fn);
};

// Starts one process per argument list, each running the child `name`, waits for all of
// them and returns their exit codes in the same order.
std::vector<int> runChildren(const std::string& name, const std::vector<std::vector<std::string>>& argLists);

// Starts one child and returns its pid without waiting (for tests that hold a lock in the child).
int startChild(const std::string& name, const std::vector<std::string>& args);
int waitChild(int pid);

// Called first by main: notes the program's own path for startChild, and runs the child entry
// named on the command line when started as a child.
int dispatchChild(int argc, char** argv, bool* handled);

}  // namespace testsupport

#define AGRO_CHILD(name) \
  static int name##_child(const std::vector<std::string>& args); \
  static ::testsupport::ChildRegistration name##_registration(#name, name##_child); \
  static int name##_child(const std::vector<std::string>& args)
