#pragma once
// Fixed file names of the program folder are found whatever their case on disk, and written
// with the spelling the program gives them.
#include <string>
#include <string_view>

namespace platform {

// Path of `name` inside `folder`: the existing entry whose name matches ignoring case, or
// folder/name as given when there is none.
std::string findFile(const std::string& folder, std::string_view name);

}  // namespace platform
