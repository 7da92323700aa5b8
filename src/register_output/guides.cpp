/*
 * Lists the files of the program's GUIAS and VARIOS sub-folders as a two-branch tree and opens the
 * chosen one through the platform shell. guideBranches reads the folders. ADDITEMS turns the
 * branches into tree items, storing each file's absolute path under kPathRole. LISTAGUIAS builds
 * the modal dialog, where the double click and the OpenKeys filter share one open function.
 */
#include "register_output/guides.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTreeWidget>

#include "data/locks.h"
#include "data/store.h"
#include "platform/files.h"
#include "ui/dialog_support.h"
#include "ui_GUIAS.h"

namespace register_output {

namespace {

// Branch items carry no data under this role, and that is how open tells them apart from files.
constexpr int kPathRole = Qt::UserRole;

// Enter and Space open the selected item as a double click does.
class OpenKeys : public QObject {
 public:
  // The tree is the filter's parent, so the filter is deleted along with the tree.
  OpenKeys(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> open) : QObject(tree), tree_(tree), open_(std::move(open)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && tree_->currentItem()) {
        open_(tree_->currentItem());
        return true;
      }
    }
    // Other keys, and these keys when no item is current, pass through unchanged.
    return QObject::eventFilter(watched, e);
  }

 private:
  QTreeWidget* tree_;
  std::function<void(QTreeWidgetItem*)> open_;
};

}  // namespace

std::vector<GuideBranch> guideBranches(const std::string& programFolder) {
  const struct {
    const char* folder;
    const char* title;
  } branches[] = {{"GUIAS", "Guias de cultivos"}, {"VARIOS", "Varios"}};
  std::vector<GuideBranch> out;
  for (const auto& b : branches) {
    GuideBranch branch{QString::fromLatin1(b.title), {}};
    // The title and folder pairs are fixed, so the result always has these two branches in this
    // order.
    const QDir dir(QFile::decodeName(platform::findFile(programFolder, b.folder).c_str()));
    // A missing folder still gives its branch, just with no items.
    if (dir.exists()) {
      // A folder listing has no order of its own here: by name, as a user looks for them.
      for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase))
        // Written with the separator of the system the user sees it on ("/GUIAS/...", "\\GUIAS\\...").
        branch.items.push_back({QDir::toNativeSeparators(QLatin1Char('/') + QString::fromLatin1(b.folder) + QLatin1Char('/') +
                                                         f.fileName().toLower()),
                                f.absoluteFilePath()});
    }
    out.push_back(std::move(branch));
  }
  return out;
}

void ADDITEMS(QTreeWidget* tree, const std::string& programFolder) {
  // Clears the tree first, so calling it again replaces the tree instead of adding the branches
  // twice.
  tree->clear();
  for (const GuideBranch& b : guideBranches(programFolder)) {
    auto* top = new QTreeWidgetItem(tree, QStringList{b.title});
    for (const GuideItem& i : b.items) {
      auto* item = new QTreeWidgetItem(top, QStringList{i.text});
      item->setData(0, kPathRole, i.path);
    }
    top->setExpanded(true);
  }
}

void LISTAGUIAS(data::Store& store, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    QDialog dialog(parent);
    Ui::GUIAS form;
    form.setupUi(&dialog);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui::setPicture(form.btnExit, QStringLiteral("SALIR"));
    QObject::connect(form.btnExit, &QPushButton::clicked, &dialog, &QDialog::accept);
    ui::useHandCursor(&dialog);
    const auto open = [&store](QTreeWidgetItem* item) {
      const QString path = item ? item->data(0, kPathRole).toString() : QString();
      if (path.isEmpty()) return;  // a branch names no file
      // With no shell nothing happens. A failed open is reported only when a prompter exists.
      if (platform::Shell* shell = store.services().shell; shell && !shell->open(path))
        if (platform::Prompter* p = store.services().prompter)
          p->stop(QStringLiteral("No se puede abrir el fichero %1.").arg(QDir::toNativeSeparators(path)), data::kAttentionTitle);
    };
    // Enter, Return and Space reach the same open function as a double click.
    form.tree200->installEventFilter(new OpenKeys(form.tree200, open));
    QObject::connect(form.tree200, &QTreeWidget::itemDoubleClicked, &dialog, [open](QTreeWidgetItem* item, int) { open(item); });
    ADDITEMS(form.tree200, store.folder());
    form.tree200->setFocus();
    dialog.exec();
  });
}

}  // namespace register_output
