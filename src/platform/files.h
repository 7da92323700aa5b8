#pragma once
// Fixed file names of the program folder are found whatever their case on disk, and written
// with the spelling the program gives them.
#include <string>
#include <string_view>

namespace platform {

// Path of `name` inside `folder`: the existing entry whose name matches ignoring case, or
// folder/name as given when there is none.
std::string findFile(const std::string& folder, std::string_view name);

// Forces a file's contents to the disk. Empty when done, else why not (in Spanish).
std::string syncFile(const std::string& path);
// Forces a folder's entries (files created, renamed or removed in it) to the disk, so that a
// power cut cannot undo a rename that later steps rely on. Empty when done, else why not.
// Systems that keep no such order for folders have nothing to do here.
std::string syncFolder(const std::string& path);

// What a system error number means, in Spanish (the system's own texts are in English): "no
// queda espacio en el disco", "no hay permiso de acceso"... A number without a text of its own
// reads "error del sistema número N".
std::string systemErrorText(int error);

}  // namespace platform
