/*
 * Gathers the record numbers under a key prefix from the index alone, then stands a cursor on
 * those records in ascending record number, passing each one's position in the index order back to
 * the caller.
 */
#include "platform/db/file_order.h"

#include <algorithm>
#include <numeric>

#include "platform/db/error.h"

namespace platform::db {

std::vector<uint32_t> keyRecnos(Table& table, int tag, std::string_view prefix) {
  std::vector<uint32_t> out;
  Cdx* cdx = table.index();
  if (!cdx) throw DbError(DbError::Kind::Usage, "La tabla " + table.name() + " no tiene índice.");
  const ReadScope reading(table);
  IndexPos p;
  for (bool ok = cdx->seek(tag, prefix, p); ok && p.valid; ok = cdx->next(p)) {
    // The walk ends at the first key that is shorter than the prefix or does not start with it.
    if (p.key.size() < prefix.size() || std::string_view(p.key).substr(0, prefix.size()) != prefix) break;
    out.push_back(p.recno);
  }
  return out;
}

void visitInFileOrder(Cursor& cursor, const std::vector<uint32_t>& recnos, const std::function<void(size_t place)>& fn) {
  std::vector<uint32_t> places(recnos.size());
  std::iota(places.begin(), places.end(), 0u);
  // Places are sorted by their record number: recnos {9,2,5} give places {1,2,0}.
  std::sort(places.begin(), places.end(), [&recnos](uint32_t a, uint32_t b) { return recnos[a] < recnos[b]; });
  const ReadScope reading(cursor.table());
  cursor.setOrder(0);
  for (uint32_t place : places) {
    cursor.go(recnos[place]);
    // A record deleted or missing since the index was read is skipped, and `fn` never sees its
    // place.
    if (cursor.eof() || cursor.deleted()) continue;
    fn(place);
  }
  cursor.go(0);
}

}  // namespace platform::db
