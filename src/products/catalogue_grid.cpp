/*
 * Describes the product catalogue as a grid: its column list, with sort tags and numeric pictures,
 * and the colour rule the rows are painted with. ColouredModel reads each painted row straight
 * from the table by record number and asks cellColour for that cell. colourCatalogue installs
 * catalogueCellColour as that callback, fixing today's date when it is called and asking wholeRows
 * again for every cell painted.
 */
#include "products/catalogue_grid.h"

#include "data/tables.h"
#include "products/catalogue_logic.h"
#include "products/copies.h"
#include "products/window_logic.h"

namespace products {

using platform::gui::GridColumn;
using platform::gui::RowView;
using Cat = tables::PRODUFI;

QVariant ColouredModel::data(const QModelIndex& index, int role) const {
  // A chosen row shows as chosen whatever its toxicity or expiry: the cell colours give way.
  if (role == Qt::BackgroundRole && cellColour && index.isValid() && !CursorModel::data(index, SelectedRole).toBool()) {
    // A record number of 0 means no row is behind this grid line; the base model's colour is then
    // used.
    if (const uint32_t recno = recnoAt(index.row()); recno != 0) {
      platform::db::Cursor& c = *alias();
      std::string rec;
      // The raw record is read by number into rec, so the colour follows the stored row and not
      // the cursor's current position.
      c.table().read(recno, rec);
      const QColor colour = cellColour(index.column(), RowView(c.table(), rec, recno, index.row()));
      if (colour.isValid()) return colour;
    }
  }
  return CursorModel::data(index, role);
}

namespace {

GridColumn num(QString h, const platform::db::Field<double>& f, QString pic) {
  // Numeric columns are right-aligned and carry the picture given, for example "99999.99" for the
  // price.
  GridColumn c = GridColumn::field(std::move(h), nameOf(f), 0, std::move(pic));
  c.right();
  return c;
}
template <class T>
GridColumn txt(QString h, const platform::db::Field<T>& f) {
  return GridColumn::field(std::move(h), nameOf(f));
}

}  // namespace

std::vector<GridColumn> catalogueColumns() {
  // The order matters: kCatalogueNameColumn (1) must stay " * Nombre" and kCatalogueToxicityColumn
  // (6) must stay " * Toxic.". A column inserted before them shifts the colouring. The toxicity
  // column sorts by the INDITOXI tag, the letter saveProduct stores, so rows sort by class letter.
  return {txt("*Cód.", Cat::Codigo).sortBy(nameOf(Cat::Tag::CODIGO)).withFooter(platform::gui::Footer::Count),
          txt(" * Nombre", Cat::Concepto).sortBy(nameOf(Cat::Tag::NOMBRE)),
          txt(" * Materia Activa", Cat::MACTIVA).sortBy(nameOf(Cat::Tag::MACTIVA)),
          txt("* Registro", Cat::NRegistro).sortBy(nameOf(Cat::Tag::NREGISTRO)),
          txt("*Empresa Titular", Cat::Titular).sortBy(nameOf(Cat::Tag::TITULAR)),
          txt("Plazo Seg.", Cat::PlazoSe),
          txt(" * Toxic.", Cat::FitoToxi).sortBy(nameOf(Cat::Tag::INDITOXI)),
          num("Precio", Cat::Precio, QStringLiteral("99999.99")),
          num("Cant.por Ha.", Cat::CMXH, QStringLiteral("999.999")),
          num("Cant.por Hl.", Cat::CMXHL, QStringLiteral("999.999")),
          num("L.Caldo", Cat::LitrosCal, QStringLiteral("999999")),
          txt("S/L", Cat::SL),
          txt("Objeto", Cat::Objeto),
          txt("Justificación", Cat::Justifi),
          txt("Ubicación archivo asociado", Cat::Ubicado1),
          txt("Ubicación fotografía", Cat::Foto),
          txt("Observaciones 1", Cat::Observa1),
          txt("Observaciones 2", Cat::Observa2),
          txt("Observaciones 3", Cat::Observa3),
          txt("Observaciones 4", Cat::Observa4)};
}

QColor catalogueCellColour(int column, platform::text::Date fcadu, const QString& fitoToxi, platform::text::Date today,
                           bool wholeRows) {
  // The name column is tested first, so whole-row colouring never tints it. For example, with
  // today on the 1st of a 30-day month, an expiry on the 20th lies before today + 30 days, so the
  // name is red.
  if (column == kCatalogueNameColumn) return expiresSoon(fcadu, today) ? kExpiredRed : QColor(Qt::white);
  if (wholeRows || column == kCatalogueToxicityColumn) return toxicityColor(fitoToxi);
  return QColor(Qt::white);
}

void colourCatalogue(ColouredModel& model, platform::text::Date today, std::function<bool()> wholeRows) {
  model.cellColour = [today, wholeRows = std::move(wholeRows)](int column, const RowView& r) {
    // today is captured once, when colourCatalogue is called. A grid left open past midnight keeps
    // the earlier day.
    return catalogueCellColour(column, r.date(Cat::FCadu.name), r.text(Cat::FitoToxi.name), today, wholeRows());
  };
}

}  // namespace products
