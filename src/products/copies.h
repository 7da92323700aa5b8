#pragma once
// The dialog copies of rows (data/record.h) and the names of handles, as this module names them.
#include "data/record.h"

namespace products {

using data::Field;
using data::FieldSet;
using data::Record;
using data::Value;
using data::fieldSet;
using data::joined;
using data::nameOf;
using data::tableText;

}  // namespace products
