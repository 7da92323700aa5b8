#pragma once
// The edit dialogs of the codes window: a group ("CODIGOS"), a concept of the positioned group
// ("CONCEPTO", "CONCEPTO1" for products, "CONCEPTO2" for fertilisers), a supplier ("PROVEEDO")
// and an entry of the positioned machine's log ("ALMACEN"). Each edits a copy of its row;
// "Aceptar" checks every field, then saves, and stays open when a check or the lock says no.
#include <QDialog>
#include <functional>
#include <memory>

#include "economics/codes_records.h"

namespace Ui {
class CODIGOS;
class CONCEPTO;
class CONCEPTO1;
class CONCEPTO2GASTOS;  // CONCEPTO2.ui: the register's fertiliser form has the class CONCEPTO2
class PROVEEDO;
class ALMACEN;
}  // namespace Ui

class QCheckBox;
class QComboBox;

namespace economics {

// The one accept path of these dialogs.
class CatalogueDialog : public QDialog {
  Q_OBJECT
 public:
  using Save = std::function<SaveOutcome()>;
  CatalogueDialog(data::Store& store, QWidget* parent) : QDialog(parent), store_(store) {}
  bool saved() const { return saved_; }

 protected:
  void setSave(Save save) { save_ = std::move(save); }
  // Pictures of the buttons, the hand cursor, the buttons' actions.
  void finishButtons();
  void accept() override;
  data::Store& store_;

 private:
  Save save_;
  bool saved_ = false;
};

class GroupDialog : public CatalogueDialog {
  Q_OBJECT
 public:
  GroupDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent = nullptr);
  ~GroupDialog() override;

 private:
  std::unique_ptr<Ui::CODIGOS> ui_;
};

class ConceptDialog : public CatalogueDialog {
  Q_OBJECT
 public:
  ConceptDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent = nullptr);
  ~ConceptDialog() override;

 private:
  void doseChanged();
  void fertigationLabel();

  Record& f_;
  std::unique_ptr<Ui::CONCEPTO> plain_;
  std::unique_ptr<Ui::CONCEPTO1> product_;
  std::unique_ptr<Ui::CONCEPTO2GASTOS> fertiliser_;
  QCheckBox* fertigation_ = nullptr;
};

class SupplierDialog : public CatalogueDialog {
  Q_OBJECT
 public:
  SupplierDialog(data::Store& store, SupplierForm& s, bool isNew, const QString& title, QWidget* parent = nullptr);
  ~SupplierDialog() override;

 private:
  SupplierForm& s_;
  std::unique_ptr<Ui::PROVEEDO> ui_;
};

class LogDialog : public CatalogueDialog {
  Q_OBJECT
 public:
  LogDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent = nullptr);
  ~LogDialog() override;

 private:
  std::unique_ptr<Ui::ALMACEN> ui_;
};

// The dialogs as the codes window opens them, on a new row or the positioned one; true when
// something was written (the caller refreshes its grid).
bool CODIGOS(data::Store& store, const QString& title, bool isNew, QWidget* parent);
bool CONCEPTO(data::Store& store, const QString& title, bool isNew, QWidget* parent);
bool PROVEEDO(data::Store& store, const QString& title, bool isNew, QWidget* parent);
bool ALMACEN(data::Store& store, const QString& title, bool isNew, QWidget* parent);

}  // namespace economics
