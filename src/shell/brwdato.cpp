#include "shell/brwdato.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/cursor.h"
#include "platform/files.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/text/codepage.h"
#include "shell/alerts.h"
#include "shell/login_field.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/users_dialog.h"
#include "shell/users_logic.h"
#include "ui/filtexto.h"
#include "ui/imprimir.h"
#include "ui/register_links.h"
#include "ui/tssay.h"

namespace shell {

namespace {

using platform::expr::Value;
using platform::gui::GridColumn;
using platform::gui::RowView;

namespace al = tables::alias;
using Users = tables::USUARIOS;
using AccessLog = tables::ACCESOS;
using Alerts = tables::ALERTAS;
using Register = tables::FITOSA;

// The users grid shows the name after four blanks.
const std::string kUserNameExpr = "'    '+NOMBRE";

// A field as a grid column's expression, and a tag as the order a header click sets.
template <class T>
std::string expression(const platform::db::Field<T>& field) {
  return std::string(field.name);
}
std::string tagName(platform::db::TagRef tag) { return std::string(tag.name); }

// A field of the row a grid column shows, read by position.
double number(const RowView& r, const platform::db::Field<double>& field) { return r.get(field.index).num; }
bool logical(const RowView& r, const platform::db::Field<bool>& field) { return r.get(field.index).log; }

// BRWDATO's table names are the aliases of the tables it shows.
template <class T>
bool names(const QString& table, platform::db::AliasRef<T> alias) {
  return table == QLatin1String(alias.name.data(), static_cast<qsizetype>(alias.name.size()));
}
template <class T>
std::string aliasName(platform::db::AliasRef<T> alias) {
  return std::string(alias.name);
}

// The register's headers stand centred over their columns, whatever the cells' alignment.
class RegisterModel : public platform::gui::CursorModel {
 public:
  using CursorModel::CursorModel;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 && section < columnCount())
      return static_cast<int>(Qt::AlignCenter);
    return CursorModel::headerData(section, orientation, role);
  }
};
const QColor kEvenRow(224, 236, 255);
const QColor kOddRow(189, 211, 253);

Value text1252(const QString& s) { return Value::ofChar(platform::text::encode(s)); }

// A flat button's picture: the library's bitmap, or a drawn badge with a short caption where
// the library has none of that name.
QIcon flatIcon(const QString& bitmap, const QString& badge, const QColor& colour) {
  const QPixmap p = platform::gui::bitmap(bitmap);
  if (!p.isNull()) return QIcon(p);
  QPixmap drawn(40, 40);
  drawn.fill(Qt::transparent);
  QPainter g(&drawn);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(colour.darker(150), 1.5));
  g.setBrush(colour);
  g.drawRoundedRect(QRectF(2, 2, 36, 36), 7, 7);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(badge.size() > 3 ? 9 : 12);
  font.setBold(true);
  g.setFont(font);
  g.setPen(Qt::white);
  g.drawText(QRectF(2, 2, 36, 36), Qt::AlignCenter, badge);
  return QIcon(drawn);
}

QToolButton* flat(QWidget* parent, int id, const QIcon& icon, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QStringLiteral("c%1").arg(id));
  b->setAutoRaise(true);
  b->setIcon(icon);
  b->setIconSize(QSize(32, 32));
  b->setToolTip(tip);
  b->setCursor(platform::gui::handCursor());
  return b;
}

struct TableLook {
  QString title, header, bitmap, badge;
};

TableLook lookOf(const QString& table) {
  if (names(table, al::USUARIOS))
    return {QStringLiteral("Mantenimiento de datos de usuarios del programa"), QStringLiteral("USUARIOS"),
            QStringLiteral("USUA"), QStringLiteral("USU")};
  if (names(table, al::ACCESOS))
    return {QStringLiteral("Mantenimiento de datos de accesos al programa"), QStringLiteral("ACCESOS"),
            QStringLiteral("ACCESOS"), QStringLiteral("ACC")};
  if (names(table, al::ALERTAS))
    return {QStringLiteral("Mantenimiento de datos de alertas - avisos ") + currentSession().name.trimmed(),
            QStringLiteral("ALERTAS - AVISOS"), QStringLiteral("ALERTAS"), QStringLiteral("AL")};
  return {QStringLiteral("Registro oficial de productos fitosanitarios"),
          QStringLiteral("REGISTRO OFICIAL DE PRODUCTOS FITOSANITARIOS"), QStringLiteral("FITOSA1"),
          QStringLiteral("ROPF")};
}

}  // namespace

MaintenanceBrowser::MaintenanceBrowser(data::Store& store, const QString& table, QWidget* parent)
    : QDialog(parent), store_(store), table_(table) {
  const bool isRegister = names(table_, al::FITOSA);
  setObjectName(isRegister ? QStringLiteral("MENUFITO") : QStringLiteral("MENUDATO"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
  const TableLook look = lookOf(table_);
  setWindowTitle(look.title);
  resize(isRegister ? 1060 : 760, isRegister ? 640 : 480);

  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  QToolButton* close = flat(this, 107, flatIcon(look.bitmap, look.badge, QColor(40, 110, 60)), QStringLiteral(" Salir "));
  connect(close, &QToolButton::clicked, this, &QDialog::accept);
  top->addWidget(close);
  header_ = new QLabel(look.header, this);
  header_->setObjectName(QStringLiteral("c108"));
  QFont big = font();
  big.setPointSize(16);
  big.setBold(true);
  header_->setFont(big);
  top->addWidget(header_, 1);
  root->addLayout(top);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("c110"));
  if (isRegister) {
    for (const char* t : {"Núm. Registro ", "Nombre ", "Formulado", "Empresa", "Fecha"}) tabs_->addTab(QString::fromUtf8(t));
  } else {
    tabs_->addTab(QStringLiteral(" "));
  }
  root->addWidget(tabs_);

  grid_ = new platform::gui::DataGrid(this);
  grid_->setObjectName(isRegister ? QStringLiteral("c109") : QStringLiteral("c200"));
  model_ = isRegister ? new RegisterModel(store_.alias(aliasName(al::FITOSA)), this)
                      : new platform::gui::CursorModel(store_.alias(table_.toStdString()), this);

  if (names(table_, al::USUARIOS)) buildUsers();
  else if (names(table_, al::ACCESOS)) buildAccessLog();
  else if (names(table_, al::ALERTAS)) buildAlerts();
  else buildRegister();

  grid_->setCursorModel(model_);
  grid_->applyEstilo();
  grid_->setSpaceTogglesSelection(false);
  root->addWidget(grid_, 1);

  if (isRegister) {
    auto* filterRow = new QHBoxLayout;
    auto* hint = new QLabel(QStringLiteral("Para filtrar el contenido de la base de datos teclee cualquier cadena de "
                                           "caracteres incluída en NÚMERO,NOMBRE, FORMULADO o EMPRESA :"),
                            this);
    hint->setObjectName(QStringLiteral("c801"));
    hint->setWordWrap(true);
    filterLabel_ = new QLabel(this);
    filterLabel_->setObjectName(QStringLiteral("c800"));
    filterLabel_->setMinimumWidth(220);
    filterLabel_->setAutoFillBackground(true);
    filterLabel_->setStyleSheet(QStringLiteral("QLabel { color: #ff0000; background-color: #ffff00; font-weight: bold; padding: 2px 6px; }"));
    filterRow->addWidget(hint, 1);
    filterRow->addWidget(filterLabel_);
    root->addLayout(filterRow);
    filter_ = ui::installProductRegisterKeys(grid_, store_.alias(aliasName(al::FITOSA)), filterLabel_,
                                             [this] { updateCount(); });

    auto* links = new QHBoxLayout;
    link_ = new ui::TSSay(QStringLiteral("Enlace a la página web del Ministerio "), this);
    link_->setObjectName(QStringLiteral("c510"));
    link_->setColors(QColor(128, 0, 0));
    link_->setHoverColor(QColor(0, 0, 255));
    link_->setEnterSound(QStringLiteral(":/sounds/Deselect.wav"));
    link_->setAction([this](ui::TSSay&) { openMinistryPage(); });
    QFont linkFont = font();
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    link_->setFont(linkFont);
    links->addWidget(link_);
    links->addStretch();
    struct Ref {
      int id;
      const char* bitmap;
      const char* badge;
      QColor colour;
      const char* tip;
      const char* file;
    };
    const Ref refs[] = {
        {512, "OFICIAL", "MAPA", QColor(150, 30, 30), " Acceso a la ficha del producto seleccionado en la página web del Ministerio ", nullptr},
        {513, "CLASIFI", "CLA", QColor(200, 120, 0), " Clasificación y normas de almacenaje ", "clasificafito.pdf"},
        {514, "FRIESGO", "H", QColor(200, 40, 40), " Frases de riesgos ", "frasesriesgos.pdf"},
        {515, "FPRUDEN", "P", QColor(30, 90, 180), " Frases de prudencias ", "frasespruden.pdf"},
        {518, "ANDROID", "OMD", QColor(60, 140, 60), " Otros medios de defensa fitosanitaria ", "OtrosMedios.pdf"},
        {517, "MARIPOSA", "OCB", QColor(130, 60, 160), " Organismos de control biológico ", "OrganismosControl.pdf"},
        {516, "EXCEL2", "XLS", QColor(30, 120, 70), " Exportar datos a excel ", nullptr},
    };
    for (const Ref& r : refs) {
      QToolButton* b = flat(this, r.id, flatIcon(QString::fromUtf8(r.bitmap), QString::fromUtf8(r.badge), r.colour),
                            QString::fromUtf8(r.tip));
      links->addWidget(b);
      const QString file = r.file ? QString::fromUtf8(r.file) : QString();
      const int id = r.id;
      connect(b, &QToolButton::clicked, this, [this, id, file] {
        if (id == 512) openProductSheet();
        else if (id == 516) exportRows();
        else openReference(file);
        grid_->setFocus();
      });
    }
    root->addLayout(links);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  struct Btn {
    int id;
    const char* caption;
    const char* bitmap;
    const char* tip;
  };
  const Btn btns[] = {
      {101, isRegister ? "    Nueva" : "    Nuevo", "NUEVO", " Añadir Registro "},
      {102, "    Modificar", "MODIFICAR", " Ver/Modificar Registro "},
      {103, isRegister ? "   Borrar" : "    Borrar", "CANCELAR", " Eliminar Registro "},
      {104, "    Imprimir", "IMPRIMIR", ""},
      {106, "    Salir", "SALIR", " Salir "},
  };
  for (const Btn& b : btns) {
    auto* w = new QPushButton(QString::fromUtf8(b.caption), this);
    w->setObjectName(QStringLiteral("c%1").arg(b.id));
    setButtonBitmap(w, QString::fromUtf8(b.bitmap));
    if (*b.tip) w->setToolTip(QString::fromUtf8(b.tip));
    w->setAutoDefault(false);
    buttons->addWidget(w);
  }
  root->addLayout(buttons);
  connect(button(101), &QPushButton::clicked, this, &MaintenanceBrowser::newRow);
  connect(button(102), &QPushButton::clicked, this, &MaintenanceBrowser::changeRow);
  connect(button(103), &QPushButton::clicked, this, &MaintenanceBrowser::deleteRow);
  connect(button(104), &QPushButton::clicked, this, &MaintenanceBrowser::printList);
  connect(button(106), &QPushButton::clicked, this, &QDialog::accept);

  const bool editable = names(table_, al::USUARIOS) || names(table_, al::ALERTAS);
  for (int id : {101, 102, 103}) button(id)->setEnabled(editable);
  button(104)->setEnabled(!names(table_, al::ACCESOS));
  if (editable) {
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { changeRow(); });
    connect(grid_, &platform::gui::DataGrid::editRequested, this, [this] { changeRow(); });
  }
  connect(model_, &platform::gui::CursorModel::refreshed, this, [this] { updateCount(); });
  refreshGrid();
  if (isRegister) {
    // As wide as the register's columns with their scroll bar, so no blank band trails them.
    int columns = 0;
    for (int c = 0; c < model_->columnCount(); ++c) columns += grid_->columnWidth(c);
    const int gridWidth = columns + grid_->verticalHeader()->sizeHint().width() + 2 * grid_->frameWidth() +
                          grid_->verticalScrollBar()->sizeHint().width();
    const QMargins m = root->contentsMargins();
    resize(std::max(minimumSizeHint().width(), gridWidth + m.left() + m.right()), height());
  }
  grid_->setFocus();
}

MaintenanceBrowser::~MaintenanceBrowser() = default;

QPushButton* MaintenanceBrowser::button(int id) const {
  return findChild<QPushButton*>(QStringLiteral("c%1").arg(id));
}

QToolButton* MaintenanceBrowser::flatButton(int id) const {
  return findChild<QToolButton*>(QStringLiteral("c%1").arg(id));
}

void MaintenanceBrowser::buildUsers() {
  platform::db::Cursor& c = store_.cursor(al::USUARIOS);
  c.setOrder(Users::Tag::Clave);
  c.goTop();
  model_->setColumns({GridColumn::field(QStringLiteral(" Nombre  "), kUserNameExpr, 300),
                      GridColumn::field(QStringLiteral(" Clave"), expression(Users::Clave), 80)});
}

void MaintenanceBrowser::buildAccessLog() {
  platform::db::Cursor& c = store_.cursor(al::ACCESOS);
  c.setOrder(AccessLog::Tag::Fecha);
  c.goTop();
  model_->setColumns({GridColumn::field(QStringLiteral(" Fecha"), expression(AccessLog::Fecha), 90),
                      GridColumn::field(QStringLiteral("Hora Inicio"), expression(AccessLog::Inicio), 90),
                      GridColumn::field(QStringLiteral("Hora Fin"), expression(AccessLog::Fin), 90),
                      GridColumn::field(QStringLiteral("Clave Usuario"), expression(AccessLog::Clave), 110),
                      GridColumn::field(QStringLiteral("Nombre Usuario"), expression(AccessLog::Nombre), 280)});
}

void MaintenanceBrowser::buildAlerts() {
  // The scan's scope: the logged user's alerts, newest first; it stays when the window closes.
  scopedUserAlerts(store_.cursor(al::ALERTAS), currentSession().login);
  model_->setColumns({
      GridColumn::field(QStringLiteral(" Fecha"), expression(Alerts::Fecha), 90),
      GridColumn::computed(QStringLiteral("Av.Ant."),
                           [](const RowView& r) {
                             const int d = static_cast<int>(number(r, Alerts::Dias));
                             return text1252(d > 0 ? QString::number(d).rightJustified(2) : QStringLiteral("No"));
                           },
                           60)
          .right(),
      GridColumn::computed(QStringLiteral("Av.M"),
                           [](const RowView& r) { return text1252(logical(r, Alerts::AvisarM) ? QStringLiteral(" Sí") : QStringLiteral("  ")); },
                           50),
      GridColumn::computed(QStringLiteral("Av.Añ"),
                           [](const RowView& r) { return text1252(logical(r, Alerts::AvisarA) ? QStringLiteral(" Sí") : QStringLiteral("  ")); },
                           50),
      GridColumn::field(QStringLiteral(" Texto"), expression(Alerts::Texto), 480),
  });
}

void MaintenanceBrowser::buildRegister() {
  registerHost_ = InstallationSettings::load(QString::fromStdString(store_.folder())).productRegisterHost;
  platform::db::Cursor& c = store_.cursor(al::FITOSA);
  c.clearFilter();
  c.goTop();
  // The widths of the original grid, widened for the larger font of these windows.
  model_->setColumns({
      GridColumn::field(QStringLiteral("* Número"), expression(Register::Registro), 84)
          .centred()
          .sortBy(tagName(Register::Tag::REGISTRO))
          .withFooter(platform::gui::Footer::Text),
      GridColumn::field(QStringLiteral("* Nombre Comercial"), expression(Register::Nombre), 250)
          .sortBy(tagName(Register::Tag::NOMBRE)),
      GridColumn::field(QStringLiteral("* Formulado"), expression(Register::Formulado), 260)
          .sortBy(tagName(Register::Tag::FORMULADO)),
      GridColumn::field(QStringLiteral(" * Empresa"), expression(Register::Titular), 250)
          .sortBy(tagName(Register::Tag::TITULAR)),
      GridColumn::field(QStringLiteral("* Fecha Inscr."), expression(Register::Fecha), 96)
          .centred()
          .sortBy(tagName(Register::Tag::FECHA)),
  });
  model_->setRowColors([](const RowView& r) {
    return platform::gui::RowColors{Qt::black, r.keyNo() % 2 == 0 ? kEvenRow : kOddRow};
  });
}

void MaintenanceBrowser::updateCount() {
  if (!names(table_, al::FITOSA) || !model_) return;
  model_->setFooterText(0, QString::number(model_->rowCount()).rightJustified(9));
}

void MaintenanceBrowser::refreshGrid() {
  model_->refresh();
  grid_->refresh();
  updateCount();
}

void MaintenanceBrowser::stop(const QString& text) const {
  if (platform::Prompter* p = store_.services().prompter) p->stop(text, data::kAttentionTitle);
}

void MaintenanceBrowser::newRow() {
  try {
    if (names(table_, al::USUARIOS)) USUARIOS(store_, kNewUserTitle, true, this);
    else if (names(table_, al::ALERTAS)) ALERTAS(store_.cursor(al::ALERTAS), store_.services(), kNewAlertTitle, true, this);
  } catch (const std::exception& e) {
    stop(QString::fromUtf8(e.what()));
  }
  refreshGrid();
}

void MaintenanceBrowser::changeRow() {
  try {
    if (names(table_, al::USUARIOS)) {
      platform::db::Cursor& c = store_.cursor(al::USUARIOS);
      if (!c.eof()) USUARIOS(store_, changeUserTitle(c.trimmed(Users::Nombre)), false, this);
    } else if (names(table_, al::ALERTAS)) {
      platform::db::Cursor& c = store_.cursor(al::ALERTAS);
      if (!c.eof()) ALERTAS(c, store_.services(), kChangeAlertTitle, false, this);
    }
  } catch (const std::exception& e) {
    stop(QString::fromUtf8(e.what()));
  }
  refreshGrid();
}

void MaintenanceBrowser::deleteRow() {
  try {
    if (names(table_, al::USUARIOS)) {
      platform::db::Cursor& c = store_.cursor(al::USUARIOS);
      if (!c.eof()) data::BORRAREGISTRO(store_, al::USUARIOS.name, QStringLiteral("Usuario ") + c.get(Users::Nombre));
    } else if (names(table_, al::ALERTAS)) {
      platform::db::Cursor& c = store_.cursor(al::ALERTAS);
      if (!c.eof())
        data::BORRAREGISTRO(store_, al::ALERTAS.name,
                            c.get(Alerts::Fecha).toText() + QStringLiteral(" - ") + c.trimmed(Alerts::Texto));
    }
  } catch (const std::exception& e) {
    stop(QString::fromUtf8(e.what()));
  }
  refreshGrid();
}

void MaintenanceBrowser::printList() {
  if (names(table_, al::ALERTAS)) ui::IMPRIMIR(store_, platform::db::nameText(al::ALERTAS.name));
  else if (names(table_, al::FITOSA)) ui::IMPRIMIR(store_, platform::db::nameText(al::FITOSA.name));
  else return;
  refreshGrid();
}

void MaintenanceBrowser::exportRows() {
  platform::Prompter* p = store_.services().prompter;
  if (!p) return;
  const QString suggested =
      QDir(QString::fromStdString(store_.folder())).filePath(QStringLiteral("Registro de productos fitosanitarios.xlsx"));
  QString path = p->saveFile(QStringLiteral("Exportar a Excel"), suggested, QStringLiteral("Libro de Excel (*.xlsx)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");
  try {
    grid_->exportXlsx(path);
    p->info(QStringLiteral("Datos exportados a ") + QDir::toNativeSeparators(path), QStringLiteral("Información"));
  } catch (const std::exception& e) {
    stop(QString::fromUtf8(e.what()));
  }
}

void MaintenanceBrowser::openProductSheet() {
  QString number;
  try {
    platform::db::Cursor& c = store_.cursor(al::FITOSA);
    if (!c.eof()) number = c.trimmed(Register::Registro);
  } catch (const std::exception& e) {
    stop(QString::fromUtf8(e.what()));
    return;
  }
  const QUrl url = ui::productSheetAddress(registerHost_, number);
  if (!ui::openWebAddress(store_.services().shell, url))
    stop(QStringLiteral("No se puede abrir la ficha del producto en la página web del Ministerio."));
}

void MaintenanceBrowser::openMinistryPage() {
  if (!ui::openWebAddress(store_.services().shell, ui::registerMenuAddress(registerHost_)))
    stop(QStringLiteral("No se puede abrir la página web del Ministerio."));
}

void MaintenanceBrowser::openReference(const QString& fileName) {
  const QString path =
      QString::fromStdString(platform::findFile(store_.folder(), fileName.toStdString()));
  platform::Shell* shell = store_.services().shell;
  if (!QFileInfo(path).isFile()) {
    stop(QStringLiteral("No se encuentra el archivo %1 en la carpeta del programa.").arg(fileName));
    return;
  }
  if (!shell || !shell->open(path)) stop(QStringLiteral("No se puede abrir el archivo %1.").arg(fileName));
}

void resetProductRegister(platform::db::Cursor& fitosa) {
  fitosa.clearFilter();
  fitosa.setOrder(Register::Tag::REGISTRO);
}

void BRWDATO(data::Store& store, const QString& table, QWidget* parent) {
  if (!names(table, al::USUARIOS) && !names(table, al::ACCESOS) && !names(table, al::ALERTAS) &&
      !names(table, al::FITOSA))
    return;
  const std::string selected = store.workspace().selected();
  try {
    MaintenanceBrowser browser(store, table, parent);
    browser.exec();
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
  try {
    resetProductRegister(store.cursor(al::FITOSA));
  } catch (const std::exception&) {
    // The register is closed (a job reopening the tables); it opens on tag 1 without a filter.
  }
  store.workspace().select(selected);
}

}  // namespace shell
