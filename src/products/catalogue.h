#pragma once
// The catalogue product against its tables: the dialog's fields, the look-up in the official
// register, the save with the duplicate-number question, and the remembered document folder.
#include <QString>
#include <string>
#include <vector>

#include "products/catalogue_logic.h"
#include "products/record.h"

namespace data {
class Store;
}

namespace products {

const std::vector<std::string>& productDialogFields();

// A new product: "001", "FOTO.JPG", "S", zeros and blanks, the registration number positioned
// in FITOSA (unless it begins with "11120").
Fields newProductFields(data::Store& store);
Fields positionedProductFields(data::Store& store);

// The look-up of a typed registration number in FITOSA: when found, name, active substance
// and holder take the register's values (DOS text converted, cut to the fields' widths) and
// true is returned; otherwise nothing changes.
bool lookUpRegister(data::Store& store, Fields& f, const QString& nregistro);

// Accept: a new product whose number is in the catalogue asks first (No stores nothing); the
// row is written whole (new under the append lock); then, whether or not the product was
// written, the folder of the linked file goes to FRECU2->RutaDocu. PRODUFI keeps its order
// and stands on the product. Returns whether the product was written.
bool saveProduct(data::Store& store, Fields& f, bool isNew);

// FRECU2->RutaDocu under a lock (failure: the tones and the change message).
bool storeDocumentFolder(data::Store& store, const QString& linkedFile);
QString documentFolder(data::Store& store);

}  // namespace products
