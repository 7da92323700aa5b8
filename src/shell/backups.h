#pragma once
// The backup windows: the manual backup (COPIASZIP), the restore (COPIASUNZIP), the settings
// of the automatic backup (COPIASA) and the automatic backup itself (COPIASAUTO, with its
// question window COPIAPREG and a wait window). What they write and move is data/backup.h's.
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "data/backup.h"

class QProgressBar;

namespace data {
class Store;
}
namespace Ui {
class COPIASZIP;
class COPIASUNZIP;
class COPIASA;
class COPIAPREG;
}  // namespace Ui

namespace shell {

// The texts the windows show.
inline const QString kBackupTargetMissing = QStringLiteral("Error, debe definir un nombre para fichero de respaldo.");
inline const QString kBackupDone = QStringLiteral("¡¡¡ La creación del fichero de respaldo ha tenido éxito !!!");
inline const QString kBackupFailed = QStringLiteral("¡¡¡ La creación del fichero de respaldo ha fallado !!!");
inline const QString kRestoreSourceMissing = QStringLiteral("Error, debe definir un fichero de respaldo válido. ");
inline const QString kRestoreTitle = QStringLiteral("Restaurar copias de seguridad");
inline const QString kRestoreDone = QStringLiteral("¡¡¡ La restauración del fichero de respaldo ha tenido éxito !!!");
inline const QString kRestoreFailed = QStringLiteral("La restauración del fichero de respaldo ha fallado !!!");
inline const QString kFolderMissingTitle = QStringLiteral("¡¡¡ Atención  !!!");
inline const QString kFolderMissing = QStringLiteral("Debe elegir una unidad/carpeta donde grabar el fichero");
inline const QString kWaitTitle = QStringLiteral("Espere por favor, comprimiendo archivos......");
QString restoreQuestion(int which);  // 1 or 2

// Moves a window's meter and lets the window repaint (UPDATEMETERZIP, UPDATEMETERUNZIP).
void UPDATEMETERZIP(QProgressBar* meter, int value);
void UPDATEMETERUNZIP(QProgressBar* meter, int value);

class BackupDialog : public QDialog {
  Q_OBJECT
 public:
  BackupDialog(data::Store& store, QWidget* parent = nullptr);
  ~BackupDialog() override;
  QString target() const { return target_; }
  void GETFILESTOZIP();
  void SETFILEZIP();
  void DOMAKEZIP();

 protected:
  void done(int result) override;

 private:
  data::Store& store_;
  std::unique_ptr<Ui::COPIASZIP> ui_;
  std::vector<data::FileRow> files_;
  QString target_;
  QString remembered_;
  bool running_ = false;
  bool closed_ = false;
};

class RestoreDialog : public QDialog {
  Q_OBJECT
 public:
  RestoreDialog(data::Store& store, QWidget* parent = nullptr);
  ~RestoreDialog() override;
  QString source() const { return source_; }
  int entryCount() const { return static_cast<int>(entries_.size()); }
  void GETFILETOUNZIP();
  void GETFILESFROMZIP();
  void DOMAKEUNZIP();
  void reject() override;  // not while a restore runs

 private:
  data::Store& store_;
  std::unique_ptr<Ui::COPIASUNZIP> ui_;
  std::vector<platform::zip::Entry> entries_;
  QString source_;
  bool running_ = false;
};

class AutomaticSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  AutomaticSettingsDialog(data::Store& store, QWidget* parent = nullptr);
  ~AutomaticSettingsDialog() override;

 private:
  bool save();
  void chooseFolder();
  void askEnabled();
  data::Store& store_;
  std::unique_ptr<Ui::COPIASA> ui_;
  QString folder_;
};

class AutomaticQuestionDialog : public QDialog {
  Q_OBJECT
 public:
  AutomaticQuestionDialog(data::Store& store, const QString& folder, const QString& name, QWidget* parent = nullptr);
  ~AutomaticQuestionDialog() override;
  QString folder() const { return folder_; }
  QString name() const;

 private:
  void chooseFolder();
  data::Store& store_;
  std::unique_ptr<Ui::COPIAPREG> ui_;
  QString folder_;
};

void COPIASZIP(data::Store& store, QWidget* parent = nullptr);
void COPIASUNZIP(data::Store& store, QWidget* parent = nullptr);
void COPIASA(data::Store& store, QWidget* parent = nullptr);
// The automatic backup at `when` ('E' at start, 'S' at the end). True when the archive is in
// place.
bool COPIASAUTO(data::Store& store, bool onEntry, bool onExit, bool ask, char when, QWidget* parent = nullptr);

}  // namespace shell
