/*
 * Keeps one shared Settings instance, and moves the template cursor to a remembered record or back
 * to record 1.
 */
#include "products/products.h"

#include "platform/db/cursor.h"

namespace products {

Settings& settings() {
  static Settings s;
  return s;
}

void positionTemplate(platform::db::Cursor& templates, uint32_t remembered) {
  if (remembered > 0) templates.go(remembered);
  if (templates.eof() || templates.deleted()) templates.go(1);
}

}  // namespace products
