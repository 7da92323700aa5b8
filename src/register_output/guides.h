#pragma once
// LISTAGUIAS: the reference documents delivered in the program folder, the crop guides of
// "GUIAS" and the other documents of "VARIOS", as a tree; the chosen file opens with the
// desktop's program for it.
#include <QString>
#include <string>
#include <vector>

class QTreeWidget;
class QWidget;

namespace data {
class Store;
}

namespace register_output {

struct GuideItem {
  QString text;  // "\GUIAS\" or "\VARIOS\" and the file name in lower case
  QString path;  // the file itself, named as it is on disk
};
struct GuideBranch {
  QString title;  // "Guias de cultivos", "Varios"
  std::vector<GuideItem> items;
};

// The two branches: the files (not the folders) of each sub-folder, sorted by name; a missing or
// empty sub-folder gives a branch without items.
std::vector<GuideBranch> guideBranches(const std::string& programFolder);

// ADDITEMS: fills the tree with both branches, expanded; each item keeps its file's path.
void ADDITEMS(QTreeWidget* tree, const std::string& programFolder);

void LISTAGUIAS(data::Store& store, QWidget* parent);

}  // namespace register_output
