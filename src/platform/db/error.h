#pragma once
#include <stdexcept>
#include <string>

namespace platform::db {

// Every failure of the table engine: a damaged file, a wrong field name, a value that does not
// fit, a failed read or write. The message is Spanish, names the file (and the field where
// there is one) and is meant to be shown to the user as it stands.
class DbError : public std::runtime_error {
 public:
  // Layout: a sound table file whose fields are not of the kinds this program keeps.
  enum class Kind { Io, Damaged, NoField, TooWide, Locked, Expression, Usage, Layout };
  DbError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace platform::db
