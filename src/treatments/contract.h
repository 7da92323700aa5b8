#pragma once
// The contract settings CONFIGURACONTRATO (window PANCONTRATO): one set for the installation,
// kept in the settings record, printed by the application contract and the treatment
// certificate (treatments/documents.h) with the current operator's data.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

#include "data/record.h"
#include "platform/services.h"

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

struct Firm;

// The 18 clause lines a contract starts with.
const std::array<QString, 18>& defaultClauses();
// The clause lines as stored, or the default ones when no line is set at all (a blank line
// among set ones is the user's: it stays blank).
std::array<QString, 18> clausesOrDefaults(const std::array<QString, 18>& stored);

// The settings fields the window edits.
data::FieldSet contractFields();
// What the window shows: the stored settings with the place taken from the operator's town
// and the 18 default clauses when no clause line is set.
data::Record contractShown(const data::Record& stored, const QString& operatorTown);
// The warnings of an operator without representative, applicator or machine, in order.
QStringList contractWarnings(const Firm& firm);

inline const QString kContractLockFailed = QStringLiteral("No es posible modificar el registro;inténtelo más tarde, por favor.");
// Writes the changed settings under the settings record's lock; on a failed lock the two tones
// and the stop box, nothing written.
bool saveContractSettings(const platform::Services& services, platform::db::Cursor& settings, const data::Record& stored,
                          const data::Record& shown);

class ContractSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  ContractSettingsDialog(data::Store& store, const Firm& firm, QWidget* parent = nullptr);
  ~ContractSettingsDialog() override;
  ui::TGet* field(const QString& name) const;
  bool saved() const { return saved_; }

 private:
  bool save();
  data::Store& store_;
  data::Record stored_;
  data::Record shown_;
  bool saved_ = false;
};

// CONFIGURACONTRATO: the warnings, then the settings window.
void CONFIGURACONTRATO(data::Store& store, QWidget* parent);

}  // namespace treatments
