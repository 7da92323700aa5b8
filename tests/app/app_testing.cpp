/*
 * Drives the whole program from a test through its real windows. Run builds a program folder,
 * starts the program on recording services with a login callback that fills in an administrator
 * session, waits for that login, and closes anything shown over the main window. seed writes rows
 * through the store's cursors. open, clickInside and discover all go through actAndCatch, which
 * runs an action while a 5 ms timer watches for a new modal window, hands it to a callback and
 * then closes it with Escape. A chain of Handover records lets a step inside one window choose who
 * takes the next window the same action opens.
 */
#include "app_testing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <exception>
#include <functional>
#include <set>
#include <tuple>

#include "data/store.h"
#include "platform/core/date.h"
#include "platform/gui/ribbon.h"
#include "shell/main_window.h"
#include "shell/principal.h"
#include "shell/session.h"
#include "support/named_row.h"
#include "ui/tssay.h"

namespace apptest {

namespace {

using platform::text::Date;

// Right-justifies with spaces, so numbered(1, 4) gives "   1" and numbered(1, 3) gives "  1", the
// form the seeded key fields are written in.
QString numbered(int n, int width) { return QString::number(n).rightJustified(width, QLatin1Char(' ')); }

// A set, so that a later call can be compared with this one by membership to find what appeared in
// between.
std::set<QWidget*> shownTopLevels() {
  std::set<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) out.insert(w);
  return out;
}

// A window that a click opened: the modal one above `over`, or else a top-level window that
// was not shown before (the modeless calculators, calendar and agenda).
QWidget* newWindow(QWidget* over, const std::set<QWidget*>& before) {
  // The active modal widget counts only when it is visible, is not the window clicked from, and
  // was not already shown. Otherwise the first visible top-level window (in pointer order) that is
  // neither in `before` nor the main window is taken.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != over && modal->isVisible() && !before.count(modal)) return modal;
  for (QWidget* w : shownTopLevels())
    if (!before.count(w) && !qobject_cast<shell::MainWindow*>(w)) return w;
  return nullptr;
}

// Escape, as the user leaves a window; one that stays shown is a failure, and is closed so the
// walk goes on.
QString closeWithEscape(QWidget* w) {
  // The QPointer goes null if Escape deletes the window, so every later use checks it first. The
  // title is read beforehand because the window may be gone when the message is built.
  QPointer<QWidget> p(w);
  const QString title = w->windowTitle();
  QTest::keyClick(w, Qt::Key_Escape);
  if (!p || !p->isVisible()) return {};
  if (!qobject_cast<QDialog*>(p.data())) {
    // A modeless window of its own (calendar, calculators) leaves by its close box.
    p->close();
    if (!p || !p->isVisible()) return {};
  }
  // The window ignored Escape: it is forced shut by reject and then hide, and the failure is
  // reported under the title it had.
  if (auto* d = qobject_cast<QDialog*>(p.data())) d->reject();
  if (p && p->isVisible()) p->hide();
  return QStringLiteral("\"%1\" no se cierra con Escape").arg(title);
}

// What a step that leaves its window hands on: the next window the same action opens (the
// enclosure chooser's "Salir" leads, through questions, to the treatment editor).
struct Handover {
  // Set by a "next" step running inside a window; whatever it holds when that window's handler
  // returns becomes the handler for the next window the same action opens.
  std::function<void(QWidget*)> next;
  // The handover of the enclosing take, restored when this one ends, so nested windows each see
  // their own.
  Handover* outer = nullptr;
};
// The handover of the innermost take whose handler is running; null outside any take.
Handover* currentHandover = nullptr;

// Runs `act`; the window it opens is handed to `inside` while it shows, then closed. A window a
// step inside hands over to is taken by `next` when it opens; any other window the same action
// opens afterwards (the treatment editor after its enclosure chooser is left) is closed too, so
// no modal loop waits for nobody.
// False when no window opened.
bool actAndCatch(const std::function<void()>& act, const std::function<void(QWidget*)>& inside, QString& error) {
  // Taken before the action so that the window clicked from, and windows already shown, are not
  // mistaken for new ones.
  QWidget* over = QApplication::activeModalWidget();
  const std::set<QWidget*> before = shownTopLevels();
  // caught records that some window was taken. busy stops the timer from taking another window
  // while a handler runs, because the timer keeps firing inside any modal loop the handler itself
  // starts.
  bool caught = false, busy = false;
  // Used once: the first window gets `inside`. Later windows get whatever the previous handler
  // left in its handover, or nothing, in which case they are only closed.
  std::function<void(QWidget*)> handler = inside;
  const auto take = [&](QWidget* w) {
    caught = true;
    busy = true;
    QPointer<QWidget> alive(w);
    Handover handover;
    handover.outer = currentHandover;
    currentHandover = &handover;
    // Moved out and cleared before the call, so that a second window opened by the same action
    // never runs `inside` again.
    const std::function<void(QWidget*)> h = std::move(handler);
    handler = nullptr;
    if (h) h(w);
    currentHandover = handover.outer;
    // A "next" step inside `h` leaves its continuation here, so the next window this action opens
    // carries the walk on.
    handler = std::move(handover.next);
    busy = false;
    // A window may close itself on what was done inside it.
    if (!alive || !alive->isVisible()) return;
    const QString e = closeWithEscape(w);
    // Only the first failure is kept; later ones would come from windows closed in the wake of the
    // first.
    if (error.isEmpty()) error = e;
  };
  // act() may block in a dialog's exec loop. Timer events are still delivered inside that loop, so
  // the new modal window is taken from there. The timer and the captured locals live on this
  // frame, and the timer is stopped before they go.
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (busy) return;
    QWidget* w = QApplication::activeModalWidget();
    // The window the click came from, or one behind it shown again as it closes, is not new.
    if (!w || w == over || !w->isVisible() || before.count(w)) return;
    take(w);
  });
  timer.start();
  // An exception from the action becomes the step's error instead of ending the test.
  try {
    act();
  } catch (const std::exception& e) {
    error = QStringLiteral("excepción: ") + QString::fromUtf8(e.what());
  }
  timer.stop();
  // Nothing modal was caught while the action ran, for example a modeless window that act()
  // returned past. It is looked for once afterwards.
  if (!caught)
    if (QWidget* w = newWindow(over, before)) take(w);
  // A continuation still pending after a window was taken means a "next" step waited for a window
  // that never opened.
  if (handler && caught && error.isEmpty()) error = QStringLiteral("no se abre la ventana siguiente");
  return caught;
}

bool clickAndCatch(QAbstractButton* button, const std::function<void(QWidget*)>& inside, QString& error) {
  return actAndCatch([button] { button->click(); }, inside, error);
}

// A press of the left or right button where a user would put the mouse: on the current row of a
// grid, in the middle of anything else.
void mouseClick(QWidget* w, Qt::MouseButton button) {
  // Only a left click on a button uses click(). A right click on a button falls through to a real
  // mouse event at its centre.
  if (auto* b = qobject_cast<QAbstractButton*>(w); b && button == Qt::LeftButton) {
    b->click();
    return;
  }
  if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
    QModelIndex at = view->currentIndex();
    // With no current row, the first cell of the model is clicked instead.
    if (!at.isValid() && view->model()) at = view->model()->index(0, 0);
    QTest::mouseClick(view->viewport(), button, {}, view->visualRect(at).center());
    return;
  }
  QTest::mouseClick(w, button, {}, w->rect().center());
}

}  // namespace

// The name Run gives the program file, in upper case. All three enumerators are covered; the empty
// return is reached only for a value outside them.
QString editionName(Edition e) {
  switch (e) {
    case Edition::Tarnelo:
      return QStringLiteral("TARNELO");
    case Edition::Quindar:
      return QStringLiteral("QUINDAR");
    case Edition::Plexira:
      return QStringLiteral("PLEXIRA");
  }
  return {};
}

// Every preview is noted by document name, whether or not a preview window is attached.
void Print::preview(const platform::report::Document& doc) {
  previews.push_back(doc.name);
  if (shows) shows->preview(doc);
}

void Print::previewJob(platform::report::PageJob& job) {
  // Without an attached window, the base class's behaviour is used and nothing is noted here.
  if (!shows) return PrintOutput::previewJob(job);
  previews.push_back(job.pages().name);
  shows->previewJob(job);
}

void Run::showPreviews() {
  // window_ owns the preview output and print_.shows only points at it. program_ is declared after
  // both, so it is destroyed before either.
  window_ = std::make_unique<platform::report::QtPrintOutput>(&prompter_);
  print_.shows = window_.get();
}

// For example, describe("Gastos", {"btnNew", "btnSave>next"}) gives "\"Gastos\" > btnNew >
// btnSave>next".
std::string describe(const char* ribbon, const std::vector<const char*>& steps) {
  std::string s = std::string("\"") + ribbon + "\"";
  for (const char* step : steps) s += std::string(" > ") + step;
  return s;
}

Run::Run(Edition edition) {
  // The program folder holds the built resource library, as an installation's does, so that
  // the windows show (and ask for) the real pictures.
  const QString library = QFileInfo(QStringLiteral(AGRO_TEST_HELPER)).dir().filePath(QStringLiteral("../resources/TARNELO.rcc"));
  // The copy is made only when the built library exists; otherwise the program starts without it.
  if (QFileInfo::exists(library))
    QFile::copy(library, QString::fromStdString(dir_.path().string()) + QStringLiteral("/TARNELO.rcc"));
  shell::ProgramOptions o;
  o.argv0 = QString::fromStdString(dir_.path().string()) + QLatin1Char('/') + editionName(edition);
  o.workingFolder = QStringLiteral("/");
  // The services are members of Run, so what they recorded can be read after each step.
  o.services = {&prompter_, &sound_, &clock_, &screen_, &shell_, &print_};
  // A zero splash time keeps start-up from waiting.
  o.splashMs = 0;
  // Takes the place of the login dialog: it writes the session's login, name and logged-in flag
  // and always accepts.
  o.login = [this](data::Store&, QWidget*) {
    shell::Session& session = shell::currentSession();
    session.login = QStringLiteral("ADMIN");
    session.name = QStringLiteral("ADMINISTRADOR");
    session.loggedIn = true;
    loggedIn_ = true;
    return true;
  };
  program_ = std::make_unique<shell::Program>(o);
  // A failed start leaves started_ false, which tests read through started().
  if (!program_->start()) return;
  program_->show();
  QElapsedTimer t;
  t.start();
  while (!loggedIn_ && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  started_ = loggedIn_;
  // The alerts of the day may have opened over the main window.
  if (QWidget* w = QApplication::activeModalWidget()) closeWithEscape(w);
}

// A scripted yes is queued so that a question asked while the main window closes is answered.
Run::~Run() {
  if (program_ && !program_->ended()) {
    prompter_.answers = {true};
    if (program_->window()) program_->window()->close();
  }
  program_.reset();
}

void Run::seed() {
  data::Store& s = *program_->store();
  // Each row is appended through the cursor of its alias. A failure is reported through
  // ADD_FAILURE, which does not stop the test, so seeding goes on with the next table.
  const auto add = [&s](const char* alias, const data::Row& row) {
    try {
      s.cursor(alias).append(row.values());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "seeding " << alias << ": " << e.what();
    }
  };
  // h is "   1", while p and r are "  1". year is the campaign every dated row is filed under.
  const QString h = numbered(1, 4), p = numbered(1, 3), r = numbered(1, 3), year = QStringLiteral("2022");
  const Date day = Date::fromYmd(2022, 3, 15);
  // Holding 1 is there from the first start.
  add("PARCELAS", data::Row().set("NExplota", h).set("NParcela", p).set("Nombre", "OLIVAR ALTO").set("Superficie", 2.5));
  // The seeded enclosure as every table that names one holds it.
  const auto onTheEnclosure = [&](data::Row row) {
    // The row is taken by value and returned with the holding, plot and enclosure keys, identifier
    // "111" and both surfaces of 2.5 set, so rows of different tables match the RECINTOS row.
    return row.set("NExplota", h)
        .set("NParcela", p)
        .set("NRecinto", r)
        .set("Identifi", "111")
        .set("Provincia", "41")
        .set("Municipio", "91")
        .set("Poligono", "12")
        .set("Parcela", "301")
        .set("Recinto", "1")
        .set("Superficie", 2.5)
        .set("SuperTra", 2.5);
  };
  add("RECINTOS", onTheEnclosure(data::Row()).set("Agregado", "0").set("Zona", "0").set("Cuaderno", true));
  add("CUADERNO", onTheEnclosure(data::Row().set("CAMPANA", year)).set("Cuaderno", true));
  // One row in each of the eight sections, all on the same day and keys.
  for (const char* section : {"CUADER1", "CUADER2", "CUADER3", "CUADER4", "CUADER5", "CUADER6", "CUADER7", "CUADER8"})
    add(section, data::Row()
                     .set("CAMPANA", year)
                     .set("Fecha", day)
                     .set("Identifi", "111")
                     .set("NExplota", h)
                     .set("NParcela", p)
                     .set("NRecinto", r));
  // Concepts 001 to 004 share NConcepto "001". The machinery entry below uses code 004, and the
  // expense uses code 002, whose name it repeats.
  add("CONCEPTO", data::Row().set("NExplota", h).set("NCodigo", "001").set("NConcepto", "001").set("Concepto", "HERBICIDA"));
  add("CONCEPTO", data::Row().set("NExplota", h).set("NCodigo", "002").set("NConcepto", "001").set("Concepto", "ABONO NPK"));
  add("CONCEPTO", data::Row().set("NExplota", h).set("NCodigo", "003").set("NConcepto", "001").set("Concepto", "GASOIL"));
  add("CONCEPTO", data::Row().set("NExplota", h).set("NCodigo", "004").set("NConcepto", "001").set("Concepto", "TRACTOR"));
  add("PROVEEDO", data::Row().set("NExplota", h).set("Codigo", "001").set("Nombre", "COOPERATIVA SAN ISIDRO"));
  add("ALMACEN", data::Row()
                     .set("NExplota", h)
                     .set("Fecha", day)
                     .set("NCodigo", "004")
                     .set("NConcepto", "001")
                     .set("Concepto", "CAMBIO DE ACEITE")
                     .set("Importe", 80.0));
  // Importe 20.0 is Cantidad 10.0 times Precio 2.0, charged by supplier 001.
  add("GASTOS", data::Row()
                    .set("NExplota", h)
                    .set("NParcela", p)
                    .set("CAMPANA", year)
                    .set("Fecha", day)
                    .set("Codigo", "002")
                    .set("Proveedo", "001")
                    .set("Concepto", "ABONO NPK")
                    .set("Tipo", 1)
                    .set("Cantidad", 10.0)
                    .set("Precio", 2.0)
                    .set("Importe", 20.0)
                    .set("Total", 20.0));
  // Importe 600.0 is Cantidad 1000.0 times Precio 0.6.
  add("PRODU", data::Row()
                   .set("NExplota", h)
                   .set("NParcela", p)
                   .set("CAMPANA", year)
                   .set("Fecha", Date::fromYmd(2022, 11, 20))
                   .set("Proveedo", "001")
                   .set("Producto", "ACEITUNA")
                   .set("CantiBru", 1000.0)
                   .set("Cantidad", 1000.0)
                   .set("Precio", 0.6)
                   .set("Importe", 600.0));
  // One operator of each type: adviser, applicator, distributor.
  for (const auto& [code, type, name, nif] : {std::tuple{"001", "1", "ASESORA TECNICA", "11111111H"},
                                               std::tuple{"201", "2", "APLICADOR PROFESIONAL", "22222222J"},
                                               std::tuple{"003", "3", "DISTRIBUIDORA", "33333333P"}})
    add("OPERADOR",
        data::Row().set("Codigo", code).set("Tipo", type).set("Nombre", name).set("Nif", nif).set("NOrden", "20220000"));
  add("PRODUFI", data::Row()
                     .set("NCodigo", "001")
                     .set("Codigo", "001")
                     .set("Concepto", "GLIFOSATO 36")
                     .set("NRegistro", "25123")
                     .set("FCadu", Date::fromYmd(2030, 1, 1))
                     .set("SL", "L")
                     .set("Texto", "00125123 GLIFOSATO 36"));
  add("FERTILI", data::Row().set("Codigo", "000001").set("Concepto", "NITRATO AMONICO").set("TanNi", 33.5));
  // The applicator's purchase of lot L-1: 20.0 bought, 0.0 used, so Queda is 20.0.
  add("ADQUISI", data::Row()
                     .set("NifOper", "22222222J")
                     .set("Concepto", "GLIFOSATO 36")
                     .set("NRegistro", "25123")
                     .set("Lote", "L-1")
                     .set("Fecha", day)
                     .set("Cantidad", 20.0)
                     .set("Utiliza", 0.0)
                     .set("Queda", 20.0)
                     .set("Texto", "GLIFOSATO 36"));
  // The distributor's supply of 5.0 of lot L-1 to the applicator, whose name and NIF match the
  // OPERADOR row of type 2.
  add("SUMINIS", data::Row()
                     .set("NifOper", "33333333P")
                     .set("Concepto", "GLIFOSATO 36")
                     .set("NRegistro", "25123")
                     .set("Lote", "L-1")
                     .set("Fecha", day)
                     .set("Cantidad", 5.0)
                     .set("Nombre1", "APLICADOR PROFESIONAL")
                     .set("Nif1", "22222222J"));
  // The distributor's own purchase, what its supply is drawn from.
  add("ADQUISI", data::Row()
                     .set("NifOper", "33333333P")
                     .set("Concepto", "GLIFOSATO 36")
                     .set("NRegistro", "25123")
                     .set("Lote", "L-2")
                     .set("Fecha", day)
                     .set("Cantidad", 100.0)
                     .set("Utiliza", 5.0)
                     .set("Queda", 95.0)
                     .set("Texto", "GLIFOSATO 36"));
  // An order of the adviser and an application of the applicator, each of one product on the
  // enclosure, on holding 1.
  for (const auto& [header, rows, nifField, nif] : {std::tuple{"ORDENES", "ORDENESR", "NifAse", "11111111H"},
                                                     std::tuple{"APLICA", "APLICAR", "NifApli", "22222222J"}}) {
    // Each header carries product 25123 from lot L-1. FitoCan1 5.0 equals CMXH1 2.0 times SuperTra
    // 2.5.
    add(header, data::Row()
                    .set("NOrden", "20220001")
                    .set("FOrden", day)
                    .set("CAMPANA", year)
                    .set("NExplota", h)
                    .set("NombreEx", "EXPLOTACION NUMERO UNO")
                    .set(nifField, nif)
                    .set("Identifi", "111")
                    .set("SuperTra", 2.5)
                    .set("FitoNum1", "25123")
                    .set("FitoNom1", "GLIFOSATO 36")
                    .set("Lote1", "L-1")
                    .set("CMXH1", 2.0)
                    .set("FitoCan1", 5.0)
                    .set("NumePro", "1")
                    .set("NumeRec", " 1"));
    // The detail row writes the operator's NIF into NifAse for both tables.
    add(rows, onTheEnclosure(data::Row().set("CAMPANA", year).set("NOrden", "20220001").set("NifAse", nif).set("FOrden", day)));
  }
  // Templates: the generic one first (the wizard then takes the catalogue's selection), then one
  // of the adviser's own.
  s.cursor("PATRON").goTop();
  // The generic template is added only when PATRON has no rows, which is tested by goTop followed
  // by eof.
  if (s.cursor("PATRON").eof()) add("PATRON", data::Row().set("Nombre", "GENÉRICA"));
  add("PATRON", data::Row()
                    .set("Nombre", "OLIVAR OTOÑO")
                    .set("FitoNum1", "25123")
                    .set("FitoNom1", "GLIFOSATO 36")
                    .set("CMXH1", 2.0)
                    .set("FCadu1", Date::fromYmd(2030, 1, 1)));
  s.cursor("PATRON").go(1);
  // Holding 1 lies in Andalusia (Seville) and keeps pest-management records: the windows and
  // buttons shown only then are shown.
  try {
    // The first EXPLOTA row is replaced rather than appended, and its failure is reported as add
    // reports its own.
    platform::db::Cursor& holding = s.cursor("EXPLOTA");
    holding.goTop();
    holding.replace(data::Row().set("CpostalEx", "41001").set("NoExenta", true).values());
  } catch (const std::exception& e) {
    ADD_FAILURE() << "seeding EXPLOTA: " << e.what();
  }
  add("ALERTAS", data::Row().set("Fecha", Date::fromYmd(2026, 12, 20)).set("Usuario", "ADMIN").set("Texto", "REVISAR STOCK"));
  add("AGENDA", data::Row().set("Texto", "VETERINARIO").set("Ubicado", "TELEFONO 600000000"));
  // The browsed cursors go back to their first row, so windows opened next start there.
  for (const char* alias : {"EXPLOTA", "PARCELAS", "RECINTOS", "OPERADOR", "CODIGOS", "CONCEPTO", "PROVEEDO"})
    s.cursor(alias).goTop();
}

// The first tab holding a button with that caption wins.
Outcome Run::open(const QString& caption, const std::vector<const char*>& steps, const std::function<void(QWidget*)>& inside) {
  Outcome o;
  platform::gui::RibbonButton* button = nullptr;
  platform::gui::Ribbon* ribbon = program_->window()->ribbon();
  for (int tab = 0; tab < ribbon->tabCount() && !button; ++tab) button = ribbon->button(tab, caption);
  if (!button) {
    o.error = QStringLiteral("no hay botón \"%1\" en la cinta").arg(caption);
    return o;
  }
  // Messages the prompter recorded from index `from` on, each in brackets, to be appended to an
  // error.
  const auto saidSince = [this](size_t from) {
    QString messages;
    for (size_t k = from; k < prompter_.shown.size(); ++k) messages += QStringLiteral(" [") + prompter_.shown[k].text + QLatin1Char(']');
    return messages;
  };
  // Runs the steps from `i` on the open window `w`.
  std::function<void(QWidget*, size_t)> walk = [&](QWidget* w, size_t i) {
    if (i == steps.size()) {
      if (inside) inside(w);
      o.title = w->windowTitle();
      // Every named object is listed, hidden ones included; `shown` keeps only the widgets visible
      // on the page reached.
      for (const QObject* child : w->findChildren<QObject*>()) o.children << child->objectName();
      for (const QWidget* child : w->findChildren<QWidget*>())
        if (child->isVisible()) o.shown << child->objectName();
      return;
    }
    const QString step = QString::fromUtf8(steps[i]);
    // "btnX>Tab2" gives name "btnX" and how "Tab2"; a step without '>' has an empty how and is a
    // click that must open a window.
    const QString name = step.section(QLatin1Char('>'), 0, 0), how = step.section(QLatin1Char('>'), 1);
    // A button is preferred when a non-button widget has the same name.
    QWidget* target = w->findChild<QAbstractButton*>(name);
    if (!target) target = w->findChild<QWidget*>(name);
    if (!target) {
      o.error = QStringLiteral("\"%1\" no tiene %2").arg(w->windowTitle(), name);
      return;
    }
    if (!target->isVisible()) {
      o.error = QStringLiteral("%1 de \"%2\" no se ve").arg(name, w->windowTitle());
      return;
    }
    if (!target->isEnabled()) {
      o.error = QStringLiteral("%1 de \"%2\" está desactivado").arg(name, w->windowTitle());
      return;
    }
    const size_t said = prompter_.shown.size();
    QString error;
    // Here actAndCatch returning true, meaning a window opened, is the failure.
    if (how == QLatin1String("Click") || how == QLatin1String("RightClick")) {
      // A click that changes the window and opens nothing.
      if (actAndCatch([&] { mouseClick(target, how == QLatin1String("Click") ? Qt::LeftButton : Qt::RightButton); },
                      [](QWidget*) {}, error))
        o.error = QStringLiteral("%1 de \"%2\" abre otra ventana").arg(name, w->windowTitle());
      if (o.error.isEmpty()) o.error = error;
      if (o.error.isEmpty()) walk(w, i + 1);
      return;
    }
    if (how.startsWith(QLatin1String("Tab"))) {
      auto* tabs = qobject_cast<QTabWidget*>(target);
      // "Tab2" gives page 2; text that is not a number gives page 0.
      const int page = how.mid(3).toInt();
      if (!tabs || page >= tabs->count() || !tabs->isTabEnabled(page)) {
        o.error = QStringLiteral("\"%1\" no tiene la página %2 en %3").arg(w->windowTitle(), how.mid(3), name);
        return;
      }
      QTabBar* bar = tabs->tabBar();
      // The tab bar is clicked rather than the index set, so the program reacts as it does to the
      // user. The page is then checked because the program may refuse the change.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
      if (tabs->currentIndex() != page) {
        o.error = QStringLiteral("la página %1 de %2 no se muestra").arg(how.mid(3), name);
        return;
      }
      walk(w, i + 1);
      return;
    }
    if (how == QLatin1String("next")) {
      // The window closes on this click and the walk goes on in the one that opens after it.
      if (!currentHandover) {
        o.error = QStringLiteral("%1: nada espera la ventana siguiente").arg(name);
        return;
      }
      // The continuation goes to the handover of the take that runs this walk. If the click closes
      // `w` and the outer action then opens another window, that window continues at step i + 1.
      currentHandover->next = [&walk, i](QWidget* opened) { walk(opened, i + 1); };
      // It may as well open the next window before this one has closed.
      if (actAndCatch([&] { mouseClick(target, Qt::LeftButton); }, [&walk, i](QWidget* opened) { walk(opened, i + 1); }, error))
        currentHandover->next = nullptr;
      if (o.error.isEmpty()) o.error = error;
      if (o.error.isEmpty() && w->isVisible())
        o.error = QStringLiteral("%1 no cierra \"%2\"%3").arg(name, w->windowTitle(), saidSince(said));
      return;
    }
    if (!how.isEmpty()) {
      // Only the first key combination of the sequence is pressed, for example "Ctrl+Space". The
      // target gets focus first so the key lands where a user would type it.
      const QKeyCombination key = QKeySequence(how)[0];
      target->setFocus();
      QTest::keyClick(target, key.key(), key.keyboardModifiers());
      walk(w, i + 1);
      return;
    }
    if (!actAndCatch([&] { mouseClick(target, Qt::LeftButton); }, [&](QWidget* opened) { walk(opened, i + 1); }, error))
      if (o.error.isEmpty()) o.error = QStringLiteral("%1 de \"%2\" no abre nada%3").arg(name, w->windowTitle(), saidSince(said));
    if (o.error.isEmpty()) o.error = error;
  };
  const size_t said = prompter_.shown.size();
  QString error;
  // The ribbon button opens the first window, and the walk starts there at step 0.
  if (!clickAndCatch(button, [&](QWidget* opened) { walk(opened, 0); }, error) && o.error.isEmpty())
    o.error = QStringLiteral("\"%1\" no abre nada%2").arg(caption, saidSince(said));
  if (o.error.isEmpty()) o.error = error;
  // What the main loop does once a window has closed; the modeless ones delete themselves then.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return o;
}

QStringList Run::clickInside(QAbstractButton* button) {
  QStringList happened;
  // Sizes taken before the click, so that only entries the click added are reported.
  const size_t previews = print_.previews.size(), shown = prompter_.shown.size(), opened = shell_.opened.size(),
               started = shell_.started.size();
  QString error;
  actAndCatch([button] { button->click(); }, [&](QWidget* w) { happened << QStringLiteral("ventana ") + w->windowTitle(); }, error);
  for (size_t k = previews; k < print_.previews.size(); ++k) happened << QStringLiteral("vista previa ") + print_.previews[k];
  for (size_t k = shown; k < prompter_.shown.size(); ++k)
    if (prompter_.shown[k].kind == testsupport::Shown::Question && prompter_.shown[k].text.isEmpty())
      happened << QStringLiteral("archivo ") + prompter_.shown[k].title;
  for (size_t k = opened; k < shell_.opened.size(); ++k) happened << QStringLiteral("abre ") + shell_.opened[k];
  for (size_t k = started; k < shell_.started.size(); ++k) happened << QStringLiteral("arranca ") + shell_.started[k].first;
  if (!error.isEmpty()) happened << error;
  return happened;
}

void Run::discover() {
  platform::gui::Ribbon* ribbon = program_->window()->ribbon();
  std::set<QString> done;
  std::function<void(QWidget*, int)> list = [&](QWidget* w, int depth) {
    QPointer<QWidget> window(w);
    // Buttons, and the texts that act as links.
    std::vector<QPointer<QWidget>> buttons;
    // Collected as QPointers before any click, because a click may delete buttons or the whole
    // window.
    for (QWidget* b : w->findChildren<QWidget*>())
      if (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b) || qobject_cast<ui::TSSay*>(b)) buttons.emplace_back(b);
    for (const QPointer<QWidget>& b : buttons) {
      if (!window || !window->isVisible()) {
        std::printf("%*s(cerrada)\n", depth * 2, "");
        return;
      }
      if (!b) continue;
      // Hidden ones are clicked too (a page or panel not shown now), and marked.
      const QString id = b->objectName();
      const QString name = id + (b->isVisible() ? QString() : QStringLiteral(" (oculto)"));
      // Skips widgets without names, Qt's own, header ones, c107, and those whose names or tooltip
      // point to leaving, closing, deleting, accepting or cancelling.
      if (id.isEmpty() || id.contains(QLatin1String("Exit")) || id.contains(QLatin1String("Delete")) ||
          id.startsWith(QLatin1String("head")) || id.startsWith(QLatin1String("qt_")) || id.contains(QLatin1String("Close")) || id == QLatin1String("c107") ||
          id.contains(QLatin1String("Salir")) || id == QLatin1String("btnHead") || b->toolTip().trimmed() == QLatin1String("Salir") || id == QLatin1String("btnCancel") || id == QLatin1String("btnAccept"))
        continue;
      if (!b->isEnabled()) {
        std::printf("%*s%s (desactivado)\n", depth * 2, "", qPrintable(name));
        continue;
      }
      const size_t said = prompter_.shown.size();
      const size_t previews = print_.previews.size();
      QString error;
      QString title;
      const bool opened = actAndCatch(
          [&] { mouseClick(b, Qt::LeftButton); },
          [&](QWidget* d) {
            title = d->windowTitle();
            std::printf("%*s%s -> \"%s\"\n", depth * 2, "", qPrintable(name), qPrintable(title));
            // Windows opened from windows are listed in turn, three levels deep at most.
            if (depth < 3) list(d, depth + 1);
          },
          error);
      if (!opened) {
        QString said2;
        for (size_t k = said; k < prompter_.shown.size(); ++k) said2 += QStringLiteral(" [") + prompter_.shown[k].title + QStringLiteral(": ") + prompter_.shown[k].text + QLatin1Char(']');
        for (size_t k = previews; k < print_.previews.size(); ++k) said2 += QStringLiteral(" {preview ") + print_.previews[k] + QLatin1Char('}');
        std::printf("%*s%s -> nada%s\n", depth * 2, "", qPrintable(name), qPrintable(said2));
      }
      if (!error.isEmpty()) std::printf("%*s  !! %s\n", depth * 2, "", qPrintable(error));
      std::fflush(stdout);
    }
  };
  for (int tab = 0; tab < ribbon->tabCount(); ++tab) {
    for (platform::gui::RibbonButton* b : ribbon->buttons(tab)) {
      const QString caption = b->text();
      // A caption found on more than one tab is listed once; "Salir" is never clicked.
      if (done.count(caption) || caption.simplified() == QLatin1String("Salir")) continue;
      done.insert(caption);
      QString error;
      std::printf("RIBBON \"%s\"\n", qPrintable(caption));
      const size_t said = prompter_.shown.size();
      const bool opened = actAndCatch(
          [&] { mouseClick(b, Qt::LeftButton); },
          [&](QWidget* d) {
            std::printf("  = \"%s\"\n", qPrintable(d->windowTitle()));
            list(d, 1);
          },
          error);
      if (!opened) {
        QString said2;
        for (size_t k = said; k < prompter_.shown.size(); ++k) said2 += QStringLiteral(" [") + prompter_.shown[k].text + QLatin1Char(']');
        std::printf("  nada%s\n", qPrintable(said2));
      }
      if (!error.isEmpty()) std::printf("  !! %s\n", qPrintable(error));
      std::fflush(stdout);
    }
  }
}

// Each title is quoted and followed by a space, so the result is empty only when no other window
// is shown.
QString Run::leftOpen() const {
  QString out;
  for (QWidget* w : shownTopLevels())
    if (!qobject_cast<shell::MainWindow*>(w)) out += QStringLiteral("\"%1\" ").arg(w->windowTitle());
  return out;
}

}  // namespace apptest
