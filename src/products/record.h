#pragma once
// A dialog's copy of one row (values by field name, as the table holds them) and a cursor of
// this module's own on an open table, so that look-ups never move the cursors the grids show.
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/locks.h"
#include "platform/db/workspace.h"

namespace products {

using Value = platform::expr::Value;
using Fields = std::map<std::string, Value, std::less<>>;

Fields readFields(platform::db::Cursor& c, const std::vector<std::string>& names);
Fields blankFields(platform::db::Cursor& c, const std::vector<std::string>& names);
QString text(const Fields& f, std::string_view name);  // trailing blanks kept
QString trimmed(const Fields& f, std::string_view name);
double number(const Fields& f, std::string_view name);
platform::text::Date date(const Fields& f, std::string_view name);
Value& at(Fields& f, std::string_view name);
// Text padded to the width the value had; a longer text stays longer (the table refuses it).
void setText(Fields& f, std::string_view name, const QString& value);
void setNumber(Fields& f, std::string_view name, double value);
data::Row rowOf(const Fields& f, const std::vector<std::string>& names);
std::vector<std::string> numbered(const std::string& stem, int first, int last);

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

}  // namespace products
