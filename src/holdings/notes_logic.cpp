#include "holdings/notes_logic.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "data/locks.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/files.h"
#include "platform/text/codepage.h"

namespace holdings {

namespace fs = std::filesystem;
using platform::db::DbError;
using Value = platform::expr::Value;

namespace {

constexpr char kEof = '\x1A';

std::string pathOf(const Holdings& h, const QString& name) {
  return platform::findFile(h.folder, name.toStdString());
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string padded(const QString& number, int width) {
  return number.rightJustified(width, QLatin1Char(' ')).toStdString();
}

struct Claimant {
  NotesOwner owner;
  bool marked = false;
};

// Rows whose name under the old rule is `name`: the holding of that number and every plot
// whose holding and plot numbers joined give it, unless that plot's notes have moved already.
std::vector<Claimant> claimants(const Holdings& h, const QString& base) {
  std::vector<Claimant> out;
  if (base.isEmpty()) return out;
  if (base.size() <= 4) {
    platform::db::Cursor c(h.explota.tablePtr(), "~NOTAS");
    c.setOrder(tables::EXPLOTA::Tag::NEXPLOTA);
    if (c.seek(Value::ofChar(padded(base, 4))))
      out.push_back({{base, {}}, c.trimmed(tables::EXPLOTA::Anotacion) == QLatin1String("S")});
  }
  platform::db::Cursor p(h.parcelas.tablePtr(), "~NOTAS");
  p.setOrder(tables::PARCELAS::Tag::PARCELAS);
  for (int split = 1; split < base.size(); ++split) {
    const QString holding = base.left(split), plot = base.mid(split);
    if (holding.size() > 4 || plot.size() > 3) continue;
    if (!p.seek(Value::ofChar(padded(holding, 4) + padded(plot, 3)))) continue;
    if (exists(pathOf(h, plotNotesName(holding, plot)))) continue;
    out.push_back({{holding, plot}, p.trimmed(tables::PARCELAS::Anotacion) == QLatin1String("S")});
  }
  return out;
}

QString baseOf(const QString& fileName) { return fileName.left(fileName.size() - 4); }  // drops ".DBI"

void moveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec)
    throw DbError(DbError::Kind::Io, "No se pudo mover el archivo de notas " + from + " a " + to + ": " + ec.message());
}

// Sets a file aside as "<name>-anterior.DBI" (or -anterior2, -anterior3... when taken) and
// returns the name it took.
QString setAside(const Holdings& h, const std::string& path, const QString& fileName) {
  const QString base = baseOf(fileName);
  for (int n = 1;; ++n) {
    const QString candidate = base + QStringLiteral("-anterior") + (n > 1 ? QString::number(n) : QString()) + QStringLiteral(".DBI");
    const std::string target = pathOf(h, candidate);
    if (!exists(target)) {
      moveFile(path, target);
      return candidate;
    }
  }
}

// Clears a plot's notes mark (a plot whose claim on an old file has been settled otherwise).
// A plot that stays locked keeps its mark; its claim then simply stays undecided.
void unmarkPlot(const Holdings& h, const NotesOwner& plot) {
  platform::db::Cursor p(h.parcelas.tablePtr(), "~NOTAS");
  p.setOrder(tables::PARCELAS::Tag::PARCELAS);
  if (!p.seek(Value::ofChar(padded(plot.holding, 4) + padded(plot.plot, 3)))) return;
  data::SaveLock lock(p, data::SaveLock::Record, *h.services.clock);
  if (!lock) return;
  p.put(tables::PARCELAS::Anotacion, QStringLiteral(" "));
  lock.release();
  p.commit();
}

// Frees a holding's file name for the holding: an old-rule plot file moves to its plot's new
// name, a file nobody can claim for sure is set aside. With `holdingClaims` false (a new
// holding) the holding itself does not claim what it finds there.
void freeHoldingName(const Holdings& h, const QString& holding, bool holdingClaims) {
  const QString name = holdingNotesName(holding);
  const std::string path = pathOf(h, name);
  if (!exists(path)) return;
  std::vector<Claimant> all = claimants(h, holding);
  if (!holdingClaims) std::erase_if(all, [](const Claimant& c) { return !c.owner.isPlot(); });
  std::optional<NotesOwner> owner;
  if (all.size() == 1) owner = all.front().owner;
  else {
    std::vector<NotesOwner> marked;
    for (const Claimant& c : all)
      if (c.marked) marked.push_back(c.owner);
    if (marked.size() == 1) owner = marked.front();
  }
  if (owner && !owner->isPlot()) return;  // its own notes
  if (owner) {
    moveFile(path, pathOf(h, plotNotesName(owner->holding, owner->plot)));
    return;
  }
  const QString aside = setAside(h, path, name);
  // The plots that claimed it lose their notes mark, so that the holding's own file is its own
  // from now on; the text stays in the file set aside, and the user is told where.
  QStringList plots;
  for (const Claimant& c : all) {
    if (!c.owner.isPlot() || !c.marked) continue;
    unmarkPlot(h, c.owner);
    plots << c.owner.holding + QLatin1Char('/') + c.owner.plot;
  }
  if (!holdingClaims) return;  // a new holding: the file was a deleted holding's
  if (platform::Prompter* p = h.services.prompter)
    p->info(QStringLiteral("Las notas guardadas en ") + name + QStringLiteral(" no se podían atribuir con seguridad a la explotación ") +
                holding + (plots.isEmpty() ? QString() : QStringLiteral(" ni a la finca ") + plots.join(QStringLiteral(", "))) +
                QStringLiteral(". Se conservan en el archivo ") + aside + QStringLiteral(" de la carpeta del programa."),
            QStringLiteral("Notas"));
}

}  // namespace

QString holdingNotesName(const QString& holding) { return holding.trimmed() + QStringLiteral(".DBI"); }

QString plotNotesName(const QString& holding, const QString& plot) {
  return holding.trimmed() + QLatin1Char('-') + plot.trimmed() + QStringLiteral(".DBI");
}

QString legacyPlotNotesName(const QString& holding, const QString& plot) {
  return holding.trimmed() + plot.trimmed() + QStringLiteral(".DBI");
}

QString readNotesFile(const std::string& path) {
  if (!exists(path)) return {};
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly))
    throw DbError(DbError::Kind::Io, "No se pudo leer el archivo de notas " + path + ": " + f.errorString().toStdString());
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw DbError(DbError::Kind::Io, "No se pudo leer el archivo de notas " + path + ": " + f.errorString().toStdString());
  if (bytes.endsWith(kEof)) bytes.chop(1);
  QString text = platform::text::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                        platform::text::CodePage::Win1252);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

void writeNotesFile(const std::string& path, const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  std::string bytes;
  if (!platform::text::encode(lines, platform::text::CodePage::Win1252, bytes))
    throw DbError(DbError::Kind::TooWide, "Las notas tienen caracteres que no se pueden guardar en el archivo " + path + ".");
  bytes.push_back(kEof);
  QSaveFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !f.commit())
    throw DbError(DbError::Kind::Io, "No se pudo escribir el archivo de notas " + path + ": " + f.errorString().toStdString());
}

std::optional<NotesOwner> legacyOwner(const Holdings& h, const QString& name) {
  const std::vector<Claimant> all = claimants(h, baseOf(name));
  if (all.size() == 1) return all.front().owner;
  std::optional<NotesOwner> marked;
  for (const Claimant& c : all) {
    if (!c.marked) continue;
    if (marked) return std::nullopt;
    marked = c.owner;
  }
  return marked;
}

QString readNotes(const Holdings& h, const NotesOwner& owner) {
  if (owner.isPlot()) {
    const std::string current = pathOf(h, plotNotesName(owner.holding, owner.plot));
    if (exists(current)) return readNotesFile(current);
    const QString legacy = legacyPlotNotesName(owner.holding, owner.plot);
    const std::string legacyPath = pathOf(h, legacy);
    if (exists(legacyPath) && legacyOwner(h, legacy) == owner) return readNotesFile(legacyPath);
    return {};
  }
  const QString name = holdingNotesName(owner.holding);
  const std::string path = pathOf(h, name);
  if (!exists(path)) return {};
  const std::optional<NotesOwner> who = legacyOwner(h, name);
  return who && *who == owner ? readNotesFile(path) : QString();
}

void writeNotes(const Holdings& h, const NotesOwner& owner, const QString& text) {
  if (owner.isPlot()) {
    const QString legacy = legacyPlotNotesName(owner.holding, owner.plot);
    const std::string legacyPath = pathOf(h, legacy);
    // Decided before the new file exists: a plot with notes under the new name claims nothing.
    const bool ownsLegacy = exists(legacyPath) && legacyOwner(h, legacy) == owner;
    writeNotesFile(pathOf(h, plotNotesName(owner.holding, owner.plot)), text);
    if (ownsLegacy) {
      std::error_code ec;
      fs::remove(legacyPath, ec);
    }
    return;
  }
  freeHoldingName(h, owner.holding, true);
  writeNotesFile(pathOf(h, holdingNotesName(owner.holding)), text);
}

void retireInheritedNotes(const Holdings& h, const NotesOwner& owner) {
  if (!owner.isPlot()) {
    freeHoldingName(h, owner.holding, false);
    return;
  }
  const QString current = plotNotesName(owner.holding, owner.plot);
  const std::string currentPath = pathOf(h, current);
  if (exists(currentPath)) setAside(h, currentPath, current);
  const QString legacy = legacyPlotNotesName(owner.holding, owner.plot);
  const std::string legacyPath = pathOf(h, legacy);
  if (exists(legacyPath) && legacyOwner(h, legacy) == owner) setAside(h, legacyPath, legacy);
}

QString notesTitlePart(const QString& number, const QString& name) {
  return number.trimmed() + QStringLiteral(" - ") + name.trimmed();
}

bool markNotes(platform::db::Cursor& c, const platform::db::Field<QString>& mark, const platform::Services& s,
               const QString& text) {
  data::SaveLock lock(c, data::SaveLock::Record, *s.clock);
  if (!lock) {
    data::failureTones(s.sound);
    if (s.prompter) s.prompter->stop(data::kCannotChange);
    return false;
  }
  c.put(mark, text.trimmed().isEmpty() ? QStringLiteral(" ") : QStringLiteral("S"));
  lock.release();
  c.commit();
  return true;
}

}  // namespace holdings
