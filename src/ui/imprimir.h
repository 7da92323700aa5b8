#pragma once
// IMPRIMIR: the list printer of the catalogue windows. Given a key it lists one table as the
// window shows it (order, scope and filter), from its first row, as a framed column report with
// a modal preview, and leaves the selected table and the printed table's record as it found them.
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/report/page_model.h"

#include <string>

namespace data {
class Store;
}
namespace platform::db {
class Cursor;
}

namespace ui {

// Puts the selected table and a printed table's record back on every path (a listing walks
// the table the window shows from its first row).
class ListPosition {
 public:
  ListPosition(data::Store& store, platform::db::Cursor& printed);
  ~ListPosition();
  ListPosition(const ListPosition&) = delete;
  ListPosition& operator=(const ListPosition&) = delete;

 private:
  data::Store& store_;
  platform::db::Cursor& printed_;
  std::string selected_;
  uint32_t recno_ = 0;
};

// The twelve keys, as the callers pass them.
const QStringList& catalogueListKeys();

// The listing of `key` as a page model (steps of IMPRIMIR without the preview); nothing for a
// key it does not know. Engine errors propagate (DbError).
std::optional<platform::report::Document> catalogueList(data::Store& store, const QString& key);

// The listing shown in the preview of the services' print output. Errors are shown in a stop
// box; nothing escapes.
void IMPRIMIR(data::Store& store, const QString& key);

}  // namespace ui
