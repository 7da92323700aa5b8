#pragma once
// ACERCADE: the about box. The program's name (click closes), the maker's web and mail
// addresses as links, the edition's picture and a hidden button to the maintenance dialog.
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class ACERCADE;
}

namespace shell {

struct Edition;
struct InstallationSettings;

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  // `caption`: the dialog's title (the main window's title); `maintenance` opens the hidden
  // maintenance dialog; `programFolder` holds the hover sounds.
  AboutDialog(const QString& caption, const Edition& edition, const InstallationSettings& settings,
              const QString& programFolder, std::function<void()> maintenance, QWidget* parent = nullptr);
  ~AboutDialog() override;

  // The name of the edition's picture ("ARBOL" or "CASA").
  static QString pictureName(const QString& caption);
  // The title the box shows (label 201): the first 38 characters of the caption, without the
  // separator the cut leaves hanging at its end ("... Año 2022 -").
  static QString shownTitle(const QString& caption);

 private:
  std::unique_ptr<Ui::ACERCADE> ui_;
};

// ACERCADE: the about box, modal.
void ACERCADE(const QString& caption, const Edition& edition, const InstallationSettings& settings,
              const QString& programFolder, std::function<void()> maintenance, QWidget* parent);

}  // namespace shell
