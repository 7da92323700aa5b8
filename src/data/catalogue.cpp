/*
 * Describes every table of the program as data: for each one, its columns in file order, its index
 * tags with their key expressions, and the rows a new file starts with. Small builders (C, N, D,
 * L, each, layout, join, table) turn a compact notation into FieldSpec lists and TableDef records,
 * and one function per table puts them together. mainTables and workTables hold these definitions
 * in function-local statics built on first use, so the references and the pointers findTable
 * returns stay valid for the whole run. indexBuildOrder and cursorOrder give fixed name sequences.
 * resolveSeedRow fills in the seed values marked as InstallValue through a lookup the caller
 * supplies.
 */
#include "data/catalogue.h"

#include <QDate>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <utility>

namespace data {
namespace {

using platform::db::FieldSpec;
using platform::text::CodePage;

// ---------------------------------------------------------------------------------------------
// Notation. A layout is written as the list of its columns in file order; each() stands for a
// numbered run of columns ("NomApli1" to "NomApli4", "Pie1A" to "Pie18A"), one line per run.

struct Col {
  // One column of the notation, or one numbered run of columns. Name, type, width and decimals go
  // straight into each FieldSpec. first, last and suffix only steer how layout expands the entry;
  // they never reach the FieldSpec.
  std::string name;
  char type = 'C';
  int width = 0;
  int dec = 0;
  int first = 0;  // first..last > 0: a numbered run of columns
  int last = 0;
  // Appended after the number of every column of a run. FRECU2's Pie run is the only one here that
  // uses it; every other run leaves it empty.
  std::string suffix;
};

// The builders fix the type letter. C takes a width; N takes a width and decimals (0 by default).
// Braced initialisation leaves first, last and suffix at their defaults, so each result is a
// single column until each() marks it as a run.
Col C(std::string name, int width) { return {std::move(name), 'C', width, 0}; }
Col N(std::string name, int width, int dec = 0) { return {std::move(name), 'N', width, dec}; }
// A date always gets width 8 and a logical width 1, so neither can be declared with another size
// anywhere in the catalogue.
Col D(std::string name) { return {std::move(name), 'D', 8, 0}; }
Col L(std::string name) { return {std::move(name), 'L', 1, 0}; }

// Takes the column by value and marks it as a run. layout later emits one field for each number
// from first to last inclusive. A run whose first is above last yields no field, because the loop
// in layout never starts.
Col each(Col col, int first, int last, std::string suffix = {}) {
  col.first = first;
  col.last = last;
  col.suffix = std::move(suffix);
  return col;
}

// Expands the notation in the order written. A plain column becomes one FieldSpec; a run becomes
// last - first + 1 of them, named name+number+suffix. Example: each(N("Cuba", 4), 1, 12) gives
// Cuba1 to Cuba12, twelve numeric fields of width 4. Nothing checks for repeated names, which is
// how the lot layout and FRECU2 come to hold two fields with one name.
std::vector<FieldSpec> layout(std::initializer_list<Col> cols) {
  std::vector<FieldSpec> out;
  for (const Col& c : cols) {
    // last == 0 alone decides that a column is plain; first is not consulted.
    if (c.last == 0) {
      out.push_back({c.name, c.type, c.width, c.dec});
      continue;
    }
    // std::to_string gives the plain decimal form, so numbers are never padded: Observa1 rather
    // than Observa01, and Cuba10 follows Cuba9.
    for (int i = c.first; i <= c.last; ++i)
      out.push_back({c.name + std::to_string(i) + c.suffix, c.type, c.width, c.dec});
  }
  return out;
}

// head arrives by value, so the caller's vector is never changed, and tail's fields follow it in
// order. SUMINIS uses this to place its extra columns after the whole lot layout, so every shared
// field keeps the same position it has in ADQUISI.
std::vector<FieldSpec> join(std::vector<FieldSpec> head, const std::vector<FieldSpec>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The tag builders differ only in the two flags. asc leaves both false, desc sets the first and
// uniq the second. No builder sets both.
TagDef asc(std::string name, std::string key) { return {std::move(name), std::move(key), false, false}; }
TagDef desc(std::string name, std::string key) { return {std::move(name), std::move(key), true, false}; }
// uniq is used once in the whole catalogue, for CUADER5's MODALIDAD tag.
TagDef uniq(std::string name, std::string key) { return {std::move(name), std::move(key), false, true}; }

// Seed texts are read as UTF-8, so characters beyond ASCII reach the QString intact, such as the €
// in EXPLOTA's Moneda or the É in PATRON's template name.
QVariant text(const char* utf8) { return QString::fromUtf8(utf8); }
// Stores a placeholder instead of a value: the row keeps the InstallValue itself until
// resolveSeedRow swaps it for the lookup's text.
QVariant install(InstallValue v) { return QVariant::fromValue(v); }

// Assembles a definition. Every other TableDef member keeps its default; withoutIndex, fitosa and
// workTable change hasIndex, codePage and notDeletedCondition afterwards. seeds defaults to empty,
// so a table given no seeds has no rows to start with.
TableDef table(std::string name, std::vector<FieldSpec> fields, std::vector<TagDef> tags,
               std::vector<SeedRow> seeds = {}) {
  TableDef t;
  t.name = std::move(name);
  t.fields = std::move(fields);
  t.tags = std::move(tags);
  // Each SeedRow is a list of name/value pairs and names only the fields it fills.
  t.seeds = std::move(seeds);
  return t;
}

// Used for FRECU2, CONTROL and HACIDIS, which are also the tables defined here with an empty tag
// list. Takes the definition by value and returns the changed copy.
TableDef withoutIndex(TableDef t) {
  t.hasIndex = false;
  return t;
}

// ---------------------------------------------------------------------------------------------
// Holdings, plots, enclosures

TableDef explota() {
  // Each of the four tags orders by one column. The seed row fills only three fields. Its NExplota
  // "   1" is the holding number right-aligned in 4 characters, the same text PROVEEDO's, CODIGOS'
  // and CONCEPTO's seeds put in their NExplota.
  return table("EXPLOTA",
               layout({
                   C("NExplota", 4),
                   C("Nombre", 70),
                   C("DomiEx", 70),
                   C("CpostalEx", 5),
                   C("LocaEx", 70),
                   C("ProvinEx", 70),
                   C("NumeroRe", 20),
                   C("NumeroRe2", 20),
                   C("Nif", 10),
                   C("MailEx", 70),
                   C("TeleEx1", 10),
                   C("TeleEx2", 10),
                   C("NombreRe", 50),
                   C("TipoRe", 20),
                   C("NifRe", 10),
                   C("Domicilio", 50),
                   C("Cpostal", 5),
                   C("Localidad", 20),
                   C("Provincia", 15),
                   C("Telefono1", 10),
                   C("Telefono2", 10),
                   C("Fax", 10),
                   C("Mail", 70),
                   each(C("Observa", 50), 1, 4),
                   C("Anotacion", 1),
                   C("NumFactu", 12),
                   L("FactuL"),
                   L("FactuCoL"),
                   L("Canarias"),
                   C("Moneda", 2),
                   L("EDirecta"),
                   each(C("NomApli", 40), 1, 4),
                   each(C("NifApli", 10), 1, 4),
                   each(C("CarApli", 14), 1, 4),
                   each(C("TipApli", 15), 1, 4),
                   each(C("NomAse", 40), 1, 2),
                   each(C("NifAse", 10), 1, 2),
                   each(C("RopoAse", 14), 1, 2),
                   C("NomOper1", 40),
                   C("NifOper1", 10),
                   C("IdeOper1", 20),
                   C("TipoEx", 60),  // written "TipoEx  " in the old creation list; stored trimmed
                   each(C("DesEqui", 40), 1, 12),
                   each(N("Cuba", 4), 1, 12),
                   each(C("CenEqui", 15), 1, 12),
                   each(C("FAEqui", 10), 1, 12),
                   each(C("FUEqui", 10), 1, 12),
                   C("Texto", 200),
                   N("Superficie", 8, 4),
                   N("Plantas", 8),
                   L("NoExenta"),
                   D("FechaCon"),
               }),
               {
                   asc("NEXPLOTA", "NExplota"),
                   asc("NOMBRE", "Nombre"),
                   asc("NIF", "Nif"),
                   asc("SUPERFICIE", "Superficie"),
               },
               {
                   {{"NExplota", text("   1")}, {"Nombre", text("EXPLOTACION NUMERO UNO")}, {"Moneda", text("€ ")}},
               });
}

TableDef parcelas() {
  // The one tag joins the 4-character NExplota and the 3-character NParcela into a 7-character
  // key. Rows therefore sort by holding first and by plot within the holding.
  return table("PARCELAS",
               layout({
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("Nombre", 50),
                   N("Latitud", 11, 6),
                   N("Longitud", 11, 6),
                   N("Superficie", 8, 4),
                   N("Plantas", 8),
                   each(C("Nota", 50), 1, 4),
                   C("Anotacion", 1),
                   C("Concepto1", 50),
                   C("Ubicado1", 50),
                   C("Concepto2", 50),
                   C("Ubicado2", 50),
                   C("Concepto3", 50),
                   C("Ubicado3", 50),
                   L("Marca"),
               }),
               {asc("PARCELAS", "NExplota+NParcela")});
}

TableDef recintos() {
  // Besides the program's own holding, plot and enclosure numbers, each row carries the separate
  // Provincia, Municipio, Agregado, Zona, Poligono, Parcela and Recinto columns. Both Superficie
  // and SuperTra keep 4 decimals.
  return table("RECINTOS",
               layout({
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   D("Fecha"),
                   C("Provincia", 3),
                   C("Municipio", 3),
                   C("Agregado", 3),
                   C("Zona", 3),
                   C("Poligono", 3),
                   C("Parcela", 5),
                   C("Recinto", 3),
                   C("Localidad", 20),
                   N("Superficie", 8, 4),
                   N("SuperTra", 8, 4),
                   N("Plantas", 8),
                   each(C("Nota", 50), 1, 4),
                   L("Cuaderno"),
                   C("UsoSig1", 40),
                   C("UsoSig", 15),
                   C("SecaRi", 12),
                   C("AirePro", 12),
                   C("SisteCer", 12),
                   C("SiAgua", 4),
               }),
               // the enclosures of a plot stay in the order they were added: no NRecinto here
               {asc("RECINTOS", "NExplota+NParcela")});
}

// ---------------------------------------------------------------------------------------------
// Farm register

TableDef cuaderno() {
  // The key begins with CAMPANA, so one enclosure can have an entry per campaign. Within a
  // campaign the order is holding, plot, enclosure. The key is the four character fields side by
  // side: 4+4+3+3 = 14 characters.
  return table("CUADERNO",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("Provincia", 3),
                   C("Municipio", 3),
                   C("Poligono", 3),
                   C("Parcela", 5),
                   C("Recinto", 3),
                   C("Localidad", 20),
                   N("Superficie", 8, 4),
                   N("SuperTra", 8, 4),
                   N("SuperCul", 8, 4),
                   N("Plantas", 8),
                   each(C("Nota", 50), 1, 4),
                   L("Cuaderno"),
                   C("UsoSig1", 40),
                   C("UsoSig", 15),
                   C("SecaRi", 12),
                   C("AirePro", 12),
                   C("SisteCer", 12),
                   C("SiAgua", 4),
               }),
               {asc("CUADERNO", "CAMPANA+NExplota+NParcela+NRecinto")});
}

// The tags of the register sections. CUADER2 has the first four only; CUADER5 adds MODALIDAD.
// Tag 2 repeats NExplota after the date: the key is built exactly so.
std::vector<TagDef> sectionTags(int count = 5) {
  // DTOS turns Fecha into sortable text, so dates order by year, month and day inside a key.
  // PARCHE28G and HORA are the two tags that do not begin with CAMPANA+NExplota.
  std::vector<TagDef> tags = {
      asc("IDENTIFI", "CAMPANA+NExplota+Identifi+Identi2+DTOS(Fecha)"),
      asc("CAMPANA", "CAMPANA+NExplota+DTOS(Fecha)+NExplota+NParcela+NRecinto"),
      asc("CAMPANA2", "CAMPANA+NExplota+NParcela+NRecinto+DTOS(Fecha)"),
      asc("PARCHE28G", "Identifi+Identi2"),
      asc("HORA", "DTOS(Fecha)+Hora"),
  };
  // resize keeps the tags in the order written. The default 5 keeps all of them; CUADER2's 4 keeps
  // IDENTIFI to PARCHE28G and drops HORA.
  tags.resize(count);
  return tags;
}

// section 1: plant-protection treatments
TableDef cuader1() {
  // Section 1 has the widest layout of the sections. It holds product, dose, applicator, adviser
  // and equipment columns, plus NOrden and FOrden, two columns that the order headers and APLICADE
  // also carry.
  return table("CUADER1",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("Objeto", 2),
                   C("Cultivo", 15),
                   C("Plaga", 15),
                   C("FitoNom", 15),
                   C("FitoAct", 15),
                   C("FitoNum", 8),
                   N("FitoCan", 8, 2),
                   N("FitoVol", 6),
                   C("Observa", 20),
                   N("Superficie", 8, 4),
                   N("Dosis", 7, 3),
                   N("LitrosCal", 6),
                   N("SuperTra", 8, 4),
                   N("SuperCul", 8, 4),
                   C("NifApli", 10),
                   C("CarApli", 14),
                   C("NifAse", 10),
                   C("RopoAse", 14),
                   C("DesEqui", 10),
                   N("Cuba", 4),
                   C("CenEqui", 15),
                   C("Eficacia", 10),
                   N("Precio", 8, 2),
                   N("Importe", 8, 2),
                   C("NOrden", 8),
                   D("FOrden"),
                   C("JustiAl", 15),
                   C("TiMedida", 15),
                   C("InMedida", 15),
                   D("FeMedida"),
               }),
               sectionTags());
}

// section 2: analyses of plant-protection products (Hora before Fecha, never written)
TableDef cuader2() {
  // Apart from the swapped Hora and Fecha, the front columns match the other sections. The extra
  // Muestra column sits right after NRecinto. Access by name is unaffected; only file order
  // differs.
  return table("CUADER2",
               layout({
                   C("CAMPANA", 4),
                   C("Hora", 8),
                   D("Fecha"),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("Muestra", 2),
                   C("Objeto", 2),
                   C("Cultivo", 15),
                   C("NombreLa", 30),
                   C("DomiciLa", 30),
                   C("Boletin", 10),
                   C("Materia", 10),
                   C("Concentra", 10),
                   C("Observa", 20),
               }),
               sectionTags(4));
}

// section 3: harvest sold
TableDef cuader3() {
  // Kilos is a whole number of up to 7 digits. The receiver is kept as name, address and town text
  // in this same row.
  return table("CUADER3",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("Cultivo", 15),
                   N("Kilos", 7),
                   C("RecepNom", 30),
                   C("RecepDom", 30),
                   C("RecepLoc", 20),
                   C("Observa", 20),
               }),
               sectionTags());
}

// section 4: fertilisation
TableDef cuader4() {
  // Momento and TipoFer are single-digit numbers. The Tan, Total and GrP groups come in threes,
  // with names ending in Ni, Fo and Po, so every nutrient has one column in each group.
  return table("CUADER4",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   N("Momento", 1),
                   C("Cultivo", 15),
                   N("ProduEst", 8, 2),
                   N("ProduFin", 8, 2),
                   N("TipoFer", 1),
                   C("TipoAbo", 15),
                   C("Riqueza", 10),
                   N("KilosH", 8, 2),
                   C("Observa", 40),
                   L("FRiego"),
                   N("TanNi", 5, 2),
                   N("TanFo", 5, 2),
                   N("TanPo", 5, 2),
                   N("TotalNi", 8, 2),
                   N("TotalFo", 8, 2),
                   N("TotalPo", 8, 2),
                   N("GrPNi", 8, 2),
                   N("GrPFo", 8, 2),
                   N("GrPPo", 8, 2),
                   C("DiasRI", 3),
                   N("Precio", 8, 4),
                   N("Importe", 9, 2),
                   N("SuperTra", 8, 4),
                   N("Recintos", 3),
                   C("Periodo", 10),
                   N("TotalKi", 9, 2),
                   N("Plantas", 8),
                   N("PlantasH", 8),
               }),
               sectionTags());
}

// section 5: tillage and sowing
TableDef cuader5() {
  // Starts from the five section tags, so MODALIDAD becomes the sixth tag in the list.
  std::vector<TagDef> tags = sectionTags();
  tags.push_back(uniq("MODALIDAD", "Modalidad"));  // one entry per distinct modality text
  return table("CUADER5",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   N("Tipo", 1),
                   C("Cultivo", 15),
                   C("Modalidad", 20),
                   N("Dosis", 8, 2),
                   C("Observa", 40),
                   N("SuperTra", 8, 4),
                   N("Recintos", 3),
               }),
               std::move(tags));
}

// section 6: irrigation
TableDef cuader6() {
  // Riegos and DiasRI-style counts are kept as text here (Riegos is 3 characters), next to the
  // numeric Horas, Emisor and Caudal. The five Con columns share width 8 with 2 decimals.
  return table("CUADER6",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("Cultivo", 15),
                   C("Observa", 40),
                   C("Periodo", 10),
                   C("Riegos", 3),  // "Riegos " in the old creation list; stored trimmed
                   N("Horas", 5, 2),
                   N("Emisor", 4),
                   N("Caudal", 7, 2),
                   N("Plantas", 8),
                   N("PlantasH", 8),
                   N("SuperTra", 8, 4),
                   N("Recintos", 3),
                   N("Precio", 8, 2),
                   N("Importe", 9, 2),
                   N("TotalM3", 8),
                   N("ConDP", 8, 2),
                   N("ConDH", 8, 2),
                   N("ConDS", 8, 2),
                   N("ConPH", 8, 2),
                   N("ConPS", 8, 2),
               }),
               sectionTags());
}

// Sections 7 and 8 hold the SIGPAC parcel (cut to 3) and enclosure in NParcela and NRecinto.
// section 7: plant cover
TableDef cuader7() {
  // There are no separate Parcela and Recinto columns here. The section tags built on
  // NExplota+NParcela+NRecinto therefore order these rows by the values placed in NParcela and
  // NRecinto.
  return table("CUADER7",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("Provincia", 3),
                   C("Municipio", 3),
                   C("Poligono", 3),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("NExpe", 12),
                   C("NAno", 3),
                   C("Cultivo", 15),
                   N("SuperTra", 8, 4),
                   C("Anchura", 10),
                   C("Metodo", 14),
                   C("FechaSie", 10),
                   C("FechaSga", 10),
                   C("FechaApr", 10),
                   C("FechaAbo", 10),
                   C("FechaApl", 10),
                   C("FitoAct", 10),
                   C("FitoNum", 10),
                   C("Observa", 40),
               }),
               sectionTags());
}

// section 8: pruning remains
TableDef cuader8() {
  // Same front as section 7. FechaPod, FechaTri and FechaEsp are 10-character text, not date
  // columns, so no DTOS key could be built on them.
  return table("CUADER8",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("Provincia", 3),
                   C("Municipio", 3),
                   C("Poligono", 3),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("NExpe", 12),
                   C("NAno", 3),
                   C("Cultivo", 15),
                   N("SuperTra", 8, 4),
                   C("FechaPod", 10),
                   C("FechaTri", 10),
                   C("FechaEsp", 10),
                   C("Observa", 40),
               }),
               sectionTags());
}

// fertiliser catalogue
TableDef fertili() {
  // FERTILI has no NExplota column, so the rows are not split by holding. Its two tags order by
  // code and by description as stored.
  return table("FERTILI",
               layout({
                   C("Codigo", 6),
                   C("Concepto", 40),
                   N("Precio", 8, 4),
                   N("CMXH", 7, 2),
                   C("Observa1", 60),
                   L("FRiego"),
                   N("TanNi", 5, 2),
                   N("TanFo", 5, 2),
                   N("TanPo", 5, 2),
               }),
               {
                   asc("CODIGO", "Codigo"),
                   asc("CONCEPTO", "Concepto"),
               });
}

// ---------------------------------------------------------------------------------------------
// Economics

TableDef proveedo() {
  // The seed row gives code 000 to a supplier named "Sin especificar", so a new table starts with
  // that entry under holding 1.
  return table("PROVEEDO",
               layout({
                   C("NExplota", 4),
                   C("Codigo", 3),
                   C("Grupo", 3),
                   C("Nombre", 50),
                   C("Nif", 10),
                   C("Codigas", 3),
                   C("Domicilio", 50),
                   C("Cpostal", 5),
                   C("Localidad", 20),
                   C("Provincia", 15),
                   C("Telefono1", 10),
                   C("Telefono2", 10),
                   C("Mail", 50),
                   each(C("Observa", 50), 1, 4),
               }),
               {
                   asc("CODIGO", "Codigo"),
                   asc("NOMBRE", "Nombre"),
               },
               {
                   {{"NExplota", text("   1")}, {"Codigo", text("000")}, {"Nombre", text("Sin especificar")}},
               });
}

TableDef codigos() {
  // Four fixed groups, 001 to 004, are seeded. The tag takes the name of its own column, in mixed
  // case like the column.
  return table("CODIGOS",
               layout({
                   C("NExplota", 4),
                   C("Codigo", 3),
                   C("NomCodigo", 30),
               }),
               {asc("Codigo", "Codigo")},
               {
                   // only the first fixed group carries the holding number
                   {{"NExplota", text("   1")}, {"Codigo", text("001")}, {"NomCodigo", text("Productos fitosanitarios")}},
                   {{"Codigo", text("002")}, {"NomCodigo", text("Fertilizantes y otros")}},
                   {{"Codigo", text("003")}, {"NomCodigo", text("Combustible")}},
                   {{"Codigo", text("004")}, {"NomCodigo", text("Maquinaria")}},
               });
}

TableDef gastos() {
  // All ten tags begin with NExplota and end with DTOS(Fecha). Every order therefore keeps one
  // holding's rows together and dated; the tags differ only in which of NParcela, CAMPANA, Codigo
  // and Proveedo come in between.
  return table("GASTOS",
               layout({
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Codigo", 3),
                   C("Proveedo", 3),
                   C("Concepto", 30),
                   N("Tipo", 1),
                   N("Precio", 11, 4),
                   N("Cantidad", 10, 2),
                   N("Importe", 10, 2),
                   N("PorIVA", 5, 2),
                   N("IVA", 10, 2),
                   N("Total", 11, 2),
                   D("FPago"),
                   each(C("Observa", 60), 1, 3),
                   C("NombrePr", 50),
                   C("NifPr", 10),
                   C("MACTIVA", 50),
                   C("NRegistro", 8),
               }),
               {
                   asc("UNO", "NExplota+NParcela+CAMPANA+DTOS(Fecha)"),
                   asc("DOS", "NExplota+NParcela+CAMPANA+Codigo+DTOS(Fecha)"),
                   asc("TRES", "NExplota+NParcela+Codigo+DTOS(Fecha)"),
                   asc("CUATRO", "NExplota+CAMPANA+Codigo+DTOS(Fecha)"),
                   asc("CINCO", "NExplota+Codigo+DTOS(Fecha)"),
                   asc("SEIS", "NExplota+NParcela+CAMPANA+Proveedo+DTOS(Fecha)"),
                   asc("SIETE", "NExplota+NParcela+Proveedo+DTOS(Fecha)"),
                   asc("OCHO", "NExplota+CAMPANA+Proveedo+DTOS(Fecha)"),
                   asc("NUEVE", "NExplota+Proveedo+DTOS(Fecha)"),
                   asc("DIEZ", "NExplota+DTOS(Fecha)"),
               });
}

// machinery log
TableDef almacen() {
  // The only tag is built with desc, so NCodigo+NConcepto+DTOS(Fecha) runs from the highest key
  // down. For one code and concept, the latest date comes first.
  return table("ALMACEN",
               layout({
                   C("NExplota", 4),
                   D("Fecha"),
                   C("NCodigo", 3),
                   C("NConcepto", 3),
                   C("Proveedo", 3),
                   C("Concepto", 40),
                   C("Contador", 12),
                   N("Importe", 11, 2),
                   each(C("Observa", 60), 1, 3),
               }),
               {desc("NCODIGO", "NCodigo+NConcepto+DTOS(Fecha)")});
}

TableDef produ() {
  // A plain CantiBru and a plain Cantidad come before their runs, giving CantiBru, CantiBru1 to
  // CantiBru5 and the same for Cantidad. Rendto has RendtoX between it and Rendto1. Tags DOS,
  // CUATRO, SEIS and OCHO end on the three Calidad columns; the other five end on DTOS(Fecha).
  return table("PRODU",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("Proveedo", 3),
                   C("Calidad", 10),
                   C("Calidad2", 10),
                   C("Calidad3", 10),
                   C("Concepto", 90),
                   C("Producto", 15),
                   N("CantiBru", 10, 2),
                   each(N("CantiBru", 10, 2), 1, 5),
                   N("Cantidad", 10, 2),
                   each(N("Cantidad", 10, 2), 1, 5),
                   N("Precio", 11, 4),
                   N("Importe", 10, 2),
                   N("Rendto", 6, 2),
                   N("RendtoX", 6, 2),
                   each(N("Rendto", 6, 2), 1, 5),
                   L("FactorR"),
                   each(C("Observa", 60), 1, 3),
                   N("PorDC", 5, 2),
                   N("PorIV", 5, 2),
                   N("PorIR", 5, 2),
                   N("ImporDC", 10, 2),
                   N("ImporIV", 10, 2),
                   N("ImporIR", 10, 2),
                   N("ImporNE", 10, 2),
                   N("BaseIV", 10, 2),
                   N("BaseIR", 10, 2),
                   N("Jornales", 6, 2),
                   N("PreJor", 6, 2),
                   N("ImporJor", 10, 2),
                   N("Jornales2", 6, 2),
                   N("PreJor2", 6, 2),
                   N("ImporJor2", 10, 2),
                   N("Jornales3", 6, 2),
                   N("PreJor3", 6, 2),
                   N("ImporJor3", 10, 2),
                   N("JornalesT", 6, 2),
                   N("PreJorT", 6, 2),
                   N("ImporJorT", 10, 2),
                   N("Combusti", 10, 2),
                   N("OtrosGas", 10, 2),
                   N("TotalGas", 10, 2),
                   C("NumFactu", 12),
                   D("FPago"),
               }),
               {
                   asc("UNO", "NExplota+NParcela+CAMPANA+DTOS(Fecha)"),
                   asc("DOS", "NExplota+NParcela+CAMPANA+Calidad+Calidad2+Calidad3"),
                   asc("TRES", "NExplota+NParcela+Calidad+Calidad2+Calidad3+DTOS(Fecha)"),
                   asc("CUATRO", "NExplota+CAMPANA+Calidad+Calidad2+Calidad3"),
                   asc("CINCO", "NExplota+Calidad+Calidad2+Calidad3+DTOS(Fecha)"),
                   asc("SEIS", "NExplota+NParcela+CAMPANA+Proveedo+Calidad+Calidad2+Calidad3"),
                   asc("SIETE", "NExplota+NParcela+Proveedo+Calidad+Calidad2+Calidad3+DTOS(Fecha)"),
                   asc("OCHO", "NExplota+CAMPANA+Proveedo+Calidad+Calidad2+Calidad3"),
                   asc("NUEVE", "NExplota+Proveedo+Calidad+Calidad2+Calidad3+DTOS(Fecha)"),
               });
}

// Created empty; its first row comes with the index file (conceptoSeedRow).
TableDef concepto() {
  // Both tags sort Concepto through UPPER, so descriptions that differ only in letter case fall
  // together. NCODIGO keeps concepts under their group and number. NCODIGO2 leaves the number out,
  // giving an alphabetical list within each group.
  return table("CONCEPTO",
               layout({
                   C("NExplota", 4),
                   C("NCodigo", 3),
                   C("NConcepto", 3),
                   C("Concepto", 40),
                   C("MACTIVA", 50),
                   C("NRegistro", 8),
                   N("CMXH", 7, 3),
                   N("CMXHL", 7, 3),
                   N("LitrosCal", 6),
                   C("PlazoSe", 3),
                   N("Precio", 8, 2),
                   N("Cantidad", 10, 2),
                   each(C("Observa", 60), 1, 3),
                   C("FitoToxi", 3),
                   C("Objeto", 15),
                   C("Justifi", 80),
                   L("FRiego"),
                   N("TanNi", 5, 2),
                   N("TanFo", 5, 2),
                   N("TanPo", 5, 2),
               }),
               {
                   asc("NCODIGO", "NCodigo+NConcepto+UPPER(Concepto)"),
                   asc("NCODIGO2", "NCodigo+UPPER(Concepto)"),
               });
}

// scratch table of the multi-campaign summaries
TableDef saldo() {
  // Five runs of ten numeric columns, T1 to T10 through TTTTT1 to TTTTT10, each 11 wide with 2
  // decimals, follow the holding, plot and name columns. The one tag orders by NParcela alone.
  return table("SALDO",
               layout({
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("Nombre", 50),
                   each(N("T", 11, 2), 1, 10),
                   each(N("TT", 11, 2), 1, 10),
                   each(N("TTT", 11, 2), 1, 10),
                   each(N("TTTT", 11, 2), 1, 10),
                   each(N("TTTTT", 11, 2), 1, 10),
               }),
               {asc("SALDO", "NParcela")});
}

// ---------------------------------------------------------------------------------------------
// Operators, products, official register, lots, supplies

// official register of plant-protection products, DOS code page
TableDef fitosa() {
  // Kept in a local rather than returned at once, so codePage can be set before it leaves.
  TableDef t = table("FITOSA",
                     layout({
                         C("Registro", 8),
                         D("Fecha"),
                         C("Nombre", 50),
                         C("Formulado", 50),
                         C("Titular", 50),
                         C("Texto", 165),
                     }),
                     {
                         asc("REGISTRO", "Registro"),
                         asc("NOMBRE", "Nombre"),
                         asc("FORMULADO", "Formulado"),
                         asc("TITULAR", "Titular"),
                         asc("FECHA", "DTOS(Fecha)"),
                     });
  // The only definition here given a code page; every other table keeps TableDef's default.
  t.codePage = CodePage::Dos850;
  return t;
}

TableDef operador() {
  // The first columns follow PROVEEDO's order, with Tipo and RopoOper inserted after Grupo. The
  // contract part repeats EXPLOTA's applicator runs, but with 8 equipment slots instead of 12.
  return table("OPERADOR",
               layout({
                   C("NExplota", 4),
                   C("Codigo", 3),
                   C("Grupo", 3),
                   C("Tipo", 1),
                   C("RopoOper", 14),
                   C("Nombre", 50),
                   C("Nif", 10),
                   C("Codigas", 3),
                   C("Domicilio", 50),
                   C("Cpostal", 5),
                   C("Localidad", 20),
                   C("Provincia", 15),
                   C("Telefono1", 10),
                   C("Telefono2", 10),
                   C("Mail", 50),
                   each(C("Observa", 50), 1, 4),
                   C("NOrden", 8),
                   N("PorIVA", 5, 2),
                   // contract data of an applicator company
                   C("NombreRe", 50),
                   C("NifRe", 10),
                   each(C("NomApli", 40), 1, 4),
                   each(C("NifApli", 10), 1, 4),
                   each(C("CarApli", 14), 1, 4),
                   each(C("TipApli", 15), 1, 4),
                   each(C("DesEqui", 40), 1, 8),
                   each(N("Cuba", 4), 1, 8),
                   each(C("CenEqui", 15), 1, 8),
                   each(C("FAEqui", 10), 1, 8),
                   each(C("FUEqui", 10), 1, 8),
                   N("Aplica", 1),
                   N("Maquina", 1),
               }),
               {
                   asc("CODIGO", "Codigo"),
                   asc("NOMBRE", "Nombre"),
               });
}

// Lots bought. Cantidad and Observa1-3 appear twice; access by name reaches the first.
std::vector<FieldSpec> lotLayout() {
  // Returns a new vector on every call, so ADQUISI and SUMINIS each get their own copy. Many names
  // match PRODUFI's product columns, but Concepto and MACTIVA are 15 wide here, not 40 and 50.
  // Utiliza and Queda are added after Cantidad.
  return layout({
      C("NCodigo", 3),
      C("Codigo", 6),
      C("Concepto", 15),
      C("MACTIVA", 15),
      C("Titular", 50),
      C("NRegistro", 8),
      N("CMXH", 7, 3),
      N("CMXHL", 7, 3),
      N("LitrosCal", 6),
      C("PlazoSe", 3),
      N("Precio", 8, 2),
      N("Cantidad", 10, 2),
      N("Utiliza", 10, 2),
      N("Queda", 10, 2),
      each(C("Observa", 60), 1, 3),
      C("FitoToxi", 3),
      C("IndiToxi", 1),
      C("Objeto", 15),
      C("Justifi", 80),
      C("Ubicado1", 50),
      C("Foto", 70),
      C("Texto", 95),
      each(C("Observa", 50), 1, 3),  // second fields of these names, never reached
      C("Observa4", 50),
      C("SL", 1),
      D("FCadu"),
      C("NifOper", 10),
      C("RopoOper", 14),
      D("Fecha"),
      C("Lote", 15),
      C("Nombre", 50),
      C("Nif", 10),
      C("RopoSumi", 14),
      C("Domicilio", 50),
      C("Cpostal", 5),
      C("Localidad", 20),
      C("Provincia", 15),
      N("PrecioV", 8, 2),
      N("Cantidad", 10, 2),  // second field of this name, never reached
      N("Importe", 10, 2),
      N("PorIVA", 5, 2),
      N("IVA", 10, 2),
      N("ImpTotal", 11, 2),
  });
}

TableDef adquisi() {
  // Both tags use the key NifOper+DTOS(Fecha), one built with desc and one with asc. One
  // operator's lots can be read newest first or oldest first.
  return table("ADQUISI", lotLayout(),
               {
                   desc("NIFOPER", "NifOper+DTOS(Fecha)"),
                   asc("NIFOPER2", "NifOper+DTOS(Fecha)"),
               });
}

// A supply: the lot layout, then the source lot as it stood before the supply.
TableDef suminis() {
  // The third tag adds the purchase year as four characters (STR(YEAR(Fecha),4)), then
  // registration number and lot. Rows of one product lot within an operator's year therefore sit
  // together, in date order.
  return table("SUMINIS",
               join(lotLayout(), layout({
                                     C("Nombre1", 50),
                                     C("Nif1", 10),
                                     C("RopoSumi1", 14),
                                     C("Domicilio1", 50),
                                     C("Cpostal1", 5),
                                     C("Localidad1", 20),
                                     C("Provincia1", 15),
                                     D("Fecha1"),
                                     N("Cantidad1", 10, 2),
                                     N("Utiliza1", 10, 2),
                                     N("Queda1", 10, 2),
                                 })),
               {
                   desc("NIFOPER", "NifOper+DTOS(Fecha)"),
                   asc("NIFOPER2", "NifOper+DTOS(Fecha)"),
                   asc("NIFOPER3", "NifOper+STR(YEAR(Fecha),4)+NRegistro+Lote+DTOS(Fecha)"),
               });
}

// product catalogue; Observa1-3 appear twice
TableDef produfi() {
  // NOMBRE and MACTIVA sort through UPPER, so letter case never separates entries. CODIGO,
  // NREGISTRO, INDITOXI and TITULAR use the fields as stored.
  return table("PRODUFI",
               layout({
                   C("NCodigo", 3),
                   C("Codigo", 6),
                   C("Concepto", 40),
                   C("MACTIVA", 50),
                   C("Titular", 50),
                   C("NRegistro", 8),
                   N("CMXH", 7, 3),
                   N("CMXHL", 7, 3),
                   N("LitrosCal", 6),
                   C("PlazoSe", 3),
                   N("Precio", 8, 2),
                   N("Cantidad", 10, 2),
                   each(C("Observa", 60), 1, 3),
                   C("FitoToxi", 3),
                   C("IndiToxi", 1),
                   C("Objeto", 15),
                   C("Justifi", 80),
                   C("Ubicado1", 50),
                   C("Foto", 70),
                   C("Texto", 95),
                   each(C("Observa", 50), 1, 3),  // second fields of these names, never reached
                   C("Observa4", 50),
                   C("SL", 1),
                   C("Lote", 10),
                   D("FCadu"),
               }),
               {
                   asc("CODIGO", "Codigo"),
                   asc("NOMBRE", "UPPER(Concepto)"),
                   asc("MACTIVA", "UPPER(MACTIVA)"),
                   asc("NREGISTRO", "NRegistro"),
                   asc("INDITOXI", "IndiToxi"),
                   asc("TITULAR", "Titular"),
               });
}

// ---------------------------------------------------------------------------------------------
// Treatment orders, applications, templates

// The header shared by applications (APLICA) and orders (ORDENES): 179 fields.
std::vector<FieldSpec> orderHeaderLayout() {
  // Built anew on each call, so APLICA and ORDENES get identical but separate field lists; only
  // their tags differ. The product slots are runs of 1 to 6, so slot 3's product is FitoNom3, its
  // dose Dosis3 and its amount Importe3. The plain Importe before that run is a field of its own.
  return layout({
      C("Titulo", 80),
      L("LImportes"),
      C("NOrden", 8),
      D("FOrden"),
      D("FLimite"),
      C("NombreEx", 70),
      C("NifEx", 10),
      C("NombreRe", 50),
      C("NifRe", 10),
      C("Domicilio", 50),
      C("Cpostal", 5),
      C("Localidad", 20),
      C("Provincia", 15),
      C("TeleEx1", 10),
      C("CAMPANA", 4),
      D("Fecha"),
      C("Hora", 8),
      C("Identifi", 10),
      C("Identi2", 1),
      C("NExplota", 4),
      C("NParcela", 3),
      C("NRecinto", 3),
      C("Objeto", 2),
      C("Cultivo", 15),
      C("NifApli", 10),
      C("CarApli", 14),
      C("NomApli", 40),
      C("NifAplix", 10),
      C("CarAplix", 14),
      C("NomAplix", 40),
      C("NifAse", 10),
      C("RopoAse", 14),
      C("NomAse", 40),
      C("DesEqui", 10),
      N("Cuba", 4),
      C("CenEqui", 15),
      C("Observa", 20),
      C("NCodigo", 3),
      N("Superficie", 8, 4),
      N("SuperTra", 8, 4),
      N("SuperCul", 8, 4),
      // six product slots
      each(C("NombreAd", 50), 1, 6),
      each(C("NifAd", 10), 1, 6),
      each(D("FechaAd"), 1, 6),
      each(C("Lote", 15), 1, 6),
      each(C("Plaga", 15), 1, 6),
      each(C("FitoNom", 15), 1, 6),
      each(C("FitoAct", 15), 1, 6),
      each(C("FitoNum", 8), 1, 6),
      each(N("Dosis", 7, 3), 1, 6),
      each(C("SL", 1), 1, 6),
      each(C("PlazoSe", 3), 1, 6),
      each(N("CMXH", 7, 3), 1, 6),
      each(N("CMXHL", 7, 3), 1, 6),
      each(N("LitrosCal", 6), 1, 6),
      each(N("Precio", 8, 2), 1, 6),
      each(N("FitoCan", 10, 2), 1, 6),
      each(N("FitoVol", 6), 1, 6),
      N("Importe", 10, 2),
      each(N("Importe", 10, 2), 1, 6),
      each(C("Eficacia", 10), 1, 6),
      each(C("FitoToxi", 3), 1, 6),
      C("Plaga11", 80),
      C("Plaga22", 80),
      each(C("Justifi", 80), 1, 3),
      C("Condicion1", 80),
      C("Condicion2", 80),
      C("Observa1", 80),
      C("Observa2", 80),
      L("Terminar"),
      L("Anotar"),
      C("NumePro", 1),
      C("NumeRec", 2),
      C("JustiAl", 15),
      C("TiMedida", 15),
      C("InMedida", 15),
      D("FeMedida"),
  });
}

// Orders key on the adviser (NifAse), applications on the applicator firm (NifApli).
std::vector<TagDef> orderHeaderTags(const std::string& issuer) {
  // issuer becomes the first term of every key. For APLICA, the NIFASE key reads
  // NifApli+NExplota+DTOS(FOrden)+NOrden, so the tag keeps the name NIFASE although it orders by
  // NifApli. ANO and ANOASC hold the same key in opposite directions. LEFT(NOrden,4) takes the
  // first four characters of the order number.
  return {
      desc("NIFASE", issuer + "+NExplota+DTOS(FOrden)+NOrden"),
      desc("ANO", issuer + "+LEFT(NOrden,4)"),
      asc("ANOASC", issuer + "+LEFT(NOrden,4)"),
  };
}

// The enclosure rows of an application (APLICAR) or an order (ORDENESR): 20 fields.
std::vector<FieldSpec> orderEnclosureLayout() {
  // The layout shared by APLICAR and ORDENESR. Each row ties back to a header row through NifAse,
  // NOrden and FOrden, and holds one enclosure's SIGPAC references and surfaces.
  return layout({
      C("CAMPANA", 4),
      C("NExplota", 4),
      C("NParcela", 3),
      C("NRecinto", 3),
      C("Cultivo", 15),
      C("NOrden", 8),
      C("NifAse", 10),
      D("FOrden"),
      C("Hora", 8),
      C("Identifi", 10),
      C("Identi2", 1),
      C("Provincia", 3),
      C("Municipio", 3),
      C("Poligono", 3),
      C("Parcela", 5),
      C("Recinto", 3),
      C("Localidad", 20),
      N("Superficie", 8, 4),
      N("SuperTra", 8, 4),
      N("SuperCul", 8, 4),
  });
}

// Pairs each shared layout with its tags, so a change to the header or enclosure layout reaches
// both tables.
TableDef aplica() { return table("APLICA", orderHeaderLayout(), orderHeaderTags("NifApli")); }
TableDef ordenes() { return table("ORDENES", orderHeaderLayout(), orderHeaderTags("NifAse")); }
// Both enclosure tables key on NifAse+NOrden+Hora, including APLICAR, even though its header
// APLICA keys on NifApli.
TableDef aplicar() { return table("APLICAR", orderEnclosureLayout(), {asc("APLICAR", "NifAse+NOrden+Hora")}); }
TableDef ordenesr() { return table("ORDENESR", orderEnclosureLayout(), {asc("ORDENESR", "NifAse+NOrden+Hora")}); }

// Breakdown of an application per enclosure and product slot. Provin is the enclosure's SIGPAC
// province code, Provincia the holding's province name.
TableDef aplicade() {
  // Both tags begin with NifOper and the FOrden year as four characters. NIFOPER then follows
  // order number and time; NIFOPER2 follows FitoNum, lot and date. Superficie has 2 decimals here,
  // against the 4 of SuperTra and SuperCul.
  return table("APLICADE",
               layout({
                   C("CAMPANA", 4),
                   D("Fecha"),
                   C("Hora", 8),
                   C("Identifi", 10),
                   C("Identi2", 1),
                   C("NExplota", 4),
                   C("NParcela", 3),
                   C("NRecinto", 3),
                   C("Provin", 3),
                   C("Municipio", 3),
                   C("Poligono", 3),
                   C("Parcela", 5),
                   C("Recinto", 3),
                   C("Objeto", 2),
                   C("Cultivo", 15),
                   C("Plaga", 15),
                   C("FitoNom", 15),
                   C("FitoAct", 15),
                   C("FitoNum", 8),
                   N("FitoCan", 8, 2),
                   N("FitoVol", 6),
                   C("Observa", 20),
                   N("Superficie", 8, 2),
                   N("Dosis", 7, 3),
                   N("LitrosCal", 6),
                   N("SuperTra", 8, 4),
                   N("SuperCul", 8, 4),
                   C("NifApli", 10),
                   C("CarApli", 14),
                   C("NifAplix", 10),
                   C("CarAplix", 14),
                   C("NomAplix", 40),
                   C("NifAse", 10),
                   C("RopoAse", 14),
                   C("DesEqui", 10),
                   N("Cuba", 4),
                   C("CenEqui", 15),
                   C("Eficacia", 10),
                   N("Precio", 8, 2),
                   N("Importe", 8, 2),
                   C("NOrden", 8),
                   D("FOrden"),
                   C("JustiAl", 15),
                   C("TiMedida", 15),
                   C("InMedida", 15),
                   D("FeMedida"),
                   D("FechaAd"),
                   C("NombreAd", 50),
                   C("NifAd", 10),
                   C("NifOper", 10),
                   C("Lote", 15),
                   C("FitoToxi", 3),
                   C("NombreEx", 70),
                   C("NifEx", 10),
                   C("NombreRe", 50),
                   C("NifRe", 10),
                   C("Domicilio", 50),
                   C("Cpostal", 5),
                   C("Localidad", 20),
                   C("Provincia", 15),
                   C("TeleEx1", 10),
               }),
               {
                   asc("NIFOPER", "NifOper+STR(YEAR(FOrden),4)+NOrden+Hora"),
                   asc("NIFOPER2", "NifOper+STR(YEAR(FOrden),4)+FitoNum+Lote+DTOS(FOrden)"),
               });
}

// order templates; record 1 is the generic template
TableDef patron() {
  // The seed's Nombre starts with a blank. Because NOMBRE orders by Nombre as stored, that leading
  // blank sorts the generic template ahead of any name that begins with a letter or a digit.
  return table("PATRON",
               layout({
                   C("Nombre", 80),
                   C("Titulo", 80),
                   L("LPlaga"),
                   C("Plaga1", 80),
                   C("Plaga2", 80),
                   L("LJustifi"),
                   each(C("Justifi", 80), 1, 3),
                   L("LCondicio"),
                   C("Condicio1", 80),
                   C("Condicio2", 80),
                   L("LObserva"),
                   C("Observa1", 80),
                   C("Observa2", 80),
                   each(C("Pie", 150), 1, 5),
                   N("DiasDif", 3),
                   N("DiasDifA", 3),
                   L("LImportes"),
                   L("LAlterna"),
                   C("JustiAl", 15),
                   C("TiMedida", 15),
                   C("InMedida", 15),
                   each(C("FitoNom", 15), 1, 6),
                   each(C("FitoAct", 15), 1, 6),
                   each(C("FitoNum", 8), 1, 6),
                   each(C("Titular", 15), 1, 6),
                   each(C("SL", 1), 1, 6),
                   each(C("PlazoSe", 3), 1, 6),
                   each(N("CMXH", 7, 3), 1, 6),
                   each(N("CMXHL", 7, 3), 1, 6),
                   each(N("LitrosCal", 6), 1, 6),
                   each(N("Precio", 8, 2), 1, 6),
                   each(C("FitoToxi", 3), 1, 6),
                   each(D("FCadu"), 1, 6),
                   each(C("Objeto", 15), 1, 6),
                   N("Cantidad", 10, 2),
               }),
               {asc("NOMBRE", "Nombre")},
               {
                   {{"Nombre", text(" PLANTILLA GENÉRICA (Elegir productos de la lista de productos fitosanitarios)")}},
               });
}

// ---------------------------------------------------------------------------------------------
// Users, access log, alerts, agenda, settings, start-up control

// The program-wide settings record: one row, no index. DiasDifA appears twice (42 and 68);
// access by name reaches the first.
TableDef frecu2() {
  // No tags and one empty SeedRow, so a new FRECU2 holds one record with every field at its blank
  // value. Rutazip and RutazipA are 100 characters wide, matching kBackupPathWidth, the limit
  // backup paths are checked against before they are stored.
  return withoutIndex(table("FRECU2",
                            layout({
                                C("LTitu", 40),
                                L("LDoble"),
                                L("LFila"),
                                L("Previsu"),
                                L("LUsuario"),
                                C("Usuario", 10),
                                C("Rutazip", 100),
                                C("RutazipA", 100),
                                L("AlEntrar"),
                                L("AlSalir"),
                                L("Preguntar"),
                                C("RutaDocu", 100),
                                C("RutaAgen", 100),
                                C("Concepto", 30),
                                C("MACTIVA", 50),
                                C("NRegistro", 8),
                                N("Cantidad", 8, 2),
                                L("ColorToxi"),
                                N("NRegiOper", 5),
                                N("NRegiExpl", 5),
                                N("NRegiPatr", 5),
                                // default texts of treatment orders that nothing uses
                                C("Titulo", 80),
                                L("LPlaga"),
                                C("Plaga1", 80),
                                C("Plaga2", 80),
                                L("LJustifi"),
                                each(C("Justifi", 80), 1, 3),
                                L("LCondicio"),
                                C("Condicio1", 80),
                                C("Condicio2", 80),
                                L("LObserva"),
                                C("Observa1", 80),
                                C("Observa2", 80),
                                each(C("Pie", 150), 1, 5),
                                N("DiasDif", 3),
                                N("DiasDifA", 3),
                                L("LImportes"),
                                L("LAlterna"),
                                C("JustiAl", 15),
                                C("TiMedida", 15),
                                C("InMedida", 15),
                                // application contract
                                C("PlagaA", 40),
                                C("Tecnica", 40),
                                each(C("Pie", 150), 1, 18, "A"),
                                N("DiasDifA", 3),  // second field of this name, never reached
                                L("LImporteA"),
                                C("PlazoA", 3),
                                N("PrecioA", 8, 2),
                                C("LugarA", 20),
                                // register e-mail and PDF
                                each(C("Mail", 150), 1, 17),
                                L("CopiaPDF"),
                                L("VerPDF"),
                                L("EnvioPDF"),
                                N("ProveOrd", 1),
                            }),
                            {}, {SeedRow{}}));
}

TableDef alertas() {
  // The tag is built ascending. DESCEND applies only to the date part, so the order is login
  // ascending and, within a login, dates descending.
  return table("ALERTAS",
               layout({
                   D("Fecha"),
                   C("Usuario", 10),
                   C("Texto", 100),
                   N("Dias", 2),
                   L("AvisarD"),
                   L("AvisarM"),
                   L("AvisarA"),
               }),
               // newest due date first within one login
               {asc("FECHA", "Usuario+DESCEND(DTOS(Fecha))")});
}

TableDef agenda() {
  // The seed rows mix plain text with placeholders. The first row's Texto and the Ubicado of the
  // other two hold InstallValue entries for resolveSeedRow to fill.
  return table("AGENDA",
               layout({
                   C("Texto", 120),
                   C("Ubicado", 150),
               }),
               {
                   asc("TEXTO", "UPPER(Texto)"),
                   asc("UBICADO", "UPPER(Ubicado)"),
               },
               {
                   {{"Texto", install(InstallValue::SupportLine)}},
                   {{"Texto", text("DURVELA en internet")}, {"Ubicado", install(InstallValue::WebAddress)}},
                   {{"Texto", text("DURVELA correo electrónico")}, {"Ubicado", install(InstallValue::MailAddress)}},
               });
}

// start-up record: true only in a freshly created table
TableDef control() {
  // One logical field. The seed value is a plain bool, not an InstallValue, so resolveSeedRow
  // passes it through unchanged.
  return withoutIndex(table("CONTROL", layout({L("ControlCl6")}), {}, {{{"ControlCl6", true}}}));
}

TableDef accesos() {
  // The one tag is named Fecha and built with desc, so the newest access comes first. Inicio and
  // Fin are 10-character text, not date columns.
  return table("ACCESOS",
               layout({
                   D("Fecha"),
                   C("Inicio", 10),
                   C("Fin", 10),
                   C("Clave", 10),
                   C("Nombre", 35),
               }),
               {desc("Fecha", "DTOS(Fecha)")});
}

// Passw holds a libsodium password hash string (crypto_pwhash_str), which is shorter than
// crypto_pwhash_STRBYTES (128) whatever the cost settings.
TableDef usuarios() {
  // The seed fills only Clave, through InstallValue::Edition, and Nombre. Passw starts empty, so
  // the first user has no stored hash.
  return table("USUARIOS",
               layout({
                   C("Clave", 10),
                   C("Nombre", 35),
                   C("Passw", 128),
                   C("Impresor", 60),
               }),
               {asc("Clave", "Clave")},
               {
                   {{"Clave", install(InstallValue::Edition)}, {"Nombre", text("ESTE NOMBRE DEBE MODIFICARSE")}},
               });
}

// ---------------------------------------------------------------------------------------------
// Work and shipped tables

// one line of XFDF text per row
TableDef hacidis() { return withoutIndex(table("HACIDIS", layout({C("Datos", 250)}), {})); }

// Clears notDeletedCondition for PRODUCTOR, PARCE and LOCALIDA. HACIDIS goes through withoutIndex
// instead and keeps that flag at its default.
TableDef workTable(TableDef t) {
  t.notDeletedCondition = false;
  return t;
}

// Producers read from a workbook: sheet column n goes into field n.
TableDef productor() {
  // NExplota is field 17. After it, the run NOTA1 to NOTA60 and a plain NOTA take fields 18 to 78,
  // and Superficie is field 79, so by the sheet rule sheet columns 18 to 78 land in notes.
  return workTable(table("PRODUCTOR",
                         layout({
                             C("TIPO", 1),
                             C("DNI", 10),
                             C("NOMBRE", 40),
                             C("APE1", 40),
                             C("APE2", 40),
                             C("DOMICILIO", 40),
                             C("CPOSTAL", 10),
                             C("NPROVIN", 10),
                             C("NLOCA", 10),
                             C("TELEFONO", 10),
                             C("DNIRE", 10),
                             C("APE1RE", 10),
                             C("APE2RE", 10),
                             C("NOMBRERE", 15),
                             C("LOCALIDAD", 20),
                             C("PROVINCIA", 15),
                             C("NExplota", 4),
                             each(C("NOTA", 10), 1, 60),
                             C("NOTA", 10),
                             N("Superficie", 8, 4),
                         }),
                         {asc("PRODUCTOR", "DNI")}));
}

// SIGPAC enclosures read from a workbook: sheet column n goes into field n.
TableDef parce() {
  // SUPERF is field 10. NOTA1 to NOTA60 and the plain NOTA take fields 11 to 71, so sheet columns
  // 11 to 71 go into notes, and UMEDIDA reads sheet column 72.
  return workTable(table("PARCE",
                         layout({
                             C("NIFPRO", 10),
                             C("NORDEN", 10),
                             C("IDEN", 10),  // "IDEN  " in the old creation list; stored trimmed
                             C("NPROVIN", 10),
                             C("NLOCA", 10),
                             C("POLIGONO", 10),
                             C("PARCELA", 10),
                             C("RECINTO", 10),
                             C("SUBRECIN", 10),
                             C("SUPERF", 15),
                             each(C("NOTA", 10), 1, 60),
                             C("NOTA", 10),
                             C("UMEDIDA", 10),
                             C("TIPOME", 10),
                             C("NIFOPE", 10),
                             C("LOCALIDAD", 20),
                             C("PROVINCIA", 15),
                             N("SUPERFICIE", 8, 4),
                             C("NExplota", 4),
                             C("NParcela", 3),
                             C("NRecinto", 3),
                             C("Identifi", 10),
                             N("SuperTra", 8, 4),
                             N("SuperParce", 8, 4),
                             C("Nombre", 50),
                         }),
                         {
                             asc("NIFPRO", "NIFPRO+NPROVIN+NLOCA"),
                             asc("NEXPLOTA", "NExplota+NParcela"),
                         }));
}

// Spanish municipalities, shipped with the program and never written by it. CODIPROV is the
// province number left-aligned in 2 ("4 "), CATAS the municipality number left-aligned; the
// name widths fit the longest official (bilingual) names.
TableDef localida() {
  // The tag joins the 2-character CODIPROV and the 3-character CATAS into a 5-character key, so
  // municipalities order by province first.
  return workTable(table("LOCALIDA",
                         layout({
                             C("CODIPROV", 2),
                             C("CATAS", 3),
                             C("NOMBREPR", 30),
                             C("NOMBREMU", 60),
                         }),
                         {asc("LOCALIDA", "CODIPROV+CATAS")}));
}

// Compares table names without regard to case. Lengths must match, then each byte is compared
// after std::toupper. Example: "cuader1" matches "CUADER1"; "CUADER" does not match "CUADER1".
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast to unsigned char keeps bytes above 127 from reaching std::toupper as
           // negative values.
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

const std::vector<TableDef>& workTables() {
  // Built once, on the first call. These four definitions are kept out of mainTables, and in this
  // file only findTable reaches them.
  static const std::vector<TableDef> tables = {hacidis(), productor(), parce(), localida()};
  return tables;
}

}  // namespace

const std::vector<TableDef>& mainTables() {
  // Thirty-seven definitions, one per table function above except the four work tables, built once
  // on the first call. FRECU2 comes first.
  static const std::vector<TableDef> tables = {
      frecu2(),   explota(),  proveedo(), parcelas(), recintos(), cuaderno(), cuader1(), cuader2(),
      cuader3(),  cuader4(),  cuader5(),  cuader6(),  cuader7(),  cuader8(),  alertas(), agenda(),
      control(),  accesos(),  codigos(),  gastos(),   almacen(),  produ(),    concepto(), usuarios(),
      fitosa(),   saldo(),    operador(), adquisi(),  aplica(),   aplicar(),  aplicade(), ordenes(),
      ordenesr(), suminis(),  produfi(),  fertili(),  patron(),
  };
  return tables;
}

// Looks through mainTables, then workTables, and returns the first definition whose name matches
// regardless of case. The lists are function-local statics, so the pointer stays valid until the
// program ends. An unknown or empty name returns nullptr.
const TableDef* findTable(std::string_view name) {
  // A braced list of two pointers lets one loop walk both lists without copying them.
  for (const auto* list : {&mainTables(), &workTables()})
    for (const TableDef& t : *list)
      if (sameName(t.name, name)) return &t;
  return nullptr;
}

const std::vector<std::string>& indexBuildOrder() {
  // Names each of the 35 main tables that keep an index exactly once. FRECU2 and CONTROL, built
  // withoutIndex, are absent, and so are the four work tables.
  static const std::vector<std::string> order = {
      "RECINTOS", "PARCELAS", "GASTOS",   "PRODU",    "CODIGOS",  "CONCEPTO", "ALMACEN",
      "PROVEEDO", "USUARIOS", "ACCESOS",  "FITOSA",   "ALERTAS",  "CUADERNO", "CUADER1",
      "CUADER2",  "CUADER3",  "CUADER4",  "CUADER5",  "CUADER6",  "CUADER7",  "CUADER8",
      "SALDO",    "OPERADOR", "ADQUISI",  "ORDENES",  "ORDENESR", "APLICA",   "APLICAR",
      "SUMINIS",  "APLICADE", "PRODUFI",  "FERTILI",  "EXPLOTA",  "PATRON",   "AGENDA",
  };
  return order;
}

const std::vector<CursorDef>& cursorOrder() {
  // An immediately invoked lambda fills the list once. The helper same adds entries whose cursor
  // name and table are the same name.
  static const std::vector<CursorDef> cursors = [] {
    std::vector<CursorDef> c;
    auto same = [&c](std::initializer_list<const char*> names) {
      for (const char* n : names) c.push_back({n, n});
    };
    // Every main table except CONTROL, 36 in all, gets a cursor of its own name. GASTOS, PRODU and
    // the eight sections also get a second cursor, for 46 entries.
    same({"FRECU2", "ACCESOS", "USUARIOS", "PARCELAS", "RECINTOS", "GASTOS"});
    c.push_back({"GASTOS2", "GASTOS"});  // second cursor of the economics reports
    same({"PRODU"});
    c.push_back({"PRODU2", "PRODU"});
    same({"CODIGOS", "CONCEPTO", "ALMACEN", "PROVEEDO", "FITOSA", "ALERTAS", "CUADERNO"});
    // each register section, then its second cursor for the section reports and documents
    for (int i = 1; i <= 8; ++i) {
      // The second name appends the digit 2: i = 1 gives CUADER1 and CUADER12, both over CUADER1,
      // and i = 8 ends with CUADER82. CUADER12 is section 1's second cursor, not a twelfth
      // section.
      const std::string section = "CUADER" + std::to_string(i);
      c.push_back({section, section});
      c.push_back({section + "2", section});
    }
    same({"SALDO", "OPERADOR", "ADQUISI", "SUMINIS", "APLICA", "APLICAR", "ORDENES", "ORDENESR",
          "PRODUFI", "FERTILI", "APLICADE", "PATRON", "AGENDA", "EXPLOTA"});
    return c;
  }();
  return cursors;
}

const SeedRow& conceptoSeedRow() {
  // Static, so each call returns the same row. NConcepto "  1" is right-aligned in its 3
  // characters, and together with NCodigo "001" it puts the row under the first group CODIGOS
  // seeds, for holding "   1".
  static const SeedRow row = {
      {"NExplota", text("   1")},
      {"NCodigo", text("001")},
      {"NConcepto", text("  1")},
  };
  return row;
}

// Returns a copy, so the catalogue's static seeds keep their placeholders and can be resolved
// again. A field whose QVariant holds an InstallValue is replaced by the lookup's QString; any
// other value, text or bool, is copied as it is. Example: AGENDA's second row keeps its Texto and
// gets lookup(InstallValue::WebAddress) as Ubicado.
SeedRow resolveSeedRow(const SeedRow& row, const std::function<QString(InstallValue)>& lookup) {
  SeedRow out = row;
  for (SeedField& f : out)
    if (f.value.metaType() == QMetaType::fromType<InstallValue>()) f.value = lookup(f.value.value<InstallValue>());
  return out;
}

// Adds up FieldSpec::length over all fields and adds 1 for the byte a dBase-style record keeps
// ahead of its fields for the deletion mark. A definition with no fields gives 1.
int recordLength(const TableDef& table) {
  int length = 1;
  for (const FieldSpec& f : table.fields) length += f.length;
  return length;
}

}  // namespace data
