#pragma once
// BROWCUADERNO, the register window: the holding's register enclosure rows of one campaign
// with the selection, and one panel per section (treatments, analyses, harvest, fertilisation,
// tillage and sowing, irrigation), each scoped to the campaign and holding in date order.
#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <string>

#include "platform/gui/hotkeys.h"

namespace Ui {
class CUADERNO;
}

namespace data {
class Store;
}

namespace register_output {
struct Amounts;
}

namespace platform::gui {
class CursorModel;
class DataGrid;
}  // namespace platform::gui

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace farmregister {

class RegisterWindow : public QDialog {
  Q_OBJECT
 public:
  RegisterWindow(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent = nullptr);
  ~RegisterWindow() override;

  int year() const { return year_; }
  QString templateName() const { return templateName_; }
  QString postHarvestPath() const { return postHarvest_; }
  bool printAmounts(int section) const;  // 1 treatments, 4 fertilisation, 6 irrigation

  // Step 7 of the opening: every section scoped to the current row's campaign and holding.
  void rescopeSections();
  void refreshTotals();
  void toggleCurrent();
  void toggleAll();
  void toggleSamePlotCrop();
  // The treatment's new-entry dialog (as button 206 does).
  void newTreatment();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int r) override;

 private:
  struct Section;
  void buildEnclosurePanel();
  void buildSections();
  QWidget* buildSection(int index);
  void selectionChanged();
  void deleteEnclosure();
  void deleteSectionRow(int index);
  void deleteWholeEntry(int index);
  void changeEfficacy();
  void groupRow();
  void editEnclosure();
  void changeTreatment();
  // The new-entry (isNew) or change dialog of the analyses (1), harvest (2) or tillage (4) section.
  void openSectionEntry(int section, bool isNew);
  // The fertilisation's new-entry (isNew) or change dialog.
  void openFertilisation(bool isNew);
  void openPostHarvest();
  void openCoverAndPruning();
  void later();
  // The section's sheet to a preview, order 1 by date, 2 by groups of enclosures.
  void printSection(int index, int order);
  register_output::Amounts amounts() const;
  void printerSetup();
  void createPostHarvest();
  QToolButton* toolButton(const QString& bitmap, const QString& tip, const char* name);
  QPushButton* pushButton(const QString& caption, const QString& bitmap, const QString& tip, const char* name);

  data::Store& store_;
  platform::gui::WipeSuspension wipeOff_;
  std::unique_ptr<Ui::CUADERNO> ui_;
  int startYear_;
  int year_;
  QString mode_;
  QString templateName_;
  QString postHarvest_;
  std::string previousSelected_;
  platform::gui::CursorModel* enclosures_ = nullptr;
  std::array<platform::gui::CursorModel*, 6> sectionModels_{};
  std::array<platform::gui::DataGrid*, 6> sectionGrids_{};
  std::array<QCheckBox*, 3> amounts_{};
  QToolButton* viewSelection_ = nullptr;
  QPushButton* groupButton_ = nullptr;
  QPushButton* newTreatmentButton_ = nullptr;
  std::array<QPushButton*, 6> newButtons_{};
};

}  // namespace farmregister
