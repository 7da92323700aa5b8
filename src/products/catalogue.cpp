#include "products/catalogue.h"

#include "data/locks.h"
#include "data/store.h"
#include "products/columns.h"
#include "products/products.h"

namespace products {

namespace {

constexpr const char* kCatalogue = "PRODUFI";
constexpr const char* kRegister = "FITOSA";
constexpr const char* kSettings = "FRECU2";
constexpr int kRegistrationTag = 4;  // NREGISTRO

int widthOf(platform::db::Cursor& c, std::string_view field) {
  return c.table().dbf().fields()[static_cast<size_t>(c.fieldIndex(field))].length;
}

}  // namespace

const std::vector<std::string>& productDialogFields() {
  static const std::vector<std::string> f = {"NCodigo", "Codigo",   "Concepto", "MACTIVA",  "Titular",  "NRegistro",
                                             "CMXH",    "CMXHL",    "LitrosCal", "PlazoSe", "Precio",   "FitoToxi",
                                             "Objeto",  "Justifi",  "Ubicado1", "Foto",     "Observa1", "Observa2",
                                             "Observa3", "Observa4", "SL",       "FCadu"};
  return f;
}

Fields newProductFields(data::Store& store) {
  Fields f = blankFields(store.cursor(kCatalogue), productDialogFields());
  setText(f, "NCodigo", QStringLiteral("001"));
  setText(f, "Foto", QStringLiteral("FOTO.JPG"));
  setText(f, "SL", QStringLiteral("S"));
  platform::db::Cursor& reg = store.cursor(kRegister);
  if (!reg.eof()) setText(f, "NRegistro", registrationForNew(reg.text("Registro")));
  return f;
}

Fields positionedProductFields(data::Store& store) { return readFields(store.cursor(kCatalogue), productDialogFields()); }

bool lookUpRegister(data::Store& store, Fields& f, const QString& nregistro) {
  if (nregistro.trimmed().isEmpty()) return false;
  OwnCursor reg(store.workspace(), kRegister, 1);
  if (!reg->seek(nregistro.leftJustified(8, QLatin1Char(' '), true))) return false;
  platform::db::Cursor& cat = store.cursor(kCatalogue);
  const std::pair<const char*, const char*> copies[] = {{"Concepto", "Nombre"}, {"MACTIVA", "Formulado"}, {"Titular", "Titular"}};
  for (const auto& [to, from] : copies)
    setText(f, to, fromDos(reg->get(from).str).trimmed().left(widthOf(cat, to)));
  return true;
}

QString documentFolder(data::Store& store) {
  platform::db::Cursor& s = store.cursor(kSettings);
  if (s.eof()) s.goTop();
  return s.trimmed("RutaDocu");
}

bool storeDocumentFolder(data::Store& store, const QString& linkedFile) {
  platform::db::Cursor& s = store.cursor(kSettings);
  if (s.eof()) s.goTop();
  const int width = widthOf(s, "RutaDocu");
  // A folder longer than the setting is not kept rather than kept cut.
  QString folder = folderPart(linkedFile);
  if (folder.size() > width) folder.clear();
  return data::saveChange(store.services(), s, data::Row().set("RutaDocu", folder));
}

bool saveProduct(data::Store& store, Fields& f, bool isNew) {
  platform::db::Cursor& cat = store.cursor(kCatalogue);
  const QString nregistro = text(f, "NRegistro");
  if (isNew && !nregistro.trimmed().isEmpty()) {
    OwnCursor look(store.workspace(), kCatalogue, kRegistrationTag);
    if (look->seek(nregistro.leftJustified(8, QLatin1Char(' '), true))) {
      platform::Prompter* p = store.services().prompter;
      if (!p || !p->yesNo(duplicateRegistrationQuestion(nregistro), QStringLiteral("Seleccione una opción"), false))
        return false;
    }
  }
  data::Row row = rowOf(f, productDialogFields());
  row.set("Texto", productSearchText(text(f, "Codigo"), nregistro, text(f, "Concepto"), text(f, "MACTIVA"), text(f, "Titular")));
  row.set("IndiToxi", toxicityLetter(text(f, "FitoToxi")));
  const bool written = isNew ? data::saveNew(store.services(), cat, row) : data::saveChange(store.services(), cat, row);
  storeDocumentFolder(store, trimmed(f, "Ubicado1"));
  return written;
}

QStringList FILTRANOMFITOSA(data::Store& store, const QString& group) {
  (void)group;
  QStringList out{kProductListHead};
  platform::db::Cursor& c = store.cursor(kCatalogue);
  for (c.goTop(); !c.eof(); c.skip()) {
    ProductLine p;
    p.nregistro = c.text("NRegistro");
    p.concepto = c.text("Concepto").left(15);
    p.mactiva = c.text("MACTIVA").left(15);
    p.objeto = c.text("Objeto");
    p.cmxh = c.num("CMXH");
    p.litrosCal = c.num("LitrosCal");
    p.precio = c.num("Precio");
    p.cmxhl = c.num("CMXHL");
    p.sl = c.text("SL");
    p.plazoSe = c.text("PlazoSe");
    p.justifi = c.text("Justifi");
    p.fitoToxi = c.text("FitoToxi");
    p.fcadu = c.date("FCadu");
    p.titular = c.text("Titular").left(30);
    out << catalogueProductLine(p);
  }
  c.goTop();
  return out;
}

}  // namespace products
