#pragma once
// The catalogue product against its tables: the dialog's fields, the look-up in the official
// register, the save with the duplicate-number question, and the remembered document folder.
#include <QString>

#include "products/catalogue_logic.h"
#include "products/copies.h"

namespace data {
class Store;
}

namespace products {

const FieldSet& productDialogFields();

// A new product: "001", "FOTO.JPG", "S", zeros and blanks, the registration number positioned
// in the official register (unless it begins with "11120").
Record newProductFields(platform::db::Cursor& officialRegister);
Record positionedProductFields(platform::db::Cursor& catalogue);

// The look-up of a typed registration number in the official register: when found, name,
// active substance and holder take the register's values (DOS text converted, cut to the
// fields' widths) and true is returned; otherwise nothing changes.
bool lookUpRegister(platform::db::Workspace& ws, Record& f, const QString& nregistro);

// Accept: a new product whose number is in the catalogue asks first (No stores nothing); the
// row is written whole (new under the append lock); then, whether or not the product was
// written, the folder of the linked file goes to FRECU2->RutaDocu. PRODUFI keeps its order
// and stands on the product. Returns whether the product was written.
bool saveProduct(data::Store& store, Record& f, bool isNew);

// FRECU2->RutaDocu under a lock (failure: the tones and the change message).
bool storeDocumentFolder(const platform::Services& services, platform::db::Cursor& settings, const QString& linkedFile);
QString documentFolder(platform::db::Cursor& settings);

}  // namespace products
