/*
 * Opens a second, uniquely aliased shared cursor on a table, sets its order, and closes it on
 * destruction, restoring the workspace's selected alias after each step.
 */
#include "data/own_cursor.h"

namespace data {

void OwnCursor::open(std::string_view table) {
  // A process-wide counter makes each alias unique, e.g. "~EXPLOTA1" and then "~EXPLOTA2".
  static unsigned serial = 0;
  alias_ = "~" + std::string(table) + std::to_string(++serial);
  cursor_ = &ws_.open(alias_, std::string(table), platform::db::OpenMode::Shared);
}

OwnCursor::OwnCursor(platform::db::Workspace& ws, std::string_view table, platform::db::TagRef order)
    : ws_(ws), selected_(ws.selected()) {
  open(table);
  // If the order is refused, the new alias is closed and the selection restored before rethrowing.
  try {
    if (order.name.empty()) cursor_->setOrder(order.number);
    else cursor_->setOrder(order.name);
  } catch (...) {
    ws_.close(alias_);
    ws_.select(selected_);
    throw;
  }
  ws_.select(selected_);
}

OwnCursor::OwnCursor(platform::db::Workspace& ws, std::string_view table, int order) : ws_(ws), selected_(ws.selected()) {
  open(table);
  try {
    cursor_->setOrder(order);
  } catch (...) {
    ws_.close(alias_);
    ws_.select(selected_);
    throw;
  }
  ws_.select(selected_);
}

OwnCursor::~OwnCursor() {
  try {
    ws_.close(alias_);
    ws_.select(selected_);
  } catch (...) {
    // A cursor that cannot be closed goes with the workspace.
  }
}

}  // namespace data
