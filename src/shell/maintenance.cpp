#include "shell/maintenance.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "data/catalogue.h"
#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/reorganise.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/dbf.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/files.h"

namespace shell {

namespace fs = std::filesystem;
using platform::db::Dbf;
using platform::db::OpenMode;

namespace {

using Fit = tables::FITOSA;

// The export's four heading lines never become rows.
constexpr int kHeadingLines = 4;
// A line of the export is read up to this many characters.
constexpr int kLineWidth = 144;
// Where the new register is built, inside the program folder, before it is swapped in.
const char* const kWorkFolder = "FITOSA.TMP";
const char* const kAsideFolder = "ANTERIOR";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Characters `from` to `to` (1-based, inclusive) of the line, as far as it reaches.
QByteArray columns(const QByteArray& line, int from, int to) { return line.mid(from - 1, to - from + 1); }

// Puts raw bytes (the export's own code page, as the register keeps it) into a field of a record.
void putBytes(const Dbf& dbf, std::string& record, int field, const QByteArray& bytes) {
  const platform::db::FieldInfo& f = dbf.fields()[static_cast<size_t>(field)];
  const qsizetype n = std::min<qsizetype>(bytes.size(), f.length);
  record.replace(f.offset, static_cast<size_t>(n), bytes.constData(), static_cast<size_t>(n));
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec)
    throw std::runtime_error("No se puede renombrar " + from.filename().string() + " a " + to.string() + ": " +
                             ec.message());
}

// Builds the register in the regular layout in `work`, with its index.
void buildRegister(const fs::path& work, const std::vector<QByteArray>& lines) {
  const data::TableDef& def = *data::findTable(Fit::kName);
  const std::string path = (work / (def.name + ".DBF")).string();
  {
    auto dbf = Dbf::create(path, def.fields, def.codePage, false);
    std::string out;
    for (const QByteArray& line : lines) {
      out = dbf->blankRecord();
      putBytes(*dbf, out, Fit::Registro.index, columns(line, 2, 9));
      putBytes(*dbf, out, Fit::Nombre.index, columns(line, 12, 51));
      putBytes(*dbf, out, Fit::Titular.index, columns(line, 55, 99));
      putBytes(*dbf, out, Fit::Formulado.index, columns(line, 100, 144));
      putBytes(*dbf, out, Fit::Texto.index, line);
      dbf->appendRecord(out);
    }
    dbf->flush();
    dbf->close();
  }
  auto table = platform::db::Table::open(path, OpenMode::Exclusive);
  table->createIndex(data::Store::tagSpecs(def));
  table->close();
}

// The export written back with full stops for commas, whole or not at all.
void writeBack(const QString& path, const QByteArray& text) {
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
    throw std::runtime_error("No se puede escribir " + path.toStdString() + ": " + out.errorString().toStdString());
}

// Swaps the new files in: the old ones go aside first and come back when a rename fails.
void swapIn(const std::string& folder, const fs::path& work) {
  const std::array<std::string, 2> names{std::string(Fit::kName) + ".DBF", std::string(Fit::kName) + ".CDX"};
  const fs::path aside = work / kAsideFolder;
  fs::create_directories(aside);
  std::vector<std::pair<fs::path, fs::path>> movedAside;  // (where it was, where it is)
  try {
    for (const std::string& name : names) {
      const fs::path current = platform::findFile(folder, name);
      std::error_code ec;
      if (fs::exists(current, ec)) {
        renameOrThrow(current, aside / name);
        movedAside.emplace_back(current, aside / name);
      }
    }
    for (const std::string& name : names) renameOrThrow(work / name, fs::path(folder) / name);
  } catch (...) {
    std::error_code ec;
    for (const std::string& name : names)
      if (fs::exists(aside / name, ec)) fs::remove(fs::path(folder) / name, ec);
    for (const auto& [was, is] : movedAside) fs::rename(is, was, ec);
    throw;
  }
}

// The register's table held to ourselves (no other station has it open, and none can open it
// until the new files are in place); null when there is no register yet.
std::unique_ptr<Dbf> holdExclusively(const std::string& folder) {
  const std::string path = platform::findFile(folder, std::string(Fit::kName) + ".DBF");
  std::error_code ec;
  if (!fs::exists(path, ec)) return nullptr;
  try {
    return Dbf::open(path, OpenMode::Exclusive);
  } catch (const platform::db::DbError& e) {
    if (e.kind() != platform::db::DbError::Kind::Locked) throw;
    throw std::runtime_error("el registro oficial está abierto en otro puesto; ciérrelo en los demás ordenadores "
                             "e inténtelo de nuevo.");
  }
}

// Bytes an export of the register never holds: control characters other than the line ends.
bool foreignByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && b != '\t') || b == 0x7F;
}

}  // namespace

std::string registerExportName() { return std::string(Fit::kName) + ".PRN"; }

RegisterExport readRegisterExport(const QByteArray& text) {
  RegisterExport out;
  out.fixedText = text;
  out.fixedText.replace(',', '.');
  QByteArray body = out.fixedText;
  while (body.endsWith('\x1A')) body.chop(1);  // the DOS end-of-file mark
  const QString name = qs(registerExportName());
  auto refuse = [&](const QString& why) {
    out.lines.clear();
    out.error = QStringLiteral("el archivo %1 %2").arg(name, why);
    return out;
  };
  // Every line of a whole export ends with its line end: a last line without one is a file cut
  // short (a copy that stopped, a full disk), and its product would come in partial.
  if (!body.isEmpty() && !body.endsWith('\n'))
    return refuse(QStringLiteral("está cortado: su última línea no termina."));
  const QList<QByteArray> all = body.split('\n');
  int number = 0;
  for (QByteArray line : all) {
    ++number;
    if (line.endsWith('\r')) line.chop(1);
    if (number == all.size() && line.isEmpty()) break;  // after the last line end
    for (qsizetype i = 0; i < line.size(); ++i)
      if (foreignByte(line[i]))
        return refuse(QStringLiteral("no es una exportación del registro: la línea %1 tiene un carácter de control "
                                     "(código %2) en la posición %3.")
                          .arg(number)
                          .arg(static_cast<unsigned char>(line[i]))
                          .arg(i + 1));
    if (number <= kHeadingLines) continue;
    if (line.trimmed().isEmpty()) continue;  // a blank line between products
    // The export pads every product line to its last column: a shorter one lost part of it.
    if (line.size() < kLineWidth)
      return refuse(QStringLiteral("está dañado: la línea %1 tiene %2 caracteres y un producto ocupa %3.")
                        .arg(number)
                        .arg(line.size())
                        .arg(kLineWidth));
    out.lines.push_back(line.left(kLineWidth));
  }
  if (out.lines.empty())
    out.error = number <= kHeadingLines
                    ? QStringLiteral("el archivo %1 está vacío o cortado: no llega al final de sus cuatro líneas de "
                                     "cabecera.")
                          .arg(name)
                    : QStringLiteral("el archivo %1 no tiene ningún producto tras sus cuatro líneas de cabecera.").arg(name);
  return out;
}

QString importRegister(data::Store& store) {
  const std::string folder = store.folder();
  const QString exportPath = qs(platform::findFile(folder, registerExportName()));
  const fs::path work = fs::path(folder) / kWorkFolder;
  QString failure;
  store.closeAll();
  try {
    QFile in(exportPath);
    if (!in.exists())
      throw std::runtime_error("no se encuentra el archivo " + registerExportName() + " en la carpeta del programa.");
    if (!in.open(QIODevice::ReadOnly))
      throw std::runtime_error("no se puede leer " + exportPath.toStdString() + ": " + in.errorString().toStdString());
    const RegisterExport read = readRegisterExport(in.readAll());
    in.close();
    if (!read.error.isEmpty()) throw std::runtime_error(read.error.toStdString());
    // Held from here until the new files are in place: no station opens the old register
    // meanwhile, nor finds it half swapped.
    std::unique_ptr<Dbf> held = holdExclusively(folder);
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) throw std::runtime_error("No se puede crear la carpeta " + work.string() + ": " + ec.message());
    buildRegister(work, read.lines);
    writeBack(exportPath, read.fixedText);
    swapIn(folder, work);
    if (held) held->close();
  } catch (const std::exception& e) {
    failure = QStringLiteral("No se ha podido cargar el registro oficial de productos fitosanitarios: ") +
              QString::fromUtf8(e.what()) + QStringLiteral("\nEl registro anterior se conserva sin cambios.");
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  try {
    store.INDEXAFI();
    store.ABREFI();
  } catch (const std::exception& e) {
    if (!failure.isEmpty()) failure += QLatin1Char('\n');
    failure += QStringLiteral("No se han podido abrir las tablas: ") + QString::fromUtf8(e.what());
  }
  return failure;
}

Reassignment reassignApplications(data::Store& store) {
  using Op = tables::OPERADOR;
  using Apl = tables::APLICA;
  using Asg = tables::APLICAR;
  const platform::Services& services = store.services();
  platform::Prompter* prompter = services.prompter;
  Reassignment result;

  platform::db::Cursor& op = store.cursor(tables::alias::OPERADOR);
  if (!op.eof()) op.go(op.recno());  // as it stands now, not as the window last read it
  const QString name = op.eof() ? QString() : op.trimmed(Op::Nombre);
  if (op.eof() || !op.get(Op::Codigo).startsWith(QLatin1Char('2'))) {
    if (prompter)
      prompter->stop(QStringLiteral("El operador ") + name + QStringLiteral(" no es aplicador. Se cancela la operación"),
                     data::kAttentionTitle);
    return result;
  }
  result.applicator = true;
  if (prompter) prompter->info(QStringLiteral("Operador Aplicador ") + name);

  const QString nif = op.get(Op::Nif);
  const QString card = op.get(Op::RopoOper);
  const QString firm = op.get(Op::Nombre);
  const std::array<QString, 4> taken{op.get(Op::NifApli1), op.get(Op::NifApli2), op.get(Op::NifApli3),
                                     op.get(Op::NifApli4)};
  // A row already carrying the firm's own number is the firm's: moving it again would put the
  // firm over the person kept from the first run.
  auto moves = [&](const QString& rowNif) {
    return rowNif != nif && std::find(taken.begin(), taken.end(), rowNif) != taken.end();
  };
  auto refuse = [&] {
    ++result.refused;
    data::failureTones(services.sound);
    if (prompter) prompter->stop(QStringLiteral("No es posible la modificación"));
  };

  // Each row of `table` whose tax number moves, in record order: locked, checked again as it
  // stands under the lock, then changed by `write`.
  auto moveRows = [&](std::string_view table, const platform::db::Field<QString>& nifField,
                      const std::function<platform::db::RowValues(platform::db::Cursor&)>& write) {
    int moved = 0;
    data::OwnCursor c(store.workspace(), table, 0);
    for (c->goTop(); !c->eof(); c->skip()) {
      if (!moves(c->get(nifField))) continue;
      data::SaveLock lock(*c, data::SaveLock::Record, *services.clock);
      if (!lock) {
        refuse();
        continue;
      }
      if (!moves(c->get(nifField))) continue;  // changed by another station meanwhile
      c->replace(write(*c));
      lock.release();
      c->commit();
      ++moved;
    }
    return moved;
  };
  result.applications = moveRows(Apl::kName, Apl::NifApli, [&](platform::db::Cursor& a) {
    return platform::db::RowValues()
        .set(Apl::NifAplix, a.get(Apl::NifApli))
        .set(Apl::CarAplix, a.get(Apl::CarApli))
        .set(Apl::NomAplix, a.get(Apl::NomApli))
        .set(Apl::NifApli, nif)
        .set(Apl::CarApli, card)
        .set(Apl::NomApli, firm.left(Apl::NomApli.width));
  });
  result.assignments =
      moveRows(Asg::kName, Asg::NifAse, [&](platform::db::Cursor&) { return platform::db::RowValues().set(Asg::NifAse, nif); });
  return result;
}

void checkIndexesOnDemand(data::Store& store) {
  const std::vector<std::string> rebuilt = data::checkIndexesThrough(store);
  platform::Prompter* p = store.services().prompter;
  if (!p) return;
  p->info(QStringLiteral("Se han comprobado los índices de todas las tablas abiertas solo en este puesto frente a sus "
                         "registros; ") +
              (rebuilt.empty() ? QStringLiteral("todos corresponden a sus tablas.")
                               : QStringLiteral("se han reconstruido %1.").arg(rebuilt.size())),
          data::kIndexNoticeTitle);
}

}  // namespace shell
