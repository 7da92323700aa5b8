/*
 * Binds the catalogue product to its tables. It builds the dialog's record, either blank with
 * defaults or read from the positioned row, and fills name, active substance and holder from the
 * official register when a number is typed. saveProduct is the one writer: it adds the derived
 * search text and toxicity letter, locks the shown row for a change, takes the settings row only
 * if it is free, and wraps both writes in one ActionSave that it commits. FILTRANOMFITOSA walks a
 * catalogue cursor into fixed-column pick-list lines.
 */
#include "products/catalogue.h"

#include <optional>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "products/columns.h"
#include "products/products.h"

namespace products {

namespace {

using Cat = tables::PRODUFI;
using Reg = tables::FITOSA;

}  // namespace

// The set is built once, on first call. newProductFields and positionedProductFields both use it,
// so a blank record and a read record carry the same fields in the same order.
const FieldSet& productDialogFields() {
  static const FieldSet f = fieldSet(Cat::NCodigo, Cat::Codigo, Cat::Concepto, Cat::MACTIVA, Cat::Titular, Cat::NRegistro, Cat::CMXH,
                                     Cat::CMXHL, Cat::LitrosCal, Cat::PlazoSe, Cat::Precio, Cat::FitoToxi, Cat::Objeto, Cat::Justifi,
                                     Cat::Ubicado1, Cat::Foto, Cat::Observa1, Cat::Observa2, Cat::Observa3, Cat::Observa4, Cat::SL,
                                     Cat::FCadu);
  return f;
}

Record newProductFields(platform::db::Cursor& reg) {
  Record f = Record::blank(productDialogFields());
  f.set(Cat::NCodigo, QStringLiteral("001"));
  f.set(Cat::Foto, QStringLiteral("FOTO.JPG"));
  f.set(Cat::SL, QStringLiteral("S"));
  // The number is copied only while the register cursor stands on a row; at eof it stays blank.
  // registrationForNew turns a number beginning with "11120" into an empty string.
  if (!reg.eof()) f.set(Cat::NRegistro, registrationForNew(reg.get(Reg::Registro)));
  return f;
}

Record positionedProductFields(platform::db::Cursor& catalogue) { return Record::read(catalogue, productDialogFields()); }

bool lookUpRegister(platform::db::Workspace& ws, Record& f, const QString& nregistro) {
  // A blank or all-space number returns false before any cursor is opened, so the record is left
  // as typed.
  if (nregistro.trimmed().isEmpty()) return false;
  data::OwnCursor reg(ws, Reg::kName, Reg::Tag::REGISTRO);
  // The key is padded with blanks, or cut, to the register field's width so the seek compares like
  // with like. With a width of 8, "1234" is sought as "1234    ".
  if (!reg->seek(nregistro.leftJustified(Reg::Registro.width, QLatin1Char(' '), true))) return false;
  const std::pair<Field<QString>, Field<QString>> copies[] = {
      {Cat::Concepto, Reg::Nombre}, {Cat::MACTIVA, Reg::Formulado}, {Cat::Titular, Reg::Titular}};
  // Each register value is trimmed and then cut to the destination field's width, so the record
  // never holds more than the catalogue field can take.
  for (const auto& [to, from] : copies) f.set(to, reg->get(from).trimmed().left(to.width));
  return true;
}

QString documentFolder(platform::db::Cursor& s) {
  // A cursor past the end is moved to the top first. An empty table is still at eof and gives an
  // empty folder.
  if (s.eof()) s.goTop();
  return s.eof() ? QString() : s.trimmed(tables::FRECU2::RutaDocu);
}

bool storeDocumentFolder(const platform::Services& services, platform::db::Cursor& s, const QString& linkedFile) {
  if (s.eof()) s.goTop();
  // A folder longer than the setting is not kept rather than kept cut.
  QString folder = folderPart(linkedFile);
  // folderPart keeps the trailing separator, so the width check counts it as well.
  if (folder.size() > tables::FRECU2::RutaDocu.width) folder.clear();
  return data::saveFields(services, s, platform::db::RowValues().set(tables::FRECU2::RutaDocu, folder));
}

bool saveProduct(data::Store& store, Record& f, bool isNew) {
  platform::db::Cursor& cat = store.cursor(tables::alias::PRODUFI);
  const QString nregistro = f.get(Cat::NRegistro);
  // Only a new product with a non-blank number is looked up. A change is never asked about a
  // duplicate.
  if (isNew && !nregistro.trimmed().isEmpty()) {
    data::OwnCursor look(store.workspace(), Cat::kName, Cat::Tag::NREGISTRO);
    if (look->seek(nregistro.leftJustified(Cat::NRegistro.width, QLatin1Char(' '), true))) {
      platform::Prompter* p = store.services().prompter;
      // With no prompter, or when the answer is No, nothing is written and false is returned.
      if (!p || !p->yesNo(duplicateRegistrationQuestion(nregistro), QStringLiteral("Seleccione una opción"), false))
        return false;
    }
  }
  platform::db::RowValues row = f.row();
  // The search text and the toxicity letter are derived from the record at save time, so they
  // follow whatever was edited in the dialog.
  row.set(Cat::Texto, productSearchText(f.get(Cat::Codigo), nregistro, f.get(Cat::Concepto), f.get(Cat::MACTIVA), f.get(Cat::Titular)));
  row.set(Cat::IndiToxi, toxicityLetter(f.get(Cat::FitoToxi)));
  // The product and the remembered document folder: one save. A changed product's row is locked
  // first; a settings row held elsewhere stays as it was.
  const platform::Services& services = store.services();
  std::optional<data::SaveLock> rowLock;
  // For a change, a failed lock on the shown row returns false before any write or settings lock
  // is taken.
  if (!isNew && !data::lockShownRow(services, cat, f.shown(), data::SaveKind::Change, rowLock)) return false;
  platform::db::Cursor& settings = store.cursor(tables::alias::FRECU2);
  if (settings.eof()) settings.goTop();
  // A settings row held elsewhere gives no lock. The settings cursor is then left out of the save,
  // and the folder is not written.
  const std::optional<data::SaveLock> settingsLock = data::lockIfFree(services, settings, false);
  data::ActionSave save(services, {&cat, settingsLock ? &settings : nullptr});
  if (!save) {
    // When the save cannot start, the failure is reported with the kind of save, new row or
    // change, and nothing is written.
    data::saveFailed(services, isNew ? data::SaveKind::NewRow : data::SaveKind::Change);
    return false;
  }
  const bool written = isNew ? data::saveNew(services, cat, row) : data::saveChange(services, cat, f.shown(), row);
  // The folder is stored whether or not the product row was written, and it is committed with it
  // in the same save.
  if (settingsLock) storeDocumentFolder(services, settings, f.trimmed(Cat::Ubicado1));
  save.commit();
  return written;
}

QStringList FILTRANOMFITOSA(platform::db::Cursor& c, const QString& group) {
  (void)group;
  QStringList out{kProductListHead};
  // The read session is held for the whole walk and ends when the function returns.
  const platform::db::ReadSession reading(c.tablePtr());
  for (c.goTop(); !c.eof(); c.skip()) {
    ProductLine p;
    p.nregistro = c.get(Cat::NRegistro);
    // Name, active substance and holder are cut to 15, 15 and 30 characters, the widths
    // catalogueProductLine gives those columns.
    p.concepto = c.get(Cat::Concepto).left(15);
    p.mactiva = c.get(Cat::MACTIVA).left(15);
    p.objeto = c.get(Cat::Objeto);
    p.cmxh = c.get(Cat::CMXH);
    p.litrosCal = c.get(Cat::LitrosCal);
    p.precio = c.get(Cat::Precio);
    p.cmxhl = c.get(Cat::CMXHL);
    p.sl = c.get(Cat::SL);
    p.plazoSe = c.get(Cat::PlazoSe);
    p.justifi = c.get(Cat::Justifi);
    p.fitoToxi = c.get(Cat::FitoToxi);
    p.fcadu = c.get(Cat::FCadu);
    p.titular = c.get(Cat::Titular).left(30);
    out << catalogueProductLine(p);
  }
  // The walk leaves the cursor at eof, so it is put back on the first row for its next user.
  c.goTop();
  return out;
}

}  // namespace products
