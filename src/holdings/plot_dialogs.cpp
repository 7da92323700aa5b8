/*
 * Builds the plot dialog and the enclosure dialog. Each edits a Fields copy of a row that the
 * caller owns, with widgets bound to that copy by field name and given input pictures. The plot
 * dialog links up to three documents by path, refuses a chosen path that its field cannot hold,
 * and opens a map at the coordinates shown. The enclosure dialog fills the cultivated surface from
 * the SIGPAC surface and offers land uses in a list. editPlot and editEnclosure prepare the copy
 * (blank for a new row, otherwise read from the positioned row), run the dialog modally under
 * ui::guarded, and pass the save function to the accept button.
 */
#include "holdings/plot_dialogs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/field_binding.h"
#include "holdings/sigpac_logic.h"
#include "platform/text/codepage.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/storable_text.h"
#include "ui/tget.h"
#include "ui/maingoogle.h"
#include "ui_PARCELAS.h"
#include "ui_RECINTOS.h"
#include "ui/desktop_open.h"

namespace holdings {

namespace {

using E = tables::EXPLOTA;
using P = tables::PARCELAS;
using R = tables::RECINTOS;

// The plot's three documents, 1 to 3.
const platform::db::Field<QString>& documentField(int document) {
  // Only documents 1 to 3 are valid. Any other number indexes outside the array.
  static constexpr platform::db::Field<QString> fields[] = {P::Ubicado1, P::Ubicado2, P::Ubicado3};
  return fields[document - 1];
}

const QColor kHoldingColour(0x96, 0xFA, 0x96);
const QColor kPlotColour(0xFF, 0xFF, 0x96);

// Reads the current row of the store's EXPLOTA cursor, so the header shows whichever holding that
// cursor is positioned on, as "number - name" with both parts trimmed.
QString holdingHeader(data::Store& store) {
  platform::db::Cursor& h = store.cursor(tables::alias::EXPLOTA);
  return h.get(E::NExplota).trimmed() + QStringLiteral(" - ") + h.get(E::Nombre).trimmed();
}

// Same as holdingHeader, using the PARCELAS cursor's current row.
QString plotHeader(data::Store& store) {
  platform::db::Cursor& p = store.cursor(tables::alias::PARCELAS);
  return p.get(P::NParcela).trimmed() + QStringLiteral(" - ") + p.get(P::Nombre).trimmed();
}

}  // namespace

// Qt separates filters with ";;". The spaces padding the names only change how the list looks.
QString documentFilters() {
  return QStringLiteral(
      "Bitmap (*.bmp);;DIB   (*.dib);;PCX   (*.pcx);;PNG   (*.png);;JPEG  (*.jpg);;GIF   (*.gif);;TARGA (*.tga);;"
      "RLE   (*.rle);;TXT   (*.txt);;DOC   (*.doc);;RTF   (*.rtf);;PDF   (*.pdf);;All Files (*.*)");
}

// Qt preselects a filter only on an exact string match, so this must stay identical to the last
// entry of documentFilters.
QString documentFilterPreselected() { return QStringLiteral("All Files (*.*)"); }

// ---------------------------------------------------------------------------------------------
// Plot

PlotDialog::PlotDialog(data::Store& store, Fields& fields, const QString& title, QWidget* parent,
                       std::function<bool()> save)
    : QDialog(parent), store_(store), fields_(fields), ui_(std::make_unique<Ui::PARCELAS>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  ui_->holdingHeader->setText(holdingHeader(store));
  ui::paint(ui_->holdingHeader, kHoldingColour);
  // The input pictures are keyed by each field's name. Binding connects every widget of the form
  // to the entry of fields_ with the same name.
  bindFields(this, fields_, store.alias(tables::alias::PARCELAS),
             {{key(P::Nombre), QStringLiteral("@!")},
              {key(P::Superficie), QStringLiteral("999.9999")},
              {key(P::Plantas), QStringLiteral("99999999")},
              {key(P::Latitud), QStringLiteral("9999.999999")},
              {key(P::Longitud), QStringLiteral("9999.999999")}});
  ui::setPicture(ui_->btnMap, QStringLiteral("MUNDO"));
  // The buttons are found by object name, so the form must contain btnView1 to btnView3 and
  // btnOpen1 to btnOpen3. findChild gives null for a missing name.
  for (int i = 1; i <= 3; ++i) {
    auto* viewButton = findChild<QToolButton*>(QStringLiteral("btnView%1").arg(i));
    auto* openButton = findChild<QToolButton*>(QStringLiteral("btnOpen%1").arg(i));
    ui::setPicture(viewButton, QStringLiteral("VER"));
    ui::setPicture(openButton, QStringLiteral("OPEN"));
    // i is captured by value so that each pair of buttons keeps its own document number.
    connect(viewButton, &QToolButton::clicked, this, [this, i] { view(i); });
    connect(openButton, &QToolButton::clicked, this, [this, i] { choose(i); });
  }
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
  connect(ui_->btnMap, &QToolButton::clicked, this, [this] {
    // The plot as the dialog shows it, what the user typed included.
    const auto number = [this](std::string_view name) {
      const auto it = fields_.find(name);
      // A field missing from the copy reads as 0.
      return it == fields_.end() ? 0.0 : it->second.num;
    };
    // Asks every input widget to commit its text first, so the coordinates read next include what
    // was just typed.
    for (ui::TGet* g : findChildren<ui::TGet*>()) g->checkForAccept();
    ui::MAINGOOGLE(store_, QStringLiteral("1"), number(P::Latitud.name), number(P::Longitud.name), QString(), QString(), this);
  });
  new ui::Acceptance(this, ui_->btnAccept, std::move(save));
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Sets the view buttons, paths and tooltips from the copy before the dialog is first shown.
  refreshDocuments();
  ui_->Nombre->setFocus();
}

PlotDialog::~PlotDialog() = default;

void PlotDialog::refreshDocuments() {
  for (int i = 1; i <= 3; ++i) {
    const platform::db::Field<QString>& field = documentField(i);
    // Viewing is enabled only while the document's path is not blank.
    findChild<QToolButton*>(QStringLiteral("btnView%1").arg(i))->setEnabled(!trimmed(fields_, field).isEmpty());
    auto* path = findChild<ui::TGet*>(key(field));
    // choose writes fields_ directly, so the path widget has to reread its value. The tooltip
    // shows the full path when the widget is too narrow.
    path->refresh();
    path->setToolTip(trimmed(fields_, field));
  }
}

// A blank path does nothing. A path that is not a regular file, whether missing or a directory,
// gives a message when a prompter exists and is not opened.
void PlotDialog::view(int document) {
  const QString path = trimmed(fields_, documentField(document));
  if (path.isEmpty()) return;
  if (!QFileInfo(path).isFile()) {
    if (platform::Prompter* p = store_.services().prompter)
      p->stop(QStringLiteral("Archivo inexistente en la ruta especificada"), data::kAttentionTitle);
    return;
  }
  ui::openOnDesktop(store_.services(), path);
}

void PlotDialog::choose(int document) {
  platform::Prompter* p = store_.services().prompter;
  // The file dialog comes only through the prompter, so without one nothing is chosen.
  if (!p) return;
  // Starts in the folder kept in the settings record, which editPlot updates after an accepted
  // plot.
  const QString start = store_.cursor(tables::alias::FRECU2).trimmed(tables::FRECU2::RutaDocu);
  const QString chosen = p->openFile(QStringLiteral("Seleccione archivo de imagen, texto o PDF"), start,
                                     documentFilters(), documentFilterPreselected());
  const platform::db::Field<QString>& field = documentField(document);
  // A path the table cannot hold is refused whole, naming what it cannot hold; the document
  // the field had stays.
  if (const QString m = ui::unstorableMessage(QStringLiteral("La ruta del archivo elegido"), chosen, ui::renameFileAdvice()); !m.isEmpty()) {
    p->stop(m + QStringLiteral("\n\n") + chosen, data::kAttentionTitle);
    return;
  }
  // The length of the field's string in the copy is the limit. The chosen path is measured after
  // encoding, in the form the table stores.
  const int width = static_cast<int>(at(fields_, field).str.size());
  if (static_cast<int>(platform::text::encode(chosen).size()) > width) {
    p->stop(QStringLiteral("La ruta del archivo tiene más de %1 caracteres y no cabe en la ficha de la parcela:\n%2\n"
                           "Copie el archivo a una carpeta de ruta más corta y selecciónelo de nuevo.")
                .arg(width)
                .arg(chosen),
            data::kAttentionTitle);
    return;
  }
  // Writing the copy and then refreshing updates the path widget, its tooltip and the view button
  // together.
  setText(fields_, field, chosen);
  refreshDocuments();
}

// ---------------------------------------------------------------------------------------------
// Enclosure

EnclosureDialog::EnclosureDialog(data::Store& store, Fields& fields, const QString& title, QWidget* parent,
                                 std::function<bool()> save)
    : QDialog(parent), store_(store), fields_(fields), ui_(std::make_unique<Ui::RECINTOS>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  ui_->holdingHeader->setText(holdingHeader(store));
  ui_->plotHeader->setText(plotHeader(store));
  ui::paint(ui_->holdingHeader, kHoldingColour);
  ui::paint(ui_->plotHeader, kPlotColour);
  // Input pictures by field key. The six code fields added in the loop below all share "999".
  QHash<QString, QString> pictures{{key(R::Localidad), QStringLiteral("@!")},
                                   {key(R::Parcela), QStringLiteral("99999")},
                                   {key(R::Superficie), QStringLiteral("999.9999")},
                                   {key(R::SuperTra), QStringLiteral("999.9999")},
                                   {key(R::SiAgua), QStringLiteral("9999")},
                                   {key(R::Plantas), QStringLiteral("99999999")},
                                   {key(R::Identi2), QStringLiteral("@!")}};
  for (const auto& n : {R::Provincia, R::Municipio, R::Poligono, R::Agregado, R::Zona, R::Recinto})
    pictures.insert(key(n), QStringLiteral("999"));
  bindFields(this, fields_, store.alias(tables::alias::RECINTOS), pictures);
  // The cultivated surface follows the SIGPAC surface typed while it is still empty.
  ui_->Superficie->setValid([this](ui::TGet& g) {
    const std::optional<Value> typed = g.bufferValue();
    if (!typed) return true;
    const double cultivated = cultivatedAfterSigpacSurface(typed->num, number(fields_, R::SuperTra));
    if (cultivated != number(fields_, R::SuperTra)) {
      at(fields_, R::SuperTra) = Value::ofNum(cultivated);
      ui_->SuperTra->refresh();
    }
    return true;
  });

  QListWidget* uses = ui_->UsoSig1;
  uses->addItems(landUses());
  const QString current = trimmed(fields_, R::UsoSig1);
  // Selects the entry whose text equals the stored use. No entry is selected when none matches,
  // and the last match wins among duplicates.
  for (int i = 0; i < uses->count(); ++i)
    if (uses->item(i)->text() == current) uses->setCurrentRow(i);
  // Connected only after the initial selection, so preselecting does not write back into the copy.
  connect(uses, &QListWidget::currentTextChanged, this, [this](const QString& t) { setText(fields_, R::UsoSig1, t); });

  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
  new ui::Acceptance(this, ui_->btnAccept, std::move(save));
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui_->Fecha->setFocus();
}

EnclosureDialog::~EnclosureDialog() = default;

// ---------------------------------------------------------------------------------------------

bool editPlot(data::Store& store, bool isNew, const QString& title, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    const Holdings h(store);
    // A new plot starts blank apart from the positioned holding's number. Otherwise the copy is
    // read from the positioned plot.
    Fields f = isNew ? newPlotFields(h.parcelas, h.explota.get(E::NExplota.name).str) : plotFieldsOf(h.parcelas);
    // A new plot that got its number in a save that failed later is the row now: a second
    // Aceptar changes it instead of adding another.
    data::ShownRow shown = isNew ? data::ShownRow() : data::ShownRow(h.parcelas);
    // The save lambda captures h, f and shown by reference. All three outlive the dialog because
    // they belong to this enclosing block.
    PlotDialog dlg(store, f, title, parent, [&] { return savePlot(h, f, shown); });
    // On cancel the result stays false and the settings record is left as it was.
    if (dlg.exec() != QDialog::Accepted) return;
    saved = true;
    // Only the first document's folder is kept. With no first document the folder is empty and is
    // saved that way. A failure here does not change the result.
    saveLastDocumentFolder(store.cursor(tables::alias::FRECU2), store.services(), folderOf(trimmed(f, P::Ubicado1)));
  });
  return saved;
}

bool editEnclosure(data::Store& store, bool isNew, const QString& title, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    const Holdings h(store);
    // A new enclosure takes its holding and plot numbers from the positioned holding and plot.
    Fields f = isNew ? newEnclosureFields(h.recintos, h.explota.get(E::NExplota.name).str,
                                          h.parcelas.get(P::NParcela.name).str)
                     : enclosureFieldsOf(h.recintos);
    data::ShownRow shown = isNew ? data::ShownRow() : data::ShownRow(h.recintos);
    EnclosureDialog dlg(store, f, title, parent, [&] { return saveEnclosure(h, f, shown); });
    saved = dlg.exec() == QDialog::Accepted;
  });
  return saved;
}

}  // namespace holdings
