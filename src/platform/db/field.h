#pragma once
// Typed handles on a table's fields, tags and aliases. The data layer generates one set per
// table from its catalogue (data/tables.h); the engine only knows their shape. A handle carries
// what access needs (the field's position, its C++ type, width and decimals), so reading or
// writing through it needs no name look-up, and a value of the wrong type does not compile.
#include <QString>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"

namespace platform::db {

// One column of a generated layout, as the table file must hold it.
struct FieldDef {
  std::string_view name;  // the catalogue's spelling; files store it upper case
  char type = 'C';        // C, N, D, L
  uint8_t width = 0;
  uint8_t decimals = 0;
};

// The whole layout of a table: every typed handle of the table points to it, so a cursor can
// check once that its file holds this layout and then trust every handle's index.
struct Layout {
  std::string_view table;
  const FieldDef* fields = nullptr;
  int count = 0;
};

// The C++ type of each field type: N double, C QString, D Date, L bool.
template <class T>
inline constexpr char fieldTypeOf = '\0';
template <>
inline constexpr char fieldTypeOf<double> = 'N';
template <>
inline constexpr char fieldTypeOf<QString> = 'C';
template <>
inline constexpr char fieldTypeOf<text::Date> = 'D';
template <>
inline constexpr char fieldTypeOf<bool> = 'L';

template <class T>
struct Field {
  static_assert(fieldTypeOf<T> != '\0', "a field holds double (N), QString (C), text::Date (D) or bool (L)");
  using value_type = T;
  static constexpr char type = fieldTypeOf<T>;

  const Layout* layout = nullptr;
  int index = 0;          // 0-based position in the record
  std::string_view name;  // the field's name in the file (a repeated name stays repeated)
  uint8_t width = 0;
  uint8_t decimals = 0;
};

// What a field of type T accepts without a cast. A number field takes any arithmetic value
// but bool and the character types; a text field takes what converts to QString; dates and
// logicals take their own type only.
template <class T, class V>
concept FieldValue =
    (std::same_as<T, double> && std::is_arithmetic_v<std::remove_cvref_t<V>> &&
     !std::same_as<std::remove_cvref_t<V>, bool> && !std::same_as<std::remove_cvref_t<V>, char> &&
     !std::same_as<std::remove_cvref_t<V>, wchar_t> && !std::same_as<std::remove_cvref_t<V>, char8_t> &&
     !std::same_as<std::remove_cvref_t<V>, char16_t> && !std::same_as<std::remove_cvref_t<V>, char32_t>) ||
    (std::same_as<T, QString> && std::convertible_to<V, QString>) ||
    (std::same_as<T, text::Date> && std::same_as<std::remove_cvref_t<V>, text::Date>) ||
    (std::same_as<T, bool> && std::same_as<std::remove_cvref_t<V>, bool>);

// An index tag as the program numbers them: 1 = the first tag created (0 is record order).
struct TagRef {
  int number = 0;
  std::string_view name;
};

// A table, alias, field or tag name as the windows and routines pass it on: names are ASCII.
inline QString nameText(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// An alias of the run (a cursor name) with the table it opens.
template <class Table>
struct AliasRef {
  using table = Table;
  std::string_view name;
};

// A row of values to write through typed handles, all of one table; Cursor::append and
// Cursor::replace take it. Values are kept in the engine's form, so writing converts nothing.
class RowValues {
 public:
  struct Entry {
    int index;
    std::string_view name;
    expr::Value value;
  };

  template <class T, class V>
    requires FieldValue<T, V>
  RowValues& set(const Field<T>& field, V&& value) {
    adopt(field.layout, field.name);
    entries_.push_back({field.index, field.name, toValue<T>(std::forward<V>(value), field.name)});
    return *this;
  }

  const Layout* layout() const { return layout_; }
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // Room for `n` values, for rows made by the thousand (an import's).
  RowValues& reserve(size_t n) {
    entries_.reserve(n);
    return *this;
  }

  // The engine's form of a value of a typed field. A text holding characters the table's code
  // page cannot store is refused (DbError TooWide naming the field and the characters).
  template <class T, class V>
  static expr::Value toValue(V&& value, std::string_view field) {
    if constexpr (std::same_as<T, double>) {
      return expr::Value::ofNum(static_cast<double>(value));
    } else if constexpr (std::same_as<T, QString>) {
      return textValue(QString(std::forward<V>(value)), field);
    } else if constexpr (std::same_as<T, text::Date>) {
      return expr::Value::ofDate(value);
    } else {
      return expr::Value::ofLogical(value);
    }
  }
  static expr::Value textValue(const QString& text, std::string_view field);

 private:
  void adopt(const Layout* layout, std::string_view field);

  const Layout* layout_ = nullptr;
  std::vector<Entry> entries_;
};

}  // namespace platform::db
