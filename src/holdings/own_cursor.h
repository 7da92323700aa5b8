#pragma once
// A cursor of the holdings code's own on an open table (sharing its file and page cache), for
// reading and appending without moving the cursors the windows show: the panes keep their row,
// order and scope whatever a count, a number or the seeding reads.
#include <string>

#include "platform/db/workspace.h"

namespace holdings {

class OwnCursor {
 public:
  OwnCursor(platform::db::Workspace& ws, const std::string& table, int order);
  ~OwnCursor();
  OwnCursor(const OwnCursor&) = delete;
  OwnCursor& operator=(const OwnCursor&) = delete;

  platform::db::Cursor& operator*() { return *cursor_; }
  platform::db::Cursor* operator->() { return cursor_; }

 private:
  platform::db::Workspace& ws_;
  std::string selected_;
  std::string alias_;
  platform::db::Cursor* cursor_ = nullptr;
};

}  // namespace holdings
