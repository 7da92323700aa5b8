#pragma once
// The few text chores every layer does: names upper-cased the way the tables store them, and
// values without their padding blanks.
#include <QString>
#include <string>
#include <string_view>

namespace platform::core {

// a-z to A-Z and nothing else, whatever the locale: names of fields, tags, tables and functions
// are ASCII, and accented bytes of a name stay as they were written.
inline std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Without trailing blanks (spaces only: a field is padded with spaces).
inline std::string_view rtrim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
inline std::string rtrim(std::string s) {
  s.resize(rtrim(std::string_view(s)).size());
  return s;
}
inline QString rtrim(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
  s.truncate(n);
  return s;
}

}  // namespace platform::core
