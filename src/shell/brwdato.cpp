/*
 * Shows one of four tables (users, access log, alerts or the product register) in a modal grid
 * window, picking the table by comparing its name with the tables' aliases. The constructor sets
 * up one of two forms (the register's or the short lists'), builds the grid columns on a cursor
 * model over the store's cursor, then wires the buttons; only users and alerts can be added,
 * changed or deleted. The grid and the row actions share the store's cursor, so change and delete
 * act on the record the cursor stands on, and every action ends by refreshing the grid. The
 * register also gets filter keys, a row count in a footer, a link to the ministry's pages,
 * document buttons and an export. BRWDATO runs the window, then puts the register cursor back to
 * no filter and its number order and restores the workspace's selected area.
 */
#include "shell/brwdato.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QLayout>
#include <QHeaderView>
#include <QScrollBar>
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
#include "ui_MENUDATO.h"
#include "ui_MENUFITO.h"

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
  // The grid evaluates the field's bare name as the column expression.
  return std::string(field.name);
}
std::string tagName(platform::db::TagRef tag) { return std::string(tag.name); }

// A field of the row a grid column shows, read by position.
double number(const RowView& r, const platform::db::Field<double>& field) { return r.get(field.index).num; }
bool logical(const RowView& r, const platform::db::Field<bool>& field) { return r.get(field.index).log; }

// BRWDATO's table names are the aliases of the tables it shows.
template <class T>
bool names(const QString& table, platform::db::AliasRef<T> alias) {
  // Exact, case-sensitive comparison; the alias name is taken with its explicit size, so it need
  // not be null-terminated.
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
  // Only the horizontal header's alignment is overridden, and only for existing sections;
  // everything else is left to CursorModel.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 && section < columnCount())
      return static_cast<int>(Qt::AlignCenter);
    return CursorModel::headerData(section, orientation, role);
  }
};
// The register's rows alternate between these two colours by the parity of their key number (see
// buildRegister).
const QColor kEvenRow(224, 236, 255);
const QColor kOddRow(189, 211, 253);

// Computed columns must return a Value, so the text goes through the codepage encoder into a
// character Value.
Value text1252(const QString& s) { return Value::ofChar(platform::text::encode(s)); }

// A flat button shows the library's bitmap; without a library its tooltip stands as its caption,
// so the button stays visible and usable.
void setFlatBitmap(QToolButton* button, const QString& bitmap) {
  setButtonBitmap(button, bitmap);
  // Falls back to the tooltip only when the bitmap gave no icon; surrounding blanks are trimmed
  // off the caption.
  if (button->icon().isNull()) button->setText(button->toolTip().trimmed());
}

// The window title, the header label's text and the close button's bitmap name for one table.
struct TableLook {
  QString title, header, bitmap;
};

// Anything other than users, access log or alerts gets the register's look; BRWDATO lets only the
// register through as that fourth case. The alerts title ends with the logged session's name.
TableLook lookOf(const QString& table) {
  if (names(table, al::USUARIOS))
    return {QStringLiteral("Mantenimiento de datos de usuarios del programa"), QStringLiteral("USUARIOS"),
            QStringLiteral("USUA")};
  if (names(table, al::ACCESOS))
    return {QStringLiteral("Mantenimiento de datos de accesos al programa"), QStringLiteral("ACCESOS"),
            QStringLiteral("ACCESOS")};
  if (names(table, al::ALERTAS))
    return {QStringLiteral("Mantenimiento de datos de alertas - avisos ") + currentSession().name.trimmed(),
            QStringLiteral("ALERTAS - AVISOS"), QStringLiteral("ALERTAS")};
  return {QStringLiteral("Registro oficial de productos fitosanitarios"),
          QStringLiteral("REGISTRO OFICIAL DE PRODUCTOS FITOSANITARIOS"), QStringLiteral("FITOSA1")};
}

}  // namespace

// The order matters: grid_, header_ and the tab bar come from whichever form is set up, the
// columns must be on model_ before the grid takes it, and wireRegister needs the grid and the
// model in place.
MaintenanceBrowser::MaintenanceBrowser(data::Store& store, const QString& table, QWidget* parent)
    : QDialog(parent), store_(store), table_(table) {
  const bool isRegister = names(table_, al::FITOSA);
  QTabBar* tabs = nullptr;
  if (isRegister) {
    register_ = std::make_unique<Ui::MENUFITO>();
    register_->setupUi(this);
    grid_ = register_->c109;
    header_ = register_->c108;
    tabs = register_->c110;
  } else {
    lists_ = std::make_unique<Ui::MENUDATO>();
    lists_->setupUi(this);
    grid_ = lists_->c200;
    header_ = lists_->c108;
    tabs = lists_->c110;
  }
  const TableLook look = lookOf(table_);
  setWindowTitle(look.title);
  header_->setText(look.header);
  QToolButton* close = flatButton(107);
  setFlatBitmap(close, look.bitmap);
  // The hover picture is added only when the library supplied an icon, so the caption fallback is
  // left untouched.
  if (isRegister && !close->icon().isNull()) {
    // The register's button shows its pressed picture while the mouse is on it.
    QIcon shown = close->icon();
    shown.addPixmap(platform::gui::bitmap(QStringLiteral("FITOSA")), QIcon::Active);
    close->setIcon(shown);
  }
  connect(close, &QToolButton::clicked, this, &QDialog::accept);
  if (isRegister) {
    // The register gets five labelled tabs; the short lists get a single blank one.
    for (const char* t : {"Núm. Registro ", "Nombre ", "Formulado", "Empresa", "Fecha"}) tabs->addTab(QString::fromUtf8(t));
  } else {
    tabs->addTab(QStringLiteral(" "));
  }

  // The register model always opens the FITOSA alias; the other tables open the alias named by
  // table_ itself. The model is parented to the window, so Qt deletes it with the window.
  model_ = isRegister ? new RegisterModel(store_.alias(aliasName(al::FITOSA)), this)
                      : new platform::gui::CursorModel(store_.alias(table_.toStdString()), this);
  if (names(table_, al::USUARIOS)) buildUsers();
  else if (names(table_, al::ACCESOS)) buildAccessLog();
  else if (names(table_, al::ALERTAS)) buildAlerts();
  else buildRegister();
  grid_->setCursorModel(model_);
  grid_->applyEstilo();
  grid_->setSpaceTogglesSelection(false);
  if (isRegister) wireRegister();

  struct Btn {
    int id;
    const char* bitmap;
  };
  for (const Btn& b : {Btn{101, "NUEVO"}, Btn{102, "MODIFICAR"}, Btn{103, "CANCELAR"}, Btn{104, "IMPRIMIR"}, Btn{106, "SALIR"}})
    setButtonBitmap(button(b.id), QString::fromUtf8(b.bitmap));
  connect(button(101), &QPushButton::clicked, this, &MaintenanceBrowser::newRow);
  connect(button(102), &QPushButton::clicked, this, &MaintenanceBrowser::changeRow);
  connect(button(103), &QPushButton::clicked, this, &MaintenanceBrowser::deleteRow);
  connect(button(104), &QPushButton::clicked, this, &MaintenanceBrowser::printList);
  connect(button(106), &QPushButton::clicked, this, &QDialog::accept);

  // Users and alerts are editable; access log and register are read-only. Printing is off only for
  // the access log. Double-click and edit requests open a dialog only when the table is editable.
  const bool editable = names(table_, al::USUARIOS) || names(table_, al::ALERTAS);
  for (int id : {101, 102, 103}) button(id)->setEnabled(editable);
  button(104)->setEnabled(!names(table_, al::ACCESOS));
  if (editable) {
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { changeRow(); });
    connect(grid_, &platform::gui::DataGrid::editRequested, this, [this] { changeRow(); });
  }
  // Keeps the register's footer count in step with every model refresh; updateCount ignores the
  // other tables.
  connect(model_, &platform::gui::CursorModel::refreshed, this, [this] { updateCount(); });
  refreshGrid();
  // The short lists' last column takes what the buttons' row leaves over.
  if (!isRegister) grid_->horizontalHeader()->setStretchLastSection(true);
  {
    // As wide as the columns with their scroll bar, so no blank band trails them.
    int columns = 0;
    // Example: the register's columns sum to 84+250+260+250+96 = 940, plus the row header, twice
    // the frame and the scroll bar. The window never goes below its minimum width, and its height
    // stays as it is.
    for (int c = 0; c < model_->columnCount(); ++c) columns += grid_->columnWidth(c);
    const int gridWidth = columns + grid_->verticalHeader()->sizeHint().width() + 2 * grid_->frameWidth() +
                          grid_->verticalScrollBar()->sizeHint().width();
    const QMargins m = layout()->contentsMargins();
    resize(std::max(minimumSizeHint().width(), gridWidth + m.left() + m.right()), height());
  }
  grid_->setFocus();
}

// The register's filter, its link to the ministry and its document buttons.
void MaintenanceBrowser::wireRegister() {
  // Reads register_, which only the register's form creates, so this is only called for the
  // register.
  filterLabel_ = register_->c800;
  // The filter's callback refreshes the row count whenever the filter changes the rows shown.
  filter_ = ui::installProductRegisterKeys(grid_, store_.alias(aliasName(al::FITOSA)), filterLabel_,
                                           [this] { updateCount(); });
  link_ = register_->c510;
  link_->setColors(QColor(128, 0, 0));
  link_->setHoverColor(QColor(0, 0, 255));
  link_->setEnterSound(QStringLiteral(":/sounds/Deselect.wav"));
  // Clicking the link label opens the ministry's register page.
  link_->setAction([this](ui::TSSay&) { openMinistryPage(); });
  struct Ref {
    int id;
    const char* bitmap;
    const char* file;
  };
  // 512 opens the current product's web sheet, 516 exports, and each of the others opens its named
  // document from the program folder; the null file of 512 and 516 is never used.
  const Ref refs[] = {
      {512, "OFICIAL", nullptr},
      {513, "CLASIFI", "clasificafito.pdf"},
      {514, "FRIESGO", "frasesriesgos.pdf"},
      {515, "FPRUDEN", "frasespruden.pdf"},
      {518, "ANDROID", "OtrosMedios.pdf"},
      {517, "MARIPOSA", "OrganismosControl.pdf"},
      {516, "EXCEL2", nullptr},
  };
  for (const Ref& r : refs) {
    QToolButton* b = flatButton(r.id);
    setFlatBitmap(b, QString::fromUtf8(r.bitmap));
    const QString file = r.file ? QString::fromUtf8(r.file) : QString();
    // Copied out of the array element because the lambda runs after this function has returned and
    // refs is gone.
    const int id = r.id;
    connect(b, &QToolButton::clicked, this, [this, id, file] {
      if (id == 512) openProductSheet();
      else if (id == 516) exportRows();
      else openReference(file);
      // Focus goes back to the grid after each action, so keyboard browsing goes on.
      grid_->setFocus();
    });
  }
}

MaintenanceBrowser::~MaintenanceBrowser() = default;

// Looks the button up by object name, e.g. 101 gives "c101"; the result is null if the form has no
// such child, so each id used must exist in the form.
QPushButton* MaintenanceBrowser::button(int id) const {
  return findChild<QPushButton*>(QStringLiteral("c%1").arg(id));
}

QToolButton* MaintenanceBrowser::flatButton(int id) const {
  return findChild<QToolButton*>(QStringLiteral("c%1").arg(id));
}

// Users are listed in Clave order from the first record; the name column is the expression with
// four leading blanks.
void MaintenanceBrowser::buildUsers() {
  platform::db::Cursor& c = store_.cursor(al::USUARIOS);
  c.setOrder(Users::Tag::Clave);
  c.goTop();
  model_->setColumns({GridColumn::field(QStringLiteral(" Nombre  "), kUserNameExpr, 300),
                      GridColumn::field(QStringLiteral(" Clave"), expression(Users::Clave), 80)});
}

// Access records are listed in Fecha tag order from the top.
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
                             // Example: Dias 5 gives " 5" (right-justified to two places); 0 or
                             // any negative gives "No". The cast drops any fraction.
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
  // The host read from the installation settings in the store's folder; the product sheet and the
  // ministry page are built from it.
  registerHost_ = InstallationSettings::load(QString::fromStdString(store_.folder())).productRegisterHost;
  platform::db::Cursor& c = store_.cursor(al::FITOSA);
  // Starts from the whole register at its first record; wireRegister installs the filter keys
  // afterwards.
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
    // Example: key number 4 takes kEvenRow, 5 takes kOddRow; text is black either way.
    return platform::gui::RowColors{Qt::black, r.keyNo() % 2 == 0 ? kEvenRow : kOddRow};
  });
}

// Only the register has a footer. Example: 1234 rows give "     1234" (nine places) in column 0's
// footer.
void MaintenanceBrowser::updateCount() {
  if (!names(table_, al::FITOSA) || !model_) return;
  model_->setFooterText(0, QString::number(model_->rowCount()).rightJustified(9));
}

// The model reloads from the cursor first, then the grid redraws, then the count is taken from the
// reloaded model.
void MaintenanceBrowser::refreshGrid() {
  model_->refresh();
  grid_->refresh();
  updateCount();
}

// Without a prompter in the services the message is dropped.
void MaintenanceBrowser::stop(const QString& text) const {
  if (platform::Prompter* p = store_.services().prompter) p->stop(text, data::kAttentionTitle);
}

// An error from the dialog is reported, and the grid is refreshed either way, so a row already
// saved shows up.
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
      // At end of file (empty table or past the last record) there is no row to change and nothing
      // opens.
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
  // Taken before deleting, so the grid can settle near the same row once the record is gone.
  const int row = grid_->currentRow();
  try {
    if (names(table_, al::USUARIOS)) {
      platform::db::Cursor& c = store_.cursor(al::USUARIOS);
      // The delete routine gets the alias name and a text describing the record, here "Usuario "
      // and the name.
      if (!c.eof()) data::BORRAREGISTRO(store_, al::USUARIOS.name, QStringLiteral("Usuario ") + c.get(Users::Nombre));
    } else if (names(table_, al::ALERTAS)) {
      platform::db::Cursor& c = store_.cursor(al::ALERTAS);
      if (!c.eof())
        data::BORRAREGISTRO(store_, al::ALERTAS.name,
                            c.get(Alerts::Fecha).toText() + QStringLiteral(" - ") + c.trimmed(Alerts::Texto));
    }
    // Runs after either branch, including when nothing was deleted at end of file.
    grid_->refreshAfterDelete(row);
  } catch (const std::exception& e) {
    stop(QString::fromUtf8(e.what()));
  }
  refreshGrid();
}

void MaintenanceBrowser::printList() {
  // Only alerts and the register print; for any other table it returns without refreshing.
  if (names(table_, al::ALERTAS)) ui::IMPRIMIR(store_, platform::db::nameText(al::ALERTAS.name));
  else if (names(table_, al::FITOSA)) ui::IMPRIMIR(store_, platform::db::nameText(al::FITOSA.name));
  else return;
  refreshGrid();
}

void MaintenanceBrowser::exportRows() {
  platform::Prompter* p = store_.services().prompter;
  // The export needs the prompter's save dialog, so without one nothing happens.
  if (!p) return;
  const QString suggested =
      QDir(QString::fromStdString(store_.folder())).filePath(QStringLiteral("Registro de productos fitosanitarios.xlsx"));
  QString path = p->saveFile(QStringLiteral("Exportar a Excel"), suggested, QStringLiteral("Libro de Excel (*.xlsx)"));
  if (path.isEmpty()) return;
  // Example: "lista" becomes "lista.xlsx"; "LISTA.XLSX" is kept as it is, since the test ignores
  // case.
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
    // At end of file the number stays empty and the address is still built from the host alone and
    // that empty number.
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
  // The file is looked for in the program folder; the regular-file check comes first, so a missing
  // file gets its own message, apart from a failure to open.
  const QString path =
      QString::fromStdString(platform::findFile(store_.folder(), fileName.toStdString()));
  platform::Shell* shell = store_.services().shell;
  if (!QFileInfo(path).isFile()) {
    stop(QStringLiteral("No se encuentra el archivo %1 en la carpeta del programa.").arg(fileName));
    return;
  }
  // Having no shell service counts as a failure to open.
  if (!shell || !shell->open(path)) stop(QStringLiteral("No se puede abrir el archivo %1.").arg(fileName));
}

// Clears any filter the browser's keys set and puts the register back on its REGISTRO order.
void resetProductRegister(platform::db::Cursor& fitosa) {
  fitosa.clearFilter();
  fitosa.setOrder(Register::Tag::REGISTRO);
}

void BRWDATO(data::Store& store, const QString& table, QWidget* parent) {
  // An unknown table name opens no window.
  if (!names(table, al::USUARIOS) && !names(table, al::ACCESOS) && !names(table, al::ALERTAS) &&
      !names(table, al::FITOSA))
    return;
  // The selected area is saved here and put back at the end, even when the window threw.
  const std::string selected = store.workspace().selected();
  try {
    MaintenanceBrowser browser(store, table, parent);
    browser.exec();
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
  // In its own try, so a failure here never skips restoring the selection.
  try {
    resetProductRegister(store.cursor(al::FITOSA));
  } catch (const std::exception&) {
    // The register is closed (a job reopening the tables); it opens on tag 1 without a filter.
  }
  store.workspace().select(selected);
}

}  // namespace shell
