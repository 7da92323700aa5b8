#include "products/products.h"

namespace products {

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace products
