// The order wizard ORDENTRATAMIENTO and the enclosure chooser ELIGERECINTOS.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/record.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/holdings.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "register/row_dialogs.h"
#include "treatments/order_store.h"
#include "treatments/treatments.h"

namespace treatments {

namespace {

namespace alias = tables::alias;
using Enc = tables::CUADERNO;
using platform::gui::DataGrid;
using platform::gui::Footer;
using platform::gui::GridColumn;

// Today's date from the services clock, with the time dropped.
Date today(data::Store& store) {
  const QDate d = store.services().now().date();
  return Date::fromYmd(d.year(), d.month(), d.day());
}

// A grid column bound to field f by name; centred only when asked.
template <class T>
GridColumn col(const QString& h, const platform::db::Field<T>& f, int width, bool centred = false) {
  GridColumn c = GridColumn::field(h, std::string(f.name), width);
  if (centred) c.centred();
  return c;
}

}  // namespace

// Lists the positioned holding's enclosures for the year and returns the record numbers selected,
// in the order chosen.
std::vector<uint32_t> ELIGERECINTOS(data::Store& store, int year, QWidget* parent) {
  platform::db::Cursor& enc = store.cursor(alias::CUADERNO);
  platform::db::Cursor& h = store.cursor(alias::EXPLOTA);
  enc.setOrder(Enc::Tag::CUADERNO);
  // The scope key is the year right-justified to four characters followed by the holding number;
  // 2024 and holding H give "2024" + H. The cursor must stand on the holding before the call.
  enc.setScope(platform::db::RowValues::textValue(
      QString::number(year).rightJustified(4, QLatin1Char(' ')) + h.get(tables::EXPLOTA::NExplota), Enc::CAMPANA.name));
  enc.goTop();

  QDialog d(parent);
  d.setObjectName(QStringLiteral("ELIGERECINTOS"));
  d.setWindowTitle(QStringLiteral(" Elección de recintos para tratamiento fitosanitario"));
  auto* top = new QVBoxLayout(&d);
  auto* heading = new QLabel(h.trimmed(tables::EXPLOTA::NExplota).trimmed() + QLatin1Char('-') + h.trimmed(tables::EXPLOTA::Nombre) +
                             QStringLiteral("   -   AÑO ") + QString::number(year));
  QFont hf = heading->font();
  hf.setPointSize(14);
  hf.setBold(true);
  heading->setFont(hf);
  heading->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgb(150, 250, 150); padding: 3px; }"));
  top->addWidget(heading);
  auto* model = new platform::gui::CursorModel(store.alias(std::string(alias::CUADERNO.name)), &d);
  GridColumn first = col(QStringLiteral("Cód."), Enc::Identifi, 40, true);
  // The first column's footer counts the listed enclosures; the surface and plant columns below
  // sum theirs.
  first.withFooter(Footer::Count);
  std::vector<GridColumn> columns{first, col(QStringLiteral("Ag."), Enc::Identi2, 40), col(QStringLiteral("Provincia"), Enc::Provincia, 40),
                     col(QStringLiteral(" * Municipio"), Enc::Municipio, 40, true),
                     col(QStringLiteral("Poligono"), Enc::Poligono, 40, true), col(QStringLiteral("Parcela"), Enc::Parcela, 40, true),
                     col(QStringLiteral("Recinto"), Enc::Recinto, 75), col(QStringLiteral("Especie/Variedad"), Enc::UsoSig, 105),
                     col(QStringLiteral("Localidad"), Enc::Localidad, 65),
                     col(QStringLiteral("Superf. a tratar"), Enc::SuperTra, 65).withFooter(Footer::Sum),
                     col(QStringLiteral("Superf. Cultiv."), Enc::SuperCul, 65).withFooter(Footer::Sum),
                     col(QStringLiteral("Superf.SIGPAC"), Enc::Superficie, 70).withFooter(Footer::Sum),
                     col(QStringLiteral("Uso SIGPAC"), Enc::UsoSig1, 55),
                     col(QStringLiteral("Plantas"), Enc::Plantas, 70).withFooter(Footer::Sum), col(QStringLiteral("Fecha"), Enc::Fecha, 80)};
  auto* grid = new DataGrid;
  grid->setObjectName(QStringLiteral("grid509"));
  grid->applyEstilo();
  // The widths are those of the original screen font: no header is cut off in ours.
  const QFontMetrics metrics(grid->horizontalHeader()->font());
  // Each width grows to at least the trimmed header's text width plus 14 pixels.
  for (GridColumn& c : columns) c.width = std::max(c.width, metrics.horizontalAdvance(c.header.trimmed()) + 14);
  model->setColumns(columns);
  grid->setCursorModel(model);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  top->addWidget(grid, 1);
  // As in the hub: a plain click chooses its row alone, Ctrl+click (or Ctrl+Space, or a right
  // click) adds or removes one, so that what is highlighted is what is chosen. No more rows than
  // NumeRec can count.
  grid->setSpaceTogglesSelection(false);
  grid->setDesktopSelection(true);
  // When a row switched on takes the selection past kMaxEnclosures, the toggle is undone and a
  // stop message shown; switching off is never checked.
  QObject::connect(grid, &DataGrid::selectionToggled, &d, [grid, model, &store](int row, bool on) {
    if (!on || model->selection().size() <= static_cast<size_t>(kMaxEnclosures)) return;
    model->toggleSelection(row);
    grid->repaintRows();
    if (platform::Prompter* p = store.services().prompter) p->stop(kTooManyEnclosures, data::kAttentionTitle);
  });
  // A right click toggles its row and re-emits selectionToggled, so the same cap applies to it.
  QObject::connect(grid, &DataGrid::rightClicked, &d, [grid, model](int row) {
    if (row < 0) return;
    emit grid->selectionToggled(row, model->toggleSelection(row));
    grid->repaintRows();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* edit = new QPushButton(QStringLiteral("    Ver/Mod."));
  edit->setObjectName(QStringLiteral("btn105"));
  auto* leave = new QPushButton(QStringLiteral("   Salir"));
  leave->setObjectName(QStringLiteral("btn102"));
  for (QPushButton* b : {edit, leave}) {
    b->setCursor(platform::gui::handCursor());
    // Not auto-default, so pressing Enter in the grid does not fire a button.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  QObject::connect(edit, &QPushButton::clicked, &d, [&store, &enc, &d, grid, model, year] {
    // Surfaces changed here are what the new record copies.
    try {
      // Record number 0 means no current row, and then no dialog opens.
      const uint32_t at = model->recnoAt(grid->currentRow());
      if (at != 0) {
        enc.go(at);
        farmregister::EnclosureDialog dlg(store.services(), enc, QStringLiteral("Ver/Modificar datos de recinto SIGPAC"), false,
                                          year, &d);
        dlg.exec();
      }
    } catch (const std::exception& e) {
      // Any exception from positioning or the dialog becomes a stop message instead of leaving the
      // slot.
      if (platform::Prompter* p = store.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    }
    // The grid redraws in every case, showing surfaces changed in the dialog.
    grid->refresh();
    grid->viewport()->update();
    grid->setFocus();
  });
  QObject::connect(leave, &QPushButton::clicked, &d, &QDialog::accept);
  top->addLayout(buttons);
  d.resize(1280, 520);
  d.exec();
  // The selection is read after the modal run. The scope is then cleared and the cursor moved to
  // the top, so later users see the whole table.
  std::vector<uint32_t> chosen = model->selection();
  enc.clearScope();
  enc.goTop();
  return chosen;
}

bool ORDENTRATAMIENTO(data::Store& store, const QString& title, const std::vector<uint32_t>& lots,
                      const std::vector<uint32_t>& catalogue, int startYear, int year, const QString& table, QWidget* parent) {
  (void)startYear;
  // Without a prompter none of the questions can be asked, so nothing starts.
  platform::Prompter* p = store.services().prompter;
  if (!p) return false;
  try {
    const Kind kind = kindOf(table);
    platform::db::Cursor& h = store.cursor(alias::EXPLOTA);
    const Heading heading{h.get(tables::EXPLOTA::NExplota), h.get(tables::EXPLOTA::Nombre), year};
    const Date now = today(store);
    QStringList lines, listLines;
    std::vector<uint32_t> sources;
    platform::db::Cursor& tpl = store.cursor(alias::PATRON);
    // A PATRON cursor at eof or on record 1 means products come from the window's selection, not
    // from template slots.
    const bool generic = tpl.eof() || tpl.recno() == 1;
    if (kind == Kind::Application || generic) {
      const std::vector<uint32_t>& chosen = kind == Kind::Application ? lots : catalogue;
      // The comma operator shows the message and then returns false.
      if (chosen.size() > static_cast<size_t>(kSlots)) return p->stop(kTooManyProducts, data::kAttentionTitle), false;
      if (chosen.empty())
        return p->stop(kind == Kind::Application ? kNoLot : kNoCatalogueProduct, data::kAttentionTitle), false;
      // Rows are read by record number, in the order the grid selection recorded them.
      data::OwnCursor src(store.workspace(), kind == Kind::Application ? tables::ADQUISI::kName : tables::PRODUFI::kName);
      for (uint32_t n : chosen) {
        src->go(n);
        if (kind == Kind::Application) {
          lines << lotRowLine(*src);
          listLines << src->get(tables::ADQUISI::NRegistro) + QStringLiteral(" - ") + src->trimmed(tables::ADQUISI::Concepto);
        } else {
          lines << catalogueRowLine(*src, now);
          listLines << src->get(tables::PRODUFI::NRegistro) + QStringLiteral(" - ") + src->trimmed(tables::PRODUFI::Concepto);
        }
      }
      sources = chosen;
      // The source record numbers are kept for the editor; answering no ends without saving.
      if (!p->yesNo(genericQuestion(heading, listLines, kind == Kind::Application), kWizardTitle, true)) return false;
    } else {
      for (int slot = 1; slot <= kSlots; ++slot) {
        // Slot 1 is always listed. A later slot whose first eight characters are blank is skipped.
        const QString line = templateSlotLine(tpl, slot, now);
        if (slot > 1 && line.left(8).trimmed().isEmpty()) continue;
        lines << line;
        // The list shows the first eight characters, then the fifteen from position 9, then the
        // note about that line's expiry.
        listLines << line.left(8) + QStringLiteral(" - ") + line.mid(9, 15) + expiryNote(lineExpiry(line), now);
      }
      if (!p->yesNo(templateQuestion(heading, tpl.get(tables::PATRON::Nombre), listLines), kWizardTitle, true)) return false;
    }
    // Checks the year's enclosures before they are offered for choosing.
    holdings::COMPRUEBARECINTOS(store, year);
    const std::vector<uint32_t> enclosures = ELIGERECINTOS(store, year, parent);
    QStringList encLines;
    platform::db::Cursor& enc = store.cursor(alias::CUADERNO);
    for (uint32_t n : enclosures) {
      // Each chosen enclosure is visited in turn to build its confirmation line.
      enc.go(n);
      encLines << enclosureListLine(enc.get(Enc::Identifi), enc.get(Enc::SuperTra), enc.get(Enc::Localidad));
    }
    if (!p->yesNo(enclosureQuestion(heading, encLines), kWizardTitle, true)) return false;
    // The editor opens on a new record built from the product lines, enclosures and sources
    // gathered here; its result is what the caller gets.
    return CONFECCIONORDENTRATAMIENTO(store, title, true, year, table, lines, enclosures, sources, parent);
  } catch (const std::exception& e) {
    // Any exception along the way ends the wizard with a stop message and no record saved.
    p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return false;
  }
}

}  // namespace treatments
