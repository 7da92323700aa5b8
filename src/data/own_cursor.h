#pragma once
// A cursor of the caller's own on an open table (sharing its file and page cache), for counts,
// look-ups, numbering and whole-entry work that must not move the cursors the windows show: the
// grids keep their row, order, scope and filter whatever such work reads. The selected alias of
// the workspace is the same before and after.
#include <string>
#include <string_view>

#include "platform/db/field.h"
#include "platform/db/workspace.h"

namespace data {

class OwnCursor {
 public:
  // A named tag is set by its name, so that a tag of another table fails instead of ordering by
  // a foreign tag; the empty tag is record order.
  OwnCursor(platform::db::Workspace& ws, std::string_view table, platform::db::TagRef order = {});
  // By tag number (0: record order).
  OwnCursor(platform::db::Workspace& ws, std::string_view table, int order);
  ~OwnCursor();
  OwnCursor(const OwnCursor&) = delete;
  OwnCursor& operator=(const OwnCursor&) = delete;

  platform::db::Cursor& operator*() { return *cursor_; }
  platform::db::Cursor* operator->() { return cursor_; }

 private:
  void open(std::string_view table);

  platform::db::Workspace& ws_;
  std::string selected_;
  std::string alias_;
  platform::db::Cursor* cursor_ = nullptr;
};

}  // namespace data
