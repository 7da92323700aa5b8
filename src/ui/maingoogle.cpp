/*
 * Builds a map page for a place and opens it in the desktop browser. GOOGLEOK normalises the
 * texts, mapValues turns a MapPlace into the five strings the template takes, and mapPage
 * substitutes them, escaping the texts. GoogleDialog binds its edit fields to its own members.
 * showPage checks those fields, reads the template chosen by the mode, writes the page to
 * Temp.html in the program folder and asks the shell to open it. MAINGOOGLE runs the dialog
 * modally and opens the map once without waiting for a button.
 */
#include "ui/maingoogle.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "data/store.h"
#include "platform/files.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"
#include "ui_Google.h"

namespace ui {

namespace {

const QString kAttention = QStringLiteral("¡¡¡ Atención !!!");
const QString kPageFile = QStringLiteral("Temp.html");

// A text as the body of a script string: everything but letters, digits, blanks and commas
// written as \uXXXX, so no quote, tag or line break of the data can end the string or the script.
QString scriptString(const QString& text) {
  QString out;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' || u == ',';
    if (plain) out += c;
    else out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
  }
  return out;
}

// Six fixed decimals with a dot whatever the locale, e.g. 40.4 gives "40.400000".
QString coordinate(double v) { return QString::number(v, 'f', 6); }

}  // namespace

QString GOOGLEOK(const QString& text) {
  // Upper-casing first means a lower-case entry in the lists below could never match.
  QString t = text.toUpper();
  const auto trimRight = [&t] {
    while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
  };
  const QString removed[] = {QStringLiteral("."), QStringLiteral(":"), QStringLiteral("-"), QStringLiteral("/"),
                             QStringLiteral("\u00A6"), QStringLiteral("N\u00BA"), QStringLiteral("\u00BA"),
                             QStringLiteral("\u00AA")};
  for (const QString& r : removed) {
    t.remove(r);
    // Only trailing blanks go; leading and inner blanks left by a removal stay.
    trimRight();
  }
  // Upper-casing came first, so the capital forms are the ones left to replace.
  for (const auto& [from, to] : {std::pair{u'Ñ', u'N'}, std::pair{u'ñ', u'N'}, std::pair{u'Ü', u'U'}, std::pair{u'ü', u'U'}}) {
    t.replace(QChar(from), QChar(to));
    trimRight();
  }
  return t;
}

MapValues mapValues(const MapPlace& place) {
  MapValues v;
  const QString street = place.street.trimmed();
  // A blank street sends an empty value rather than a bare number; trimming matters because the
  // dialog pads its street and town to 100 characters.
  v.street = street.isEmpty() ? QString() : GOOGLEOK(street + QLatin1Char(' ') + QString::number(place.number));
  v.city = GOOGLEOK(place.town.trimmed());
  v.country = GOOGLEOK(place.country.trimmed());
  v.latitude = coordinate(place.latitude);
  v.longitude = coordinate(place.longitude);
  return v;
}

QString mapPage(const QString& templ, const MapValues& values, bool print) {
  QString page = templ;
  page.replace(QStringLiteral("<<STREET>>"), scriptString(values.street));
  page.replace(QStringLiteral("<<CITY>>"), scriptString(values.city));
  page.replace(QStringLiteral("<<COUNTRY>>"), scriptString(values.country));
  // The coordinates go in unescaped, as mapValues builds them only from digits, a sign and a dot.
  page.replace(QStringLiteral("<<LATITUD>>"), values.latitude);
  page.replace(QStringLiteral("<<LONGITUD>>"), values.longitude);
  if (print) {
    const QString request =
        QStringLiteral("<script>window.agroPrint = true; window.addEventListener('load', function () "
                       "{ setTimeout(function () { window.print(); }, 1500); });</script>\n");
    // The request goes before the last closing body tag, matched in any case; a template without
    // one gets it at the end.
    const int body = page.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (body >= 0) page.insert(body, request);
    else page += request;
  }
  return page;
}

GoogleDialog::GoogleDialog(data::Store& store, const QString& mode, const MapPlace& place, QWidget* parent)
    : QDialog(parent), store_(store), mode_(mode), ui_(std::make_unique<Ui::Google>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Any mode other than "1" is taken as an address; mode "1" starts with street and town blank.
  const bool address = mode_ != QLatin1String("1");
  // Padded and cut to exactly 100 characters.
  street_ = (address ? place.street : QString()).leftJustified(100, QLatin1Char(' '), true);
  town_ = (address ? place.town : QString()).leftJustified(100, QLatin1Char(' '), true);
  country_ = QStringLiteral("  ES");
  // The number always starts at 1; the number of the passed MapPlace is not read here.
  number_ = 1;
  latitude_ = place.latitude;
  longitude_ = place.longitude;
  const auto bind = [](TGet* g, TGet::Accessor a, const QString& picture) {
    g->setAccessor(std::move(a));
    g->setPicture(picture);
  };
  bind(ui_->c200, bindTo(street_), QStringLiteral("@K!"));
  bind(ui_->c500, bindTo(number_), QStringLiteral("@99999"));
  bind(ui_->c300, bindTo(town_), QStringLiteral("@K!"));
  bind(ui_->c400, bindTo(country_), QStringLiteral("@K!"));
  bind(ui_->c600, bindTo(latitude_), QStringLiteral("@KE 9,999.999999"));
  bind(ui_->c700, bindTo(longitude_), QStringLiteral("@KE 9,999.999999"));
  useHandCursor(this);
  // c4 shows the map, c3 shows it with the print request, c2 closes.
  connect(ui_->c4, &QPushButton::clicked, this, [this] { showPage(false); });
  connect(ui_->c3, &QPushButton::clicked, this, [this] { showPage(true); });
  connect(ui_->c2, &QPushButton::clicked, this, &QDialog::reject);
  // The address and the coordinates only say what the page shows; nothing of them is kept.
  nothingToSave(this);
}

GoogleDialog::~GoogleDialog() = default;

// Looked up by object name "c<id>"; null when the form has no such child.
QAbstractButton* GoogleDialog::button(int id) const { return findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id)); }
TGet* GoogleDialog::field(int id) const { return findChild<TGet*>(QStringLiteral("c%1").arg(id)); }

bool GoogleDialog::showPage(bool print) {
  const platform::Services& services = store_.services();
  // What is typed counts even while the field still has the focus; a value a field refuses
  // (an impossible number) is never sent to the page.
  if (!checkFields(this)) return false;
  const QString folder = QString::fromStdString(store_.folder());
  // Mode "1" takes google.html, any other mode google2.html.
  const QString name = mode_ == QLatin1String("1") ? QStringLiteral("google.html") : QStringLiteral("google2.html");
  QFile templ(QString::fromStdString(platform::findFile(store_.folder(), name.toStdString())));
  if (!templ.open(QIODevice::ReadOnly)) {
    if (services.prompter)
      services.prompter->stop(QStringLiteral("No se encuentra la plantilla %1 en la carpeta del programa.").arg(name), kAttention);
    return false;
  }
  const QString page = mapPage(QString::fromUtf8(templ.readAll()),
                               mapValues({street_, static_cast<int>(number_), town_, country_, latitude_, longitude_}), print);
  const QString path = QDir(folder).filePath(kPageFile);
  QFile out(path);
  // Truncate replaces the page of any earlier call; a failed open, write or flush returns before
  // the browser is asked to open anything.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0 || !out.flush()) {
    if (services.prompter)
      services.prompter->stop(QStringLiteral("No se puede escribir %1 en la carpeta del programa.").arg(kPageFile), kAttention);
    return false;
  }
  out.close();
  // A missing shell service counts as a failure to open, with the same notice.
  if (!services.shell || !services.shell->open(path)) {
    if (services.prompter)
      services.prompter->stop(QStringLiteral("No se puede abrir el navegador con %1.").arg(path), kAttention);
    return false;
  }
  return true;
}

void MAINGOOGLE(data::Store& store, const QString& mode, double latitude, double longitude, const QString& street,
                const QString& town, QWidget* parent) {
  MapPlace place;
  place.street = street;
  place.town = town;
  place.latitude = latitude;
  place.longitude = longitude;
  GoogleDialog dialog(store, mode, place, parent);
  // The map shows at once, as if button 4 had been pressed.
  QTimer::singleShot(0, &dialog, [&dialog] { dialog.showPage(false); });
  dialog.exec();
}

}  // namespace ui
