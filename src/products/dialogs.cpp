#include "products/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/locks.h"
#include "data/store.h"
#include "platform/gui/resources.h"
#include "products/catalogue.h"
#include "products/lots.h"
#include "products/operators.h"
#include "products/products.h"
#include "ui/tget.h"
#include "ui/tssay.h"
#include "ui_ADQUISI.h"
#include "ui_OPERADICIO.h"
#include "ui_OPERADOR.h"
#include "ui_PRODUFI.h"

namespace products {

namespace {

void bindFields(QWidget* form, Fields& f, const platform::db::Alias& table, const QHash<QString, QString>& pictures) {
  for (ui::TGet* g : form->findChildren<ui::TGet*>()) {
    const std::string name = g->objectName().toStdString();
    auto it = f.find(name);
    if (it == f.end()) continue;
    g->setAccessor(ui::bindTo(it->second));
    g->setTableField(table, name);
    if (const QString pic = pictures.value(g->objectName()); !pic.isEmpty()) g->setPicture(pic);
    g->refresh();
  }
}

// The one accept path: every editable field is stored and checked in tab order; the first
// refused keeps the focus and the dialog stays open.
bool acceptFields(QDialog* dlg) {
  for (ui::TGet* g : dlg->findChildren<ui::TGet*>()) {
    if (!g->isEnabled() || g->isReadOnly() || !g->isVisibleTo(dlg)) continue;
    if (!g->assign() || !g->validate()) {
      g->setFocus();
      return false;
    }
  }
  return true;
}

void refreshAll(QWidget* form) {
  for (ui::TGet* g : form->findChildren<ui::TGet*>()) g->refresh();
}

void setIcon(QAbstractButton* b, const QString& name, int size = 22) {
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
  const QDate d = store.services().clock ? store.services().clock->now().date() : QDate::currentDate();
  return platform::text::Date::fromYmd(d.year(), d.month(), d.day());
}

// Clicks on a label run an action.
class ClickFilter : public QObject {
 public:
  ClickFilter(QWidget* w, std::function<void()> fn) : QObject(w), fn_(std::move(fn)) { w->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      fn_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> fn_;
};

void showPicture(data::Store& store, QLabel* label, const QString& path) {
  QString file = path.trimmed();
  if (!file.isEmpty() && QFileInfo(file).isRelative())
    file = QString::fromStdString(store.file(file.toStdString()));
  const QPixmap p(file);
  if (p.isNull()) {
    label->setPixmap({});
    label->setText(path.trimmed().isEmpty() ? QString() : QFileInfo(path.trimmed()).fileName());
  } else {
    label->setPixmap(p.scaled(label->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
}

// The product block both dialogs share: toxicity list, markers, dose rule, picture and links.
struct ProductBlock {
  data::Store& store;
  Fields& f;
  QWidget* form;
  QComboBox* toxi;
  QLabel* markerToxi;
  QLabel* markerExpiry;
  ui::TGet* cmxh;
  QLabel* photo;

  void dose() {
    const Dose d = doseRule(number(f, "CMXH"), number(f, "CMXHL"), number(f, "LitrosCal"));
    setNumber(f, "CMXH", d.perHectare);
    cmxh->setEnabled(d.editable);
    cmxh->refresh();
  }
  void markers() {
    const int i = toxi->currentIndex();
    if (i <= 0) {
      markerToxi->setAutoFillBackground(true);
      markerToxi->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid #777; }")
                                    .arg(kBlankMarkerBack.name(), kBlankMarkerText.name()));
    } else {
      paintMarker(markerToxi, toxicityClasses()[static_cast<size_t>(i)].marker);
    }
    paintMarker(markerExpiry, expiresSoon(date(f, "FCadu"), today(store)) ? kExpiredRed : kValidGreen);
  }
  void wire(QDialog* dlg, bool editable) {
    for (const ToxicityClass& c : toxicityClasses()) toxi->addItem(c.entry);
    toxi->setCurrentIndex(toxicityIndex(text(f, "FitoToxi")));
    toxi->setEnabled(editable);
    QObject::connect(toxi, &QComboBox::currentIndexChanged, dlg, [this](int i) {
      if (i >= 0) setText(f, "FitoToxi", toxicityClasses()[static_cast<size_t>(i)].stored);
      markers();
    });
    auto* sl1 = dlg->findChild<QRadioButton*>(QStringLiteral("SL1"));
    auto* sl2 = dlg->findChild<QRadioButton*>(QStringLiteral("SL2"));
    (trimmed(f, "SL") == QLatin1String("L") ? sl2 : sl1)->setChecked(true);
    sl1->setEnabled(editable);
    sl2->setEnabled(editable);
    QObject::connect(sl1, &QRadioButton::toggled, dlg, [this](bool on) { setText(f, "SL", on ? QStringLiteral("S") : QStringLiteral("L")); });
    for (const char* n : {"CMXHL", "LitrosCal"})
      dlg->findChild<ui::TGet*>(QString::fromLatin1(n))->setValid([this, n](ui::TGet& g) {
        if (auto v = g.bufferValue()) at(f, n) = *v;
        dose();
        return true;
      });
    dlg->findChild<ui::TGet*>(QStringLiteral("FCadu"))->setValid([this](ui::TGet& g) {
      if (auto v = g.bufferValue()) at(f, "FCadu") = *v;
      markers();
      return true;
    });
    dlg->findChild<ui::TGet*>(QStringLiteral("FCadu"))
        ->setToolTip(QStringLiteral("Fecha de caducidad de la autorización del producto para su aplicación. \r\nEste dato figura en la ficha oficial del producto"));
    dlg->findChild<ui::TGet*>(QStringLiteral("CMXHL"))
        ->setToolTip(QStringLiteral(" Si se introduce alguna cantidad aquí se calculará la cantidad por hectárea automáticamente según la cantidad por hectólitro y la cantidad de litros de caldo por hectárea "));

    auto* view = dlg->findChild<QToolButton*>(QStringLiteral("btnView"));
    auto* zoom = dlg->findChild<QToolButton*>(QStringLiteral("btnZoom"));
    auto* sheet = dlg->findChild<QToolButton*>(QStringLiteral("btnSheet"));
    auto enable = [this, view, zoom, sheet] {
      view->setEnabled(!trimmed(f, "Ubicado1").isEmpty());
      zoom->setEnabled(!trimmed(f, "Foto").isEmpty());
      sheet->setEnabled(!trimmed(f, "NRegistro").isEmpty());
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
      const QString chosen = p->openFile(
          QStringLiteral("Seleccione archivo de imagen, texto, pdf o htm"), documentFolder(store),
          QStringLiteral("All Files (*.*);;Bitmap (*.bmp);;DIB (*.dib);;PCX (*.pcx);;PNG (*.png);;JPEG (*.jpg);;GIF (*.gif);;"
                         "TARGA (*.tga);;RLE (*.rle);;TXT (*.txt);;DOC (*.doc);;RTF (*.rtf);;PDF (*.pdf)"));
      setText(f, "Ubicado1", chosen);
      dlg->findChild<ui::TGet*>(QStringLiteral("Ubicado1"))->refresh();
      enable();
    });
    QObject::connect(view, &QToolButton::clicked, dlg, [this] { openLinkedFile(store, trimmed(f, "Ubicado1")); });
    QObject::connect(zoom, &QToolButton::clicked, dlg, [this] { openLinkedFile(store, trimmed(f, "Foto")); });
    QObject::connect(sheet, &QToolButton::clicked, dlg, [this] {
      const QUrl url = productSheetUrl(settings().registerHost, trimmed(f, "NRegistro"));
      if (!url.isValid()) {
        if (platform::Prompter* p = store.services().prompter)
          p->stop(QStringLiteral("La dirección del registro oficial de productos no es válida; revise el servidor en la configuración del programa."),
                  data::kAttentionTitle);
        return;
      }
      if (platform::Shell* s = store.services().shell) s->open(url.toString(QUrl::FullyEncoded));
    });
    showPicture(store, photo, trimmed(f, "Foto"));
    new ClickFilter(photo, [this, dlg, enable] {
      platform::Prompter* p = store.services().prompter;
      if (!p) return;
      setText(f, "Foto", p->openFile(QStringLiteral("Elegir imagen"), documentFolder(store),
                                     QStringLiteral("Imágenes (*.jpg *.jpeg *.bmp *.png *.gif);;Todos (*.*)")));
      showPicture(store, photo, trimmed(f, "Foto"));
      enable();
      (void)dlg;
    });
    photo->setCursor(platform::gui::handCursor());
    dose();
    markers();
  }
};

void wireButtons(QDialog* dlg, QPushButton* accept, QPushButton* cancel) {
  setIcon(accept, QStringLiteral("ACEPTAR"), 18);
  setIcon(cancel, QStringLiteral("CANCELAR"), 18);
  QObject::connect(accept, &QPushButton::clicked, dlg, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
}

bool guarded(data::Store& store, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  } catch (...) {
    if (platform::Prompter* p = store.services().prompter)
      p->stop(QStringLiteral("Error inesperado al trabajar con los datos."), data::kAttentionTitle);
  }
  return false;
}

}  // namespace

QIcon buttonIcon(const QString& name, int size) {
  QPixmap p = platform::gui::bitmap(name);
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
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    if (platform::Prompter* p = store.services().prompter) p->stop(kMissingFile, data::kAttentionTitle);
    return;
  }
  if (platform::Shell* s = store.services().shell) s->open(QFileInfo(file).absoluteFilePath());
}

// ---------------------------------------------------------------------------------------------
// Operators

OperatorDialog::OperatorDialog(data::Store& store, Fields& f, bool isNew, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), f_(f), isNew_(isNew), ui_(std::make_unique<Ui::OPERADOR>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  recno_ = isNew ? 0 : store.cursor("OPERADOR").recno();
  bindFields(this, f_, store.alias("OPERADOR"),
             {{"Codigo", "!!!"}, {"Nif", "@!"}, {"Cpostal", "99999"}});
  const QString tipo = trimmed(f_, "Tipo");
  QRadioButton* radios[] = {ui_->Tipo1, ui_->Tipo2, ui_->Tipo3};
  for (int i = 0; i < 3; ++i) {
    radios[i]->setChecked(tipo == QString::number(i + 1));
    connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) setText(f_, "Tipo", QString::number(i + 1));
    });
  }
  // The tax number, and with it the type, is frozen once the operator has orders or lots.
  const bool inUse = !isNew && positionedOperatorInUse(store_);
  ui_->Nif->setReadOnly(inUse);
  for (QRadioButton* r : radios) r->setEnabled(!inUse);
  if (inUse) ui_->groupTipo->setToolTip(kFrozenOperator);
  ui_->Nif->setValid([this](ui::TGet& g) {
    const auto v = g.bufferValue();
    const QString typed = v ? QString::fromLatin1(v->str.c_str()) : QString();
    const QStringList m = operatorNifMessages(typed, isNew_ ? 0 : recno_, operatorRefs(store_));
    if (platform::Prompter* p = store_.services().prompter)
      for (const QString& s : m) p->stop(s, data::kAttentionTitle);
    return m.isEmpty();
  });
  const QString folder = QString::fromStdString(operatorFolder(store_.folder(), store_.cursor("OPERADOR").trimmed("Nif")).value_or(""));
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
  ui_->btnContract->setEnabled(!isNew && text(f_, "Codigo").startsWith(QLatin1Char('2')));
  connect(ui_->btnContract, &QToolButton::clicked, this, [this] { DATOSADICIONALESCONTRATO(store_, this); });
  connect(ui_->btnMap, &QToolButton::clicked, this, [this] {
    if (platform::Prompter* p = store_.services().prompter) p->info(QStringLiteral("Opción no disponible todavía."), QStringLiteral("Información"));
  });
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
}

OperatorDialog::~OperatorDialog() = default;

void OperatorDialog::done(int result) {
  if (result == QDialog::Accepted) {
    if (!acceptFields(this)) return;
    QStringList messages;
    guarded(store_, [&] { messages = operatorAcceptMessages(store_, f_, isNew_, recno_); });
    if (!messages.isEmpty()) {
      if (platform::Prompter* p = store_.services().prompter)
        for (const QString& m : messages) p->stop(m, data::kAttentionTitle);
      ui_->Codigo->setFocus();
      return;
    }
  }
  QDialog::done(result);
}

ContractDialog::ContractDialog(data::Store& store, Fields& f, QWidget* parent)
    : QDialog(parent), f_(f), ui_(std::make_unique<Ui::OPERADICIO>()) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Datos adicionales empresa o aplicador profesional"));
  QHash<QString, QString> pictures{{"NifRe", "@!"}};
  for (int i = 1; i <= 4; ++i) pictures.insert(QStringLiteral("NifApli%1").arg(i), QStringLiteral("@!"));
  for (int i = 1; i <= 8; ++i) pictures.insert(QStringLiteral("Cuba%1").arg(i), QStringLiteral("9999"));
  bindFields(this, f_, store.alias("OPERADOR"), pictures);
  auto radioGroup = [this](const char* stem, int count, const char* field) {
    const int chosen = static_cast<int>(number(f_, field));
    for (int i = 1; i <= count; ++i) {
      auto* r = findChild<QRadioButton*>(QString::fromLatin1(stem) + QString::number(i));
      r->setChecked(i == chosen);
      connect(r, &QRadioButton::toggled, this, [this, i, field](bool on) {
        if (on) setNumber(f_, field, i);
      });
    }
  };
  radioGroup("Aplica", 4, "Aplica");
  radioGroup("Maquina", 8, "Maquina");
  for (int i = 1; i <= 4; ++i) {
    auto* box = findChild<QComboBox*>(QStringLiteral("TipApli%1").arg(i));
    const std::string name = "TipApli" + std::to_string(i);
    box->addItem(QString());
    box->addItems(cardTypes());
    box->setCurrentIndex(std::max(0, static_cast<int>(box->findText(trimmed(f_, name)))));
    connect(box, &QComboBox::currentTextChanged, this, [this, name](const QString& t) { setText(f_, name, t); });
  }
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
}

ContractDialog::~ContractDialog() = default;

bool OPERADORES(data::Store& store, int startYear, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  guarded(store, [&] {
    if (!isNew && store.cursor("OPERADOR").eof()) return;
    Fields f = isNew ? newOperatorFields(store) : positionedOperatorFields(store);
    OperatorDialog dlg(store, f, isNew, title, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    saved = saveOperator(store, f, isNew, startYear);
  });
  return saved;
}

bool DATOSADICIONALESCONTRATO(data::Store& store, QWidget* parent) {
  bool saved = false;
  guarded(store, [&] {
    if (store.cursor("OPERADOR").eof()) return;
    Fields f = contractDataFields(store);
    ContractDialog dlg(store, f, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    saved = saveContractData(store, f);
  });
  return saved;
}

void LISTADOCUMENTOS(data::Store& store, QWidget* parent) {
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Documentos de ") + store.cursor("OPERADOR").text("Nombre"));
  auto* layout = new QVBoxLayout(&dlg);
  auto* tree = new QTreeWidget(&dlg);
  tree->setHeaderHidden(true);
  layout->addWidget(tree);
  auto* exit = new QPushButton(QStringLiteral("       Salir"), &dlg);
  layout->addWidget(exit, 0, Qt::AlignRight);
  QObject::connect(exit, &QPushButton::clicked, &dlg, &QDialog::accept);
  auto* root = new QTreeWidgetItem(tree, {QStringLiteral("Documentos")});
  if (const auto folder = operatorFolder(store.folder(), store.cursor("OPERADOR").trimmed("Nif"))) {
    const QString dir = QString::fromStdString(*folder);
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files, QDir::Unsorted)) {
      auto* item = new QTreeWidgetItem(root, {QDir::toNativeSeparators(dir + QLatin1Char('/')) + fi.fileName().toLower()});
      item->setData(0, Qt::UserRole, fi.absoluteFilePath());
    }
  }
  tree->expandAll();
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &dlg, [&store](QTreeWidgetItem* item) {
    const QString path = item->data(0, Qt::UserRole).toString();
    if (!path.isEmpty())
      if (platform::Shell* s = store.services().shell) s->open(path);
  });
  dlg.resize(560, 360);
  dlg.exec();
}

// ---------------------------------------------------------------------------------------------
// Catalogue

ProductDialog::ProductDialog(data::Store& store, Fields& f, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), f_(f), ui_(std::make_unique<Ui::PRODUFI>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  bindFields(this, f_, store.alias("PRODUFI"),
             {{"Codigo", "!!!!!!"}, {"CMXH", "999.999"}, {"CMXHL", "999.999"}, {"LitrosCal", "999999"}, {"PlazoSe", "999"},
              {"Precio", "99999.99"}});
  ui_->NRegistro->setValid([this](ui::TGet& g) {
    if (auto v = g.bufferValue()) at(f_, "NRegistro") = *v;
    if (guarded(store_, [this] { lookUpRegister(store_, f_, text(f_, "NRegistro")); })) refreshAll(this);
    ui_->btnSheet->setEnabled(!trimmed(f_, "NRegistro").isEmpty());
    return true;
  });
  auto* block = new ProductBlock{store_, f_, this, ui_->FitoToxi, ui_->markerToxi, ui_->markerExpiry, ui_->CMXH, ui_->Foto};
  block->wire(this, true);
  connect(this, &QObject::destroyed, [block] { delete block; });
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
}

ProductDialog::~ProductDialog() = default;

void ProductDialog::done(int result) {
  if (result == QDialog::Accepted && !acceptFields(this)) return;
  QDialog::done(result);
}

bool PRODUFI(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  guarded(store, [&] {
    if (!isNew && store.cursor("PRODUFI").eof()) return;
    Fields f = isNew ? newProductFields(store) : positionedProductFields(store);
    ProductDialog dlg(store, f, title, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    saved = saveProduct(store, f, isNew);
  });
  return saved;
}

// ---------------------------------------------------------------------------------------------
// Lots

LotDialog::LotDialog(data::Store& store, Fields& f, bool isNew, int activeYear, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), f_(f), ui_(std::make_unique<Ui::ADQUISI>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  const QString money = QStringLiteral("@E 99,999,999.99");
  bindFields(this, f_, store.alias("ADQUISI"),
             {{"CMXH", "999.999"}, {"CMXHL", "999.999"}, {"LitrosCal", "999999"}, {"PlazoSe", "999"}, {"Precio", "99999.99"},
              {"Cantidad", money}, {"Utiliza", money}, {"Queda", money}, {"PrecioV", "@E 99999.99"}, {"Importe", money},
              {"PorIVA", "@E 99.99"}, {"IVA", money}, {"ImpTotal", money}, {"Nif", "@!"}, {"Cpostal", "99999"}});
  for (ui::TGet* g : {ui_->Codigo, ui_->Concepto, ui_->MACTIVA, ui_->Titular, ui_->NRegistro, ui_->PlazoSe}) g->setReadOnly(true);
  const bool dateEditable = lotDateEditable(isNew, number(f_, "Cantidad"), number(f_, "Queda"));
  ui_->Fecha->setReadOnly(!dateEditable);
  ui_->Lote->setReadOnly(!dateEditable);
  ui_->Fecha->setValid([this, activeYear](ui::TGet& g) {
    const auto v = g.bufferValue();
    const int y = v && !v->date.isEmpty() ? v->date.year() : 0;
    if (y == activeYear || y == activeYear - 1) return true;
    if (platform::Prompter* p = store_.services().prompter)
      p->stop(QStringLiteral("El año de la fecha debe ser ") + QString::number(activeYear) + QStringLiteral(" ó ") +
                  QString::number(activeYear - 1),
              data::kAttentionTitle);
    return false;
  });
  for (ui::TGet* g : {ui_->Precio, ui_->Cantidad, ui_->Utiliza, ui_->PorIVA}) {
    const std::string name = g->objectName().toStdString();
    g->setValid([this, name](ui::TGet& field) {
      if (auto v = field.bufferValue()) at(f_, name) = *v;
      amounts();
      return true;
    });
  }
  auto* block = new ProductBlock{store_, f_, this, ui_->FitoToxi, ui_->markerToxi, ui_->markerExpiry, ui_->CMXH, ui_->Foto};
  block->wire(this, false);
  connect(this, &QObject::destroyed, [block] { delete block; });

  QStringList sellers;
  guarded(store_, [&] { sellers = FILTRASUMINISTRADOR(store_, trimmed(f_, "NifOper")); });
  for (const QString& s : sellers) ui_->sellerList->addItem(s.trimmed().isEmpty() ? QString() : parsePartyLine(s).nombre, s);
  ui_->sellerList->setCurrentIndex(-1);
  connect(ui_->sellerList, &QComboBox::activated, this, [this](int i) {
    const PartyLine p = parsePartyLine(ui_->sellerList->itemData(i).toString());
    const std::pair<const char*, QString> copies[] = {{"Nombre", p.nombre},   {"Nif", p.nif},           {"RopoSumi", p.ropo},
                                                      {"Domicilio", p.domicilio}, {"Cpostal", p.cpostal}, {"Localidad", p.localidad},
                                                      {"Provincia", p.provincia}};
    for (const auto& [field, value] : copies) setText(f_, field, value);
    refreshAll(this);
  });
  amounts();
  wireButtons(this, ui_->btnAccept, ui_->btnCancel);
}

LotDialog::~LotDialog() = default;

void LotDialog::amounts() {
  applyActu(f_);
  for (ui::TGet* g : {ui_->Importe, ui_->IVA, ui_->ImpTotal, ui_->Queda}) g->refresh();
}

void LotDialog::done(int result) {
  if (result == QDialog::Accepted && !acceptFields(this)) return;
  QDialog::done(result);
}

bool ADQUISI(data::Store& store, const QString& title, bool isNew, int activeYear, QWidget* parent) {
  bool saved = false;
  guarded(store, [&] {
    if (!isNew && store.cursor("ADQUISI").eof()) return;
    Fields f = isNew ? newLotFields(store, today(store)) : positionedLotFields(store);
    const double loadedUtiliza = number(f, "Utiliza");
    LotDialog dlg(store, f, isNew, activeYear, title, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    saved = saveLot(store, f, isNew, loadedUtiliza);
  });
  return saved;
}

}  // namespace products
