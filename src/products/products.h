#pragma once
// Operators, plant-protection products and stock: the products edition's hub BROWOPER and the
// functions the order and supply windows call (product and party pick-lists, the stock check
// and decrement).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace data {
class Store;
}
namespace platform::db {
class Cursor;
}

namespace products {

// Settings of the installation; the shell fills them from its settings file.
struct Settings {
  // Host of the official register of plant-protection products (a host name, or an http/https
  // address); the product-sheet path is fixed.
  QString registerHost = QStringLiteral("www.mapa.gob.es");
};
Settings& settings();

// Positions the active template (PATRON): the remembered record when given, and the generic
// template (record 1) whenever the row left current is gone (deleted, or past the end).
void positionTemplate(platform::db::Cursor& templates, uint32_t remembered = 0);

// BROWOPER: the modal operators-and-products window; returns when it closes.
void BROWOPER(data::Store& store, int startYear, int activeYear, QWidget* parent);

// FILTRANOMFITOSA of the catalogue (the PRODUFI cursor): 79 blanks, then one 211-column line
// per product in the catalogue's current order and filter; the cursor is left on its first
// row. `group` is not used.
QStringList FILTRANOMFITOSA(platform::db::Cursor& catalogue, const QString& group = QStringLiteral("001"));
// FILTRASUMINISTRADOR: 150 blanks, then the sellers (type "3") other than the operator with
// tax number `currentNif`, in OPERADOR's current order; OPERADOR keeps its position.
QStringList FILTRASUMINISTRADOR(data::Store& store, const QString& currentNif);
// FILTRACOMPRADOR: 150 blanks, then every applicator (type "2").
QStringList FILTRACOMPRADOR(data::Store& store);

// VALIDACANTIDADPRODUCTO for a new application: `lots` are the ADQUISI record numbers of the
// slots (0 = empty slot) and `needed` their quantities. Each lot's stock is read again from
// the table. Shows the messages; `labels` (six) receive the slots' label texts.
bool VALIDACANTIDADPRODUCTO(data::Store& store, const std::vector<uint32_t>& lots, const std::vector<double>& needed,
                            bool isNew, const QString& table, std::vector<QString>* labels = nullptr);

// RESTACANTIDADPRODUCTO: lowers the lots of a new application (table "APLICA": slot i on the
// i-th lot) or of a new supply (table "SUMINIS": the one lot, first quantity). Each lot is read
// again under its lock and never goes below zero; the summary lists what was written and what
// was not. Returns how many lots were lowered.
int RESTACANTIDADPRODUCTO(data::Store& store, const std::vector<uint32_t>& lots, bool isNew, const QString& table,
                          const std::vector<double>& quantities);
// The lots lowered as RESTACANTIDADPRODUCTO lowers them, within the save of the action they are
// part of (a new application): its summary is left to `tell`, for once that save is on disk.
struct LoweredLots {
  int count = 0;
  std::function<void()> tell;
};
LoweredLots lowerLots(data::Store& store, const std::vector<uint32_t>& lots, bool isNew, const QString& table,
                      const std::vector<double>& quantities);

}  // namespace products
