#pragma once
// A scope's records read in the order they stand in the file. A tag's order is random in the
// file for most keys (a holding's expenses by date were entered over years): walking the tag
// reads a block of the file for nearly every row once the table outgrows the block cache. Here
// the record numbers come from the index alone, and the records are read in ascending number,
// each block once and forward; the caller puts the rows back in the tag's order by their place.
//
// Run both inside one read session of the table (see ReadSession), so that no other program's
// change lands between reading the index and reading the records.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/db/cursor.h"

namespace platform::db {

// The record numbers of tag `tag` (0-based) whose key starts with the index key `prefix`
// (Table::seekKey), in the tag's order.
std::vector<uint32_t> keyRecnos(Table& table, int tag, std::string_view prefix);

// Stands the cursor on each record of `recnos` in ascending record number and calls
// fn(place), `place` being the record's position in `recnos`. Records deleted meanwhile are
// passed over. The cursor is put in record order (standing on a record by number then costs no
// look in a tag) and left there at its end, as a walk leaves it.
void visitInFileOrder(Cursor& cursor, const std::vector<uint32_t>& recnos, const std::function<void(size_t place)>& fn);

}  // namespace platform::db
