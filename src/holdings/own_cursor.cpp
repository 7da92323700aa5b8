/*
 * Opens a shared cursor under a fresh alias with the given order, and restores the workspace's
 * selected alias after opening it and after closing it.
 */
#include "holdings/own_cursor.h"

namespace holdings {

OwnCursor::OwnCursor(platform::db::Workspace& ws, const std::string& table, int order)
    : ws_(ws), selected_(ws.selected()) {
  // The counter keeps aliases distinct for cursors opened together on the same table.
  static unsigned serial = 0;
  alias_ = "~HOLD" + table + std::to_string(++serial);
  cursor_ = &ws_.open(alias_, table, platform::db::OpenMode::Shared);
  cursor_->setOrder(order);
  ws_.select(selected_);
}

OwnCursor::~OwnCursor() {
  ws_.close(alias_);
  ws_.select(selected_);
}

}  // namespace holdings
