/*
 * Drives one run of the program. start() takes the edition from the program name, hands the
 * installation settings to the subsystems and fills the openers and hot keys. It then erases
 * leftover output PDFs, opens the store, makes the entry backup, shows the splash and builds the
 * main window. show() defers the login to afterShown, and run() dispatches ribbon commands,
 * showing any exception through the prompter. The run ends once, through finish() or the wipe hot
 * key, both guarded by ended_. The finished signal then lets PRINCIPAL leave the event loop.
 */
#include "shell/principal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <exception>

#include "data/backup.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/economics.h"
#include "holdings/browfincasges.h"
#include "holdings/holdings.h"
#include "platform/files.h"
#include "platform/gui/hotkeys.h"
#include "platform/gui/resources.h"
#include "platform/gui/screen_fit.h"
#include "platform/report/painter.h"
#include "products/products.h"
#include "register/register.h"
#include "shell/about_dialog.h"
#include "shell/alerts.h"
#include "shell/backups.h"
#include "shell/brwdato.h"
#include "shell/indices_dialog.h"
#include "shell/login_logic.h"
#include "shell/main_window.h"
#include "shell/openers.h"
#include "shell/pending.h"
#include "shell/puerta_trasera.h"
#include "shell/session.h"
#include "treatments/templates.h"
#include "ui/agenda.h"
#include "ui/calcu.h"
#include "ui/calendario.h"
#include "ui/services.h"
#include "ui/tcalc_logic.h"

namespace shell {

namespace {

// BRWDATO takes the name of the table it shows as text.
template <class Table>
QString tableText(platform::db::AliasRef<Table> alias) {
  // The name is read by its length, so it needs no terminating zero, and it is taken as Latin-1.
  return QString::fromLatin1(alias.name.data(), static_cast<qsizetype>(alias.name.size()));
}

using platform::gui::HotKeys;

// The display picture handed to the tape calculator, both by the ribbon command and by its hot
// key.
const QString kTapePicture = QStringLiteral("@E 9,999,999.9999 ");
// Looked up in the program folder by platform::gui::picture.
const QString kSplashPicture = QStringLiteral("Sostenible.JPG");

// The splash: the picture alone, no frame, in the middle of the screen.
class Splash : public QWidget {
 public:
  // Takes the picture's size, or 560x340 when it is null, and bounds each side to 80% of the
  // available screen. For example, a 1200x900 picture on 1280x1024 gives 1024x819. The window is
  // then centred.
  explicit Splash(const QPixmap& picture)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), picture_(picture) {
    // The splash is owned by a unique_ptr in start(), so close() must only hide it; deleting on
    // close would free it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QSize size = picture_.isNull() ? QSize(560, 340) : picture_.size();
    // Without a primary screen, only the size is set and the position is left to the window
    // system.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
      size = size.boundedTo(s->availableGeometry().size() * 0.8);
      resize(size);
      move(s->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
      resize(size);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A missing picture still gives a visible splash as a plain green area; otherwise the picture
    // is stretched to the window.
    if (picture_.isNull())
      p.fillRect(rect(), QColor(46, 125, 50));
    else
      p.drawPixmap(rect(), picture_);
  }

 private:
  QPixmap picture_;
};

// Waits inside a nested event loop, so the splash keeps painting meanwhile. A zero or negative
// time returns at once.
void wait(int ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// Removes only plain files, hidden ones included, whose names start with "salida" and end in
// ".pdf" in any case. "Salida3.PDF" goes, "misalida.pdf" stays, and subfolders are not searched.
// Only removals that succeed are counted.
int eraseOutputPdfs(const QString& folder) {
  static const QRegularExpression pattern(QStringLiteral("^salida.*\\.pdf$"), QRegularExpression::CaseInsensitiveOption);
  int erased = 0;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
    if (pattern.match(name).hasMatch() && QFile::remove(dir.filePath(name))) ++erased;
  return erased;
}

// The folder is found from argv0, the working folder and PATH, and a candidate counts only if it
// names an existing file.
Program::Program(ProgramOptions options) : options_(std::move(options)) {
  folder_ = programFolder(options_.argv0, options_.workingFolder, options_.searchPath,
                          [](const QString& path) { return QFileInfo(path).isFile(); });
}

Program::~Program() {
  // A program dropped without its exit (a test, a failed start) still gives its tables back.
  if (store_ && !ended_) store_->closeAll();
  window_.reset();
  // finish() and the wipe already release the resource library and set ended_. A start refused for
  // its name never sets started_. So the library is released here only for a run that started and
  // did not end.
  if (started_ && !ended_) platform::gui::releaseResourceLibrary();
}

bool Program::loggedIn() const { return hotKeys_ && hotKeys_->loggedIn(); }

bool Program::start() {
  const platform::Services& services = options_.services;
  Session& session = currentSession();
  // The shared session is cleared and stamped with the start time; finish() later appends it to
  // the access log.
  session = Session{};
  session.started = services.now();

  edition_ = editionFromProgramName(options_.argv0);
  // The refusal comes before started_ is set, so nothing has been loaded that the destructor would
  // release.
  if (!edition_) {
    if (prompter()) prompter()->stop(kWrongNameMessage, kAttention);
    return false;
  }
  started_ = true;
  ui::setServices(services);
  settings_ = InstallationSettings::load(folder_);
  holdings::Settings forHoldings;
  forHoldings.sigpacHost = settings_.sigpacHost;
  holdings::setSettings(forHoldings);
  farmregister::settings().edition = edition_->value;
  products::settings().registerHost = settings_.productRegisterHost;
  treatments::templateSettings().poisonCentrePhone = settings_.poisonCentrePhone;
  registerOpeners();
  // A missing resource library is only warned about, and the start goes on.
  if (!platform::gui::loadResourceLibrary(folder_))
    qWarning("No se encuentra la biblioteca de recursos %s en %s", qPrintable(platform::gui::kResourceLibrary),
             qPrintable(folder_));

  hotKeys_ = std::make_unique<HotKeys>();
  bindHotKeys();
  screenFit_ = std::make_unique<platform::gui::ScreenFit>();

  // Leftover output files are erased before the store is opened.
  eraseOutputPdfs(folder_);

  const QString title = edition_->title();
  try {
    store_ = std::make_unique<data::Store>(folder_.toStdString(), services, settings_.installation(*edition_));
    data::Store::StartOptions start;
    start.versionText = data::versionFromTitle(title);
    // The reorganisation at start runs INDICES without a parent window, since the main window does
    // not exist yet.
    start.automaticReorganisation = [](data::Store& s) { return INDICES(s, true, nullptr); };
    store_->startUp(start);
  } catch (const std::exception& e) {
    if (prompter()) prompter()->stop(QString::fromUtf8(e.what()), kAttention);
    if (store_) store_->closeAll();
    return false;
  }

  // The entry backup is made before the splash and the window, with the tables already open.
  COPIASAUTO(*store_, 'E');

  std::unique_ptr<Splash> splash;
  QElapsedTimer shown;
  // A splashMs of zero or less shows no splash. processEvents lets it paint before the window is
  // built.
  if (options_.splashMs > 0) {
    splash = std::make_unique<Splash>(platform::gui::picture(folder_, kSplashPicture));
    splash->show();
    shown.start();
    QCoreApplication::processEvents();
  }

  window_ = std::make_unique<MainWindow>(*edition_, settings_.messageBarText, folder_, services.clock);
  window_->buildRibbon([this](Command c) { run(c); });
  // SALIDA decides the close: when it returns false the main window stays open.
  window_->setCloseHandler([this] { return SALIDA(); });

  tape_ = std::make_unique<ui::TCalc>();
  // Bound here rather than in bindHotKeys, because tape_ only exists from this point.
  hotKeys_->bind(HotKeys::Action::TapeCalculator, [this] { tape_->calculadora(window_.get(), kTapePicture); });

  if (splash) {
    // Only the time left is waited. With 3000 ms asked and 1200 ms spent, it waits 1800 ms. With
    // 3500 ms spent, the value is negative and wait returns at once.
    wait(options_.splashMs - static_cast<int>(shown.elapsed()));
    splash->close();
  }
  return true;
}

// The hot keys are bound before the store opens, so each handler that uses it checks store_.
void Program::bindHotKeys() {
  hotKeys_->bind(HotKeys::Action::Help, [this] { openHelp(); });
  hotKeys_->bind(HotKeys::Action::Maintenance, [this] {
    if (store_) PUERTATRASERA(*store_, settings_, window_.get());
  });
  hotKeys_->bind(HotKeys::Action::Agenda, [this] {
    if (store_) ui::AGENDA(*store_, window_.get());
  });
  hotKeys_->bind(HotKeys::Action::Calendar, [] { ui::CALENDARIO(); });
  hotKeys_->bind(HotKeys::Action::DeskCalculator, [this] { ui::CALCULADOR(window_.get()); });
  hotKeys_->bind(HotKeys::Action::Wipe, [this] {
    if (ended_ || !store_) return;
    const auto reorganise = [this](data::Store& s) { return INDICES(s, true, window_.get()); };
    // Anything but Done leaves the run as it was.
    if (data::ELIMINARDATOS(*store_, reorganise) != data::WipeResult::Done) return;
    // The run ends at once: no exit question, no access-log row, no exit backup.
    ended_ = true;
    hotKeys_->setLoggedIn(false);
    store_->closeAll();
    platform::gui::releaseResourceLibrary();
    // Emitted before the close; PRINCIPAL's queued connection then ends the event loop.
    emit finished();
    if (window_) window_->close();
  });
}

void Program::show() {
  if (!window_ || ended_) return;
  window_->show();
  // The zero timer runs the login only after the window has been shown.
  QTimer::singleShot(0, this, &Program::afterShown);
}

void Program::afterShown() {
  if (ended_ || !store_) return;
  bool ok = false;
  try {
    // An options_.login replaces ACCESO. An exception leaves ok false, so the run ends as for a
    // cancelled login.
    ok = options_.login ? options_.login(*store_, window_.get()) : ACCESO(*store_, window_.get());
  } catch (const std::exception& e) {
    if (prompter()) prompter()->stop(QString::fromUtf8(e.what()), kAttention);
  }
  if (!ok) {
    // Cancelar was confirmed (or the login could not run): the program ends without a login.
    finish();
    if (window_) window_->close();
    return;
  }
  hotKeys_->setLoggedIn(true);
  // The alerts are shown only once the login has succeeded.
  ALERTAME(store_->cursor(tables::alias::ALERTAS), store_->services(), 1, window_.get());
}

bool Program::SALIDA() {
  if (ended_) return true;
  // Without a prompter the exit goes ahead without asking.
  if (prompter() && !prompter()->yesNo(kExitQuestion, kExitTitle, true)) return false;
  finish();
  return true;
}

// A second call does nothing. The end time is taken once before the steps. Each step runs in its
// own catch, so a failed log row still lets the exit backup and the table closing run.
void Program::finish() {
  if (ended_) return;
  ended_ = true;
  if (hotKeys_) hotKeys_->setLoggedIn(false);
  // Whatever fails on the way out is said and the run still ends: an error escaping here left
  // the windows closed and the program running with nothing to end it.
  const auto said = [this](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      if (prompter()) prompter()->stop(QString::fromUtf8(e.what()), kAttention);
    }
  };
  if (store_) {
    const QDateTime end = options_.services.now();
    said([&] { appendAccessLog(*store_, currentSession(), end); });  // the row is lost, the exit is not
    said([&] { COPIASAUTO(*store_, 'S'); });
    said([&] { store_->closeAll(); });
  }
  platform::gui::releaseResourceLibrary();
  emit finished();
}

void Program::run(Command command) {
  // Commands are ignored once the run has ended or when there is no store. An exception from any
  // window is shown, and the program goes on.
  if (ended_ || !store_) return;
  QWidget* parent = window_.get();
  try {
    switch (command) {
      case Command::Holdings:
        holdings::BROWFINCAS(*store_, kCampaign, parent);
        break;
      case Command::OperatorsProducts:
        products::BROWOPER(*store_, kCampaign, kCampaign, parent);
        break;
      case Command::Reorganise:
        INDICES(*store_, false, parent);
        break;
      case Command::Help:
        openHelp();
        break;
      case Command::About:
        about();
        break;
      case Command::Exit:
        // Closing the window goes through SALIDA, so Exit asks the same question as the close box.
        if (window_) window_->close();
        break;
      case Command::UsersList:
        BRWDATO(*store_, tableText(tables::alias::USUARIOS), parent);
        break;
      case Command::AccessLog:
        BRWDATO(*store_, tableText(tables::alias::ACCESOS), parent);
        break;
      case Command::AlertsList:
        BRWDATO(*store_, tableText(tables::alias::ALERTAS), parent);
        break;
      case Command::TodayAlerts:
        ALERTAME(store_->cursor(tables::alias::ALERTAS), store_->services(), 2, parent);
        break;
      case Command::TapeCalculator:
        tape_->calculadora(parent, kTapePicture);
        break;
      case Command::Calendar:
        ui::CALENDARIO(parent);
        break;
      case Command::WordProcessor:
        startWordProcessor();
        break;
      case Command::PrinterSetup:
        printerSetup();
        break;
      case Command::CodesSuppliers:
        economics::BROWCODIGAS(*store_, kCampaign, parent);
        break;
      case Command::HoldingsRegister:
        holdings::BROWFINCASGES(*store_, kCampaign, kCampaign, QString(), parent);
        break;
      case Command::Agenda:
        ui::AGENDA(*store_, parent);
        break;
      case Command::Backup:
        COPIASZIP(*store_, parent);
        break;
      case Command::Restore:
        COPIASUNZIP(*store_, parent);
        break;
      case Command::BackupSettings:
        COPIASA(*store_, parent);
        break;
    }
  } catch (const std::exception& e) {
    if (prompter()) prompter()->stop(QString::fromUtf8(e.what()), kAttention);
  }
}

void Program::openHelp() {
  const QString name = edition_ ? edition_->helpFile : QString();
  // The help file is searched for in the program folder; without an edition the name is empty.
  const QString path = QString::fromStdString(platform::findFile(folder_.toStdString(), name.toStdString()));
  platform::Shell* shell = options_.services.shell;
  if (!QFileInfo(path).isFile()) {
    if (prompter())
      prompter()->stop(QStringLiteral("No se encuentra el archivo de ayuda %1 en la carpeta del programa.").arg(name),
                       kAttention);
    return;
  }
  // A file that exists but cannot be opened, or a run without a shell, gets its own message.
  if (!shell || !shell->open(path)) {
    if (prompter())
      prompter()->stop(QStringLiteral("No se puede abrir el archivo de ayuda %1.").arg(name), kAttention);
  }
}

void Program::startWordProcessor() {
  const QString program = settings_.wordProcessorProgram();
  platform::Shell* shell = options_.services.shell;
  // An empty program setting, no shell, or a failed start all give one message naming the
  // configured word processor.
  if (program.isEmpty() || !shell || !shell->start(program, settings_.wordProcessorArguments())) {
    if (prompter())
      prompter()->stop(QStringLiteral("No se puede iniciar el procesador de textos (%1).").arg(settings_.wordProcessor),
                       kAttention);
    return;
  }
  // The editor takes a while to show its window: a click meanwhile would start a second one.
  if (window_) window_->showStarting(kWordProcessorStarting, kWordProcessorWaitMs);
}

void Program::printerSetup() {
  // Without a print output, only the not-available box is shown.
  if (platform::report::PrintOutput* output = options_.services.print) output->setUp(QStringLiteral("Configurar impresión"));
  else notAvailable();
}

void Program::about() {
  if (!edition_) return;
  const QString caption = window_ ? window_->windowTitle() : edition_->title();
  ACERCADE(
      caption, *edition_, settings_, folder_,
      [this] {
        if (store_) PUERTATRASERA(*store_, settings_, window_.get());
      },
      window_.get());
}

int PRINCIPAL(const QString& argv0, const platform::Services& services) {
  // Closing the last window does not quit by itself; the loop ends only through finished.
  QApplication::setQuitOnLastWindowClosed(false);
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  ProgramOptions options;
  options.argv0 = argv0;
  options.workingFolder = QDir::currentPath();
  options.searchPath = qEnvironmentVariable("PATH");
  options.services = services;
  Program program(std::move(options));
  // The program folder is the working folder of the run.
  if (editionFromProgramName(argv0)) QDir::setCurrent(program.folder());
  // A refused start returns 1 without entering the event loop.
  if (!program.start()) return 1;
  // The run has ended (tables closed, exit backup made): the loop ends too. A quit request would
  // first ask every window to close and give up if one stayed on screen (a tool window, a
  // dialog that keeps what was typed), leaving the program running with nothing to end it.
  QObject::connect(&program, &Program::finished, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  program.show();
  return QApplication::exec();
}

}  // namespace shell
