#pragma once
// The dialogs of operators, catalogue products and lots, each on a copy of its row that
// reaches the table only through "Aceptar".
#include <QDialog>
#include <QString>
#include <memory>

#include "products/copies.h"

namespace Ui {
class OPERADOR;
class OPERADICIO;
class PRODUFI;
class ADQUISI;
class SUMINIS;
}  // namespace Ui

namespace data {
class Store;
}

namespace products {

class OperatorDialog : public QDialog {
  Q_OBJECT
 public:
  OperatorDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent = nullptr);
  ~OperatorDialog() override;
  void done(int result) override;

 private:
  data::Store& store_;
  Record& f_;
  bool isNew_;
  uint32_t recno_;
  std::unique_ptr<Ui::OPERADOR> ui_;
};

class ContractDialog : public QDialog {
  Q_OBJECT
 public:
  ContractDialog(data::Store& store, Record& f, QWidget* parent = nullptr);
  ~ContractDialog() override;

 private:
  Record& f_;
  std::unique_ptr<Ui::OPERADICIO> ui_;
};

class ProductDialog : public QDialog {
  Q_OBJECT
 public:
  ProductDialog(data::Store& store, Record& f, const QString& title, QWidget* parent = nullptr);
  ~ProductDialog() override;
  void done(int result) override;

 private:
  void dose();
  void markers();
  data::Store& store_;
  Record& f_;
  std::unique_ptr<Ui::PRODUFI> ui_;
};

class LotDialog : public QDialog {
  Q_OBJECT
 public:
  LotDialog(data::Store& store, Record& f, bool isNew, int activeYear, const QString& title, QWidget* parent = nullptr);
  ~LotDialog() override;
  void done(int result) override;

 private:
  void amounts();
  void dose();
  void markers();
  data::Store& store_;
  Record& f_;
  std::unique_ptr<Ui::ADQUISI> ui_;
};

class SupplyDialog : public QDialog {
  Q_OBJECT
 public:
  SupplyDialog(data::Store& store, Record& f, bool isNew, int activeYear, double loadedCantidad, uint32_t lotRecno,
               const QString& title, QWidget* parent = nullptr);
  ~SupplyDialog() override;
  bool saved() const { return saved_; }

 private:
  bool actusumi();
  data::Store& store_;
  Record& f_;
  bool saved_ = false;
  std::unique_ptr<Ui::SUMINIS> ui_;
};

// The entry points; each returns whether a row was written.
bool OPERADORES(data::Store& store, int startYear, const QString& title, bool isNew, QWidget* parent);
bool DATOSADICIONALESCONTRATO(data::Store& store, QWidget* parent);
bool PRODUFI(data::Store& store, const QString& title, bool isNew, QWidget* parent);
bool ADQUISI(data::Store& store, const QString& title, bool isNew, int activeYear, QWidget* parent);
// SUMINIS: a new supply from the lot the ADQUISI cursor stands on (an exhausted lot is refused
// before the dialog opens), or the positioned supply.
bool SUMINIS(data::Store& store, const QString& title, bool isNew, int activeYear, QWidget* parent);
// LISTADOCUMENTOS: the operator's documents, opened through the desktop.
void LISTADOCUMENTOS(data::Store& store, QWidget* parent);

// Opens a linked file or picture through the desktop when it exists, else says it is missing.
void openLinkedFile(data::Store& store, const QString& path);
// A picture by name from the resource library, or a plain drawn stand-in.
QIcon buttonIcon(const QString& name, int size = 24);

}  // namespace products
