#include "platform/gui/qt_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <algorithm>

namespace platform::gui {

namespace {

// What a window frame takes beside its title: the frame's icon and its buttons.
constexpr int kFrameAllowance = 160;

}  // namespace

int messageBoxLimit(const QWidget& box) {
  // The widest a message box makes itself on its screen.
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const int width = screen ? screen->availableGeometry().width() : 1366;
  return width <= 1024 ? width : std::min(width - 480, 1000);
}

int titleWidth(const QString& title) {
  // Window frames usually draw their titles bold, in a font no smaller than the program's.
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kFrameAllowance;
}

int linesWidth(const QMessageBox& box) {
  // The text's own lines, each on one line: a box wraps a long text at half the screen, and the
  // lines of a question written line by line then break mid-sentence.
  const QLabel* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!text) return 0;
  const QFontMetrics metrics(text->font());
  int widest = 0;
  for (const QString& line : box.text().split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  if (widest == 0) return 0;
  const QLabel* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
  const int iconWidth = icon && !icon->pixmap().isNull() ? icon->sizeHint().width() : 0;
  const auto* grid = qobject_cast<const QGridLayout*>(box.layout());
  const int spacing = grid ? std::max(grid->horizontalSpacing(), 0) : 6;
  const int margins = grid ? grid->contentsMargins().left() + grid->contentsMargins().right() : 0;
  return widest + iconWidth + 2 * spacing + margins + 2 * text->margin() + 8;
}

void fitTitle(QMessageBox& box) {
  // A message box sizes itself to its text and would cut a longer title in the frame, or break
  // the lines of its text; a strut across the bottom of its grid holds it as wide as the title
  // and the longest line need. The box still caps its width to the screen.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
  const int wanted = std::max(titleWidth(box.windowTitle()), linesWidth(box));
  grid->addItem(new QSpacerItem(std::max(0, std::min(wanted, messageBoxLimit(box)) - margins), 0,
                                QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

void widenToTitle(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  const int most = screen ? screen->availableGeometry().width() : 1366;
  window.setMinimumWidth(std::max(window.minimumWidth(), std::min(titleWidth(window.windowTitle()), most)));
}

namespace {

void box(QMessageBox::Icon icon, const QString& text, const QString& title) {
  QMessageBox m(icon, title, text, QMessageBox::Ok, QtPrompter::owner());
  m.button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
  fitTitle(m);
  m.exec();
}

}  // namespace

QString localFilters(const QString& filters) {
#ifdef Q_OS_WIN
  return filters;
#else
  // "*.*" standing as one pattern of a filter: after "(" or a blank, before ")" or a blank.
  static const QRegularExpression everyFile(QStringLiteral("(?<=[( ])\\*\\.\\*(?=[) ])"));
  QString out = filters;
  return out.replace(everyFile, QStringLiteral("*"));
#endif
}

QWidget* QtPrompter::owner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

void QtPrompter::info(const QString& text, const QString& title) { box(QMessageBox::Information, text, title); }
void QtPrompter::stop(const QString& text, const QString& title) { box(QMessageBox::Critical, text, title); }
void QtPrompter::alert(const QString& text, const QString& title) { box(QMessageBox::Warning, text, title); }

bool QtPrompter::yesNo(const QString& text, const QString& title, bool defaultYes) {
  QMessageBox m(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner());
  m.button(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
  m.button(QMessageBox::No)->setText(QStringLiteral("&No"));
  m.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  m.setEscapeButton(QMessageBox::No);
  fitTitle(m);
  return m.exec() == QMessageBox::Yes;
}

QString QtPrompter::openFile(const QString& title, const QString& folder, const QString& filters) {
  return QFileDialog::getOpenFileName(owner(), title, folder, localFilters(filters));
}

QString QtPrompter::openFile(const QString& title, const QString& folder, const QString& filters,
                             const QString& selectedFilter) {
  QString selected = localFilters(selectedFilter);
  return QFileDialog::getOpenFileName(owner(), title, folder, localFilters(filters), selected.isEmpty() ? nullptr : &selected);
}

QString QtPrompter::saveFile(const QString& title, const QString& path, const QString& filters) {
  return QFileDialog::getSaveFileName(owner(), title, path, localFilters(filters));
}

namespace {

// The folder list of the folder chooser in Spanish whatever the machine's language: the kind
// of each entry and its date come from Qt in the system's language (English on many
// machines, "Folder" and English month names), the headers from the translation when installed.
class SpanishFolderList : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == 2 || index.column() == 3))
      if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        if (index.column() == 3)
          return info.lastModified().isValid() ? info.lastModified().toString(QStringLiteral("dd-MM-yyyy HH:mm")) : QString();
        if (info.isDir()) return QStringLiteral("Carpeta");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Archivo") : QStringLiteral("Archivo %1").arg(suffix.toUpper());
      }
    return QIdentityProxyModel::data(index, role);
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
      static const char* const names[] = {"Nombre", "Tamaño", "Tipo", "Fecha de modificación"};
      if (section >= 0 && section < 4) return QString::fromUtf8(names[section]);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }
};

}  // namespace

QString QtPrompter::chooseFolder(const QString& title, const QString& folder) {
  QFileDialog dialog(owner(), title, folder);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new SpanishFolderList(&dialog));
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Carpeta:"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Elegir"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QDateTime WallClock::now() const { return QDateTime::currentDateTime(); }

void WallClock::sleepMs(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

QSize QtScreen::size() const {
  if (const QScreen* s = QGuiApplication::primaryScreen()) return s->size();
  return {1024, 768};
}

}  // namespace platform::gui
