// The resource library as the build makes it: every name the windows ask for is in it, files
// of the program folder take the place of its pictures, and the main windows of the three
// editions paint with it. Skipped where the build has no library.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "platform/gui/resource_names.h"
#include "platform/gui/resources.h"
#include "platform/gui/ribbon.h"
#include "shell/about_dialog.h"
#include "shell/main_window.h"
#include "shell_testing.h"

namespace {

namespace names = platform::gui::resource_names;
using shelltest::builtLibrary;

QString str(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// How many distinct colours a picture shows on a coarse grid: a blank or one-colour picture
// shows one or two.
int colours(const QImage& img) {
  QSet<QRgb> seen;
  for (int y = 0; y < img.height(); y += std::max(1, img.height() / 40))
    for (int x = 0; x < img.width(); x += std::max(1, img.width() / 40)) seen.insert(img.pixel(x, y) & 0xF0F0F0);
  return static_cast<int>(seen.size());
}

TEST(ResourceLibrary, HoldsEveryNameAndGivesWayToTheProgramFolder) {
  const QString built = builtLibrary();
  if (built.isEmpty()) GTEST_SKIP() << "the build has no resource library";
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  ASSERT_TRUE(QFile::copy(built, folder + QStringLiteral("/tarnelo.RCC")));  // any case on disk

  ASSERT_TRUE(platform::gui::loadResourceLibrary(folder));
  for (std::string_view n : names::kBitmaps) {
    EXPECT_FALSE(platform::gui::bitmap(str(n)).isNull()) << n;
    EXPECT_FALSE(QPixmap(QStringLiteral(":/") + str(n)).isNull()) << n;
  }
  for (std::string_view n : names::kIcons) EXPECT_FALSE(platform::gui::windowIcon(str(n)).isNull()) << n;
  EXPECT_FALSE(platform::gui::handCursor().pixmap().isNull());
  for (std::string_view n : names::kPictures) EXPECT_GE(colours(platform::gui::picture(folder, str(n)).toImage()), 20) << n;
  for (std::string_view n : names::kSounds) {
    QFile wav(QStringLiteral(":/sounds/") + str(n));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly)) << n;
    EXPECT_EQ(wav.read(4), QByteArray("RIFF"));
  }
  // Every ribbon picture of every edition is in the library.
  for (auto id : {shell::EditionId::Tarnelo, shell::EditionId::Quindar, shell::EditionId::Plexira})
    for (const shell::RibbonEntry& e : shell::ribbonLayout(id))
      EXPECT_FALSE(platform::gui::bitmap(e.bitmap).isNull()) << e.bitmap.toStdString();

  // A picture delivered in the program folder wins over the library's.
  QImage own(8, 8, QImage::Format_RGB32);
  own.fill(Qt::red);
  ASSERT_TRUE(own.save(folder + QStringLiteral("/tarnelo.JPG"), "PNG"));
  EXPECT_EQ(platform::gui::picture(folder, QStringLiteral("TARNELO.jpg")).size(), QSize(8, 8));

  platform::gui::releaseResourceLibrary();
  EXPECT_FALSE(platform::gui::resourceLibraryLoaded());
  EXPECT_TRUE(platform::gui::bitmap(QStringLiteral("ACEPTAR")).isNull());
  EXPECT_EQ(platform::gui::handCursor().shape(), Qt::PointingHandCursor);
  // Without a library nothing fails: the pictures are only empty.
  EXPECT_FALSE(platform::gui::loadResourceLibrary(folder + QStringLiteral("/nowhere")));
}

// The three main windows as the user meets them. With AGRO_SCREENSHOTS set to a folder, their
// pictures are written there to be looked at.
TEST(ResourceLibrary, MainWindowsPaintTheirEdition) {
  const QString built = builtLibrary();
  if (built.isEmpty()) GTEST_SKIP() << "the build has no resource library";
  const QString shots = qEnvironmentVariable("AGRO_SCREENSHOTS");
  for (const char* name : {"TARNELO", "QUINDAR", "PLEXIRA"}) {
    shelltest::ProgramRun run;
    ASSERT_TRUE(QFile::copy(built, run.folder() + QStringLiteral("/TARNELO.rcc")));
    shell::Program& p = run.startLoggedIn(QString::fromLatin1(name));
    ASSERT_TRUE(p.window()) << name;
    p.window()->resize(1280, 800);
    QCoreApplication::processEvents();
    const QImage shot = p.window()->grab().toImage();
    EXPECT_GE(colours(shot), 40) << name;
    // The ribbon shows its pictures: the first button is not blank.
    auto* first = p.window()->ribbon()->buttons(0).front();
    EXPECT_FALSE(first->picture().isNull()) << name;
    if (!shots.isEmpty()) {
      shot.save(QDir(shots).filePath(QStringLiteral("%1.png").arg(QString::fromLatin1(name))));
      for (int tab : {1, 2}) {
        p.window()->ribbon()->setCurrentTab(tab);
        p.window()->ribbon()->grab().save(QDir(shots).filePath(QStringLiteral("%1-tab%2.png").arg(QString::fromLatin1(name)).arg(tab)));
      }
      shell::AboutDialog about(p.window()->windowTitle(), *p.edition(), p.settings(), p.folder(), nullptr);
      about.show();
      QCoreApplication::processEvents();
      about.grab().save(QDir(shots).filePath(QStringLiteral("%1-about.png").arg(QString::fromLatin1(name))));
    }
    run.fakes.prompter.answers = {true};
    p.window()->close();
  }
}

}  // namespace
