/*
 * Collects a fixture row as (field name, value) pairs in the order they are set. Each set appends,
 * so a name set twice is stored twice rather than replaced. Every set returns the row, so calls
 * chain. Text is stored as Windows-1252 bytes, and int values are stored as numbers.
 */
#pragma once
// Fixtures build their rows by field name (the program itself writes through the typed
// handles of data/tables.h): the values of a row, the first field of a repeated name.
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"

namespace data {

class Row {
 public:
  using Values = std::vector<std::pair<std::string, platform::expr::Value>>;
  Row& set(std::string field, const QString& value) {
    std::string bytes;
    // A character that Windows-1252 cannot hold throws before anything is appended, so the row
    // keeps only the values set before it.
    if (!platform::text::encode(value, platform::text::CodePage::Win1252, bytes))
      throw platform::db::DbError(platform::db::DbError::Kind::TooWide,
                                  "El texto del campo " + field + " tiene caracteres que no se pueden guardar.");
    values_.emplace_back(std::move(field), platform::expr::Value::ofChar(std::move(bytes)));
    return *this;
  }
  // The bytes are read as UTF-8 and then go through the same encoding check as a QString.
  Row& set(std::string field, const char* utf8) { return set(std::move(field), QString::fromUtf8(utf8)); }
  Row& set(std::string field, double value) {
    values_.emplace_back(std::move(field), platform::expr::Value::ofNum(value));
    return *this;
  }
  // Goes through the double overload, so an int is stored as a numeric Value like any other
  // number.
  Row& set(std::string field, int value) { return set(std::move(field), static_cast<double>(value)); }
  Row& set(std::string field, bool value) {
    values_.emplace_back(std::move(field), platform::expr::Value::ofLogical(value));
    return *this;
  }
  Row& set(std::string field, platform::text::Date value) {
    values_.emplace_back(std::move(field), platform::expr::Value::ofDate(value));
    return *this;
  }
  Row& set(std::string field, platform::expr::Value value) {
    values_.emplace_back(std::move(field), std::move(value));
    return *this;
  }
  const Values& values() const { return values_; }

 private:
  Values values_;
};

}  // namespace data
