#include "platform/report/preview_window.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <set>

#include "platform/db/cursor.h"
#include "platform/db/table.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "report_testing.h"
#include "support/child.h"
#include "support/fakes.h"
#include "support/tempdir.h"

using namespace platform::report;

namespace {

// Numbered pages made on demand, every third one landscape, recording which were asked for.
class CountedPages : public PreviewPages {
 public:
  explicit CountedPages(size_t count) : count_(count) {}
  QString name() const override { return QStringLiteral("Informe largo"); }
  size_t ready() const override { return count_; }
  QSizeF pageSize(size_t i) const override { return a4Size(orientation(i)); }
  Page page(size_t i) const override {
    asked.insert(i);
    Page p;
    p.orientation = orientation(i);
    p.items = {BoxItem{QRectF(1, 1, 5, 2), true, Pen{}, QColor()},
               TextItem{QPointF(2, 3), 0, QStringLiteral("Página %1").arg(i + 1), Font::arial(12)}};
    return p;
  }
  mutable std::set<size_t> asked;

 private:
  static Orientation orientation(size_t i) { return i % 3 == 2 ? Orientation::Landscape : Orientation::Portrait; }
  size_t count_;
};

Document numbered(int count) {
  Document doc{QStringLiteral("Nueve páginas"), {}};
  for (int i = 0; i < count; ++i) {
    Page p;
    p.items = {TextItem{QPointF(2, 2), 0, QStringLiteral("Hoja %1").arg(i + 1), Font::arial(12)}};
    doc.pages.push_back(std::move(p));
  }
  return doc;
}

// A framed listing of `rows` rows with a total, numbered pages at the foot.
struct Listing {
  int i = 0;
  ColumnReport r;
  explicit Listing(const QString& name = QStringLiteral("Listado de artículos")) {
    r.name = name;
    r.headerLines = {{QStringLiteral("Cabecera del listado"), Font::arial(14, true), Align::Center}};
    r.footerLines = {pageFooter()};
    r.cellFrames = true;
    r.columns = {Column::of(QStringLiteral("Nombre"), [this] { return CellValue(QStringLiteral("Artículo ñandú %1").arg(i)); }, 20),
                 Column::of(QStringLiteral("Cantidad"), [this] { return CellValue(2.25 * i); }, 9, Align::Right,
                            QStringLiteral("@E 999,999.99"), true)};
  }
  RowSource rows(int count) {
    i = 0;
    return listRows(count, i);
  }
};

Document drawnPage() {
  QImage logo(60, 30, QImage::Format_ARGB32);
  logo.fill(QColor(20, 20, 160));
  Page p;
  p.orientation = Orientation::Landscape;
  p.items = {BoxItem{QRectF(2, 2, 10, 4), true, Pen{0.05}, QColor(200, 200, 200)},
             LineItem{QPointF(2, 8), QPointF(26, 8), Pen{0.04}},
             TextItem{QPointF(3, 3), 0, QStringLiteral("Recuadro"), Font::arial(16, true)},
             TextItem{QPointF(4, 18), 0, QStringLiteral("Girado hacia arriba"), Font::arial(18, true), Align::Left, 90},
             PictureItem{QRectF(15, 10, 6, 3), logo}};
  return Document{QStringLiteral("Portada"), {p}};
}

void shown(QWidget& w) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QApplication::processEvents();
}

// Calls `then` with the preview once it is up.
void whenShown(std::function<void(PreviewWindow&)> then) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, then] {
    auto* w = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    then(*w);
  });
  timer->start();
}

// A job laid out slowly, a few rows at a time: the window is up long before its last page.
class SlowJob : public PageJob {
 public:
  explicit SlowJob(std::unique_ptr<PageJob> job) : job_(std::move(job)) {}
  const PageStore& pages() const override { return job_->pages(); }
  size_t ready() const override { return job_->ready(); }
  bool done() const override { return job_->done(); }
  double progress() const override { return job_->progress(); }
  bool more(int ms) override {
    ++calls;
    if (ms < 0) return job_->more(ms);
    QTest::qSleep(1);
    return job_->more(0);
  }
  int calls = 0;

 private:
  std::unique_ptr<PageJob> job_;
};

QStringList wordsOf(const QStringList& texts) {
  QStringList out;
  for (const QString& t : texts) out += t.split(u' ', Qt::SkipEmptyParts);
  return out;
}

}  // namespace

TEST(PreviewWindow, DrawsAPageOnlyWhenItComesIntoView) {
  CountedPages pages(5000);
  PreviewWindow w(pages, {});
  w.resize(1000, 700);
  shown(w);
  // Opened and closed at once: only what was in view was drawn.
  ASSERT_GE(w.pagesPainted(), 1u);
  EXPECT_LE(w.pagesPainted(), 2u);
  EXPECT_EQ(pages.asked.size(), w.pagesPainted());
  EXPECT_LT(*pages.asked.rbegin(), 2u);

  w.goToPage(3999);
  QApplication::processEvents();
  EXPECT_TRUE(pages.asked.count(3999));
  for (size_t i : pages.asked) EXPECT_TRUE(i < 2 || (i >= 3998 && i <= 4001)) << i;
  // Scrolling down with the wheel brings the next page in, and only it.
  const size_t before = pages.asked.size();
  for (int k = 0; k < 30 && !pages.asked.count(4000); ++k) {
    QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.findChild<QAbstractScrollArea*>(QStringLiteral("pages"))->viewport(), &wheel);
    QApplication::processEvents();
  }
  EXPECT_TRUE(pages.asked.count(4000));
  EXPECT_EQ(pages.asked.size(), before + 1);
  EXPECT_GE(w.currentPage(), 3999u);
  EXPECT_LE(w.currentPage(), 4000u);
}

TEST(PreviewWindow, GoesToThePageAskedAndKeepsItWhenZoomed) {
  const Document doc = numbered(9);
  const auto pages = previewOf(doc);
  PreviewWindow w(*pages, {});
  w.resize(900, 600);
  shown(w);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Nueve páginas"));
  auto* number = w.findChild<QSpinBox*>();
  ASSERT_TRUE(number);
  auto* view = w.findChild<QAbstractScrollArea*>(QStringLiteral("pages"));
  const struct {
    const char* what;
    std::function<void()> act;
    size_t page;
  } steps[] = {
      {"opens on the first page", [] {}, 0},
      {"last", [&] { w.lastPage(); }, 8},
      {"previous", [&] { w.previousPage(); }, 7},
      {"first", [&] { w.firstPage(); }, 0},
      {"previous on the first stays", [&] { w.previousPage(); }, 0},
      {"next", [&] { w.nextPage(); }, 1},
      {"a number typed", [&] {
         number->selectAll();
         QTest::keyClicks(number, QStringLiteral("6"));
         QTest::keyClick(number, Qt::Key_Return);
       }, 5},
      {"Home key", [&] { QTest::keyClick(view, Qt::Key_Home); }, 0},
      {"End key", [&] { QTest::keyClick(view, Qt::Key_End); }, 8},
      {"next on the last stays", [&] { w.nextPage(); }, 8},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    QApplication::processEvents();
    EXPECT_EQ(w.currentPage(), s.page);
    EXPECT_EQ(number->value(), static_cast<int>(s.page) + 1);
  }

  // Zoom: the fits fill the window; steps go through the list; the page in view stays.
  w.goToPage(4);
  const double unit = view->logicalDpiX() / kCmPerInch;
  w.fitWidth();
  EXPECT_LE(w.zoom() * 21.0 * unit, view->viewport()->width());
  EXPECT_GE(w.zoom() * 21.0 * unit, view->viewport()->width() - 60);
  w.fitPage();
  EXPECT_LE(w.zoom() * 29.7 * unit, view->viewport()->height());
  EXPECT_GE(w.zoom() * 29.7 * unit, view->viewport()->height() - 60);
  const struct {
    const char* what;
    std::function<void()> act;
    double zoom;
  } zooms[] = {
      {"a zoom of its own", [&] { w.setZoom(1.0); }, 1.0},
      {"in", [&] { w.zoomIn(); }, 1.25},
      {"out", [&] { w.zoomOut(); }, 1.0},
      {"out again", [&] { w.zoomOut(); }, 0.75},
      {"Ctrl and the wheel", [&] {
         QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(view->viewport(), &wheel);
       }, 0.9375},
      {"Ctrl and minus", [&] { QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier); }, 0.75},
  };
  for (const auto& z : zooms) {
    SCOPED_TRACE(z.what);
    z.act();
    QApplication::processEvents();
    EXPECT_NEAR(w.zoom(), z.zoom, 1e-9);
    EXPECT_EQ(w.currentPage(), 4u);
  }
}

TEST(PreviewWindow, SavesAPdfThatLooksLikeItsPages) {
  // The listing's pages come as the book's do: laid out a slice at a time into a page store.
  Listing listing;
  const Document list = listing.r.build(listing.rows(140));
  ASSERT_GE(list.pages.size(), 3u);
  const std::unique_ptr<PageJob> job = listing.r.startPages(listing.rows(140));
  const Document drawn = drawnPage();
  const struct {
    const char* what;
    std::unique_ptr<PreviewPages> pages;
    const Document& doc;  // the same pages whole
  } cases[] = {{"a listing still being laid out", previewOf(*job), list}, {"a drawn page", previewOf(drawn), drawn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::ScriptedPrompter prompter;
    const QString path = QString::fromStdString(dir.file("guardado.pdf")), painter = QString::fromStdString(dir.file("pintor.pdf"));
    prompter.files = {path.chopped(4)};  // the suffix is added
    PreviewWindow w(*c.pages, {nullptr, {}, &prompter, {}});
    EXPECT_EQ(w.saveAsPdf(), path);
    EXPECT_EQ(w.folder(), QFileInfo(path).absolutePath());
    // As the preview paints them: the painter's own PDF of the same pages.
    writePdf(c.doc, painter);
    ASSERT_EQ(reporttest::pdfPages(path), static_cast<int>(c.doc.pages.size()));
    for (int page = 1; page <= static_cast<int>(c.doc.pages.size()); ++page) {
      SCOPED_TRACE(page);
      QStringList texts = wordsOf(c.doc.pages[static_cast<size_t>(page - 1)].texts()), found;
      std::vector<reporttest::Word> saved = reporttest::words(path, page), shown = reporttest::words(painter, page);
      for (const reporttest::Word& word : saved) found << word.text;
      texts.sort();
      found.sort();
      EXPECT_EQ(found, texts);
      ASSERT_EQ(saved.size(), shown.size());
      for (size_t k = 0; k < saved.size(); ++k) {
        EXPECT_EQ(saved[k].text, shown[k].text);
        EXPECT_NEAR(saved[k].start(), shown[k].start(), 0.6) << saved[k].text.toStdString();
        EXPECT_NEAR(saved[k].end(), shown[k].end(), 0.6) << saved[k].text.toStdString();
      }
      // Boxes, rules, shades and pictures where the preview puts them.
      EXPECT_LT(reporttest::differing(reporttest::raster(path, page), reporttest::raster(painter, page)), 0.01);
    }
  }

  // Cancelled, or a file that cannot be written: nothing left, and the user told why.
  testsupport::TempDir dir;
  testsupport::ScriptedPrompter prompter;
  const QString missing = QString::fromStdString(dir.file("no/existe.pdf"));
  prompter.files = {QString(), missing};
  const auto pages = previewOf(list);
  PreviewWindow w(*pages, {nullptr, {}, &prompter, {}});
  EXPECT_TRUE(w.saveAsPdf().isEmpty());
  EXPECT_TRUE(w.saveAsPdf().isEmpty());
  EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("No se puede"))) << prompter.lastText().toStdString();
  EXPECT_TRUE(prompter.lastText().endsWith(missing)) << prompter.lastText().toStdString();
  EXPECT_TRUE(QDir(QString::fromStdString(dir.path().string())).entryList(QDir::Files).isEmpty());
}

// Save as PDF proposes the folder it is given (the program's PDF folder), made when missing, and
// a name made of the document's with its Ñ kept and its accents dropped.
TEST(PreviewWindow, SaveAsPdfProposesTheGivenFolderAndTheNameWithItsEnye) {
  struct Proposing : testsupport::ScriptedPrompter {
    QString proposed;
    QString saveFile(const QString& title, const QString& file, const QString& filter) override {
      proposed = file;
      return ScriptedPrompter::saveFile(title, file, filter);
    }
  } prompter;
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.file("PDF"));
  Document doc = numbered(1);
  doc.name = QStringLiteral("REGISTRO DE APLICACIÓN ( AÑO 2024 ) - Peña");
  const auto pages = previewOf(doc);
  PreviewWindow w(*pages, {nullptr, {}, &prompter, folder});
  EXPECT_TRUE(w.saveAsPdf().isEmpty());  // cancelled
  EXPECT_EQ(prompter.proposed, folder + QStringLiteral("/REGISTRO_DE_APLICACION_AÑO_2024_-_Peña.pdf"));
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // The program's preview: the program works in its own folder, whose PDF folder it proposes.
  testsupport::TempDir program;
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(program.path().string())));
  QtPrintOutput output(&prompter);
  whenShown([](PreviewWindow& shown) {
    shown.saveAsPdf();
    shown.reject();
  });
  output.preview(doc);
  QDir::setCurrent(before);
  EXPECT_EQ(QFileInfo(prompter.proposed).absolutePath(),
            QFileInfo(QString::fromStdString(program.file("PDF"))).absoluteFilePath());
}

// The bar's buttons show a picture, Imprimir's included; a zoom between the steps shows in
// the zoom box as a chosen entry of its own (never as the greyed text of a box with nothing
// chosen), in its place among the steps, and goes once the zoom is a step again.
TEST(PreviewWindow, ItsButtonsHaveTheirPicturesAndAZoomBetweenTheStepsShowsAsChosen) {
  const Document doc = numbered(3);
  const auto pages = previewOf(doc);
  QPrinter printer;
  PreviewActions actions;
  actions.printer = &printer;
  actions.choosePrinter = [](int) { return false; };
  testsupport::ScriptedPrompter prompter;
  actions.prompter = &prompter;
  PreviewWindow w(*pages, actions);
  shown(w);
  auto* print = w.findChild<QToolButton*>(QStringLiteral("print"));
  ASSERT_TRUE(print);
  // The document's buttons and the page moves all show a picture.
  int pictured = 0;
  for (QToolButton* b : w.findChildren<QToolButton*>()) {
    const bool action = b->text() == QStringLiteral("Imprimir") || b->text() == QStringLiteral("Guardar PDF") || b->text() == QStringLiteral("Cerrar");
    if (!action && !b->text().isEmpty()) continue;  // the zoom's own words and signs
    EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
    EXPECT_NE(b->toolButtonStyle(), Qt::ToolButtonTextOnly) << b->toolTip().toStdString();
    ++pictured;
  }
  EXPECT_EQ(pictured, 7);
  EXPECT_EQ(print->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

  auto* zoom = w.findChild<QComboBox*>(QStringLiteral("zoom"));
  ASSERT_TRUE(zoom);
  w.setZoom(0.87);
  EXPECT_EQ(zoom->currentText(), QStringLiteral("87 %"));
  ASSERT_GE(zoom->currentIndex(), 1);
  EXPECT_EQ(zoom->itemText(zoom->currentIndex() - 1), QStringLiteral("75 %"));
  EXPECT_EQ(zoom->itemText(zoom->currentIndex() + 1), QStringLiteral("100 %"));
  w.setZoom(2.0);
  EXPECT_EQ(zoom->currentText(), QStringLiteral("200 %"));
  EXPECT_EQ(zoom->count(), 9);
  EXPECT_EQ(zoom->findText(QStringLiteral("87 %")), -1);
  // Choosing a step from the list after a zoom of its own.
  w.setZoom(0.6);
  zoom->setCurrentIndex(zoom->findText(QStringLiteral("150 %")));
  emit zoom->activated(zoom->currentIndex());
  EXPECT_DOUBLE_EQ(w.zoom(), 1.5);
}

TEST(PreviewWindow, PrintsThePagesChosenInThePrinterDialog) {
  const Document doc = numbered(5);
  const auto pages = previewOf(doc);
  const struct {
    const char* what;
    int from, to;  // 0: every page
    bool accepted;
    QStringList printed;
  } cases[] = {{"every page", 0, 0, true, {"Hoja 1", "Hoja 2", "Hoja 3", "Hoja 4", "Hoja 5"}},
               {"a range", 2, 3, true, {"Hoja 2", "Hoja 3"}},
               {"a range past the end", 4, 9, true, {"Hoja 4", "Hoja 5"}},
               {"cancelled", 0, 0, false, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("impreso.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    int offered = 0;
    PreviewActions actions;
    actions.printer = &printer;
    actions.choosePrinter = [&](int n) {
      offered = n;
      printer.setPrintRange(c.from ? QPrinter::PageRange : QPrinter::AllPages);
      printer.setFromTo(c.from, c.to);
      return c.accepted;
    };
    PreviewWindow w(*pages, actions);
    EXPECT_EQ(w.print(), c.accepted);
    EXPECT_EQ(offered, 5);
    if (!c.accepted) {
      EXPECT_FALSE(QFile::exists(path));
      continue;
    }
    ASSERT_EQ(reporttest::pdfPages(path), static_cast<int>(c.printed.size()));
    for (int p = 0; p < c.printed.size(); ++p) EXPECT_EQ(reporttest::pdfText(path, p + 1).trimmed(), c.printed[p]);
  }
}

TEST(PreviewWindow, ShowsTheFirstPageWhileTheRestAreLaidOutAndClosingStopsThem) {
  Listing listing;
  const Document whole = listing.r.build(listing.rows(6000));
  ASSERT_GE(whole.pages.size(), 100u);
  QtPrintOutput output;
  // Left open: the pages keep coming, with their count and a note, until the last; the same
  // pages as laid out at once.
  {
    const auto job = std::make_unique<SlowJob>(listing.r.startPages(listing.rows(6000)));
    bool sawComing = false, sawNote = false, followed = false;
    whenShown([&](PreviewWindow& w) {
      sawComing = w.layingOut() && w.pageCount() < whole.pages.size();
      for (QLabel* l : w.findChildren<QLabel*>())
        sawNote |= l->text().startsWith(QStringLiteral("Preparando las páginas")) || l->text().startsWith(QStringLiteral("Leyendo los datos"));
      // The last page asked for at once: the view follows the pages as they come.
      w.lastPage();
      QObject::connect(&w, &PreviewWindow::laidOut, &w, [&w, &followed] {
        followed = w.currentPage() + 1 == w.pageCount();
        w.accept();
      });
    });
    output.previewJob(*job);
    EXPECT_TRUE(sawComing);
    EXPECT_TRUE(sawNote);
    EXPECT_TRUE(followed);
    ASSERT_TRUE(job->done());
    ASSERT_EQ(job->ready(), whole.pages.size());
    for (size_t i : {size_t{0}, whole.pages.size() / 2, whole.pages.size() - 1})
      EXPECT_EQ(job->pages().page(i).texts(), whole.pages[i].texts()) << i;
  }
  // Closed once the first page showed: the layout stops where it was and nothing goes on
  // afterwards.
  {
    const auto job = std::make_unique<SlowJob>(listing.r.startPages(listing.rows(6000)));
    whenShown([](PreviewWindow& w) {
      QObject::connect(&w, &PreviewWindow::pagePainted, &w, [&w] { w.reject(); });
    });
    output.previewJob(*job);
    EXPECT_FALSE(job->done());
    const size_t stopped = job->ready();
    const int calls = job->calls;
    EXPECT_GE(stopped, 1u);
    QTest::qWait(100);
    EXPECT_EQ(job->ready(), stopped);
    EXPECT_EQ(job->calls, calls);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<PreviewWindow*>(w));
  }
}

// A long listing's preview is on the screen before its rows are read and says how far the reading
// has come; Escape or the close box stops the reading where it is: no row is read after it, the
// rows' read session is let go (another station may save at once) and no window is left. Rows
// walked in their order (closed by Escape) and rows of a tag read in file order (by the close box).
TEST(PreviewWindow, OpensBeforeTheRowsAreReadAndEscapeStopsTheReading) {
  using namespace platform::db;
  testsupport::TempDir dir;
  const std::string path = dir.file("LISTA.DBF"), index = dir.file("LISTA.CDX");
  constexpr int kRows = 3000;
  {
    auto t = Table::create(path, {{"NOMBRE", 'C', 20, 0}});
    t->createIndex({{"NOMBRE", "NOMBRE"}});
    Cursor c(t, "LISTA");
    for (int i = 0; i < kRows; ++i) c.append({{"NOMBRE", platform::expr::Value::ofChar(QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')).toStdString())}});
    t->close();
  }
  auto othersWait = [&index] { return testsupport::runChildren("report_index_probe", {{index}}).at(0); };
  QtPrintOutput output;
  for (bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "a tag's rows in file order" : "rows walked in their order");
    auto t = Table::open(path, OpenMode::Shared);
    Cursor c(t, "LISTA");
    c.setOrder(1);
    c.goTop();
    int read = 0;
    ColumnReport r;
    r.name = QStringLiteral("Lista larga");
    r.columns = {Column::of(QStringLiteral("Nombre"), [&] {
      ++read;
      QTest::qSleep(1);  // a slow table: the whole read would take seconds
      return CellValue(c.get("NOMBRE"));
    })};
    int readWhenShown = -1, readWhenClosed = -1;
    QString note;
    whenShown([&](PreviewWindow& w) {
      readWhenShown = read;
      // The reading goes on with the window open, a slice at a time.
      QTest::qWait(150);
      for (QLabel* l : w.findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Leyendo los datos: "))) note = l->text();
      EXPECT_EQ(w.pageCount(), 0u);
      if (tagged) w.close();
      else QTest::keyClick(&w, Qt::Key_Escape);
      readWhenClosed = read;
    });
    r.preview(tagged ? taggedRows(c, 1, platform::expr::Value::ofChar("A")) : cursorRows(c), output);
    EXPECT_GE(readWhenShown, 0);
    EXPECT_LT(readWhenShown, kRows);
    EXPECT_GT(readWhenClosed, readWhenShown);
    EXPECT_LT(readWhenClosed, kRows);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Leyendo los datos: \\d+ %$")).match(note).hasMatch()) << note.toStdString();
    QTest::qWait(100);
    EXPECT_EQ(read, readWhenClosed);
    EXPECT_EQ(othersWait(), 0);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<PreviewWindow*>(w) && w->isVisible());
    t->close();
  }
}

// At every zoom a text keeps its size against the rules drawn round it: the page is drawn at
// the zoom's own resolution, fonts included, as on a printer.
TEST(PreviewWindow, TextsKeepTheirSizeAgainstTheRulesAtEveryZoom) {
  Font red = Font::arial(14);
  red.color = QColor(255, 0, 0);
  const QString text = QStringLiteral("Texto que llena su recuadro");
  const double w = TextMetrics::width(red, text);
  Page p;
  p.items = {BoxItem{QRectF(1, 1, w, 1.2), true, Pen{0.03, QColor(0, 0, 255)}, QColor()},
             TextItem{QPointF(1, 1.2), w, text, red, Align::Left}};
  const Document doc{QStringLiteral("Recuadro"), {p}};
  const auto pages = previewOf(doc);
  PreviewWindow win(*pages, {});
  win.resize(1200, 700);
  shown(win);
  auto* view = win.findChild<QAbstractScrollArea*>(QStringLiteral("pages"));
  ASSERT_TRUE(view);
  for (double zoom : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    win.setZoom(zoom);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    int redLeft = shot.width(), redRight = -1, blueLeft = shot.width(), blueRight = -1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 160 && c.green() < 110 && c.blue() < 110) redLeft = std::min(redLeft, x), redRight = std::max(redRight, x);
        if (c.blue() > 160 && c.red() < 110 && c.green() < 110) blueLeft = std::min(blueLeft, x), blueRight = std::max(blueRight, x);
      }
    ASSERT_GT(redRight, redLeft);
    ASSERT_GT(blueRight, blueLeft);
    const double box = blueRight - blueLeft;
    EXPECT_NEAR(box, w * zoom * view->logicalDpiX() / kCmPerInch, 4);
    // The text fills its box, as it was measured to, and stays inside it (a screen's whole
    // pixels move a glyph by a fraction of one).
    const double slack = 0.01 * box + 2;
    EXPECT_GE(redLeft, blueLeft - slack);
    EXPECT_LE(redRight, blueRight + slack);
    EXPECT_GT((redRight - redLeft) / box, 0.9);
  }
}
