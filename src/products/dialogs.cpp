/*
 * Qt dialogs for operators, their contract data, catalogue products, lots and supplies. Each has
 * an entry function that reads a Record from the positioned row, or builds a new one. It then
 * shows the dialog bound to that record and, on acceptance, hands the record to the module's save.
 * The entry functions are OPERADORES, DATOSADICIONALESCONTRATO, PRODUFI, ADQUISI and SUMINIS, and
 * each runs inside guarded. The product, lot and supply dialogs share ProductBlock for the
 * toxicity list, markers, dose rule, picture and file links; it is heap-allocated and deleted when
 * its dialog is destroyed. Supplies differ: the dialog saves itself from its Acceptance handler,
 * and SUMINIS only reads saved().
 */
#include "products/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/resources.h"
#include "products/catalogue.h"
#include "products/lots.h"
#include "products/operators.h"
#include "products/products.h"
#include "products/supplies.h"
#include "ui/dialog_support.h"
#include "ui/register_links.h"
#include "ui/record_binding.h"
#include "ui/tget.h"
#include "ui/tssay.h"
#include "ui_ADQUISI.h"
#include "ui_OPERADICIO.h"
#include "ui_OPERADOR.h"
#include "ui_PRODUFI.h"
#include "ui_SUMINIS.h"
#include "ui/accept.h"
#include "ui/maingoogle.h"
#include "ui/desktop_open.h"

namespace products {

namespace {

using ui::guarded;
using Op = tables::OPERADOR;
using Cat = tables::PRODUFI;
using Lot = tables::ADQUISI;
using Sup = tables::SUMINIS;

// The one accept path: every editable field is stored and checked in tab order; the first
// refused keeps the focus and the dialog stays open.
bool acceptFields(QDialog* dlg) { return ui::checkFields(dlg); }

// Used after code has changed several record fields at once, so every bound edit shows the record
// again.
void refreshAll(QWidget* form) {
  for (ui::TGet* g : form->findChildren<ui::TGet*>()) g->refresh();
}

void setIcon(QAbstractButton* b, const QString& name, int size = 22) {
  // findChild may return null, so a missing button is simply skipped.
  if (!b) return;
  b->setIcon(buttonIcon(name, size));
  b->setIconSize(QSize(size, size));
  b->setCursor(platform::gui::handCursor());
}

void paintMarker(QLabel* l, const QColor& c) {
  l->setAutoFillBackground(true);
  l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid #777; }").arg(c.name()));
}

platform::text::Date today(data::Store& store) {
  // Today comes from the services' clock, not from the system date.
  const QDate d = store.services().now().date();
  return platform::text::Date::fromYmd(d.year(), d.month(), d.day());
}

// Clicks on a label run an action.
// Runs `fn` when the widget is clicked (a mouse button released on it) or, given a key, when
// that key is pressed on it.
class ClickFilter : public QObject {
 public:
  // key 0 selects mouse mode. The filter is parented to the widget, so it goes away with it.
  ClickFilter(QWidget* w, std::function<void()> fn, int key = 0) : QObject(w), fn_(std::move(fn)), key_(key) {
    w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // In mouse mode any button release on the widget counts. In key mode only the given key with
    // no modifiers counts.
    const bool clicked = key_ == 0 && e->type() == QEvent::MouseButtonRelease;
    const bool pressed = key_ != 0 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key_ &&
                         static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier;
    if (!clicked && !pressed) return false;
    fn_();
    // The matched event is consumed so the widget does not also act on it; every other event
    // passes through.
    return true;
  }

 private:
  std::function<void()> fn_;
  int key_;
};

void showPicture(data::Store& store, QLabel* label, const QString& path) {
  QString file = path.trimmed();
  // A relative path is resolved through the store, the same way openLinkedFile resolves it.
  if (!file.isEmpty() && QFileInfo(file).isRelative())
    file = QString::fromStdString(store.file(file.toStdString()));
  const QPixmap p(file);
  if (p.isNull()) {
    label->setPixmap({});
    // When no picture loads, the label shows the file's bare name instead; an empty path leaves it
    // blank.
    label->setText(path.trimmed().isEmpty() ? QString() : QFileInfo(path.trimmed()).fileName());
  } else {
    // The picture is scaled to the label's minimum size, keeping its aspect ratio.
    label->setPixmap(p.scaled(label->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
}

// The product block both dialogs share: toxicity list, markers, dose rule, picture and links.
// `T` is the table of the copy (the catalogue or the lots), whose product fields share names.
template <class T>
struct ProductBlock {
  data::Store& store;
  Record& f;
  QWidget* form;
  QComboBox* toxi;
  QLabel* markerToxi;
  QLabel* markerExpiry;
  ui::TGet* cmxh;
  QLabel* photo;

  // CMXH is written back from the rule. It is disabled while derived from CMXHL, and the edit is
  // refreshed to show the value.
  void dose() {
    const Dose d = doseRule(f.get(T::CMXH), f.get(T::CMXHL), f.get(T::LitrosCal));
    f.set(T::CMXH, d.perHectare);
    cmxh->setEnabled(d.editable);
    cmxh->refresh();
  }
  void markers() {
    const int i = toxi->currentIndex();
    // Index 0, the blank class, or -1, nothing chosen, gets the blank entry's background and text
    // colours.
    if (i <= 0) {
      markerToxi->setAutoFillBackground(true);
      markerToxi->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid #777; }")
                                    .arg(kBlankMarkerBack.name(), kBlankMarkerText.name()));
    } else {
      paintMarker(markerToxi, toxicityClasses()[static_cast<size_t>(i)].marker);
    }
    // The expiry marker reads FCadu from the record, so the FCadu handler must store the typed
    // date before calling markers.
    paintMarker(markerExpiry, expiresSoon(f.get(T::FCadu), today(store)) ? kExpiredRed : kValidGreen);
  }
  void wire(QDialog* dlg, bool editable) {
    // Items are added in toxicityClasses order, so a combo index equals a class index. The change
    // signal is connected only after the first selection, so opening the dialog does not write
    // FitoToxi back.
    for (const ToxicityClass& c : toxicityClasses()) toxi->addItem(c.entry);
    toxi->setCurrentIndex(toxicityIndex(f.get(T::FitoToxi)));
    toxi->setEnabled(editable);
    QObject::connect(toxi, &QComboBox::currentIndexChanged, dlg, [this](int i) {
      // The 3-character stored form is written; for example, index 3 stores "II ".
      if (i >= 0) f.set(T::FitoToxi, toxicityClasses()[static_cast<size_t>(i)].stored);
      markers();
    });
    auto* sl1 = dlg->findChild<QRadioButton*>(QStringLiteral("SL1"));
    auto* sl2 = dlg->findChild<QRadioButton*>(QStringLiteral("SL2"));
    (f.trimmed(T::SL) == QLatin1String("L") ? sl2 : sl1)->setChecked(true);
    sl1->setEnabled(editable);
    sl2->setEnabled(editable);
    QObject::connect(sl1, &QRadioButton::toggled, dlg, [this](bool on) { f.set(T::SL, on ? QStringLiteral("S") : QStringLiteral("L")); });
    for (const Field<double>& n : {T::CMXHL, T::LitrosCal})
      ui::editOf(dlg, n)->setValid([this, n](ui::TGet& g) {
        // The typed value is copied into the record before dose() runs, because dose() reads the
        // record and not the edit. The handler always accepts.
        if (auto v = g.bufferValue()) f.value(n) = *v;
        dose();
        return true;
      });
    ui::editOf(dlg, T::FCadu)->setValid([this](ui::TGet& g) {
      if (auto v = g.bufferValue()) f.value(T::FCadu) = *v;
      markers();
      return true;
    });
    ui::editOf(dlg, T::FCadu)
        ->setToolTip(QStringLiteral("Fecha de caducidad de la autorización del producto para su aplicación. \r\nEste dato figura en la ficha oficial del producto"));
    ui::editOf(dlg, T::CMXHL)
        ->setToolTip(QStringLiteral(" Si se introduce alguna cantidad aquí se calculará la cantidad por hectárea automáticamente según la cantidad por hectólitro y la cantidad de litros de caldo por hectárea "));

    auto* view = dlg->findChild<QToolButton*>(QStringLiteral("btnView"));
    auto* zoom = dlg->findChild<QToolButton*>(QStringLiteral("btnZoom"));
    auto* sheet = dlg->findChild<QToolButton*>(QStringLiteral("btnSheet"));
    // enable is captured by value in the later handlers, so each pick of a file or picture
    // rechecks the three buttons.
    auto enable = [this, view, zoom, sheet] {
      view->setEnabled(!f.trimmed(T::Ubicado1).isEmpty());
      zoom->setEnabled(!f.trimmed(T::Foto).isEmpty());
      sheet->setEnabled(!f.trimmed(T::NRegistro).isEmpty());
    };
    enable();
    setIcon(dlg->findChild<QToolButton*>(QStringLiteral("btnHelp")), QStringLiteral("MAYUDA"), 18);
    setIcon(dlg->findChild<QToolButton*>(QStringLiteral("btnFolder")), QStringLiteral("FOLDER"));
    setIcon(view, QStringLiteral("VER3"));
    setIcon(zoom, QStringLiteral("ZOOM"));
    setIcon(sheet, QStringLiteral("OFICIAL"));
    QObject::connect(dlg->findChild<QToolButton*>(QStringLiteral("btnHelp")), &QToolButton::clicked, dlg, [this] {
      if (platform::Prompter* p = store.services().prompter) p->info(kExpiryHelp, QStringLiteral("Información"));
    });
    QObject::connect(dlg->findChild<QToolButton*>(QStringLiteral("btnFolder")), &QToolButton::clicked, dlg, [this, dlg, enable] {
      platform::Prompter* p = store.services().prompter;
      if (!p) return;
      // The picker opens in the folder remembered in the FRECU2 settings row.
      const QString chosen = p->openFile(
          QStringLiteral("Seleccione archivo de imagen, texto, pdf o htm"), documentFolder(store.cursor(tables::alias::FRECU2)),
          QStringLiteral("All Files (*.*);;Bitmap (*.bmp);;DIB (*.dib);;PCX (*.pcx);;PNG (*.png);;JPEG (*.jpg);;GIF (*.gif);;"
                         "TARGA (*.tga);;RLE (*.rle);;TXT (*.txt);;DOC (*.doc);;RTF (*.rtf);;PDF (*.pdf)"));
      f.set(T::Ubicado1, chosen);
      ui::editOf(dlg, T::Ubicado1)->refresh();
      enable();
    });
    QObject::connect(view, &QToolButton::clicked, dlg, [this] { openLinkedFile(store, f.trimmed(T::Ubicado1)); });
    QObject::connect(zoom, &QToolButton::clicked, dlg, [this] { openLinkedFile(store, f.trimmed(T::Foto)); });
    QObject::connect(sheet, &QToolButton::clicked, dlg, [this] {
      // The sheet is opened from the register host in the settings, keyed by the trimmed
      // registration number.
      ui::openProductSheet(store.services(), settings().registerHost, f.trimmed(T::NRegistro));
    });
    showPicture(store, photo, f.trimmed(T::Foto));
    // With key 0 the filter runs on any mouse release over the picture, which opens the image
    // picker and redraws the picture.
    new ClickFilter(photo, [this, dlg, enable] {
      platform::Prompter* p = store.services().prompter;
      if (!p) return;
      f.set(T::Foto, p->openFile(QStringLiteral("Elegir imagen"), documentFolder(store.cursor(tables::alias::FRECU2)),
                                 QStringLiteral("Imágenes (*.jpg *.jpeg *.bmp *.png *.gif);;Todos (*.*)")));
      showPicture(store, photo, f.trimmed(T::Foto));
      enable();
      (void)dlg;
    });
    photo->setCursor(platform::gui::handCursor());
    // Run once at the end so the dialog opens with the derived dose and both markers already
    // shown.
    dose();
    markers();
  }
};

// The date of a lot or supply: the active year or the year before.
std::function<bool(ui::TGet&)> activeYearCheck(data::Store& store, int activeYear) {
  return [&store, activeYear](ui::TGet& g) {
    const auto v = g.bufferValue();
    // A missing or empty date gives year 0, which never matches. Only the active year and the year
    // before it pass; any other year shows the message and keeps the focus.
    const int y = v && !v->date.isEmpty() ? v->date.year() : 0;
    if (y == activeYear || y == activeYear - 1) return true;
    if (platform::Prompter* p = store.services().prompter)
      p->stop(QStringLiteral("El año de la fecha debe ser ") + QString::number(activeYear) + QStringLiteral(" ó ") +
                  QString::number(activeYear - 1),
              data::kAttentionTitle);
    return false;
  };
}

void wireButtons(QDialog* dlg, QPushButton* accept, QPushButton* cancel) {
  setIcon(accept, QStringLiteral("ACEPTAR"), 18);
  setIcon(cancel, QStringLiteral("CANCELAR"), 18);
  // Accept goes through QDialog::accept, and so through each dialog's done override, where the
  // field checks run.
  QObject::connect(accept, &QPushButton::clicked, dlg, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
}

}  // namespace

QIcon buttonIcon(const QString& name, int size) {
  QPixmap p = platform::gui::bitmap(name);
  // A missing bitmap is replaced by a drawn rounded square. Its hue comes from the name's hash
  // modulo 360, and it carries the name's first two letters.
  if (p.isNull()) {
    p = QPixmap(size, size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromHsv(static_cast<int>(qHash(name) % 360), 120, 200);
    painter.setBrush(c);
    painter.setPen(c.darker(140));
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), 4, 4);
    painter.setPen(Qt::white);
    QFont f = painter.font();
    f.setBold(true);
    f.setPixelSize(size / 2);
    painter.setFont(f);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name.left(2));
  }
  return QIcon(p);
}

void openLinkedFile(data::Store& store, const QString& path) {
  QString file = path.trimmed();
  if (!file.isEmpty() && QFileInfo(file).isRelative()) file = QString::fromStdString(store.file(file.toStdString()));
  // An empty path, or one that is not an existing file after resolving, shows kMissingFile and
  // opens nothing.
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    if (platform::Prompter* p = store.services().prompter) p->stop(kMissingFile, data::kAttentionTitle);
    return;
  }
  ui::openOnDesktop(store.services(), QFileInfo(file).absoluteFilePath());
}

// ---------------------------------------------------------------------------------------------
// Operators

OperatorDialog::OperatorDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), f_(f), isNew_(isNew), ui_(std::make_unique<Ui::OPERADOR>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  platform::db::Cursor& operators = store.cursor(tables::alias::OPERADOR);
  // The edited row's record number is kept for the tax-number checks; a new operator passes 0.
  recno_ = isNew ? 0 : operators.recno();
  ui::bindRecord(this, f_, store.alias(nameOf(tables::alias::OPERADOR)),
             {{Op::Codigo.name, QStringLiteral("!!!")}, {Op::Nif.name, QStringLiteral("@!")}, {Op::Cpostal.name, QStringLiteral("99999")}});
  const QString tipo = f_.trimmed(Op::Tipo);
  QRadioButton* radios[] = {ui_->Tipo1, ui_->Tipo2, ui_->Tipo3};
  // Button i stands for Tipo "1" to "3", and a Tipo outside these leaves none checked. Only the
  // button turning on writes, so the one turning off does not overwrite it.
  for (int i = 0; i < 3; ++i) {
    radios[i]->setChecked(tipo == QString::number(i + 1));
    connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) f_.set(Op::Tipo, QString::number(i + 1));
    });
  }
  // The tax number, and with it the type, is frozen once the operator has orders or lots.
  const bool inUse = !isNew && positionedOperatorInUse(store_.cursor(tables::alias::OPERADOR), store_.workspace());
  ui_->Nif->setReadOnly(inUse);
  for (QRadioButton* r : radios) r->setEnabled(!inUse);
  if (inUse) ui_->groupTipo->setToolTip(kFrozenOperator);
  ui_->Nif->setValid([this](ui::TGet& g) {
    const auto v = g.bufferValue();
    // The buffered tax number is read as Latin-1 text, and an empty buffer is checked as an empty
    // string.
    const QString typed = v ? QString::fromLatin1(v->str.c_str()) : QString();
    const QStringList m = operatorNifMessages(typed, isNew_ ? 0 : recno_, operatorRefs(store_.workspace()));
    if (platform::Prompter* p = store_.services().prompter)
      for (const QString& s : m) p->stop(s, data::kAttentionTitle);
    // Every message is shown as a stop, and the tax number is accepted only when there is none.
    return m.isEmpty();
  });
  // The folder comes from the store's folder and the tax number of the cursor's current row. When
  // operatorFolder has none, the tooltip ends with an empty path.
  const QString folder = QString::fromStdString(operatorFolder(store_.folder(), operators.trimmed(Op::Nif)).value_or(""));
  ui_->linkDocumentos->setToolTip(QStringLiteral(" Acceso a los documentos de la carpeta ") + QDir::toNativeSeparators(folder));
  ui_->linkDocumentos->setColors(QColor(0, 0, 255));
  ui_->linkDocumentos->setHoverColor(QColor(255, 0, 0));
  ui_->linkDocumentos->setEnterSound(QStringLiteral("Deselec.wav"));
  QFont bold = ui_->linkDocumentos->font();
  bold.setBold(true);
  ui_->linkDocumentos->setFont(bold);
  ui_->linkDocumentos->setAction([this](ui::TSSay&) { LISTADOCUMENTOS(store_, this); });
  setIcon(ui_->btnContract, QStringLiteral("LEVELA"));
  setIcon(ui_->btnMap, QStringLiteral("MUNDO"));
  // The contract button is enabled only for an existing operator whose code starts with '2'.
  ui_->btnContract->setEnabled(!isNew && f_.get(Op::Codigo).startsWith(QLatin1Char('2')));
  connect(ui_->btnContract, &QToolButton::clicked, this, [this] { DATOSADICIONALESCONTRATO(store_, this); });
  connect(ui_->btnMap, &QToolButton::clicked, this, [this] {
    ui::MAINGOOGLE(store_, QStringLiteral("2"), 0, 0, f_.trimmed(Op::Domicilio), f_.trimmed(Op::Localidad), this);
  });
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
}

OperatorDialog::~OperatorDialog() = default;

void OperatorDialog::done(int result) {
  if (result == QDialog::Accepted) {
    // Acceptance first stores and checks every field. Then the whole-record checks run inside
    // guarded; any message keeps the dialog open with the focus on Codigo. Cancel skips both.
    if (!acceptFields(this)) return;
    QStringList messages;
    ui::guarded(store_.services(), [&] { messages = operatorAcceptMessages(store_.cursor(tables::alias::OPERADOR), store_.workspace(), f_, isNew_, recno_); });
    if (!messages.isEmpty()) {
      if (platform::Prompter* p = store_.services().prompter)
        for (const QString& m : messages) p->stop(m, data::kAttentionTitle);
      ui_->Codigo->setFocus();
      return;
    }
  }
  QDialog::done(result);
}

ContractDialog::ContractDialog(data::Store& store, Record& f, QWidget* parent)
    : QDialog(parent), f_(f), ui_(std::make_unique<Ui::OPERADICIO>()) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Datos adicionales empresa o aplicador profesional"));
  std::vector<ui::FieldPicture> pictures{{Op::NifRe.name, QStringLiteral("@!")}};
  for (const Field<QString>& nif : applicatorNifs()) pictures.emplace_back(nif.name, QStringLiteral("@!"));
  for (const Field<double>& cuba : {Op::Cuba1, Op::Cuba2, Op::Cuba3, Op::Cuba4, Op::Cuba5, Op::Cuba6, Op::Cuba7, Op::Cuba8})
    pictures.emplace_back(cuba.name, QStringLiteral("9999"));
  ui::bindRecord(this, f_, store.alias(nameOf(tables::alias::OPERADOR)), pictures);
  // The chosen applicator and machine: one radio button per slot, the slot's number stored.
  auto radioGroup = [this](const std::vector<QRadioButton*>& radios, const Field<double>& field) {
    const int chosen = static_cast<int>(f_.get(field));
    for (int i = 1; i <= static_cast<int>(radios.size()); ++i) {
      QRadioButton* r = radios[static_cast<size_t>(i - 1)];
      r->setChecked(i == chosen);
      connect(r, &QRadioButton::toggled, this, [this, i, field](bool on) {
        if (on) f_.set(field, i);
      });
    }
  };
  radioGroup({ui_->Aplica1, ui_->Aplica2, ui_->Aplica3, ui_->Aplica4}, Op::Aplica);
  radioGroup({ui_->Maquina1, ui_->Maquina2, ui_->Maquina3, ui_->Maquina4, ui_->Maquina5, ui_->Maquina6, ui_->Maquina7, ui_->Maquina8},
             Op::Maquina);
  QComboBox* const boxes[] = {ui_->TipApli1, ui_->TipApli2, ui_->TipApli3, ui_->TipApli4};
  for (size_t i = 0; i < 4; ++i) {
    QComboBox* box = boxes[i];
    const Field<QString> field = applicatorCardTypes()[i];
    // A blank item comes first, so a stored type that is blank or not in cardTypes falls back to
    // index 0 through max(0, -1).
    box->addItem(QString());
    box->addItems(cardTypes());
    box->setCurrentIndex(std::max(0, static_cast<int>(box->findText(f_.trimmed(field)))));
    // Choosing the blank item stores an empty text.
    connect(box, &QComboBox::currentTextChanged, this, [this, field](const QString& t) { f_.set(field, t); });
  }
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
}

ContractDialog::~ContractDialog() = default;

bool OPERADORES(data::Store& store, int startYear, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  guarded(store.services(), [&] {
    platform::db::Cursor& operators = store.cursor(tables::alias::OPERADOR);
    // A change needs a positioned operator; at eof nothing opens and false is returned.
    if (!isNew && operators.eof()) return;
    Record f = isNew ? newOperatorFields() : positionedOperatorFields(operators);
    OperatorDialog dlg(store, f, isNew, title, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    // saved becomes true only after an accepted dialog and a successful save.
    saved = saveOperator(store, f, isNew, startYear);
  });
  return saved;
}

bool DATOSADICIONALESCONTRATO(data::Store& store, QWidget* parent) {
  bool saved = false;
  guarded(store.services(), [&] {
    platform::db::Cursor& operators = store.cursor(tables::alias::OPERADOR);
    // The contract data are always those of the positioned operator; at eof nothing opens.
    if (operators.eof()) return;
    Record f = contractDataFields(operators);
    ContractDialog dlg(store, f, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    saved = saveContractData(store.services(), operators, f);
  });
  return saved;
}

void LISTADOCUMENTOS(data::Store& store, QWidget* parent) {
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Documentos de ") + store.cursor(tables::alias::OPERADOR).get(Op::Nombre));
  auto* layout = new QVBoxLayout(&dlg);
  auto* tree = new QTreeWidget(&dlg);
  tree->setHeaderHidden(true);
  layout->addWidget(tree);
  auto* exit = new QPushButton(QStringLiteral("       Salir"), &dlg);
  exit->setAutoDefault(false);  // Enter opens the document under the cursor, not this
  layout->addWidget(exit, 0, Qt::AlignRight);
  QObject::connect(exit, &QPushButton::clicked, &dlg, &QDialog::accept);
  auto* root = new QTreeWidgetItem(tree, {QStringLiteral("Documentos")});
  // When operatorFolder gives no folder, only the root item is shown.
  if (const auto folder = operatorFolder(store.folder(), store.cursor(tables::alias::OPERADOR).trimmed(Op::Nif))) {
    const QString dir = QString::fromStdString(*folder);
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files, QDir::Unsorted)) {
      // The item shows the lowercased file name after the native folder path. The absolute path
      // kept in UserRole is what gets opened.
      auto* item = new QTreeWidgetItem(root, {QDir::toNativeSeparators(dir + QLatin1Char('/')) + fi.fileName().toLower()});
      item->setData(0, Qt::UserRole, fi.absoluteFilePath());
    }
  }
  tree->expandAll();
  // A document opens as list entries do: double click, Enter, or Space.
  auto openItem = [&store](QTreeWidgetItem* item) {
    const QString path = item ? item->data(0, Qt::UserRole).toString() : QString();
    // The root item has no path, so activating it opens nothing.
    if (!path.isEmpty()) ui::openOnDesktop(store.services(), path);
  };
  QObject::connect(tree, &QTreeWidget::itemActivated, &dlg, openItem);
  new ClickFilter(tree, [tree, openItem] { openItem(tree->currentItem()); }, Qt::Key_Space);
  dlg.resize(560, 360);
  dlg.exec();
}

// ---------------------------------------------------------------------------------------------
// Catalogue

ProductDialog::ProductDialog(data::Store& store, Record& f, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), f_(f), ui_(std::make_unique<Ui::PRODUFI>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  ui::bindRecord(this, f_, store.alias(nameOf(tables::alias::PRODUFI)),
             {{Cat::Codigo.name, QStringLiteral("!!!!!!")}, {Cat::CMXH.name, QStringLiteral("999.999")},
              {Cat::CMXHL.name, QStringLiteral("999.999")}, {Cat::LitrosCal.name, QStringLiteral("999999")},
              {Cat::PlazoSe.name, QStringLiteral("999")}, {Cat::Precio.name, QStringLiteral("99999.99")}});
  // The typed number is stored, then looked up. The lookup's own result is dropped: the refresh
  // depends only on what guarded returns, and the handler always accepts.
  ui_->NRegistro->setValid([this](ui::TGet& g) {
    if (auto v = g.bufferValue()) f_.value(Cat::NRegistro) = *v;
    if (guarded(store_.services(), [this] { lookUpRegister(store_.workspace(), f_, f_.get(Cat::NRegistro)); })) refreshAll(this);
    ui_->btnSheet->setEnabled(!f_.trimmed(Cat::NRegistro).isEmpty());
    return true;
  });
  // The notes keep their lines together; the dialog takes the height its fields need.
  ui_->groupNotes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The block's handlers capture its this pointer, so it is kept on the heap and deleted when the
  // dialog is destroyed.
  auto* block = new ProductBlock<Cat>{store_, f_, this, ui_->FitoToxi, ui_->markerToxi, ui_->markerExpiry, ui_->CMXH, ui_->Foto};
  block->wire(this, true);
  connect(this, &QObject::destroyed, [block] { delete block; });
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
  adjustSize();
}

ProductDialog::~ProductDialog() = default;

void ProductDialog::done(int result) {
  // Only an accept runs the field checks; any other result closes at once.
  if (result == QDialog::Accepted && !acceptFields(this)) return;
  QDialog::done(result);
}

bool PRODUFI(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  guarded(store.services(), [&] {
    platform::db::Cursor& catalogue = store.cursor(tables::alias::PRODUFI);
    if (!isNew && catalogue.eof()) return;
    // A new product takes its registration number from the FITOSA cursor's positioned row.
    Record f = isNew ? newProductFields(store.cursor(tables::alias::FITOSA)) : positionedProductFields(catalogue);
    ProductDialog dlg(store, f, title, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    saved = saveProduct(store, f, isNew);
  });
  return saved;
}

// ---------------------------------------------------------------------------------------------
// Lots

LotDialog::LotDialog(data::Store& store, Record& f, bool isNew, int activeYear, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), f_(f), ui_(std::make_unique<Ui::ADQUISI>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  const QString money = QStringLiteral("@E 99,999,999.99");
  ui::bindRecord(this, f_, store.alias(nameOf(tables::alias::ADQUISI)),
             {{Lot::CMXH.name, QStringLiteral("999.999")}, {Lot::CMXHL.name, QStringLiteral("999.999")},
              {Lot::LitrosCal.name, QStringLiteral("999999")}, {Lot::PlazoSe.name, QStringLiteral("999")},
              {Lot::Precio.name, QStringLiteral("99999.99")}, {Lot::Cantidad.name, money}, {Lot::Utiliza.name, money},
              {Lot::Queda.name, money}, {Lot::PrecioV.name, QStringLiteral("@E 99999.99")}, {Lot::Importe.name, money},
              {Lot::PorIVA.name, QStringLiteral("@E 99.99")}, {Lot::IVA.name, money}, {Lot::ImpTotal.name, money},
              {Lot::Nif.name, QStringLiteral("@!")}, {Lot::Cpostal.name, QStringLiteral("99999")}});
  // The product fields are the catalogue's copy and cannot be typed in a lot.
  for (ui::TGet* g : {ui_->Codigo, ui_->Concepto, ui_->MACTIVA, ui_->Titular, ui_->NRegistro, ui_->PlazoSe}) g->setReadOnly(true);
  // lotDateEditable decides from isNew, Cantidad and Queda; the date and the lot number are locked
  // together.
  const bool dateEditable = lotDateEditable(isNew, f_.get(Lot::Cantidad), f_.get(Lot::Queda));
  ui_->Fecha->setReadOnly(!dateEditable);
  ui_->Lote->setReadOnly(!dateEditable);
  ui_->Fecha->setValid(activeYearCheck(store_, activeYear));
  const std::pair<ui::TGet*, Field<double>> amountsFields[] = {
      {ui_->Precio, Lot::Precio}, {ui_->Cantidad, Lot::Cantidad}, {ui_->Utiliza, Lot::Utiliza}, {ui_->PorIVA, Lot::PorIVA}};
  for (const auto& [g, field] : amountsFields) {
    g->setValid([this, field](ui::TGet& edit) {
      const auto v = edit.bufferValue();
      // An empty buffer is accepted and the record is left unchanged.
      if (!v) return true;
      // Only the field's own refusal: the other quantity may not be typed yet.
      const bool bought = field.index == Lot::Cantidad.index, used = field.index == Lot::Utiliza.index;
      if (bought || used) {
        // The other quantity is given a value that cannot refuse, 1 bought or 0 used. For example,
        // typing 5 in Utiliza checks (1, 5).
        const QStringList refusals = lotQuantityRefusals(bought ? v->num : 1, used ? v->num : 0);
        if (!refusals.isEmpty()) {
          if (platform::Prompter* p = store_.services().prompter)
            for (const QString& m : refusals) p->stop(m, data::kAttentionTitle);
          return false;
        }
      }
      // The value is stored before amounts(), because the totals are computed from the record.
      f_.value(field) = *v;
      amounts();
      return true;
    });
  }
  // A new lot's quantity is asked for on Aceptar even if never typed.
  if (isNew) ui_->Cantidad->uncheck();
  ui_->groupNotes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* block = new ProductBlock<Lot>{store_, f_, this, ui_->FitoToxi, ui_->markerToxi, ui_->markerExpiry, ui_->CMXH, ui_->Foto};
  // false disables the toxicity list and the S/L buttons, as the product block is the catalogue's.
  block->wire(this, false);
  connect(this, &QObject::destroyed, [block] { delete block; });

  QStringList sellers;
  // The sellers are filtered by the lot's NifOper. Each item shows the parsed name (empty for a
  // blank line) and keeps the full line as its data.
  guarded(store_.services(), [&] { sellers = FILTRASUMINISTRADOR(store_, f_.trimmed(Lot::NifOper)); });
  for (const QString& s : sellers) ui_->sellerList->addItem(s.trimmed().isEmpty() ? QString() : parsePartyLine(s).nombre, s);
  // No seller starts selected, so nothing is copied until the user picks one.
  ui_->sellerList->setCurrentIndex(-1);
  // activated fires only on a user's choice, so programmatic index changes copy nothing.
  connect(ui_->sellerList, &QComboBox::activated, this, [this](int i) {
    const PartyLine p = parsePartyLine(ui_->sellerList->itemData(i).toString());
    const std::pair<Field<QString>, QString> copies[] = {
        {Lot::Nombre, p.nombre},       {Lot::Nif, p.nif},         {Lot::RopoSumi, p.ropo},        {Lot::Domicilio, p.domicilio},
        {Lot::Cpostal, p.cpostal},     {Lot::Localidad, p.localidad}, {Lot::Provincia, p.provincia}};
    for (const auto& [field, value] : copies) f_.set(field, value);
    refreshAll(this);
  });
  amounts();
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
  adjustSize();
}

LotDialog::~LotDialog() = default;

void LotDialog::amounts() {
  // applyActu recomputes the record's derived amounts, and only their four edits are refreshed.
  applyActu(f_);
  for (ui::TGet* g : {ui_->Importe, ui_->IVA, ui_->ImpTotal, ui_->Queda}) g->refresh();
}

void LotDialog::done(int result) {
  if (result == QDialog::Accepted && !acceptFields(this)) return;
  QDialog::done(result);
}

bool ADQUISI(data::Store& store, const QString& title, bool isNew, int activeYear, QWidget* parent) {
  bool saved = false;
  guarded(store.services(), [&] {
    platform::db::Cursor& lots = store.cursor(tables::alias::ADQUISI);
    if (!isNew && lots.eof()) return;
    // A new lot is built from the positioned catalogue product and operator, with today's date.
    Record f = isNew ? newLotFields(store.cursor(tables::alias::PRODUFI), store.cursor(tables::alias::OPERADOR), today(store))
                     : positionedLotFields(lots);
    LotDialog dlg(store, f, isNew, activeYear, title, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    saved = saveLot(store, f, isNew);
  });
  return saved;
}

// ---------------------------------------------------------------------------------------------
// Supplies

SupplyDialog::SupplyDialog(data::Store& store, Record& f, bool isNew, int activeYear, double loadedCantidad,
                           uint32_t lotRecno, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), f_(f), ui_(std::make_unique<Ui::SUMINIS>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  const QString money = QStringLiteral("@E 99,999,999.99");
  std::vector<ui::FieldPicture> pictures{
      {Sup::CMXH.name, QStringLiteral("999.999")},  {Sup::CMXHL.name, QStringLiteral("999.999")},
      {Sup::LitrosCal.name, QStringLiteral("999999")}, {Sup::PlazoSe.name, QStringLiteral("999")},
      {Sup::Precio.name, QStringLiteral("99999.99")}, {Sup::PrecioV.name, QStringLiteral("@E 99999.99")},
      {Sup::PorIVA.name, QStringLiteral("@E 99.99")}, {Sup::Nif.name, QStringLiteral("@!")},
      {Sup::Cpostal.name, QStringLiteral("99999")},  {Sup::Nif1.name, QStringLiteral("@!")},
      {Sup::Cpostal1.name, QStringLiteral("99999")}};
  // Every quantity and amount field, those with suffix 1 included, takes the money picture.
  for (const Field<double>& m : {Sup::Cantidad, Sup::Utiliza, Sup::Queda, Sup::Importe, Sup::IVA, Sup::ImpTotal, Sup::Cantidad1,
                                 Sup::Utiliza1, Sup::Queda1})
    pictures.push_back({m.name, money});
  ui::bindRecord(this, f_, store.alias(nameOf(tables::alias::SUMINIS)), pictures);
  // The product block is the lot's: only the notes, the linked file and the picture change.
  for (ui::TGet* g : {ui_->Codigo, ui_->Concepto, ui_->MACTIVA, ui_->Titular, ui_->NRegistro, ui_->PlazoSe, ui_->CMXH,
                      ui_->CMXHL, ui_->LitrosCal, ui_->FCadu, ui_->Objeto, ui_->Justifi, ui_->Precio, ui_->Lote,
                      ui_->Utiliza, ui_->Queda, ui_->Importe, ui_->IVA, ui_->ImpTotal})
    g->setReadOnly(true);
  ui_->Fecha->setValid(activeYearCheck(store_, activeYear));
  const std::pair<ui::TGet*, Field<double>> checked[] = {
      {ui_->Cantidad, Sup::Cantidad}, {ui_->PrecioV, Sup::PrecioV}, {ui_->PorIVA, Sup::PorIVA}};
  for (const auto& [g, field] : checked) {
    g->setValid([this, field](ui::TGet& edit) {
      // Each of Cantidad, PrecioV and PorIVA stores its value and then runs actusumi. A refusal
      // keeps the focus on that field.
      if (auto v = edit.bufferValue()) f_.value(field) = *v;
      return actusumi();
    });
  }
  ui_->groupNotes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* block = new ProductBlock<Sup>{store_, f_, this, ui_->FitoToxi, ui_->markerToxi, ui_->markerExpiry, ui_->CMXH, ui_->Foto};
  block->wire(this, false);
  connect(this, &QObject::destroyed, [block] { delete block; });

  QStringList buyers;
  guarded(store_.services(), [&] { buyers = FILTRACOMPRADOR(store_); });
  for (const QString& b : buyers) ui_->buyerList->addItem(b.trimmed().isEmpty() ? QString() : parsePartyLine(b).nombre, b);
  ui_->buyerList->setCurrentIndex(-1);
  connect(ui_->buyerList, &QComboBox::activated, this, [this](int i) {
    const PartyLine p = parsePartyLine(ui_->buyerList->itemData(i).toString());
    const std::pair<Field<QString>, QString> copies[] = {
        {Sup::Nombre, p.nombre},   {Sup::Nif, p.nif},             {Sup::RopoSumi, p.ropo},        {Sup::Domicilio, p.domicilio},
        {Sup::Cpostal, p.cpostal}, {Sup::Localidad, p.localidad}, {Sup::Provincia, p.provincia}};
    for (const auto& [field, value] : copies) f_.set(field, value);
    refreshAll(this);
  });
  setIcon(ui_->btnAccept, QStringLiteral("ACEPTAR"), 18);
  setIcon(ui_->btnCancel, QStringLiteral("CANCELAR"), 18);
  new ui::Acceptance(this, ui_->btnAccept, [this, isNew, loadedCantidad, lotRecno] {
    // The supply is checked again and saved from inside the dialog. The returned saved_ tells
    // Acceptance whether the save went through.
    if (!actusumi()) return false;
    saved_ = saveSupply(store_, f_, isNew, loadedCantidad, lotRecno);
    refreshAll(this);  // a refusal under the lot's lock shows the lot as it stands now
    return saved_;
  });
  // Cancel rejects directly, so no check runs.
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  adjustSize();
  resize(std::max(width(), 1240), height());  // the fields side by side keep their widths
  ui_->Fecha->setFocus();
}

SupplyDialog::~SupplyDialog() = default;

bool SupplyDialog::actusumi() {
  const SupplyCheck c = applyActusumi(f_);
  // Messages are shown, and the derived fields refreshed, even when the check fails.
  if (platform::Prompter* p = store_.services().prompter)
    for (const QString& m : c.messages) p->stop(m, data::kAttentionTitle);
  for (ui::TGet* g : {ui_->Utiliza, ui_->Queda, ui_->Importe, ui_->IVA, ui_->ImpTotal}) g->refresh();
  return c.ok;
}

bool SUMINIS(data::Store& store, const QString& title, bool isNew, int activeYear, QWidget* parent) {
  bool saved = false;
  guarded(store.services(), [&] {
    platform::db::Cursor& lots = store.cursor(tables::alias::ADQUISI);
    platform::db::Cursor& supplies = store.cursor(tables::alias::SUMINIS);
    // A new supply needs a positioned lot; a change needs a positioned supply.
    if (isNew ? lots.eof() : supplies.eof()) return;
    // A lot whose stored2 of Queda is 0 has nothing left to supply, so the dialog does not open.
    if (isNew && stored2(lots.get(Lot::Queda)) == 0) {
      if (platform::Prompter* p = store.services().prompter) p->stop(kProductExhausted, data::kAttentionTitle);
      return;
    }
    Record f = isNew ? newSupplyFields(lots, store.cursor(tables::alias::OPERADOR), today(store)) : positionedSupplyFields(supplies);
    // The quantity as loaded, before any edit, goes to saveSupply together with the lot's record
    // number, or 0 for a change.
    const double loadedCantidad = f.get(Sup::Cantidad);
    SupplyDialog dlg(store, f, isNew, activeYear, loadedCantidad, isNew ? lots.recno() : 0, title, parent);
    // The exec result is not used; saved() alone tells whether the supply was stored.
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

}  // namespace products
