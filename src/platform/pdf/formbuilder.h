#pragma once
// Writes fillable A4 form templates: the printed part (titles, boxes, labels) is painted with
// QPdfWriter, then the interactive fields are laid over it as AcroForm widgets. Positions are in
// millimetres from the top-left corner of the page; text fields take Helvetica in the
// Windows-1252 encoding, so every Spanish letter shows.
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace platform::pdf {

enum class Align { Left, Center, Right };

struct FormText {
  QRectF box;
  QString text;
  double size = 8;  // points
  bool bold = false;
  Align align = Align::Left;
  QColor color = Qt::black;
  bool wrap = false;
};

struct FormBox {
  QRectF box;
  QColor fill = Qt::transparent;
  QColor stroke = Qt::black;
  double line = 0.25;  // millimetres; 0 draws no outline
};

struct FormLine {
  QPointF from, to;
  double line = 0.25;
  QColor color = Qt::black;
};

struct FormField {
  enum class Kind { Text, CheckBox, Choice };
  std::string name;
  QRectF box;
  Kind kind = Kind::Text;
  double size = 9;  // points; text and choice fields
  bool bold = false;
  QColor color = Qt::black;
  // Viewers that redraw fields honour the alignment; appearances written here start at the left.
  Align align = Align::Left;
  QString onState = QStringLiteral("Sí");  // check boxes: the value that ticks them
  QStringList options;                     // choice fields: a drop-down list
  bool editableChoice = true;              // choice fields also take values outside the list
  QString tooltip;
};

struct FormPage {
  std::vector<FormBox> boxes;
  std::vector<FormLine> lines;
  std::vector<FormText> texts;
  std::vector<FormField> fields;
};

struct FormTemplate {
  QString title;  // document title shown by viewers
  bool landscape = false;  // A4 either way
  std::vector<FormPage> pages;
};

// Writes the template to `path`. Needs a QGuiApplication (fonts). Throws PdfError naming the
// file when it cannot be written or when a field name repeats.
void writeFormTemplate(const FormTemplate& form, const std::string& path);

// Names of the fields of a PDF's interactive form, in the form's order (for checks and tools).
// Throws PdfError naming the file when it cannot be read.
std::vector<std::string> formFieldNames(const std::string& path);

}  // namespace platform::pdf
