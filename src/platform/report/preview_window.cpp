#include "platform/report/preview_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <list>
#include <optional>
#include <vector>

#include "platform/report/painter.h"
#include "platform/services.h"

namespace platform::report {

namespace {

class DocumentPages : public PreviewPages {
 public:
  explicit DocumentPages(const Document& doc) : doc_(doc) {}
  QString name() const override { return doc_.name; }
  size_t ready() const override { return doc_.pages.size(); }
  QSizeF pageSize(size_t i) const override { return doc_.pages.at(i).size(); }
  Page page(size_t i) const override { return doc_.pages.at(i); }

 private:
  const Document& doc_;
};

class StorePages : public PreviewPages {
 public:
  explicit StorePages(const PageStore& pages) : pages_(pages) {}
  QString name() const override { return pages_.name; }
  size_t ready() const override { return pages_.size(); }
  QSizeF pageSize(size_t i) const override { return pages_.pageSize(i); }
  Page page(size_t i) const override { return pages_.page(i); }

 private:
  const PageStore& pages_;
};

class JobPages : public PreviewPages {
 public:
  explicit JobPages(PageJob& job) : job_(job) {}
  QString name() const override { return job_.pages().name; }
  size_t ready() const override { return job_.ready(); }
  QSizeF pageSize(size_t i) const override { return job_.pages().pageSize(i); }
  Page page(size_t i) const override { return job_.pages().page(i); }
  bool done() const override { return job_.done(); }
  bool more(int ms) override { return job_.more(ms); }
  double progress() const override { return job_.progress(); }
  bool reading() const override { return job_.reading(); }

 private:
  PageJob& job_;
};

constexpr int kSliceMs = 40;    // layout between two looks at the user's input
constexpr int kGap = 14;        // pixels around and between the pages
constexpr int kShadow = 3;
constexpr size_t kPictures = 6;  // pages kept drawn, besides those in view
const double kSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
constexpr double kMinZoom = 0.1, kMaxZoom = 6.0;
constexpr int kOwnZoom = Qt::UserRole + 1;  // marks the zoom box's entry of a zoom between the steps

QString number(size_t n) { return QLocale(QLocale::Spanish, QLocale::Spain).toString(static_cast<qulonglong>(n)); }

// A file name made of the report's name: letters, digits, '-' and '_'. Accented vowels lose
// their accent; Ñ stays itself ("AÑO" is not "ANO").
QString fileName(const QString& name) {
  QString out;
  for (const QChar c : name.trimmed()) {
    const QChar plain = c == u'Ñ' || c == u'ñ' ? c : c.decompositionTag() == QChar::Canonical ? c.decomposition().at(0) : c;
    if ((plain.isLetterOrNumber() && (plain.unicode() < 128 || plain == u'Ñ' || plain == u'ñ')) || plain == u'-' || plain == u'_') out += plain;
    else if (!out.endsWith(u'_')) out += u'_';
  }
  while (out.endsWith(u'_')) out.chop(1);
  return (out.isEmpty() ? QStringLiteral("documento") : out.left(80)) + QStringLiteral(".pdf");
}

}  // namespace

std::unique_ptr<PreviewPages> previewOf(const Document& doc) { return std::make_unique<DocumentPages>(doc); }
std::unique_ptr<PreviewPages> previewOf(const PageStore& pages) { return std::make_unique<StorePages>(pages); }
std::unique_ptr<PreviewPages> previewOf(PageJob& job) { return std::make_unique<JobPages>(job); }

// The pages one under the other, drawn only when in view.
class PageView : public QAbstractScrollArea {
 public:
  enum class Fit { None, Width, Page };

  PageView(PreviewPages& pages, QWidget* parent) : QAbstractScrollArea(parent), pages_(pages) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
  }

  std::function<void()> changed;          // the page in view or the zoom changed
  std::function<void(int page)> painted;  // a page was drawn

  size_t count() const { return sizes_.size(); }
  size_t drawn() const { return drawn_; }
  double zoom() const { return zoom_; }
  Fit fit() const { return fit_; }

  // Pages that came since the last look.
  void grow() {
    const size_t before = sizes_.size();
    for (size_t i = before; i < pages_.ready(); ++i) sizes_.push_back(pages_.pageSize(i));
    if (sizes_.size() == before) return;
    // A wider page than those before changes what fits.
    if (const double z = fit_ == Fit::None ? zoom_ : fitted(); std::abs(z - zoom_) > 1e-9) {
      zoom_ = z;
      pictures_.clear();
      place();
      stayOn(anchor_);
    } else {
      place();
    }
    if (followEnd_) stayOn(sizes_.size() - 1);
    viewport()->update();
  }

  size_t current() const {
    if (tops_.empty()) return 0;
    const int at = verticalScrollBar()->value() + viewport()->height() / 3;
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), at);
    return it == tops_.begin() ? 0 : static_cast<size_t>(it - tops_.begin() - 1);
  }

  // `follow`: the last page asked for while more are coming: the view follows them to the end.
  void goTo(size_t page, bool follow = false) {
    // Asked for the end before any page came (while the rows are read): the view follows them.
    followEnd_ = follow;
    if (tops_.empty()) return;
    stayOn(std::min(page, tops_.size() - 1));
    viewport()->update();
    if (changed) changed();
  }

  void setZoom(double z, Fit fit) {
    fit_ = fit;
    z = fit == Fit::None ? std::clamp(z, kMinZoom, kMaxZoom) : fitted();
    if (std::abs(z - zoom_) < 1e-9 && !tops_.empty()) {
      if (changed) changed();
      return;
    }
    zoom_ = z;
    pictures_.clear();
    place();
    stayOn(anchor_);
    viewport()->update();
    if (changed) changed();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(128, 128, 128));
    if (tops_.empty()) return;
    const int y0 = verticalScrollBar()->value(), y1 = y0 + viewport()->height();
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y0);
    size_t i = it == tops_.begin() ? 0 : static_cast<size_t>(it - tops_.begin() - 1);
    std::vector<size_t> shown;
    for (; i < tops_.size() && tops_[i] < y1; ++i) {
      const QSize size = pixels(i);
      if (tops_[i] + size.height() <= y0) continue;
      const int x = std::max(kGap, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
      const QRect r(x, tops_[i] - y0, size.width(), size.height());
      p.fillRect(r.translated(kShadow, kShadow), QColor(70, 70, 70));
      p.drawPixmap(r.topLeft(), picture(i, size));
      shown.push_back(i);
    }
    // Pictures of pages far from view go first when the cache is full.
    while (pictures_.size() > shown.size() + kPictures) pictures_.pop_back();
  }

  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    if (fit_ != Fit::None) {
      const double z = fitted();
      if (std::abs(z - zoom_) > 1e-9) {
        zoom_ = z;
        pictures_.clear();
      }
    }
    place();
    stayOn(anchor_);
    if (changed) changed();
  }

  void scrollContentsBy(int, int) override {
    if (!moving_) {
      anchor_ = current();
      followEnd_ = false;
    }
    viewport()->update();
    if (changed) changed();
  }

  void wheelEvent(QWheelEvent* e) override {
    if (e->modifiers() & Qt::ControlModifier) {
      const double factor = e->angleDelta().y() > 0 ? 1.25 : 0.8;
      setZoom(zoom_ * factor, Fit::None);
      e->accept();
      return;
    }
    QAbstractScrollArea::wheelEvent(e);
  }

  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Home: goTo(0); return;
      case Qt::Key_End: goTo(tops_.empty() ? 0 : tops_.size() - 1, true); return;
      case Qt::Key_PageDown:
      case Qt::Key_Space: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
      case Qt::Key_PageUp: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); return;
      default: QAbstractScrollArea::keyPressEvent(e);
    }
  }

 public:
  // The page in view: the one gone to last, even when the scroll bar could not bring its top
  // up (the last pages), until the user scrolls.
  size_t shownPage() const { return anchor_; }

 private:
  double pixelsPerCm() const { return zoom_ * logicalDpiX() / kCmPerInch; }

  QSize pixels(size_t i) const {
    const double k = pixelsPerCm();
    return QSize(std::max(1, static_cast<int>(std::lround(sizes_[i].width() * k))),
                 std::max(1, static_cast<int>(std::lround(sizes_[i].height() * k))));
  }

  // The zoom the fit asks for in the present window.
  double fitted() const {
    if (sizes_.empty()) return zoom_;
    double w = 0, h = 0;
    for (const QSizeF& s : sizes_) {  // the widest page decides
      w = std::max(w, s.width());
      h = std::max(h, s.height());
    }
    const double unit = logicalDpiX() / kCmPerInch;
    // Room for the vertical scroll bar, which a long document shows.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const double byWidth = (viewport()->width() + (verticalScrollBar()->isVisible() ? 0 : -bar) - 2 * kGap - kShadow) / (w * unit);
    if (fit_ == Fit::Width) return std::clamp(byWidth, kMinZoom, kMaxZoom);
    const double byHeight = (viewport()->height() - 2 * kGap - kShadow) / (h * unit);
    return std::clamp(std::min(byWidth, byHeight), kMinZoom, kMaxZoom);
  }

  // Each page's top at this zoom, and the scroll bars' ranges.
  void place() {
    tops_.resize(sizes_.size());
    int y = kGap, width = 0;
    for (size_t i = 0; i < sizes_.size(); ++i) {
      tops_[i] = y;
      const QSize s = pixels(i);
      y += s.height() + kGap;
      width = std::max(width, s.width());
    }
    const int contentW = width + 2 * kGap + kShadow;
    // A range that cuts the scroll position moves the view without the user: the page in view
    // stays the one it was.
    moving_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{moving_};
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, contentW - viewport()->width()));
  }

  // Puts the page's top at the top of the view (as near as the scroll bar goes).
  void stayOn(size_t page) {
    if (page >= tops_.size()) return;
    anchor_ = page;
    moving_ = true;
    verticalScrollBar()->setValue(tops_[page] - kGap);
    moving_ = false;
  }

  // The page drawn at this zoom, drawn now when it was not kept.
  QPixmap picture(size_t i, QSize size) {
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it)
      if (it->first == i) {
        pictures_.splice(pictures_.begin(), pictures_, it);
        return pictures_.front().second;
      }
    const qreal ratio = devicePixelRatioF();
    QImage image(size * ratio, QImage::Format_RGB32);
    image.fill(Qt::white);
    DeviceGeometry g;
    g.dpiX = g.dpiY = pixelsPerCm() * kCmPerInch * ratio;
    // Fonts are sized in points on the picture's own resolution: the zoom's, as a printer's.
    image.setDotsPerMeterX(static_cast<int>(std::lround(g.dpiX / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(g.dpiY / 0.0254)));
    {
      QPainter p(&image);
      paintPage(p, pages_.page(i), g);
    }
    image.setDevicePixelRatio(ratio);
    ++drawn_;
    pictures_.emplace_front(i, QPixmap::fromImage(std::move(image)));
    if (painted) painted(static_cast<int>(i));
    return pictures_.front().second;
  }

  PreviewPages& pages_;
  std::vector<QSizeF> sizes_;  // of the pages laid out so far, in centimetres
  std::vector<int> tops_;      // pixels from the top of the first
  double zoom_ = 1;
  Fit fit_ = Fit::Width;
  std::list<std::pair<size_t, QPixmap>> pictures_;  // the latest drawn first
  size_t drawn_ = 0;
  size_t anchor_ = 0;    // see shownPage()
  bool moving_ = false;  // the view is put on its page, not scrolled by the user
  bool followEnd_ = false;  // see goTo()
};

namespace {

// The printer of the resource library's pictures when the program registered it, else one drawn
// here: every button of the bar has its picture.
QIcon printerIcon() {
  if (const QPixmap held(QStringLiteral(":/bitmaps/IMPRIMIR")); !held.isNull()) return QIcon(held);
  QPixmap pix(32, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(59, 63, 69), 1.6));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 3, 14, 9));                 // the sheet going in
  p.setBrush(QColor(125, 134, 145));
  p.drawRoundedRect(QRectF(3, 11, 26, 11), 3, 3);  // the body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 18, 14, 10));               // the sheet coming out
  p.setPen(QPen(QColor(154, 163, 173), 1.2));
  p.drawLine(QPointF(12, 22), QPointF(20, 22));
  p.drawLine(QPointF(12, 25), QPointF(18, 25));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(91, 209, 107));
  p.drawEllipse(QPointF(25, 15), 1.5, 1.5);
  p.end();
  return QIcon(pix);
}

QToolButton* button(QWidget* parent, const QString& text, const QString& tip, QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  if (icon != QStyle::SP_CustomBase) {
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  }
  return b;
}

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

PreviewWindow::PreviewWindow(PreviewPages& pages, PreviewActions actions, QWidget* parent)
    : QDialog(parent), pages_(pages), actions_(std::move(actions)) {
  // Nothing is read or laid out here: the window is on the screen at once, saying how far the
  // work has come, and the first page shows as soon as it is laid out.
  setWindowTitle(pages_.name());
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
  setSizeGripEnabled(true);

  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 4, 6, 4);
  row->setSpacing(4);
  if (actions_.printer && actions_.choosePrinter) {
    QToolButton* b = button(bar, QStringLiteral("Imprimir"), QStringLiteral("Imprimir el documento (Ctrl+P)"));
    b->setObjectName(QStringLiteral("print"));
    b->setIcon(printerIcon());
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(b, &QToolButton::clicked, this, [this] { print(); });
    row->addWidget(b);
  }
  if (actions_.prompter) {
    QToolButton* b = button(bar, QStringLiteral("Guardar PDF"), QStringLiteral("Guardar el documento como archivo PDF (Ctrl+S)"),
                            QStyle::SP_DialogSaveButton);
    connect(b, &QToolButton::clicked, this, [this] { saveAsPdf(); });
    row->addWidget(b);
  }
  row->addWidget(separator(bar));
  struct Move {
    QStyle::StandardPixmap icon;
    const char* tip;
    void (PreviewWindow::*go)();
  };
  const auto addMoves = [&](std::initializer_list<Move> moves) {
    for (const Move& m : moves) {
      QToolButton* b = button(bar, QString(), QString::fromUtf8(m.tip), m.icon);
      connect(b, &QToolButton::clicked, this, m.go);
      row->addWidget(b);
    }
  };
  addMoves({{QStyle::SP_MediaSkipBackward, "Primera página (Inicio)", &PreviewWindow::firstPage},
            {QStyle::SP_ArrowLeft, "Página anterior", &PreviewWindow::previousPage}});
  number_ = new QSpinBox(bar);
  number_->setToolTip(QStringLiteral("Número de la página que se quiere ver"));
  number_->setKeyboardTracking(false);
  number_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  number_->setAlignment(Qt::AlignRight);
  number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
  connect(number_, &QSpinBox::valueChanged, this, [this](int v) {
    if (v >= 1 && static_cast<size_t>(v - 1) != currentPage()) goToPage(static_cast<size_t>(v - 1));
  });
  row->addWidget(number_);
  count_ = new QLabel(bar);
  row->addWidget(count_);
  addMoves({{QStyle::SP_ArrowRight, "Página siguiente", &PreviewWindow::nextPage},
            {QStyle::SP_MediaSkipForward, "Última página (Fin)", &PreviewWindow::lastPage}});
  row->addWidget(separator(bar));
  fitWidth_ = button(bar, QStringLiteral("Ancho de página"), QStringLiteral("Ajustar la página al ancho de la ventana"));
  fitPage_ = button(bar, QStringLiteral("Página entera"), QStringLiteral("Ver la página entera"));
  for (QToolButton* b : {fitWidth_, fitPage_}) {
    b->setCheckable(true);
    row->addWidget(b);
  }
  connect(fitWidth_, &QToolButton::clicked, this, &PreviewWindow::fitWidth);
  connect(fitPage_, &QToolButton::clicked, this, &PreviewWindow::fitPage);
  QToolButton* out = button(bar, QStringLiteral("−"), QStringLiteral("Alejar (Ctrl+-)"));
  connect(out, &QToolButton::clicked, this, &PreviewWindow::zoomOut);
  row->addWidget(out);
  zoomBox_ = new QComboBox(bar);
  zoomBox_->setToolTip(QStringLiteral("Tamaño de la vista"));
  zoomBox_->setFocusPolicy(Qt::NoFocus);
  for (double z : kSteps) zoomBox_->addItem(QStringLiteral("%1 %").arg(std::lround(z * 100)), z);
  zoomBox_->setObjectName(QStringLiteral("zoom"));
  connect(zoomBox_, &QComboBox::activated, this, [this](int i) {
    if (i >= 0) setZoom(zoomBox_->itemData(i).toDouble());
  });
  row->addWidget(zoomBox_);
  QToolButton* in = button(bar, QStringLiteral("+"), QStringLiteral("Acercar (Ctrl++)"));
  connect(in, &QToolButton::clicked, this, &PreviewWindow::zoomIn);
  row->addWidget(in);
  row->addStretch(1);
  note_ = new QLabel(bar);
  row->addWidget(note_);
  QToolButton* close = button(bar, QStringLiteral("Cerrar"), QStringLiteral("Cerrar la vista previa (Esc)"), QStyle::SP_DialogCloseButton);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  row->addWidget(close);

  view_ = new PageView(pages_, this);
  view_->setObjectName(QStringLiteral("pages"));
  view_->changed = [this] { viewChanged(); };
  view_->painted = [this](int page) { emit pagePainted(page); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(view_, 1);
  resize(1000, 700);
  view_->grow();

  timer_ = new QTimer(this);
  timer_->setInterval(0);
  connect(timer_, &QTimer::timeout, this, &PreviewWindow::step);
  pagesChanged();
  if (!pages_.done()) timer_->start();
  view_->setFocus();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::step() {
  // A slice of the layout, then back to the user's input.
  try {
    const bool done = pages_.more(kSliceMs);
    view_->grow();
    pagesChanged();
    if (done) {
      timer_->stop();
      emit laidOut();
    }
  } catch (const std::exception& e) {
    timer_->stop();
    failed_ = true;
    note_->setText(QStringLiteral("No se pudieron preparar todas las páginas"));
    if (actions_.prompter) actions_.prompter->stop(QString::fromLocal8Bit(e.what()));
    // With no page to show the window has nothing left to offer.
    if (view_->count() == 0) reject();
  }
}

void PreviewWindow::finishLayout() {
  if (pages_.done() || failed_) return;
  timer_->stop();
  note_->setText(QStringLiteral("Preparando las páginas..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  try {
    pages_.more(-1);
  } catch (const std::exception& e) {
    // What was laid out stays to be seen and printed.
    failed_ = true;
    note_->setText(QStringLiteral("No se pudieron preparar todas las páginas"));
    if (actions_.prompter) actions_.prompter->stop(QString::fromLocal8Bit(e.what()));
  }
  view_->grow();
  pagesChanged();
  if (!failed_) emit laidOut();
}

void PreviewWindow::pagesChanged() {
  const size_t n = view_->count();
  number_->setRange(n == 0 ? 0 : 1, static_cast<int>(std::max<size_t>(n, 1)));
  const bool coming = !pages_.done() && !failed_;
  count_->setText(QStringLiteral("de ") + number(n) + (coming ? QStringLiteral("...") : QString()));
  if (coming)
    note_->setText((pages_.reading() ? QStringLiteral("Leyendo los datos: %1 %") : QStringLiteral("Preparando las páginas: %1 %"))
                       .arg(std::floor(pages_.progress() * 100), 0, 'f', 0));
  else if (!failed_)
    note_->clear();
  viewChanged();
}

void PreviewWindow::viewChanged() {
  if (!number_) return;
  const size_t n = view_->count();
  const QSignalBlocker block(number_);
  if (n > 0) number_->setValue(static_cast<int>(view_->shownPage() + 1));
  const int percent = static_cast<int>(std::lround(view_->zoom() * 100));
  // A zoom between the steps shows as itself, an entry of its own in its place among them (a
  // box with no entry chosen shows its text greyed, as if it could not be used).
  const QString shown = QStringLiteral("%1 %").arg(percent);
  // Scrolling asks again and again for the zoom in use: its entry stays as long as it holds.
  const int own = zoomBox_->findData(true, kOwnZoom);
  int index = own >= 0 && zoomBox_->itemText(own) == shown ? own : -1;
  if (index < 0) {
    if (own >= 0) zoomBox_->removeItem(own);
    int place = zoomBox_->count();
    for (int i = zoomBox_->count() - 1; i >= 0; --i) {
      const long step = std::lround(zoomBox_->itemData(i).toDouble() * 100);
      if (step == percent) index = i;
      if (step > percent) place = i;
    }
    if (index < 0) {
      zoomBox_->insertItem(place, shown, view_->zoom());
      zoomBox_->setItemData(place, true, kOwnZoom);
      index = place;
    }
  }
  if (zoomBox_->currentIndex() != index) zoomBox_->setCurrentIndex(index);
  fitWidth_->setChecked(view_->fit() == PageView::Fit::Width);
  fitPage_->setChecked(view_->fit() == PageView::Fit::Page);
}

size_t PreviewWindow::currentPage() const { return view_->shownPage(); }
size_t PreviewWindow::pageCount() const { return view_->count(); }
void PreviewWindow::goToPage(size_t page) { view_->goTo(page); }
void PreviewWindow::firstPage() { goToPage(0); }
void PreviewWindow::previousPage() { goToPage(currentPage() == 0 ? 0 : currentPage() - 1); }
void PreviewWindow::nextPage() { goToPage(currentPage() + 1); }
void PreviewWindow::lastPage() { view_->goTo(pageCount() == 0 ? 0 : pageCount() - 1, true); }
double PreviewWindow::zoom() const { return view_->zoom(); }
void PreviewWindow::setZoom(double zoom) { view_->setZoom(zoom, PageView::Fit::None); }
void PreviewWindow::fitWidth() { view_->setZoom(0, PageView::Fit::Width); }
void PreviewWindow::fitPage() { view_->setZoom(0, PageView::Fit::Page); }
size_t PreviewWindow::pagesPainted() const { return view_->drawn(); }
bool PreviewWindow::layingOut() const { return timer_->isActive(); }
QString PreviewWindow::folder() const { return actions_.folder; }

void PreviewWindow::zoomIn() {
  for (double z : kSteps)
    if (z > zoom() + 1e-6) return setZoom(z);
  setZoom(kMaxZoom);
}

void PreviewWindow::zoomOut() {
  for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
    if (*it < zoom() - 1e-6) return setZoom(*it);
  setZoom(kMinZoom);
}

bool PreviewWindow::print() {
  if (!actions_.printer || !actions_.choosePrinter) return false;
  finishLayout();
  const size_t n = view_->count();
  if (n == 0 || !actions_.choosePrinter(static_cast<int>(n))) return false;
  QPrinter& printer = *actions_.printer;
  size_t from = 0, to = n;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = std::min(n, static_cast<size_t>(printer.fromPage() - 1));
    to = std::clamp(static_cast<size_t>(std::max(printer.toPage(), printer.fromPage())), from, n);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = paintOnPrinter(printer, pages_.name(), to - from, [this, from](size_t i) { return pages_.page(from + i); });
  QApplication::restoreOverrideCursor();
  if (!ok && actions_.prompter)
    actions_.prompter->stop(QStringLiteral("La impresora %1 no acepta el trabajo %2").arg(printer.printerName(), pages_.name()));
  return ok;
}

void PreviewWindow::writePdf(const QString& path) {
  finishLayout();
  PdfFile file(path, pages_.name(), true);
  for (size_t i = 0; i < view_->count(); ++i) file.add(pages_.page(i));
  file.finish();
}

QString PreviewWindow::saveAsPdf() {
  if (!actions_.prompter) return {};
  // The folder given (the program's PDF folder, then the one saved in last), made when it is
  // missing; the home folder when it cannot be.
  const bool given = !actions_.folder.isEmpty() && QDir().mkpath(actions_.folder);
  const QString proposed = QDir(given ? actions_.folder : QDir::homePath()).filePath(fileName(pages_.name()));
  QString path = actions_.prompter->saveFile(QStringLiteral("Guardar como PDF"), proposed, QStringLiteral("Documentos PDF (*.pdf)"));
  if (path.isEmpty()) return {};
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    writePdf(path);
  } catch (const ReportError& e) {
    QApplication::restoreOverrideCursor();
    actions_.prompter->stop(e.text());
    return {};
  }
  QApplication::restoreOverrideCursor();
  actions_.folder = QFileInfo(path).absolutePath();
  return path;
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (ctrl && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) return zoomIn();
  if (ctrl && event->key() == Qt::Key_Minus) return zoomOut();
  if (ctrl && event->key() == Qt::Key_P) {
    print();
    return;
  }
  if (ctrl && event->key() == Qt::Key_S) {
    saveAsPdf();
    return;
  }
  QDialog::keyPressEvent(event);
}

void PreviewWindow::done(int result) {
  // Closing stops the layout: nothing is left to run once the window is gone.
  timer_->stop();
  QDialog::done(result);
}

}  // namespace platform::report
