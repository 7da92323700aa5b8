#pragma once
// Order templates: the chooser ELIGEPATRON, whose current row is the active template, the
// template editor PATRON with its two pages, and PONNOMBRE, the chooser's heading.
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "data/record.h"
#include "platform/core/date.h"
#include "platform/services.h"

class QBoxLayout;
class QLabel;
class QComboBox;
class QTabWidget;

namespace data {
class Store;
}
namespace platform::db {
class Cursor;
}
namespace ui {
class TGet;
}

namespace treatments {

// Settings of the installation for the templates; the shell fills them from its settings file.
struct TemplateSettings {
  // The national poison information service, named in the fourth default footer line.
  QString poisonCentrePhone = QStringLiteral("91 562 04 20");
};
TemplateSettings& templateSettings();

inline const QString kNewTemplateTitle = QStringLiteral("Alta de plantilla para confección de orden de tratamiento ");
inline const QString kEditTemplateTitle =
    QStringLiteral("Ver/Modificar datos de plantilla para confección de orden de tratamiento fitosanitario");
inline const QString kTemplateTitleDefault =
    QStringLiteral("                            ORDEN TÉCNICA DE TRATAMIENTO FITOSANITARIO   ");

// The five footer lines a template starts with.
std::array<QString, 5> defaultFooter(const QString& phone);

// The fields of `after` whose values differ from `before`, a copy of the same fields (what a
// dialog opened on): a save writes only those over the row as it stands then.
data::FieldSet changedFields(data::Record before, data::Record after);

// The fields the editor holds: every field but Cantidad.
data::FieldSet templateFields();
// What the editor shows: the stored row (a new template: a blank one) with the default title
// and footer where they are empty, and "L" in every solid/liquid mark other than "S".
data::Record templateShown(const data::Record& stored, const QString& phone);
// A catalogue pick-list line (FILTRANOMFITOSA) into slot `slot` (1-6); the solid/liquid mark
// stays as it is.
void pickProduct(data::Record& t, int slot, const QString& line);
// The dose rule of a slot after its dose per 100 l or its spray litres changed; true when the
// dose per hectare may be typed.
bool applyDoseRule(data::Record& t, int slot);

// Saves the template: a new one is appended whole; a change writes, over the row as it stands
// then, the fields that differ from `stored` (what the editor opened on). Shows the messages of
// a failed lock. The cursor stands on the template afterwards.
bool saveTemplate(const platform::Services& services, platform::db::Cursor& templates, const data::Record& stored,
                  const data::Record& shown, bool isNew);
// Remembers the active template in the settings record; false (with its message) on a failed
// lock.
bool storeActiveTemplate(const platform::Services& services, platform::db::Cursor& settings, uint32_t recno);

class TemplateEditor : public QDialog {
  Q_OBJECT
 public:
  TemplateEditor(data::Store& store, const QString& title, bool isNew, QWidget* parent = nullptr);
  ~TemplateEditor() override;

  const data::Record& shown() const { return shown_; }
  bool saved() const { return saved_; }
  ui::TGet* field(const QString& name) const;
  QComboBox* picker(int slot) const;
  QLabel* expiryMarker(int slot) const;
  QTabWidget* folder() const { return folder_; }

 private:
  void buildFirstPage(QWidget* page);
  void buildSlot(QWidget* box, int slot);
  void refreshSlot(int slot);
  bool save();

  data::Store& store_;
  bool isNew_;
  uint32_t recno_ = 0;
  data::Record stored_;
  data::Record shown_;
  bool saved_ = false;
  QTabWidget* folder_ = nullptr;
  QStringList catalogue_;
};

// The "    Aceptar" and "    Cancelar" buttons of an editing window at the end of `into`:
// Aceptar through the shared checks and `save`, Cancelar (and Escape) closing unsaved.
void addAcceptCancel(QDialog* dialog, QBoxLayout* into, std::function<bool()> save);

// PATRON: the editor on the current PATRON row or on a new template; true when it saved.
bool PATRON(data::Store& store, const QString& title, bool isNew, QWidget* parent);
// PONNOMBRE: the current template's trimmed name in the chooser's heading.
void PONNOMBRE(QLabel* heading, platform::db::Cursor& templates);
// ELIGEPATRON: the chooser. The row it leaves current is the active template, remembered in
// the settings record when it closes.
void ELIGEPATRON(data::Store& store, QWidget* parent);

}  // namespace treatments
