#pragma once
// The open tables and cursors of the program, reached by alias. Closing and reopening every
// table (reorganisation, backups, imports) replaces the cursors, so code never keeps a Cursor
// pointer: it keeps an Alias, which finds the live cursor each time it is used.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/cursor.h"

namespace platform::db {

class Workspace {
 public:
  explicit Workspace(std::string folder);
  ~Workspace();

  const std::string& folder() const { return folder_; }
  // Path of a file of the folder, found case-insensitively when it exists; otherwise the name
  // as given.
  std::string file(std::string_view name) const;

  // Opens a cursor under `alias` on table `table` (file name without extension). A second
  // cursor on a file already open shares its Table. Without `withIndex` the table opens without
  // its index file (one found unusable and not yet rebuilt): record order only.
  Cursor& open(const std::string& alias, const std::string& table, OpenMode mode = OpenMode::Shared,
               bool withIndex = true);
  bool isOpen(std::string_view alias) const;
  Cursor& cursor(std::string_view alias);  // throws DbError Usage when not open
  void close(std::string_view alias);
  void closeAll();

  void select(std::string_view alias) { selected_ = std::string(alias); }
  const std::string& selected() const { return selected_; }
  // Moves on whenever a cursor is opened or closed: a cursor found while it stands still is
  // still the live one.
  uint64_t generation() const { return generation_; }

 private:
  std::string folder_;
  std::map<std::string, std::unique_ptr<Cursor>, std::less<>> cursors_;
  std::string selected_;
  uint64_t generation_ = 0;
};

// A handle on a cursor by alias, valid across closing and reopening all tables.
class Alias {
 public:
  Alias(Workspace& ws, std::string name) : ws_(&ws), name_(std::move(name)) {}
  // The cursor is looked up by name only after the workspace opened or closed one: a grid asks
  // for it on every cell.
  Cursor* operator->() const { return &**this; }
  Cursor& operator*() const {
    if (!cached_ || seen_ != ws_->generation()) {
      cached_ = &ws_->cursor(name_);
      seen_ = ws_->generation();
    }
    return *cached_;
  }
  const std::string& name() const { return name_; }

 private:
  Workspace* ws_;
  std::string name_;
  mutable Cursor* cached_ = nullptr;
  mutable uint64_t seen_ = 0;
};

}  // namespace platform::db
