/*
 * The holding dialog's edit fields, applicator-level combos and pest-management list all write
 * into the caller's Fields copy, and "Aceptar" hands the save function to ui::Acceptance. The
 * documents page lists the files of the folder named after the holding's sanitized NIF, opened
 * with the desktop on double-click or on Return, Enter or Space. editHolding builds the copy
 * (blank plus inherited staff for a new holding, the positioned row otherwise), runs the dialog
 * inside ui::guarded and reports whether it was accepted.
 */
#include "holdings/explo_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/field_binding.h"
#include "platform/files.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui_EXPLO.h"
#include "ui/desktop_open.h"

namespace holdings {

namespace {

// Enter and Space open the current document, as a double-click does.
class DocumentKeys : public QObject {
 public:
  // Parented to the tree, so it is deleted with it.
  DocumentKeys(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> open) : QObject(tree), tree_(tree), open_(std::move(open)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // currentItem may be null; openDocument ignores a null item.
        open_(tree_->currentItem());
        // Returning true keeps the tree from handling the key itself.
        return true;
      }
    }
    return false;
  }

 private:
  QTreeWidget* tree_;
  std::function<void(QTreeWidgetItem*)> open_;
};

}  // namespace

HoldingDialog::HoldingDialog(data::Store& store, Fields& fields, HoldingForm form, bool isNew, const QString& title,
                             QWidget* parent, std::function<bool()> save)
    : QDialog(parent), store_(store), fields_(fields), isNew_(isNew), ui_(std::make_unique<Ui::EXPLO>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  using E = tables::EXPLOTA;
  QHash<QString, QString> pictures{{key(E::Nif), QStringLiteral("@!")},
                                   {key(E::NifRe), QStringLiteral("@!")},
                                   {key(E::CpostalEx), QStringLiteral("99999")},
                                   {key(E::Cpostal), QStringLiteral("99999")}};
  for (const std::string& tank : run(E::Cuba1, 12)) pictures.insert(QString::fromStdString(tank), QStringLiteral("9999"));
  bindFields(this, fields_, store.alias(tables::alias::EXPLOTA), pictures);
  bindLists();

  // The invoice group is only hidden here; the copy still holds the invoice fields either way.
  const bool invoices = form == HoldingForm::WithInvoices;
  ui_->groupInvoices->setVisible(invoices);
  ui::setPicture(ui_->btnAdvice, QStringLiteral("GIP2"));
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
  connect(ui_->btnAdvice, &QToolButton::clicked, this, [this] { openExemptionList(store_); });
  new ui::Acceptance(this, ui_->btnAccept, std::move(save));
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // A double-click opens the item instead of collapsing it; the root has no path, so
  // double-clicking it does nothing.
  ui_->documentsTree->setExpandsOnDoubleClick(false);
  connect(ui_->documentsTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { openDocument(item); });
  ui_->documentsTree->installEventFilter(
      new DocumentKeys(ui_->documentsTree, [this](QTreeWidgetItem* item) { openDocument(item); }));
  fillDocuments();
  ui_->tabs->setCurrentIndex(0);
}

HoldingDialog::~HoldingDialog() = default;

void HoldingDialog::bindLists() {
  for (int i = 1; i <= 4; ++i) {
    // Combo boxes named TipApli1 to TipApli4 are looked up by name, each editing the field of the
    // same name.
    auto* box = findChild<QComboBox*>(QStringLiteral("TipApli%1").arg(i));
    const std::string name = "TipApli" + std::to_string(i);
    // The blank first item stands for an empty field, so an empty value selects index 0.
    box->addItem(QString());
    box->addItems(applicatorLevels());
    const QString current = trimmed(fields_, name);
    int at = box->findText(current);
    // Example: a stored value outside the four levels is appended after the blank and the levels,
    // at index 5, and selected, so opening the dialog does not replace it.
    if (at < 0 && !current.isEmpty()) {
      box->addItem(current);  // a level typed elsewhere stays what it is
      at = box->count() - 1;
    }
    box->setCurrentIndex(std::max(at, 0));
    // Every change of selection writes the shown text back to the copy.
    connect(box, &QComboBox::currentTextChanged, this, [this, name](const QString& t) { setText(fields_, name, t); });
  }
  QListWidget* types = ui_->TipoEx;
  // Items are shown trimmed and the stored value is compared trimmed, so the padded list entries
  // still match.
  for (const QString& t : pestManagementTypes()) types->addItem(t.trimmed());
  const QString current = trimmed(fields_, tables::EXPLOTA::TipoEx);
  for (int i = 0; i < types->count(); ++i)
    if (types->item(i)->text() == current) types->setCurrentRow(i);
  connect(types, &QListWidget::currentRowChanged, this, [this](int row) {
    // The value written is the padded entry of pestManagementTypes, not the trimmed text shown in
    // the list.
    if (row >= 0 && row < pestManagementTypes().size()) setText(fields_, tables::EXPLOTA::TipoEx, pestManagementTypes().at(row));
  });
}

void HoldingDialog::fillDocuments() {
  QTreeWidget* tree = ui_->documentsTree;
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, {QStringLiteral("Documentos")});
  // Documents are listed only for an existing holding; a new one shows just the root.
  if (!isNew_) {
    const QString nif = trimmed(fields_, tables::EXPLOTA::Nif);
    for (const DocumentEntry& e : documentsOf(store_.folder(), nif)) {
      auto* item = new QTreeWidgetItem(root, {e.text});
      item->setData(0, Qt::UserRole, e.path);
    }
    // When the NIF sanitizes to nothing there is no folder, and the note says so.
    if (!documentsFolder(store_.folder(), nif))
      ui_->documentsNote->setText(QStringLiteral("La explotación no tiene NIF/CIF: sus documentos no tienen carpeta."));
    else
      ui_->documentsNote->setText(QStringLiteral("Carpeta de documentos: ") +
                                  QDir::toNativeSeparators(QString::fromStdString(*documentsFolder(store_.folder(), nif))));
  }
  tree->expandAll();
}

void HoldingDialog::openDocument(QTreeWidgetItem* item) {
  if (!item) return;
  const QString path = item->data(0, Qt::UserRole).toString();
  // Items without a stored path, such as the root, open nothing.
  if (path.isEmpty()) return;
  ui::openOnDesktop(store_.services(), path);
}

bool editHolding(data::Store& store, bool isNew, const QString& title, HoldingForm form, QWidget* parent) {
  bool saved = false;
  // Any exception while reading, editing or saving is shown as a stop box and leaves saved false.
  ui::guarded(store.services(), [&] {
    const Holdings h(store);
    Fields f = isNew ? newHoldingFields(h.explota) : holdingFields(h.explota);
    // A new holding numbered by a save that failed later is the row now: it is changed, not
    // added twice.
    data::ShownRow shown = isNew ? data::ShownRow() : data::ShownRow(h.explota);
    // f and shown live in this scope, so the dialog's bindings and the save callback refer to them
    // while the dialog runs; save can run more than once when earlier attempts fail.
    HoldingDialog dlg(store, f, form, isNew, title, parent, [&] { return saveHolding(h, f, shown, form); });
    saved = dlg.exec() == QDialog::Accepted;
  });
  return saved;
}

void openExemptionList(data::Store& store) {
  const QString path = QString::fromStdString(platform::findFile(store.folder(), "EXENTOS.PDF"));
  platform::Prompter* p = store.services().prompter;
  // The path from findFile must name an existing file before it goes to the desktop.
  if (!QFileInfo(path).isFile()) {
    if (p) p->stop(QStringLiteral("Archivo inexistente en la ruta especificada"), data::kAttentionTitle);
    return;
  }
  ui::openOnDesktop(store.services(), path);
}

}  // namespace holdings
