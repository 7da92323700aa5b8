#pragma once
// What a report button costs the user, seen in the preview it opens: from the start of the
// button's handler (the program's print output, offscreen) to the first page painted, to the
// last page painted when the user asks for it at once, the preview's Save as PDF of every page,
// the longest the window left input waiting, and the peak memory of the process. Each run is a
// process of its own (the peak memory is that run's): the bench starts itself again with a mode
// argument, the child prints one line, the parent takes the medians.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "platform/report/preview_window.h"

namespace bench {

// Runs a bench that opens the program's windows (offscreen unless a platform is named) with its
// one optional argument, the mode of a run of its own.
template <class Body>
int runWindows(int argc, char** argv, Body body) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string only = argc > 1 ? argv[1] : "";
  return run([&] { body(only); });
}

// Pages of a PDF written by the program: its page tree's count.
inline size_t pdfPageCount(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray all = f.readAll();
  size_t most = 0;
  for (qsizetype at = all.indexOf("/Count "); at >= 0; at = all.indexOf("/Count ", at + 1))
    most = std::max(most, static_cast<size_t>(all.mid(at + 7, 12).split(' ').front().toLongLong()));
  return most;
}

struct PreviewRun {
  double shown = 0;        // the window on the screen
  double first = 0;        // the first page painted
  double last = 0;         // the last page painted, asked for as soon as the first showed
  double laidOut = 0;      // the last page laid out (the first page's time when all came at once)
  double save = 0;         // Save as PDF of every page
  double longestWait = 0;  // of an input event while the window was open
  double peakMb = 0;
  double peer = 0;         // the peer's run in the same process, when the caller gives one
  size_t pages = 0;
};

// The process's peak resident memory: the high-water mark of its own memory (VmHWM), which
// starts again at exec; the resource usage's maximum would carry the bench's parent's peak into
// the child it forked.
inline double peakMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) fail("no se puede leer /proc/self/status");
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  fail("sin VmHWM en /proc/self/status");
}

inline double monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

namespace detail {

// Calls `shown` with the first preview window that shows while it is installed.
struct PreviewSpy : QObject {
  std::function<void(platform::report::PreviewWindow&)> shown;
  bool deferred = false;  // called from the event loop once the window is up, not from its Show
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* w = qobject_cast<platform::report::PreviewWindow*>(o); w && shown) {
        auto call = std::exchange(shown, nullptr);
        if (deferred)
          QTimer::singleShot(0, w, [w, call] { call(*w); });
        else
          call(*w);
      }
    return false;
  }
};

inline void pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace detail

// Presses the button (`press` runs its handler, which opens the preview and returns when it
// closes) and watches the preview: the first page painted, then the last page asked for at once
// and painted, then Save as PDF of every page into `pdf`, then the window closed. The run fails
// when no preview shows its pages or the PDF lacks some.
inline PreviewRun watchPreview(const std::function<void()>& press, const QString& pdf) {
  namespace rp = platform::report;
  PreviewRun run;
  QElapsedTimer clock;
  qint64 lastTick = -1;
  QTimer input;  // how long the window leaves a waiting input event
  input.setInterval(5);
  QObject::connect(&input, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (lastTick >= 0) run.longestWait = std::max(run.longestWait, static_cast<double>(now - lastTick - 5) / 1000);
    lastTick = now;
  });
  detail::PreviewSpy spy;
  spy.shown = [&](rp::PreviewWindow& w) {
    run.shown = clock.nsecsElapsed() / 1e9;
    input.start();
    QObject::connect(&w, &rp::PreviewWindow::pagePainted, &w, [&run, &clock, &w, &pdf, &input](int page) {
      if (run.first == 0) {
        run.first = clock.nsecsElapsed() / 1e9;
        w.lastPage();  // the user asks for the last page at once
      }
      if (w.layingOut() || static_cast<size_t>(page) + 1 != w.pageCount() || run.last > 0) return;
      run.last = clock.nsecsElapsed() / 1e9;
      if (run.laidOut == 0) run.laidOut = run.first;  // nothing was left to lay out
      QTimer::singleShot(0, &w, [&run, &w, &pdf, &input] {
        // The save has its own figure: whether a tick lands after it before the window closes
        // is chance, and would put it in the longest wait of some runs and not of others.
        input.stop();
        run.pages = w.pageCount();
        QElapsedTimer t;
        t.start();
        w.writePdf(pdf);
        run.save = t.nsecsElapsed() / 1e9;
        w.accept();
      });
    });
    QObject::connect(&w, &rp::PreviewWindow::laidOut, &w, [&run, &clock] { run.laidOut = clock.nsecsElapsed() / 1e9; });
  };
  qApp->installEventFilter(&spy);
  const double pressedAt = monotonicSeconds();
  clock.start();
  press();
  qApp->removeEventFilter(&spy);
  // For a profiler: the span from the press to the first page, on the clock `perf record -k
  // CLOCK_MONOTONIC` stamps its samples with (perf report --time FROM,TO).
  if (qEnvironmentVariableIsSet("AGRO_BENCH_MARKS"))
    std::fprintf(stderr, "marks: pressed %.6f first %.6f last %.6f\n", pressedAt, pressedAt + run.first, pressedAt + run.last);
  if (run.first == 0 || run.last == 0 || run.pages == 0) fail("la vista previa no mostró sus páginas");
  if (pdfPageCount(pdf) != run.pages) fail("el PDF guardado desde la vista previa no tiene sus páginas");
  run.peakMb = peakMegabytes();
  return run;
}

// The child's line, which childRuns reads.
inline void printRun(const PreviewRun& r) {
  std::printf("preview-run %.4f %.4f %.4f %.4f %.4f %.1f %.4f %zu %.4f\n", r.first, r.last, r.laidOut, r.save, r.longestWait,
              r.peakMb, r.peer, r.pages, r.shown);
  std::fflush(stdout);
}

// Starts this program `runs` times with `args`, one after the other, and reads each one's line.
inline std::vector<PreviewRun> childRuns(const QStringList& args, int runs) {
  std::vector<PreviewRun> out;
  for (int round = 0; round < runs; ++round) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
      fail("la vuelta " + args.join(u' ').toStdString() + " falló: " + child.readAllStandardError().toStdString());
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      if (!line.startsWith("preview-run ")) continue;
      const QList<QByteArray> f = line.split(' ');
      if (f.size() < 10) fail("línea de la vista previa incompleta");
      PreviewRun r;
      r.first = f[1].toDouble();
      r.last = f[2].toDouble();
      r.laidOut = f[3].toDouble();
      r.save = f[4].toDouble();
      r.longestWait = f[5].toDouble();
      r.peakMb = f[6].toDouble();
      r.peer = f[7].toDouble();
      r.pages = f[8].toULongLong();
      r.shown = f[9].toDouble();
      out.push_back(r);
    }
  }
  if (out.size() != static_cast<size_t>(runs)) fail("faltan vueltas de " + args.join(u' ').toStdString());
  return out;
}

inline double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each figure's median over the runs (the page count is the last run's).
inline PreviewRun medians(const std::vector<PreviewRun>& runs) {
  auto pick = [&runs](double PreviewRun::*field) {
    std::vector<double> v;
    for (const PreviewRun& r : runs) v.push_back(r.*field);
    return medianOf(std::move(v));
  };
  PreviewRun m;
  m.shown = pick(&PreviewRun::shown);
  m.first = pick(&PreviewRun::first);
  m.last = pick(&PreviewRun::last);
  m.laidOut = pick(&PreviewRun::laidOut);
  m.save = pick(&PreviewRun::save);
  m.longestWait = pick(&PreviewRun::longestWait);
  m.peakMb = pick(&PreviewRun::peakMb);
  m.peer = pick(&PreviewRun::peer);
  m.pages = runs.empty() ? 0 : runs.back().pages;
  return m;
}

// The table the parents print: a heading, then one line a report.
inline void printPreviewHeading(int runs) {
  std::printf("\nfrom the button's handler to the preview, medians of %d runs each in its own process (offscreen)\n", runs);
  std::printf("%-30s %8s %8s %8s %8s %9s %8s %8s %6s %8s %7s\n", "report", "shown", "first", "laid out", "last", "save PDF",
              "pages/s", "wait max", "peak", "peer", "ratio");
}

// `ratio`: the first page against the peer's run in the same processes (none when no peer),
// whose cache is named on the line.
inline void printPreviewLine(const char* what, const PreviewRun& m, const char* cache = kCacheNote) {
  std::printf("%-30s %7.3fs %7.3fs %7.3fs %7.3fs %8.3fs %8.0f %7.3fs %3.0f MB", what, m.shown, m.first, m.laidOut, m.last, m.save,
              m.save > 0 ? static_cast<double>(m.pages) / m.save : 0.0, m.longestWait, m.peakMb);
  if (m.peer > 0)
    std::printf(" %7.3fs %7.2f   %s", m.peer, m.first / m.peer, cache);
  std::printf("   (%zu pages)\n", m.pages);
  std::fflush(stdout);
}

// Pictures of the preview `press` opens, on the screen of $DISPLAY, into $AGRO_SCREENSHOTS (or
// /tmp): "<name>_first.png", "<name>_last.png" and page 2 at 200 % "<name>_zoomed.png".
inline void shootPreview(const std::function<void()>& press, const QString& name) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS", QStringLiteral("/tmp"));
  auto shoot = [&folder](const QString& file) {
    detail::pause(400);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), folder + u'/' + file});
  };
  detail::PreviewSpy spy;
  spy.deferred = true;
  spy.shown = [&](platform::report::PreviewWindow& w) {
    shoot(name + QStringLiteral("_first.png"));
    w.lastPage();
    while (w.layingOut()) detail::pause(50);
    shoot(name + QStringLiteral("_last.png"));
    w.goToPage(std::min<size_t>(1, w.pageCount() - 1));
    w.setZoom(2.0);
    shoot(name + QStringLiteral("_zoomed.png"));
    w.accept();
  };
  qApp->installEventFilter(&spy);
  press();
  qApp->removeEventFilter(&spy);
}

}  // namespace bench
