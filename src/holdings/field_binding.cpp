/*
 * Binds a form's widgets to a Fields copy through ui::bindValues, turning the name-to-picture hash
 * into a list of field pictures and giving each widget a lookup into f.
 */
#include "holdings/field_binding.h"

#include "ui/record_binding.h"

namespace holdings {

void bindFields(QWidget* form, Fields& f, const platform::db::Alias& table, const QHash<QString, QString>& pictures) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(pictures.size()));
  for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) names.push_back(it.key().toStdString());
  std::vector<ui::FieldPicture> byField;
  size_t i = 0;
  for (auto it = pictures.cbegin(); it != pictures.cend(); ++it, ++i) byField.push_back({names[i], it.value()});
  ui::bindValues(
      form,
      [&f](const std::string& name) -> Value* {
        // Names missing from f yield nullptr rather than a new entry.
        auto it = f.find(name);
        return it == f.end() ? nullptr : &it->second;
      },
      table, byField);
}

}  // namespace holdings
