/*
 * Describes each register sheet as plain data: a Sheet object appends boxes, printed texts, lines
 * and named fields to its FormPage while a vertical cursor, in millimetres, moves down the page.
 * Each template function calls Sheet's methods in the order the blocks appear on paper, because
 * every block starts where the previous one left the cursor. Only footer ignores the cursor and
 * places itself from the page height. Field names are fixed strings, a stem plus an entry number
 * built by n(), or a row-and-column name built by lineField(). officialForms() builds every
 * template afresh and pairs it with its file name.
 */
#pragma once
// Our own fillable versions of the official register forms: the general-data sheets of the farm
// register (CUADERNO1/2/3, and CUADERNO11/22 for integrated pest management) and the regional
// plant-cover and pruning-remains sheets (CUBIERTAA, PODAA, and their common reverse
// CUBIERTAR). What binds is each file name and its field names, which the register's XFDF data
// files address; the layout is ours.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/formbuilder.h"

namespace forms {

using platform::pdf::Align;
using platform::pdf::FormBox;
using platform::pdf::FormField;
using platform::pdf::FormLine;
using platform::pdf::FormPage;
using platform::pdf::FormTemplate;
using platform::pdf::FormText;

// Colours shared by all sheets. kBand fills the title band and the accent stripe of each section,
// and it is also the colour of heading text.
inline const QColor kInk(33, 37, 41);
inline const QColor kBand(36, 84, 58);        // title band
inline const QColor kSection(221, 234, 222);  // section headings and table headers
inline const QColor kLabel(70, 78, 74);
// Fills every field box and the even rows of tables, so the areas to be filled stand apart from
// printed headings.
inline const QColor kFieldTint(250, 252, 247);

// One box of a row: a small label on top, the field below it.
struct Cell {
  // Printed in 5.8 pt in a 3.2 mm strip at the top of the cell, above the field.
  QString label;
  std::string field;  // empty: a printed box without a field
  // Cells are laid side by side from the left margin, so the widths of a row should add up to the
  // sheet width: on the portrait sheets 146 + 40 = 186 mm, which is 210 minus two 12 mm margins.
  // Nothing checks the sum.
  double width;       // millimetres
  FormField::Kind kind = FormField::Kind::Text;
};

// A table column: the header is printed centred in the header row, and the width in millimetres
// fixes every cell below it.
struct Column {
  QString header;
  double width;
};

// Lays a page out from the top down, one full-width block after another.
class Sheet {
 public:
  // For a portrait sheet with a 12 mm margin, left_ is 12, right_ is 198 and width() is 186. Every
  // block spans from left_ to right_.
  Sheet(double pageWidth, double margin, double top) : left_(margin), right_(pageWidth - margin), y_(top) {}

  // Public so that a template function can copy the finished page into its FormTemplate once
  // layout is done.
  FormPage page;
  double y() const { return y_; }
  double width() const { return right_ - left_; }
  void skip(double mm) { y_ += mm; }

  // The dark band at the top: a title (printed or a field) and a field on the right.
  void band(const QString& printedTitle, const std::string& titleField, const QString& rightLabel,
            const std::string& rightField, double height = 14) {
    // Fill and outline share one colour with a zero line width, so the band shows as a solid
    // block.
    page.boxes.push_back({QRectF(left_, y_, width(), height), kBand, kBand, 0});
    // With a title field the heading is something filled in, 62% of the width and inset 3 mm.
    // Without one, printedTitle is printed over 70% of the width. printedTitle is not used when
    // titleField is given.
    if (!titleField.empty()) {
      FormField f{titleField, QRectF(left_ + 3, y_ + 3, width() * 0.62, height - 6)};
      f.size = 14;
      f.bold = true;
      f.color = Qt::white;
      page.fields.push_back(f);
    } else {
      page.texts.push_back({QRectF(left_ + 4, y_, width() * 0.7, height), printedTitle, 14, true, Align::Left, Qt::white});
    }
    // The right-hand box is 52 mm wide and ends 3 mm before the right edge. For the default 14 mm
    // band: the label sits 1.2 to 4.7 mm down, the box runs from 4.8 to 11.5 mm, and the field
    // sits 0.2 mm and 0.8 mm inside the box, from 5.0 to 11.3 mm.
    const double boxW = 52;
    const double x = right_ - boxW - 3;
    page.texts.push_back({QRectF(x, y_ + 1.2, boxW, 3.5), rightLabel, 6.5, false, Align::Left, QColor(215, 232, 218)});
    // Alpha 40 gives a faint white tint over the dark band instead of an opaque box.
    page.boxes.push_back({QRectF(x, y_ + 4.8, boxW, height - 7.3), QColor(255, 255, 255, 40), QColor(215, 232, 218), 0.2});
    FormField r{rightField, QRectF(x + 0.8, y_ + 5.0, boxW - 1.6, height - 7.7)};
    r.size = 11;
    r.bold = true;
    r.color = Qt::white;
    page.fields.push_back(r);
    y_ += height;
  }

  // A line of small print under the band, with an optional labelled field at its right end.
  void subtitle(const QString& text, const QString& label = {}, const std::string& field = {}) {
    // Leaves 40 mm at the right end for the optional label and field.
    page.texts.push_back({QRectF(left_, y_ + 1, width() - 40, 7), text, 10, true, Align::Left, kBand});
    // The label is drawn only together with a field, so a label passed without a field name is
    // dropped. The label ends 2 mm before the 20 mm box, which touches the right margin.
    if (!field.empty()) {
      page.texts.push_back({QRectF(right_ - 36, y_ + 1, 14, 7), label, 8, false, Align::Right, kLabel});
      page.boxes.push_back({QRectF(right_ - 20, y_ + 1.5, 20, 6), kFieldTint, kInk, 0.2});
      page.fields.push_back({field, QRectF(right_ - 19.5, y_ + 1.7, 19, 5.6), FormField::Kind::Text, 9, true});
    }
    // The cursor moves 9 mm whether or not a field was added.
    y_ += 9;
  }

  void section(const QString& title) {
    // Adds 2.5 mm of space above each heading, then a 6 mm tinted strip with a 1.6 mm kBand stripe
    // at its left end.
    y_ += 2.5;
    page.boxes.push_back({QRectF(left_, y_, width(), 6), kSection, kSection, 0});
    page.boxes.push_back({QRectF(left_, y_, 1.6, 6), kBand, kBand, 0});
    page.texts.push_back({QRectF(left_ + 3.5, y_, width() - 4, 6), title, 8.5, true, Align::Left, kBand});
    y_ += 6;
  }

  void row(const std::vector<Cell>& cells, double height = 9.5, double fieldSize = 9) {
    // x walks left to right through the cells, so each cell's box, label and field start where the
    // previous cell ended.
    double x = left_;
    for (const Cell& c : cells) {
      page.boxes.push_back({QRectF(x, y_, c.width, height), kFieldTint, kInk, 0.2});
      page.texts.push_back({QRectF(x + 1.2, y_ + 0.4, c.width - 2, 3.2), c.label, 5.8, false, Align::Left, kLabel});
      // An empty field name leaves only a printed box and label. The full-width OBSERVACIONES
      // boxes use this as blank space for handwriting.
      if (!c.field.empty()) {
        // The field starts 3.6 mm down, below the label strip, and ends 0.4 mm above the box
        // bottom. With the default 9.5 mm height the field is 5.5 mm tall.
        FormField f{c.field, QRectF(x + 0.6, y_ + 3.6, c.width - 1.2, height - 4.0)};
        f.size = fieldSize;
        page.fields.push_back(f);
      }
      x += c.width;
    }
    y_ += height;
  }

  // A table: optional group headings over runs of columns, a header row, then one row per
  // entry with the fields `name(row, column)`; an empty name leaves the cell printed only.
  template <typename Name>
  void table(const std::vector<Column>& columns, int rows, Name name, double rowHeight = 7, double fieldSize = 8.5,
             const std::vector<std::pair<int, QString>>& groups = {}, const std::vector<int>& checkColumns = {}) {
    // Left edge of each column, as a running sum of widths. For the machinery table starting at 12
    // mm the edges are 12, 22, 102, 138 and 168, and the last column ends at 198.
    std::vector<double> xs;
    double x = left_;
    for (const auto& c : columns) {
      xs.push_back(x);
      x += c.width;
    }
    if (!groups.empty()) {
      // groups: (number of columns spanned, heading); an empty heading spans without a box.
      size_t col = 0;
      // Each group heading covers the next span columns. The column index advances even when the
      // heading is empty, so an empty heading leaves those columns without a box. For the
      // plant-cover table the spans 6 + 4 + 5 + 2 cover all 17 columns.
      for (const auto& [span, heading] : groups) {
        double w = 0;
        // The col + k bound stops the width sum at the last column when the spans ask for more
        // columns than exist.
        for (int k = 0; k < span && col + k < columns.size(); ++k) w += columns[col + k].width;
        if (!heading.isEmpty()) {
          page.boxes.push_back({QRectF(xs[col], y_, w, 5), kSection, kInk, 0.2});
          page.texts.push_back({QRectF(xs[col], y_, w, 5), heading, 6.5, true, Align::Center, kBand});
        }
        col += static_cast<size_t>(span);
      }
      // The 5 mm group row is added only when groups are given. Otherwise the header row starts at
      // the cursor.
      y_ += 5;
    }
    const double headerHeight = 8;
    for (size_t c = 0; c < columns.size(); ++c) {
      page.boxes.push_back({QRectF(xs[c], y_, columns[c].width, headerHeight), kSection, kInk, 0.2});
      page.texts.push_back({QRectF(xs[c] + 0.5, y_ + 0.6, columns[c].width - 1, headerHeight - 1.2), columns[c].header,
                            6.2, true, Align::Center, kBand, true});
    }
    y_ += headerHeight;
    for (int r = 0; r < rows; ++r) {
      // Rows alternate between two tints, and row 0 takes kFieldTint.
      const QColor tint = r % 2 ? QColor(243, 247, 242) : kFieldTint;
      for (size_t c = 0; c < columns.size(); ++c) {
        page.boxes.push_back({QRectF(xs[c], y_, columns[c].width, rowHeight), tint, kInk, 0.2});
        // Called once for every cell. The row's box is drawn even when the name comes back empty,
        // and that cell then gets no field.
        const std::string field = name(r, static_cast<int>(c));
        if (field.empty()) continue;
        // Columns listed in checkColumns get a centred square check box instead of a text field.
        const bool check = std::find(checkColumns.begin(), checkColumns.end(), static_cast<int>(c)) != checkColumns.end();
        if (check) {
          // The side is 4.2 mm, but shrinks to leave 1 mm above and below in short rows: a 7 mm
          // row gets 4.2 mm, a 5 mm row gets 3 mm.
          const double side = std::min(4.2, rowHeight - 2);
          const QRectF square(xs[c] + (columns[c].width - side) / 2, y_ + (rowHeight - side) / 2, side, side);
          page.boxes.push_back({square, Qt::white, kInk, 0.25});
          page.fields.push_back({field, square, FormField::Kind::CheckBox});
        } else {
          FormField f{field, QRectF(xs[c] + 0.5, y_ + 0.5, columns[c].width - 1, rowHeight - 1)};
          f.size = fieldSize;
          page.fields.push_back(f);
        }
      }
      y_ += rowHeight;
    }
  }

  // The text is set 1 mm below the cursor in a box height - 1 tall. The cursor then moves by the
  // full height, whatever the length of the text.
  void note(const QString& text, double height = 8, double size = 6.5) {
    page.texts.push_back({QRectF(left_, y_ + 1, width(), height - 1), text, size, false, Align::Left, kLabel, true});
    y_ += height;
  }

  // Boxes left blank for hand signatures, side by side.
  void signatures(const QStringList& captions, double height = 24) {
    // With a 6 mm gap, each box is (width - gap * (n - 1)) / n wide. On a portrait sheet two
    // captions give (186 - 6) / 2 = 90 mm each, and one caption takes all 186 mm.
    y_ += 3;
    const double gap = 6;
    const double w = (width() - gap * (captions.size() - 1)) / captions.size();
    double x = left_;
    for (const QString& caption : captions) {
      page.boxes.push_back({QRectF(x, y_, w, height), Qt::white, kInk, 0.2});
      page.texts.push_back({QRectF(x + 1.5, y_ + 0.8, w - 3, 4), caption, 6.5, true, Align::Left, kLabel});
      // The signing line runs 5 mm above the box bottom and 8 mm in from each side. "Fdo.:" is
      // centred just below it.
      page.lines.push_back({QPointF(x + 8, y_ + height - 5), QPointF(x + w - 8, y_ + height - 5), 0.15, kLabel});
      page.texts.push_back({QRectF(x, y_ + height - 4.6, w, 3.5), QStringLiteral("Fdo.:"), 5.8, false, Align::Center, kLabel});
      x += w + gap;
    }
    y_ += height;
  }

  void footer(double pageHeight, const QString& left, const QString& right) {
    // Placed 10 mm above the page bottom, measured from the page height rather than the cursor. It
    // does not move y_, so it can be called at any point after the other blocks.
    const double y = pageHeight - 10;
    page.lines.push_back({QPointF(left_, y), QPointF(right_, y), 0.2, kBand});
    page.texts.push_back({QRectF(left_, y + 0.8, width() / 2, 4), left, 6, false, Align::Left, kLabel});
    page.texts.push_back({QRectF(left_ + width() / 2, y + 0.8, width() / 2, 4), right, 6, false, Align::Right, kLabel});
  }

 private:
  double left_, right_, y_;
};

// Appends the decimal number to the stem: n("orapli", 3) gives "orapli3".
inline std::string n(const char* stem, int i) { return stem + std::to_string(i); }

// ---- General-data sheets of the farm register (portrait) ----

constexpr double kPortraitW = 210, kPortraitH = 297, kMargin = 12;

inline void generalHeader(Sheet& s, const QString& subtitle) {
  // The heading is the field "cuaderno", so the title printed in the band comes from the
  // register's data. The campaign field sits on the right, and the year field sits at the end of
  // the subtitle line.
  s.band({}, "cuaderno", QStringLiteral("Campaña"), "campana");
  s.subtitle(subtitle, QStringLiteral("Año"), "ano");
}

inline void holderBrief(Sheet& s) {
  s.section(QStringLiteral("TITULAR DE LA EXPLOTACIÓN"));
  // Uses the same field names, nombre and nif, as section 1 of generalDataI, so one set of holder
  // data fills the holder block on every general sheet.
  s.row({{QStringLiteral("Nombre y apellidos o razón social"), "nombre", 146}, {QStringLiteral("NIF"), "nif", 40}});
}

// The title is used only for the footer and the template, and the subtitle appears under the band.
// The rows of sections 1 and 2 each add up to 186 mm.
inline FormTemplate generalDataI(const QString& title, const QString& subtitle) {
  Sheet s(kPortraitW, kMargin, kMargin);
  generalHeader(s, subtitle);

  s.section(QStringLiteral("1. TITULAR DE LA EXPLOTACIÓN"));
  s.row({{QStringLiteral("Nombre y apellidos o razón social"), "nombre", 146}, {QStringLiteral("NIF"), "nif", 40}});
  s.row({{QStringLiteral("Domicilio"), "domicilio", 186}});
  s.row({{QStringLiteral("Código postal"), "cpostalex", 24},
         {QStringLiteral("Localidad"), "localidad", 81},
         {QStringLiteral("Provincia"), "provincia", 81}});
  s.row({{QStringLiteral("Teléfono 1"), "teleex1", 32},
         {QStringLiteral("Teléfono 2"), "teleex2", 32},
         {QStringLiteral("Correo electrónico"), "mailex", 122}});
  s.row({{QStringLiteral("Nº de registro de la explotación"), "numerore", 62},
         {QStringLiteral("Nº de registro (segundo)"), "numerore2", 62},
         {QStringLiteral("Tipo de explotación (gestión de plagas)"), "tipoex", 62}});

  s.section(QStringLiteral("2. REPRESENTANTE O PERSONA RESPONSABLE"));
  s.row({{QStringLiteral("Nombre y apellidos"), "nombrere", 110},
         {QStringLiteral("NIF"), "nifre", 32},
         {QStringLiteral("Tipo de representación"), "tipore", 44}});
  s.row({{QStringLiteral("Domicilio"), "domire", 186}});
  s.row({{QStringLiteral("Código postal"), "cpostalre", 24},
         {QStringLiteral("Localidad"), "locare", 81},
         {QStringLiteral("Provincia"), "provinre", 81}});
  s.row({{QStringLiteral("Teléfono"), "telefono", 40},
         {QStringLiteral("Fax"), "fax", 40},
         {QStringLiteral("Correo electrónico"), "email", 106}});

  s.section(QStringLiteral("3. PERSONAS QUE APLICAN LOS PRODUCTOS FITOSANITARIOS"));
  // The four capability columns, 4 to 7, map to these suffixes through c - 4. For example, row 1
  // and column 5 give "tipapli2c". Columns 0 to 3 are text fields named stem plus row + 1.
  static const char* const levels[] = {"b", "c", "f", "p"};
  s.table({{QStringLiteral("Nº"), 10},
           {QStringLiteral("Nombre y apellidos"), 64},
           {QStringLiteral("NIF"), 24},
           {QStringLiteral("Nº de carné"), 28},
           {QStringLiteral("Básico"), 15},
           {QStringLiteral("Cualificado"), 15},
           {QStringLiteral("Fumigador"), 15},
           {QStringLiteral("Piloto"), 15}},
          4,
          [](int r, int c) -> std::string {
            const int i = r + 1;
            switch (c) {
              case 0: return n("orapli", i);
              case 1: return n("nomapli", i);
              case 2: return n("nifapli", i);
              case 3: return n("carapli", i);
              default: return n("tipapli", i) + levels[c - 4];
            }
          },
          7, 8.5, {{4, {}}, {4, QStringLiteral("Nivel de capacitación del carné")}}, {4, 5, 6, 7});

  s.section(QStringLiteral("4. ASESORES TÉCNICOS"));
  s.table({{QStringLiteral("Nº"), 10},
           {QStringLiteral("Nombre y apellidos"), 96},
           {QStringLiteral("NIF"), 30},
           {QStringLiteral("Nº de inscripción en el ROPO"), 50}},
          2, [](int r, int c) -> std::string {
            static const char* const stems[] = {"orase", "nomase", "nifase", "ropoase"};
            // Column c picks the stem and row r becomes entry r + 1. For example, the second
            // adviser's register number is "ropoase2".
            return n(stems[c], r + 1);
          });

  s.skip(2);
  s.note(QStringLiteral("Los datos proceden de la ficha de la explotación. El titular declara que son ciertos y se "
                        "compromete a comunicar cualquier cambio."));
  s.signatures({QStringLiteral("Firma del titular o representante"), QStringLiteral("Firma del asesor")});
  s.footer(kPortraitH, title, QStringLiteral("Cuaderno de explotación"));
  return {title, false, {s.page}};
}

// first is the entry number of the top row, so a table can continue the numbering of another: with
// first 7, row 0 of column 2 is "cenequi7". The column widths add up to 186 mm.
inline void machineryTable(Sheet& s, int first, int count) {
  s.table({{QStringLiteral("Nº"), 10},
           {QStringLiteral("Descripción del equipo"), 80},
           {QStringLiteral("Nº de inscripción en el ROMA"), 36},
           {QStringLiteral("Fecha de adquisición"), 30},
           {QStringLiteral("Fecha de la última inspección"), 30}},
          count,
          [first](int r, int c) -> std::string {
            static const char* const stems[] = {"orequi", "desequi", "cenequi", "faequi", "fuequi"};
            return n(stems[c], first + r);
          },
          8, 8.5);
}

inline FormTemplate generalDataII(const QString& title, const QString& subtitle) {
  Sheet s(kPortraitW, kMargin, kMargin);
  generalHeader(s, subtitle);
  holderBrief(s);

  s.section(QStringLiteral("5. OPERADOR QUE REALIZA LOS TRATAMIENTOS"));
  s.row({{QStringLiteral("Nombre y apellidos o razón social"), "nomoper1", 114},
         {QStringLiteral("NIF"), "nifoper1", 30},
         {QStringLiteral("Nº de identificación"), "ideoper1", 42}});

  s.section(QStringLiteral("6. EQUIPOS DE APLICACIÓN DE PRODUCTOS FITOSANITARIOS"));
  machineryTable(s, 1, 6);
  s.note(QStringLiteral("Si la explotación tiene más de seis equipos, los siguientes figuran en la hoja adicional de "
                        "maquinaria."));
  s.section(QStringLiteral("OBSERVACIONES"));
  // One full-width cell with no field, 40 mm tall: a printed box left blank for handwriting.
  s.row({{QString(), {}, s.width()}}, 40);

  s.skip(2);
  s.signatures({QStringLiteral("Firma del titular o representante")});
  s.footer(kPortraitH, title, QStringLiteral("Cuaderno de explotación"));
  return {title, false, {s.page}};
}

inline FormTemplate additionalMachinery() {
  const QString title = QStringLiteral("Hoja adicional de maquinaria");
  Sheet s(kPortraitW, kMargin, kMargin);
  // The subtitle's 7 to 12 matches machineryTable(s, 7, 6) two lines below, which names the fields
  // orequi7 to orequi12 and so on.
  generalHeader(s, QStringLiteral("Hoja adicional: equipos de aplicación 7 a 12"));
  holderBrief(s);
  s.section(QStringLiteral("6. EQUIPOS DE APLICACIÓN DE PRODUCTOS FITOSANITARIOS (continuación)"));
  machineryTable(s, 7, 6);
  s.section(QStringLiteral("OBSERVACIONES"));
  s.row({{QString(), {}, s.width()}}, 40);
  s.skip(2);
  s.signatures({QStringLiteral("Firma del titular o representante")});
  s.footer(kPortraitH, title, QStringLiteral("Cuaderno de explotación"));
  return {title, false, {s.page}};
}

// ---- Regional plant-cover and pruning-remains sheets (landscape, twelve rows) ----

constexpr double kLandscapeW = 297, kLandscapeH = 210, kLandMargin = 10;
// Each regional table has twelve rows, named l1 to l12 through lineField.
constexpr int kRegionalRows = 12;

inline void regionalHeader(Sheet& s, const QString& title) {
  // The title here is printed, not a field. The band is 13 mm tall instead of 14, and the row
  // below it adds up to 277 mm, the landscape width inside 10 mm margins.
  s.band(title, {}, QStringLiteral("Campaña"), "campana", 13);
  s.skip(2);
  s.row({{QStringLiteral("Titular de la explotación"), "titular", 120},
         {QStringLiteral("NIF"), "nif", 35},
         {QStringLiteral("Nº de expediente"), "expediente", 50},
         {QStringLiteral("Año"), "ano", 20},
         {QStringLiteral("Hoja nº"), "pagina", 26},
         {QStringLiteral("Total de hojas"), "paginas", 26}},
        9.5, 9);
  s.skip(3);
}

// Line fields are "l" + row + "c" + column, with c2 the running number; c1 is never written.
inline std::string lineField(int row, int column) { return "l" + std::to_string(row) + "c" + std::to_string(column); }

inline const std::vector<Column>& coverColumns() {
  // Kept in one static list so commonReverse can copy it and rename three headers. The 17 widths
  // add up to 277 mm.
  static const std::vector<Column> columns = {
      {QStringLiteral("Nº"), 9},           {QStringLiteral("Prov."), 10},         {QStringLiteral("Mun."), 10},
      {QStringLiteral("Políg."), 11},      {QStringLiteral("Parcela"), 12},       {QStringLiteral("Recinto"), 12},
      {QStringLiteral("Cultivo"), 28},     {QStringLiteral("Superficie (ha)"), 18}, {QStringLiteral("Anchura"), 17},
      {QStringLiteral("Método"), 22},      {QStringLiteral("Siembra"), 17},       {QStringLiteral("Abonado"), 17},
      {QStringLiteral("Siega"), 17},       {QStringLiteral("Aprov. ganado"), 18}, {QStringLiteral("Aplicación"), 17},
      {QStringLiteral("Materia activa"), 23}, {QStringLiteral("Nº de registro"), 19}};
  return columns;
}

inline FormTemplate plantCoverFront() {
  const QString title = QStringLiteral("REGISTRO DE CUBIERTAS VEGETALES");
  Sheet s(kLandscapeW, kLandMargin, kLandMargin);
  regionalHeader(s, title);
  // Table column c becomes column c + 2 of the name, so the Nº column is c2 and the last is c18.
  // For example, row 0 in column 6 (Cultivo) gives "l1c8". The spans 6 + 4 + 5 + 2 cover all 17
  // columns.
  s.table(coverColumns(), kRegionalRows, [](int r, int c) { return lineField(r + 1, c + 2); }, 8, 7.5,
          {{6, QStringLiteral("Identificación SIGPAC")},
           {4, {}},
           {5, QStringLiteral("Fechas de las labores")},
           {2, QStringLiteral("Producto fitosanitario")}});
  s.note(QStringLiteral("Fechas en formato dd-mm-aaaa. Superficie en hectáreas con cuatro decimales. Una línea por "
                        "recinto y labor."));
  s.footer(kLandscapeH, QStringLiteral("Cubiertas vegetales - anverso"), QStringLiteral("Cuaderno de explotación"));
  return {QStringLiteral("Registro de cubiertas vegetales"), true, {s.page}};
}

inline FormTemplate pruningFront() {
  const QString title = QStringLiteral("REGISTRO DE RESTOS DE PODA");
  Sheet s(kLandscapeW, kLandMargin, kLandMargin);
  regionalHeader(s, title);
  // These eleven widths also add up to 277 mm. The fields run from l1c2 to l12c12, and the spans 6
  // + 2 + 3 cover the eleven columns.
  s.table({{QStringLiteral("Nº"), 10},
           {QStringLiteral("Prov."), 12},
           {QStringLiteral("Mun."), 12},
           {QStringLiteral("Políg."), 12},
           {QStringLiteral("Parcela"), 14},
           {QStringLiteral("Recinto"), 14},
           {QStringLiteral("Cultivo"), 50},
           {QStringLiteral("Superficie (ha)"), 28},
           {QStringLiteral("Poda"), 40},
           {QStringLiteral("Triturado"), 40},
           {QStringLiteral("Esparcimiento"), 45}},
          kRegionalRows, [](int r, int c) { return lineField(r + 1, c + 2); }, 8, 8,
          {{6, QStringLiteral("Identificación SIGPAC")}, {2, {}}, {3, QStringLiteral("Fechas de las labores")}});
  s.note(QStringLiteral("Fechas en formato dd-mm-aaaa. Superficie en hectáreas con cuatro decimales. Una línea por "
                        "recinto y labor."));
  s.footer(kLandscapeH, QStringLiteral("Restos de poda - anverso"), QStringLiteral("Cuaderno de explotación"));
  return {QStringLiteral("Registro de restos de poda"), true, {s.page}};
}

// The reverse serves both registers and carries their last entry, so the columns that differ
// between them name both meanings.
inline FormTemplate commonReverse() {
  const QString title = QStringLiteral("CUBIERTAS VEGETALES Y RESTOS DE PODA - REVERSO");
  Sheet s(kLandscapeW, kLandMargin, kLandMargin);
  regionalHeader(s, title);
  s.section(QStringLiteral("ÚLTIMO APUNTE DEL REGISTRO"));
  s.skip(1);
  // Works on a copy, so the shared list that plantCoverFront uses keeps its own headers.
  std::vector<Column> columns = coverColumns();
  // Columns 8 to 10 map to c10 to c12, the same names the pruning front uses for Poda, Triturado
  // and Esparcimiento. For example, l1c10 holds either the width or the pruning date.
  columns[8].header = QStringLiteral("Anchura / Poda");
  columns[9].header = QStringLiteral("Método / Triturado");
  columns[10].header = QStringLiteral("Siembra / Esparcim.");
  // The row index is ignored: the single row always uses row 1 names, from l1c2 to l1c18.
  s.table(columns, 1, [](int, int c) { return lineField(1, c + 2); }, 8, 7.5,
          {{6, QStringLiteral("Identificación SIGPAC")},
           {4, {}},
           {5, QStringLiteral("Fechas de las labores")},
           {2, QStringLiteral("Producto fitosanitario")}});
  s.section(QStringLiteral("OBSERVACIONES"));
  s.row({{QString(), {}, s.width()}}, 34);
  s.section(QStringLiteral("DECLARACIÓN"));
  s.note(QStringLiteral("El titular declara que los datos de este registro son ciertos y que las labores se han "
                        "realizado en las fechas indicadas, y se compromete a conservar este registro a disposición "
                        "de la administración competente."),
         10, 7);
  // A printed place-and-date line to be filled by hand, with 8 mm of height and 8 pt text.
  s.note(QStringLiteral("En ....................................................., a ........ de ...................................... de ............"),
         8, 8);
  // Two signature boxes, 22 mm tall instead of the default 24, so the page leaves room above the
  // footer.
  s.signatures({QStringLiteral("Firma del titular o representante"), QStringLiteral("Firma del asesor técnico")}, 22);
  s.footer(kLandscapeH, QStringLiteral("Cubiertas vegetales y restos de poda - reverso"),
           QStringLiteral("Cuaderno de explotación"));
  return {QStringLiteral("Cubiertas vegetales y restos de poda - reverso"), true, {s.page}};
}

// Every template by its file name.
inline std::vector<std::pair<std::string, FormTemplate>> officialForms() {
  // CUADERNO1 and CUADERNO11 share one layout and the same field names and differ only in their
  // texts, as do CUADERNO2 and CUADERNO22. Each call builds all eight templates again.
  return {
      {"CUADERNO1.PDF", generalDataI(QStringLiteral("Información general de la explotación (I)"),
                                     QStringLiteral("Información general de la explotación (I)"))},
      {"CUADERNO2.PDF", generalDataII(QStringLiteral("Información general de la explotación (II)"),
                                      QStringLiteral("Información general de la explotación (II)"))},
      {"CUADERNO3.PDF", additionalMachinery()},
      {"CUADERNO11.PDF", generalDataI(QStringLiteral("Gestión integrada de plagas (I)"),
                                      QStringLiteral("Gestión integrada de plagas: descripción general de la explotación (I)"))},
      {"CUADERNO22.PDF", generalDataII(QStringLiteral("Gestión integrada de plagas (II)"),
                                       QStringLiteral("Gestión integrada de plagas: descripción general de la explotación (II)"))},
      {"CUBIERTAA.PDF", plantCoverFront()},
      {"PODAA.PDF", pruningFront()},
      {"CUBIERTAR.PDF", commonReverse()},
  };
}

}  // namespace forms
