#pragma once
// MAINGOOGLE: shows a place on a web map. The page is made from a template of the program
// folder ("google.html" for coordinates, "google2.html" for an address) and opened in the
// desktop's browser, which talks to the map service; the program fetches nothing itself.
#include <QDialog>
#include <QString>
#include <memory>

class QAbstractButton;
namespace Ui {
class Google;
}
namespace data {
class Store;
}

namespace ui {

class TGet;

// GOOGLEOK: upper case without the punctuation and letters the map service stumbles on.
QString GOOGLEOK(const QString& text);

struct MapPlace {
  QString street;  // as typed, unnormalised
  int number = 1;
  QString town;
  QString country;
  double latitude = 0;
  double longitude = 0;
};
// The five values the template receives, in the order they are replaced.
struct MapValues {
  QString street, city, country, latitude, longitude;
};
MapValues mapValues(const MapPlace& place);
// The page: every placeholder of the template replaced, each text made safe for the script
// string it stands in; `print` adds the request to print once loaded.
QString mapPage(const QString& templ, const MapValues& values, bool print);

class GoogleDialog : public QDialog {
  Q_OBJECT
 public:
  GoogleDialog(data::Store& store, const QString& mode, const MapPlace& place, QWidget* parent = nullptr);
  ~GoogleDialog() override;

  QAbstractButton* button(int id) const;
  TGet* field(int id) const;
  // Builds "Temp.html" and opens it; false (after saying why) when it could not.
  bool showPage(bool print);

 private:
  data::Store& store_;
  QString mode_;
  std::unique_ptr<Ui::Google> ui_;
  QString street_, town_, country_;
  double number_ = 1, latitude_ = 0, longitude_ = 0;
};

// Mode "1": the coordinates; mode "2": the street and town.
void MAINGOOGLE(data::Store& store, const QString& mode, double latitude, double longitude, const QString& street,
                const QString& town, QWidget* parent = nullptr);

}  // namespace ui
