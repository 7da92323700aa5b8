/*
 * Builds the program's main window and keeps its status bar current. ribbonLayout lists the
 * edition's buttons in order, and buildRibbon turns each run of entries sharing a tab and group
 * into one ribbon group whose buttons call back with their Command. Under the ribbon sit an
 * optional title band and a background that crops the edition's picture to fill, with its icon and
 * name painted in a corner. A one-second timer and keyboard changes refresh the date, clock and
 * lock indicators; showStarting and endStarting pair each busy override cursor with one restore,
 * and closing defers to the caller's handler.
 */
#include "shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/gui/keyboard_state.h"
#include "platform/gui/resources.h"
#include "platform/gui/ribbon.h"
#include "platform/services.h"
#include "ui/tget.h"

namespace shell {

namespace {

// The picture of the edition over the whole client area, cropped rather than distorted, with
// the edition's name in a corner.
class BackgroundArea : public QWidget {
 public:
  BackgroundArea(const QPixmap& picture, const Edition& edition, QWidget* parent)
      : QWidget(parent), picture_(picture), icon_(platform::gui::windowIcon(edition.icon).pixmap(144, 144)),
        name_(edition.titleFirst), subtitle_(edition.titleSecond) {
    // Every paint covers the whole widget with a gradient or an expanded picture, so Qt need not
    // erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture_.isNull()) {
      QLinearGradient g(0, 0, 0, height());
      g.setColorAt(0, QColor(214, 232, 206));
      g.setColorAt(1, QColor(160, 196, 146));
      p.fillRect(rect(), g);
    } else {
      // Expanding keeps the aspect ratio and overflows one side, centred so the excess is cut
      // evenly: a 1600×900 picture in a 1000×700 area scales to 1244×700 and is drawn from x =
      // -122.
      const QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
      const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
      p.drawPixmap(target, picture_);
    }
    paintBrand(p);
  }

 private:
  void paintBrand(QPainter& p) {
    // Too small an area leaves no room for the 450 by 100 box, which sits 20 pixels from the right
    // edge and 28 from the bottom.
    if (width() < 520 || height() < 220) return;
    const int iconSize = 72;
    const QRect box(width() - 470, height() - 128, 450, 100);
    // A soft oval of shade keeps the letters readable on any picture.
    p.save();
    p.translate(box.center());
    // Squashing the vertical axis turns the 330-pixel radial gradient into an oval about 660 wide
    // and 264 high around the box's centre; restore() drops the transform before the icon and text
    // are drawn.
    p.scale(1.0, 0.4);
    QRadialGradient shade(QPointF(0, 0), 330);
    shade.setColorAt(0, QColor(0, 0, 0, 90));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(-330, -330, 660, 660), shade);
    p.restore();
    // The 144-pixel icon is drawn down into 72 pixels, smoothed by the render hint set in
    // paintEvent.
    if (!icon_.isNull()) p.drawPixmap(QRect(box.left(), box.top() + 8, iconSize, iconSize), icon_);
    QFont f = font();
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    const QRect nameRect(box.left() + iconSize + 16, box.top() + 2, box.width() - iconSize - 16, 50);
    p.setPen(QColor(0, 0, 0, 110));
    // Each text is drawn twice: a translucent dark copy offset down and right as a shadow, then
    // the white text over it.
    p.drawText(nameRect.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter, name_);
    p.setPen(Qt::white);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name_);
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    const QRect subRect(nameRect.left() + 2, nameRect.bottom() + 2, nameRect.width(), 40);
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(subRect.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(subRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
  }

  QPixmap picture_;
  QPixmap icon_;
  QString name_, subtitle_;
};

// The register edition's band: the green bitmap with the title in large bold letters.
class TitleBand : public QWidget {
 public:
  explicit TitleBand(QWidget* parent) : QWidget(parent), band_(platform::gui::bitmap(QStringLiteral("TITULOVERDE"))) {
    setObjectName(QStringLiteral("titleBand"));
    setFixedHeight(40);
    setAccessibleName(kTitleBandText);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Without the bitmap a green gradient across the width stands in, under the same shadowed
    // title.
    if (band_.isNull()) {
      QLinearGradient g(0, 0, width(), 0);
      g.setColorAt(0, QColor(27, 94, 32));
      g.setColorAt(1, QColor(124, 179, 66));
      p.fillRect(rect(), g);
    } else {
      p.drawPixmap(rect(), band_);
    }
    QFont f = font();
    f.setPointSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(rect().adjusted(10, 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kTitleBandText);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kTitleBandText);
  }

 private:
  QPixmap band_;
};

QLabel* indicator(const QString& text, const QString& tip, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  // The minimum width is measured on the initial text plus 14 pixels, so the date and clock
  // placeholders, shaped like the formats refreshMessageBar writes, set the room those labels
  // keep.
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(text) + 14);
  l->setToolTip(tip);
  return l;
}

void setLit(QLabel* l, bool on) {
  l->setEnabled(on);
  // An unlit indicator stays in place in grey, so the bar's layout does not shift as keys toggle.
  l->setStyleSheet(on ? QStringLiteral("color: #1b5e20; font-weight: bold;") : QStringLiteral("color: #9aa59a;"));
}

}  // namespace

std::vector<RibbonEntry> ribbonLayout(EditionId edition) {
  const QString fav = QStringLiteral("Favoritos");
  const QString data = QStringLiteral("Datos de...");
  const QString util = QStringLiteral("Utilidades");
  std::vector<RibbonEntry> r;
  // Only the first group of the Favoritos tab depends on the edition; everything appended below is
  // the same for every edition.
  switch (edition) {
    case EditionId::Tarnelo:
      r.push_back({fav, data, 150, QStringLiteral(" Explotaciones "), QStringLiteral("EXPLOTA"), Command::Holdings});
      r.push_back({fav, data, 150, QStringLiteral(" Códigos y Proveedores "), QStringLiteral("RECIBOS"),
                   Command::CodesSuppliers});
      break;
    case EditionId::Plexira:
      r.push_back({fav, data, 150, QStringLiteral(" Explotaciones  y cuaderno de explotación"), QStringLiteral("EXPLOTA"),
                   Command::HoldingsRegister, 140});
      break;
    case EditionId::Quindar:
      r.push_back({fav, data, 150, QStringLiteral(" Operadores y productos fitosanitarios"), QStringLiteral("SOCIOS"),
                   Command::OperatorsProducts, 140});
      break;
  }
  const QString agenda = QStringLiteral("     Agenda         ( F8 ) ");
  const QString reorganise = QStringLiteral(" Reorganizar archivos ");
  // Order matters: buildRibbon opens a new group whenever the tab or group text differs from the
  // entry before, so entries of one group must stay adjacent and their strings must match exactly,
  // blanks included.
  r.insert(r.end(), {
      {fav, util, 300, QStringLiteral(" Alertas  Avisos "), QStringLiteral("ALERTAS"), Command::AlertsList},
      {fav, util, 300, reorganise, QStringLiteral("ORGANIZA"), Command::Reorganise},
      {fav, util, 300, QStringLiteral(" Hacer copias "), QStringLiteral("CANDADO"), Command::Backup},
      {fav, util, 300, agenda, QStringLiteral("AGENDA2"), Command::Agenda},
      {fav, QStringLiteral("Ayuda"), 150, QStringLiteral(" Ayuda "), QStringLiteral("AYUDA"), Command::Help},
      {fav, QStringLiteral("Ayuda"), 150, QStringLiteral(" Acerca de... "), QStringLiteral("ALERT2"), Command::About},
      {fav, QStringLiteral("Salida"), 80, QStringLiteral(" Salir "), QStringLiteral("SALIDA"), Command::Exit},

      {data, QStringLiteral(" Usuarios  "), 150, QStringLiteral(" Control Usuarios "), QStringLiteral("USUA2"),
       Command::UsersList},
      {data, QStringLiteral(" Usuarios  "), 150, QStringLiteral(" Control accesos "), QStringLiteral("ACCESOS"),
       Command::AccessLog},
      {data, QStringLiteral(" Ayuda "), 150, QStringLiteral(" Ayuda "), QStringLiteral("AYUDA"), Command::Help},
      {data, QStringLiteral(" Ayuda "), 150, QStringLiteral(" Acerca de... "), QStringLiteral("ALERT2"), Command::About},
      {data, QStringLiteral(" Salida "), 80, QStringLiteral(" Salir "), QStringLiteral("SALIDA"), Command::Exit},

      {util, QStringLiteral(" Copias de Seguridad "), 225, QStringLiteral(" Realizar Copias "), QStringLiteral("CANDADO"),
       Command::Backup},
      {util, QStringLiteral(" Copias de Seguridad "), 225, QStringLiteral(" Restaurar Copias "), QStringLiteral("CANDADO2"),
       Command::Restore},
      {util, QStringLiteral(" Copias de Seguridad "), 225, QStringLiteral(" Configurar C. Automáticas "),
       QStringLiteral("CANDADO3"), Command::BackupSettings},
      {util, QStringLiteral(" Archivos "), 80, reorganise, QStringLiteral("ORGANIZA"), Command::Reorganise},
      {util, QStringLiteral(" Alertas - Agenda "), 225, QStringLiteral(" Avisos "), QStringLiteral("ALERTAS"),
       Command::AlertsList},
      {util, QStringLiteral(" Alertas - Agenda "), 225, QStringLiteral(" Alertas hoy "), QStringLiteral("ALERTASH"),
       Command::TodayAlerts},
      {util, QStringLiteral(" Alertas - Agenda "), 225, agenda, QStringLiteral("AGENDA2"), Command::Agenda},
      {util, QStringLiteral(" Varios "), 300, QStringLiteral(" Calculadora     ( F9 ) "), QStringLiteral("PCALCULA"),
       Command::TapeCalculator},
      {util, QStringLiteral(" Varios "), 300, QStringLiteral("  Calendario     ( F11 )"), QStringLiteral("PCALENDA"),
       Command::Calendar},
      {util, QStringLiteral(" Varios "), 300, QStringLiteral(" Editor WordPad "), QStringLiteral("EDITOR"),
       Command::WordProcessor},
      {util, QStringLiteral(" Varios "), 300, QStringLiteral(" Configurar impresión "), QStringLiteral("PRINT"),
       Command::PrinterSetup},
  });
  return r;
}

MainWindow::MainWindow(const Edition& edition, const QString& messageBarText, const QString& programFolder,
                       platform::Clock* clock, QWidget* parent)
    : QMainWindow(parent), edition_(edition), clock_(clock) {
  setObjectName(QStringLiteral("PRINCIPAL"));
  setWindowTitle(edition.title());
  setWindowIcon(platform::gui::windowIcon(edition.icon));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // The FONDO bitmap, when present, becomes the window brush; otherwise the palette is left
  // unchanged.
  const QPixmap brush = platform::gui::bitmap(QStringLiteral("FONDO"));
  if (!brush.isNull()) {
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(brush));
    setPalette(pal);
  }
  // May be null; BackgroundArea then paints its own gradient.
  background_ = platform::gui::picture(programFolder, edition.background);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ribbon_ = new platform::gui::Ribbon(central);
  column->addWidget(ribbon_);
  if (edition.id == EditionId::Plexira) {
    titleBand_ = new TitleBand(central);
    column->addWidget(titleBand_);
  }
  // Stretch factor 1 gives the background all the height the ribbon and band leave.
  column->addWidget(new BackgroundArea(background_, edition, central), 1);
  setCentralWidget(central);

  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(true);
  bar->setStyleSheet(QStringLiteral(
      "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef3ec, stop:1 #dde6da);"
      " border-top: 1px solid #b9c8b4; }"
      "QStatusBar::item { border: none; border-left: 1px solid #c4d0c0; }"));
  message_ = new QLabel(messageBarText, bar);
  message_->setObjectName(QStringLiteral("messageText"));
  message_->setContentsMargins(6, 0, 6, 0);
  // Stretch factor 1 lets the message take the free width, while permanent widgets stay at the
  // right in the order added.
  bar->addWidget(message_, 1);
  caps_ = indicator(QStringLiteral("MAYÚS"), QStringLiteral("Bloqueo de mayúsculas"), bar);
  num_ = indicator(QStringLiteral("NUM"), QStringLiteral("Bloqueo numérico"), bar);
  insert_ = indicator(QStringLiteral("INS"), QStringLiteral("Modo inserción al escribir"), bar);
  dateLabel_ = indicator(QStringLiteral("00-00-0000"), QStringLiteral("Fecha"), bar);
  clockLabel_ = indicator(QStringLiteral("00:00:00"), QStringLiteral("Hora"), bar);
  for (QLabel* l : {caps_, num_, insert_, dateLabel_, clockLabel_}) bar->addPermanentWidget(l);

  keyboard_ = new platform::gui::KeyboardState(this);
  connect(keyboard_, &platform::gui::KeyboardState::changed, this, [this] {
    // The key is handled after the filters have seen it: read the state once it has.
    QTimer::singleShot(0, this, &MainWindow::refreshMessageBar);
  });
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &MainWindow::refreshMessageBar);
  timer_->start();
  // Filled at once, so the bar never shows its placeholders while waiting for the first tick.
  refreshMessageBar();

  // The kit's character grid puts the window at rows 10 to 54 and columns 18 to 142: most of a
  // screen, a margin all round.
  QSize size(1180, 760);
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect avail = s->availableGeometry();
    // Example: with 1366×728 available, 94 percent is 1284×684, so the window takes 1180×684 and
    // is centred by moving its corner to the centre less half that size.
    size = size.boundedTo(avail.size() * 0.94);
    resize(size);
    move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
  } else {
    // Without a primary screen only the default size is set and no move is made.
    resize(size);
  }
}

MainWindow::~MainWindow() {
  // A wait still running at destruction holds an override cursor; Qt stacks those, so it is
  // restored here to balance showStarting.
  if (startingTimer_) QApplication::restoreOverrideCursor();
}

void MainWindow::buildRibbon(const std::function<void(Command)>& run) {
  QString tab, group;
  platform::gui::RibbonGroup* current = nullptr;
  for (const RibbonEntry& e : ribbonLayout(edition_.id)) {
    // A new group starts whenever the tab or group text changes; its minimum width comes from the
    // entry that opens it.
    if (!current || e.tab != tab || e.group != group) {
      current = ribbon_->addGroup(e.tab, e.group);
      current->setMinimumWidth(e.groupWidth);
      tab = e.tab;
      group = e.group;
    }
    const Command c = e.command;
    // The lambda copies run and the command, so each button keeps working after buildRibbon
    // returns; simplified() collapses the caption's padding, turning "     Agenda         ( F8 ) "
    // into "Agenda ( F8 )".
    current->addButton(e.caption, platform::gui::bitmap(e.bitmap), e.caption.simplified(), [run, c] { run(c); }, e.width);
  }
}

void MainWindow::showStarting(const QString& note, int ms) {
  // Ending any earlier wait first keeps a single override cursor in place, however often this is
  // called.
  endStarting();
  statusBar()->showMessage(note);
  QApplication::setOverrideCursor(Qt::BusyCursor);  // busy, yet every window still takes clicks
  startingTimer_ = new QTimer(this);
  startingTimer_->setSingleShot(true);
  connect(startingTimer_, &QTimer::timeout, this, &MainWindow::endStarting);
  startingTimer_->start(ms);
  // The started program's window taking the user away ends the wait.
  connect(qApp, &QGuiApplication::applicationStateChanged, startingTimer_, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) endStarting();
  });
}

void MainWindow::endStarting() {
  // Returns at once when no wait runs, so the override cursor is restored once per showStarting,
  // whether the timer, the state change or a new call ends it.
  if (!startingTimer_) return;
  // deleteLater, since this may run from the timer's own timeout signal.
  startingTimer_->deleteLater();
  startingTimer_ = nullptr;
  statusBar()->clearMessage();
  QApplication::restoreOverrideCursor();
}

void MainWindow::refreshMessageBar() {
  // The time comes from the clock given to the constructor, which must not be null.
  const QDateTime now = clock_->now();
  clockLabel_->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
  dateLabel_->setText(now.date().toString(QStringLiteral("dd-MM-yyyy")));
  setLit(caps_, keyboard_->capsLock());
  setLit(num_, keyboard_->numLock());
  // Insert mode is TGet's own editing state, not a keyboard lock.
  setLit(insert_, ui::TGet::insertMode());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // With no handler the window simply closes; a handler returning false ignores the event and
  // keeps it open.
  if (closeHandler_ && !closeHandler_()) {
    event->ignore();
    return;
  }
  // Stopped on accepting, so no refresh runs on a closing window.
  timer_->stop();
  event->accept();
}

}  // namespace shell
