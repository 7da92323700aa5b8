/*
 * Shows the holding's plant-cover and pruning-remains register in two panels and fills their
 * printed form sheets. BROWCUPO checks the holding's postal code with inAndalusia and then runs
 * CoverWindow modally. Each panel is a grid over the shared CUADER7 or CUADER8 cursor, which
 * ACTUALIZA2 scopes to the current CUADERNO row's campaign and holding in date order; rescope must
 * run again after any change that can add or remove rows. Buttons open entry dialogs, delete one
 * row or a whole day's rows, or call FUSIONPDF, which fills one PDF per planned sheet and then
 * opens or prints it. The window saves the workspace selection when built and restores it in done.
 */
#include "register/browcupo.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/pdf/toolkit.h"
#include "register/cover_entries.h"
#include "register/register.h"
#include "register/register_store.h"
#include "register_output/register_output.h"
#include "register_output/wait_box.h"
#include "ui/dialog_support.h"
#include "ui_CUADERCUB.h"

namespace farmregister {

using platform::db::Cursor;
using platform::gui::CursorModel;
using platform::gui::DataGrid;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;
using Value = platform::expr::Value;
using E = tables::CUADERNO;
using X = tables::EXPLOTA;
using C7 = tables::CUADER7;
using C8 = tables::CUADER8;
namespace al = tables::alias;

namespace {

// Background of every row in both grids; setRowColors returns it whatever the row.
const QColor kPanelRow(255, 234, 175);
const QString kWaitTitle = QStringLiteral("Por favor, espere......");
// How long the wait box stays up, in milliseconds, whether it is shown by the hook or by
// showWaitBox.
constexpr int kWaitMs = 1500;

// PlantCover maps to the CUADER7 cursor and any other value to CUADER8, so Pruning reads CUADER8.
Cursor& coverCursor(data::Store& store, CoverTable table) {
  return table == CoverTable::PlantCover ? store.cursor(al::CUADER7) : store.cursor(al::CUADER8);
}

// With no prompter in the services, the message is dropped and the caller still returns.
void stop(data::Store& store, const QString& text) {
  if (platform::Prompter* p = store.services().prompter) p->stop(text, data::kAttentionTitle);
}

// An installed wait hook replaces the built-in wait box, which lets the messages be shown some
// other way.
void wait(const QString& text) {
  if (register_output::hooks().wait) register_output::hooks().wait(kWaitTitle, text, kWaitMs);
  else register_output::showWaitBox(kWaitTitle, text, kWaitMs);
}

// Pads to two characters with leading blanks: 7 gives " 7" and 12 gives "12"; 123 stays "123"
// because rightJustified does not cut by default.
QString two(int n) { return QString::number(n).rightJustified(2, QLatin1Char(' ')); }

// A register row as its form line and the parcel mend read it.
struct ReadRow {
  // The fields the form sheet prints; parcela is overwritten later by printedParcel.
  CoverLine line;
  // The row's identity and location, which printedParcel compares with the holding's enclosure
  // rows.
  SigpacRow id;
  // Joined with campana to scope the enclosure lookup in sigpacRows.
  QString nexplota;
};

// The shared columns have the same names in both tables; if constexpr chooses the tail at compile
// time, so neither table's own fields are named for the other. The tail keeps the order of this
// list, not the grid's order.
template <class T>
ReadRow readRow(Cursor& c) {
  ReadRow r;
  CoverLine& l = r.line;
  l.campana = c.get(T::CAMPANA);
  l.nexpe = c.get(T::NExpe);
  l.nano = c.get(T::NAno);
  l.provincia = c.get(T::Provincia);
  l.municipio = c.get(T::Municipio);
  l.poligono = c.get(T::Poligono);
  l.parcela = c.get(T::NParcela);
  l.nrecinto = c.get(T::NRecinto);
  l.cultivo = c.get(T::Cultivo);
  l.superTra = c.get(T::SuperTra);
  if constexpr (std::is_same_v<T, C7>)
    l.tail = {c.get(C7::Anchura),  c.get(C7::Metodo),   c.get(C7::FechaSie), c.get(C7::FechaAbo), c.get(C7::FechaSga),
              c.get(C7::FechaApr), c.get(C7::FechaApl), c.get(C7::FitoAct),  c.get(C7::FitoNum)};
  else
    l.tail = {c.get(C8::FechaPod), c.get(C8::FechaTri), c.get(C8::FechaEsp)};
  // The parcel comes from NParcela here but from E::Parcela in sigpacRows; printedParcel compares
  // the two sets.
  r.id = {c.get(T::Identifi), c.get(T::Identi2), l.provincia, l.municipio, l.poligono, l.parcela, l.nrecinto};
  r.nexplota = c.get(T::NExplota);
  return r;
}

// The register enclosure rows of a campaign and holding, as the parcel mend compares them.
std::vector<SigpacRow> sigpacRows(data::Store& store, const QString& campana, const QString& nexplota) {
  // A private cursor, so the shared CUADERNO cursor that the window and ACTUALIZA2 rely on keeps
  // its scope and position.
  data::OwnCursor c(store.workspace(), E::kName, E::Tag::CUADERNO);
  // Campaign and holding are joined into one character key, the same form of key ACTUALIZA2
  // builds.
  c->setScope(Value::ofChar((campana + nexplota).toStdString()));
  std::vector<SigpacRow> out;
  // The read session is held for the whole loop, so every row is read under it.
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip())
    out.push_back({c->get(E::Identifi), c->get(E::Identi2), c->get(E::Provincia), c->get(E::Municipio), c->get(E::Poligono),
                   c->get(E::Parcela), c->get(E::Recinto)});
  return out;
}

// Puts a filled sheet in place: copied beside its final name, then renamed, so that a viewer
// or another station never meets half a file.
bool putInPlace(const QString& from, const QString& to) {
  // The sheet is written to "<to>.part" and then renamed over the final name.
  const QString part = to + QStringLiteral(".part");
  // Clears a leftover part file from an earlier failed attempt, because QFile::copy will not
  // overwrite an existing file.
  QFile::remove(part);
  if (!QFile::copy(from, part)) return false;
  // QFile::rename fails when the target exists, so the earlier sheet of that name is removed
  // first.
  QFile::remove(to);
  if (QFile::rename(part, to)) return true;
  // After a failed rename the part file is removed and neither the old nor the new sheet is left
  // at to.
  QFile::remove(part);
  return false;
}

// "salida" + hhmmss + ".pdf" of the sheet's start; a sheet started in the same second as an
// earlier one of this run takes the next free second, so that no sheet replaces another
// before the desktop has it.
QString sheetName(const QTime& start, std::set<QString>& used) {
  // Tries at most 86400 names, one per second, which covers a full day; addSecs wraps past
  // midnight.
  QTime t = start;
  for (int i = 0; i < 86400; ++i, t = t.addSecs(1)) {
    const QString name = QString::fromStdString(platform::pdf::timedOutputName(t));
    // insert reports true only for a name not used yet. Example: two sheets started at 10:15:30
    // get the 10:15:30 and 10:15:31 names.
    if (used.insert(name).second) return name;
  }
  // When every second of the day is taken, the start name is reused and may replace an earlier
  // sheet.
  return QString::fromStdString(platform::pdf::timedOutputName(start));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void ACTUALIZA2(data::Store& store) {
  // The key comes from the shared cursor's current row, so the panels follow wherever CUADERNO
  // stands.
  Cursor& rows = store.cursor(al::CUADERNO);
  const bool any = !rows.eof();
  // With no enclosure row no register row belongs to the window.
  const std::string key = any ? (rows.get(E::CAMPANA) + rows.get(E::NExplota)).toStdString() : std::string("\x01");
  for (Cursor* c : {&store.cursor(al::CUADER7), &store.cursor(al::CUADER8)}) {
    // The date order is set before the scope and goTop, so each cursor starts on its earliest row.
    c->setOrder(kDateTag);
    c->setScope(Value::ofChar(key));
    c->goTop();
  }
}

// Returns how many sheets were put in place: 0 with no rows or when the first sheet fails, and the
// count so far when a later one fails. Each failure shows a stop message and ends the loop.
int FUSIONPDF(data::Store& store, CoverTable table, Side side, bool view) {
  int made = 0;
  ui::guarded(store.services(), [&] {
    Cursor& c = coverCursor(store, table);
    std::vector<ReadRow> rows;
    const platform::db::ReadSession reading(c.tablePtr());
    for (c.goTop(); !c.eof(); c.skip()) rows.push_back(table == CoverTable::PlantCover ? readRow<C7>(c) : readRow<C8>(c));
    // Rewinds the cursor after the read, because the loop leaves it at eof.
    c.goTop();
    // The plan is worked out from the row count and the side alone; an empty plan means there is
    // nothing to print.
    const SheetPlan plan = sheetPlan(static_cast<int>(rows.size()), side);
    if (plan.sheets.empty()) {
      // A reverse would be filled from a row that does not exist.
      stop(store, QStringLiteral("No hay apuntes que imprimir."));
      return;
    }
    // Wait messages appear only for the front side.
    if (side == Side::Front) wait(QStringLiteral("    Preparando ") + two(plan.pages) + QStringLiteral(" páginas"));

    Cursor& h = store.cursor(al::EXPLOTA);
    // With no holding row, the name and NIF on the sheet are left empty.
    const Holder holder{h.eof() ? QString() : h.get(X::Nombre).trimmed(), h.eof() ? QString() : h.get(X::Nif)};
    // Takes the campaign and holding from the first row and relies on the cursor's scope to give
    // every row the same ones.
    const std::vector<SigpacRow> enclosures = sigpacRows(store, rows.front().line.campana, rows.front().nexplota);
    std::vector<CoverLine> lines;
    for (ReadRow& r : rows) {
      // Each line gets the parcel printedParcel picks from its id among the holding's enclosures
      // before the lines are handed to sheetData.
      r.line.parcela = printedParcel(r.id, enclosures);
      lines.push_back(r.line);
    }

    const QString templateName = formTemplate(table, side);
    const std::string templatePath = store.file(templateName.toStdString());
    // QTemporaryDir makes the folder name unique and removes the folder with its filled copies
    // when work goes out of scope, even on an early return.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("cubiertas-XXXXXX")));
    if (!work.isValid()) {
      stop(store, QStringLiteral("No se puede crear la carpeta de trabajo de los formularios."));
      return;
    }
    const QDir folder(QString::fromStdString(store.folder()));
    std::set<QString> used;
    for (const Sheet& sheet : plan.sheets) {
      // Each sheet is named from the clock when it starts; used keeps names unique within this
      // call.
      const QString name = sheetName(store.services().now().time(), used);
      const QString filled = QDir(work.path()).filePath(name);
      const platform::pdf::Result r =
          platform::pdf::fillForm(templatePath, sheetData(lines, plan, sheet, side, holder, templateName),
                                  QFile::encodeName(filled).toStdString());
      if (!r) {
        stop(store, r.message);
        return;
      }
      // The sheet ends up in the store's folder under the same name as its temporary copy.
      const QString output = folder.filePath(name);
      if (!putInPlace(filled, output)) {
        stop(store, QStringLiteral("No se ha podido generar el fichero %1.").arg(QDir::toNativeSeparators(output)));
        return;
      }
      ++made;
      if (side == Side::Front)
        wait(QStringLiteral("    Generando hoja num.") + two(sheet.number) + QStringLiteral(" de ") + two(plan.pages));
      // With no shell service, sheets are written and counted but neither opened nor printed.
      if (platform::Shell* sh = store.services().shell) {
        const bool done = view ? sh->open(output) : sh->print(output);
        if (!done) {
          stop(store, (view ? QStringLiteral("No se puede abrir el fichero %1.") : QStringLiteral("No se puede imprimir el fichero %1."))
                          .arg(QDir::toNativeSeparators(output)));
          return;
        }
      }
    }
  });
  // A separate guarded call, so the cursor is rewound even after the first lambda returned early
  // on a failure.
  ui::guarded(store.services(), [&] { coverCursor(store, table).goTop(); });
  return made;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Texts of one panel; index 0 is plant cover (CUADER7) and index 1 is pruning remains (CUADER8).
struct PanelText {
  QString caption, exitBitmap, newTitle, changeTitle, gridTip, newTip, changeTip, deleteTip, frontCaption, frontTip, reverseTip;
};

const PanelText& panelText(int i) {
  static const PanelText texts[2] = {
      {QStringLiteral("CUBIERTAS VEGETALES"), QStringLiteral("LIBROC"), QStringLiteral("Alta de apunte de nueva cubiertas vegetales"),
       QStringLiteral("Ver/Modificar apunte de cubiertas vegetales"), QStringLiteral(" Cubiertas vegetales en el Año "),
       QStringLiteral(" Alta de nuevo apunte de cubiertas vegetales "), QStringLiteral(" Ver/Modificar apunte de cubiertas vegetales "),
       QStringLiteral(" Eliminar apunte de cubiertas vegetales "), QStringLiteral("    Imprimir Anv."),
       QStringLiteral(" Imprimir anverso de la hoja del cuaderno de explotación referente a cubiertas vegetales "),
       QStringLiteral(" Imprimir reverso de la hoja del cuaderno de explotación referente a cubiertas vegetales ")},
      {QStringLiteral("RESTOS DE PODA"), QStringLiteral("LIBROR"), QStringLiteral("Alta de apunte de restos de poda"),
       QStringLiteral("Ver/Modificar restos de poda"), QStringLiteral(" Restos de poda en el Año "),
       QStringLiteral(" Alta de nuevo apunte de restos de poda "), QStringLiteral(" Ver/Modificar apunte restos de poda "),
       QStringLiteral(" Eliminar apunte de restos de poda "), QStringLiteral("    Imprimir anv."),
       QStringLiteral(" Imprimir anverso la hoja del cuaderno de explotación referente a restos de poda del año "),
       QStringLiteral(" Imprimir reverso la hoja del cuaderno de explotación referente a restos de poda del año ")},
  };
  return texts[i];
}

// A cell with one leading blank.
template <class T>
GridColumn cell(QString header, const platform::db::Field<T>& f, int width) {
  // The column expression is "' '+<field>", so the cell shows the value after one blank.
  return GridColumn::field(std::move(header), "' '+" + std::string(f.name), width);
}

template <class T>
std::vector<GridColumn> panelColumns() {
  // The code column is built as blank, trimmed Identifi, blank, Identi2. The area column is
  // right-aligned with picture 999.9999.
  std::vector<GridColumn> c = {
      GridColumn::field(QStringLiteral("Fecha"), std::string(T::Fecha.name), 80),
      GridColumn::field(QStringLiteral("Código"), "' '+TRIM(" + std::string(T::Identifi.name) + ")+' '+" + std::string(T::Identi2.name), 65),
      cell(QStringLiteral("Cultivo"), T::Cultivo, 90),
      GridColumn::field(QStringLiteral("Superficie"), std::string(T::SuperTra.name), 90, QStringLiteral("999.9999")).right()};
  if constexpr (std::is_same_v<T, C7>) {
    for (GridColumn g : {cell(QStringLiteral("Anchura"), C7::Anchura, 90), cell(QStringLiteral("Método"), C7::Metodo, 115),
                         cell(QStringLiteral("F.Siembra"), C7::FechaSie, 90), cell(QStringLiteral("F.Siega"), C7::FechaSga, 90),
                         cell(QStringLiteral("F.apr.ganado"), C7::FechaApr, 90), cell(QStringLiteral("F.abonado"), C7::FechaAbo, 90),
                         cell(QStringLiteral("F.aplicación"), C7::FechaApl, 90), cell(QStringLiteral("M.Activa"), C7::FitoAct, 90),
                         cell(QStringLiteral("Núm. Registro"), C7::FitoNum, 90)})
      c.push_back(std::move(g));
  } else {
    for (GridColumn g : {cell(QStringLiteral("F.Poda"), C8::FechaPod, 90), cell(QStringLiteral("F.Triturado"), C8::FechaTri, 90),
                         cell(QStringLiteral("F.Esparcimiento "), C8::FechaEsp, 90)})
      c.push_back(std::move(g));
  }
  // The notes column comes last, so it takes the spare width once the header stretches its last
  // section.
  c.push_back(cell(QStringLiteral("Observaciones"), T::Observa, 110));
  return c;
}

}  // namespace

CoverWindow::CoverWindow(data::Store& store, int year, QWidget* parent)
    : QDialog(parent), store_(store), year_(year), ui_(std::make_unique<Ui::CUADERCUB>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // Saved so that done can put the workspace selection back, whatever the dialogs change.
  previousSelected_ = store_.workspace().selected();
  Cursor& h = store_.cursor(al::EXPLOTA);
  setWindowTitle(QStringLiteral("Cubiertas vegetales y restos de poda de la Explotación ") + h.get(X::NExplota).trimmed() +
                 QLatin1Char('-') + h.get(X::Nombre).trimmed() + QStringLiteral(" del AÑO ") + QString::number(year_));
  buildPanel(0);
  buildPanel(1);
  ui::useHandCursor(this);
  // Scopes the cursors before focus goes to the first grid, so the grid opens on the campaign's
  // rows.
  rescope();
  if (grids_[0]) grids_[0]->setFocus();
}

CoverWindow::~CoverWindow() = default;

void CoverWindow::buildPanel(int i) {
  const PanelText& t = panelText(i);
  const QString y = QString::number(year_);
  // Panel 0 uses 700 and panel 1 uses 800: id(7) gives "btn707", and the label, grid and check box
  // get 708, 709 and 710.
  const int base = (i + 7) * 100;
  auto id = [base](int n) { return QByteArray("btn") + QByteArray::number(base + n); };
  QFrame* panel = i == 0 ? ui_->panel7 : ui_->panel8;
  auto* v = new QVBoxLayout(panel);
  auto* head = new QHBoxLayout;
  auto* exit = new QToolButton(panel);
  exit->setObjectName(QString::fromLatin1(id(7)));
  exit->setAutoRaise(true);
  ui::setPicture(exit, t.exitBitmap, {}, 26);
  exit->setToolTip(QStringLiteral(" Salir "));
  // Both the exit tool button and the quit button accept, and both pass through done, which
  // restores the selection.
  connect(exit, &QToolButton::clicked, this, &QDialog::accept);
  auto* title = new QLabel(t.caption, panel);
  title->setObjectName(QStringLiteral("label%1").arg(base + 8));
  QFont bold16 = font();
  bold16.setBold(true);
  bold16.setPointSize(16);
  title->setFont(bold16);
  head->addWidget(exit);
  head->addWidget(title);
  head->addStretch();
  v->addLayout(head);

  // The model reads through the store's alias of the shared cursor, so rows scoped by ACTUALIZA2
  // appear after a refresh.
  auto* model = new CursorModel(store_.alias(i == 0 ? std::string(al::CUADER7.name) : std::string(al::CUADER8.name)), this);
  model->setColumns(i == 0 ? panelColumns<C7>() : panelColumns<C8>());
  model->setRowColors([](const RowView&) { return RowColors{Qt::black, kPanelRow}; });
  auto* grid = new DataGrid(panel);
  grid->setObjectName(QStringLiteral("grid%1").arg(base + 9));
  grid->setCursorModel(model);
  grid->applyEstilo();
  // Space does not toggle the selection in this grid.
  grid->setSpaceTogglesSelection(false);
  grid->setToolTip(t.gridTip + y);
  grid->horizontalHeader()->setStretchLastSection(true);
  grids_[static_cast<size_t>(i)] = grid;
  v->addWidget(grid, 1);
  // An edit request and a double click both open the change dialog on the current row.
  connect(grid, &DataGrid::editRequested, this, [this, i] { openEntry(i, false); });
  connect(grid, &QAbstractItemView::doubleClicked, this, [this, i] { openEntry(i, false); });

  auto* buttons = new QHBoxLayout;
  QPushButton* add = ui::pictureButton(this, QStringLiteral("    Nuevo"), QStringLiteral("NUEVO"), t.newTip, id(6).constData());
  QPushButton* edit =
      ui::pictureButton(this, QStringLiteral("    Ver/Modif."), QStringLiteral("MODIFICAR"), t.changeTip, id(5).constData());
  QPushButton* del = ui::pictureButton(this, QStringLiteral("    Borrar"), QStringLiteral("CANCELAR"), t.deleteTip, id(4).constData());
  QPushButton* all = ui::pictureButton(this, QStringLiteral("    Borrar todos "), QStringLiteral("CANCELAR"),
                                       QStringLiteral(" Eliminar todos los registros del mismo día en todos los recintos  "),
                                       id(3).constData());
  QPushButton* front = ui::pictureButton(this, t.frontCaption, QStringLiteral("IMPRIMIR"), t.frontTip + y, id(2).constData());
  QPushButton* back =
      ui::pictureButton(this, QStringLiteral("    Imprimir rev."), QStringLiteral("IMPRIMIR"), t.reverseTip + y, id(1).constData());
  QPushButton* quit = ui::pictureButton(this, QStringLiteral("       Salir"), QStringLiteral("SALIR"), QString(), id(0).constData());
  auto* box = new QCheckBox(QStringLiteral("Ver en pantalla"), panel);
  box->setObjectName(QStringLiteral("check%1").arg(base + 10));
  viewBoxes_[static_cast<size_t>(i)] = box;
  // Kept so that rescope can enable New only while an enclosure row exists.
  newButtons_[static_cast<size_t>(i)] = add;
  connect(add, &QPushButton::clicked, this, [this, i] { openEntry(i, true); });
  connect(edit, &QPushButton::clicked, this, [this, i] { openEntry(i, false); });
  connect(del, &QPushButton::clicked, this, [this, i] { deleteRow(i); });
  connect(all, &QPushButton::clicked, this, [this, i] { deleteEntry(i); });
  connect(front, &QPushButton::clicked, this, [this, i] { fill(i, Side::Front); });
  connect(back, &QPushButton::clicked, this, [this, i] { fill(i, Side::Reverse); });
  connect(quit, &QPushButton::clicked, this, &QDialog::accept);
  connect(box, &QCheckBox::toggled, this, [this](bool on) { setView(on); });
  for (QWidget* w : std::initializer_list<QWidget*>{add, edit, del, all, front, back, box}) buttons->addWidget(w);
  buttons->addStretch();
  buttons->addWidget(quit);
  v->addLayout(buttons);
}

void CoverWindow::setView(bool on) {
  view_ = on;
  // One flag for both panels: the other box follows.
  for (QCheckBox* b : viewBoxes_)
    if (b && b->isChecked() != on) {
      // Blocking the other box's signals keeps its toggled from calling setView back while it is
      // being synced.
      const QSignalBlocker quiet(b);
      b->setChecked(on);
    }
}

void CoverWindow::rescope() {
  ui::guarded(store_.services(), [this] {
    // Rescopes both cursors first, then refreshes each grid and scrolls it to the top.
    ACTUALIZA2(store_);
    for (DataGrid* g : grids_)
      if (g) {
        g->refresh();
        g->scrollToTop();
      }
  });
  // Without a current CUADERNO row no new entry can be tied to an enclosure, so both New buttons
  // are disabled.
  const bool any = !store_.cursor(al::CUADERNO).eof();
  for (QPushButton* b : newButtons_)
    if (b) b->setEnabled(any);
}

void CoverWindow::openEntry(int i, bool isNew) {
  ui::guarded(store_.services(), [&] {
    Cursor& enclosures = store_.cursor(al::CUADERNO);
    Cursor& section = i == 0 ? store_.cursor(al::CUADER7) : store_.cursor(al::CUADER8);
    // A new entry needs an enclosure row and a change needs a section row; otherwise no dialog
    // opens, but the refresh below still runs.
    if (isNew ? enclosures.eof() : section.eof()) return;
    const PanelText& t = panelText(i);
    const SectionCursors cursors{section, enclosures, store_.cursor(al::EXPLOTA)};
    CoverDialog dlg(store_.services(), cursors, selection(), i == 0 ? CoverTable::PlantCover : CoverTable::Pruning,
                    isNew ? t.newTitle : t.changeTitle, isNew, year_, this);
    dlg.exec();
  });
  ui::guarded(store_.services(), [this, i, isNew] {
    // A new entry may add rows anywhere in date order; a change repaints the grid where it is.
    if (isNew) rescope();
    else grids_[static_cast<size_t>(i)]->refresh();
  });
}

void CoverWindow::deleteRow(int i) {
  ui::guarded(store_.services(), [&] {
    Cursor& c = i == 0 ? store_.cursor(al::CUADER7) : store_.cursor(al::CUADER8);
    if (c.eof()) return;
    const QString sep = QStringLiteral(" - ");
    // The text names the row by date, crop, width for plant cover only, and area with four
    // decimals.
    const QString text = i == 0 ? QStringLiteral("Cubiertas vegetales: ") + c.get(C7::Fecha).toText() + sep + c.get(C7::Cultivo) + sep +
                                      c.get(C7::Anchura).trimmed() + sep + fixed(c.get(C7::SuperTra), 8, 4)
                                : QStringLiteral("Poda: ") + c.get(C8::Fecha).toText() + sep + c.get(C8::Cultivo).trimmed() + sep +
                                      fixed(c.get(C8::SuperTra), 8, 4);
    data::BORRAREGISTRO(store_, i == 0 ? std::string(al::CUADER7.name) : std::string(al::CUADER8.name), text);
  });
  // Rescoped after the delete, whether or not a row was removed.
  rescope();
}

void CoverWindow::deleteEntry(int i) {
  ui::guarded(store_.services(), [&] {
    Cursor& c = i == 0 ? store_.cursor(al::CUADER7) : store_.cursor(al::CUADER8);
    if (c.eof()) return;
    const QString text = i == 0 ? QStringLiteral("Cubiertas vegetales: ") + c.get(C7::Fecha).toText() + QStringLiteral(" - ") + c.get(C7::Cultivo)
                                : QStringLiteral("Poda: ") + c.get(C8::Fecha).toText() + QStringLiteral(" - ") + c.get(C8::Cultivo);
    // Following the button's tip, this removes the rows of the same day in every enclosure, with
    // text describing the current row.
    BORRAMISMODIA(store_, c, text);
  });
  rescope();
}

void CoverWindow::fill(int i, Side side) {
  FUSIONPDF(store_, i == 0 ? CoverTable::PlantCover : CoverTable::Pruning, side, view_);
  // The grid is repainted because FUSIONPDF leaves its cursor at the top.
  if (DataGrid* g = grids_[static_cast<size_t>(i)]) g->refresh();
}

void CoverWindow::done(int result) {
  // The selection is restored before QDialog::done, which covers accept, reject and closing the
  // window.
  store_.workspace().select(previousSelected_);
  QDialog::done(result);
}

void BROWCUPO(data::Store& store, int year, QWidget* parent) {
  Cursor& h = store.cursor(al::EXPLOTA);
  // The window opens only when there is a holding row whose postal code passes inAndalusia;
  // otherwise kAndalusiaOnly is shown.
  if (h.eof() || !inAndalusia(h.get(X::CpostalEx))) {
    stop(store, kAndalusiaOnly);
    return;
  }
  // Runs modally, and the window is destroyed when exec returns.
  CoverWindow w(store, year, parent);
  w.exec();
}

}  // namespace farmregister
