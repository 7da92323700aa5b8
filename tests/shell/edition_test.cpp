// The pure decisions of the start: edition and program folder from the started path, the
// installation settings, the temporary output erased, what the desktop is allowed to open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <filesystem>

#include "data/store.h"
#include "platform/shell/desktop_shell.h"
#include "platform/sound/qt_sound.h"
#include "shell/edition.h"
#include "shell/principal.h"
#include "shell/settings.h"
#include "support/tempdir.h"

namespace {

using shell::EditionId;

// The edition is chosen by the last seven characters of the started name, after dropping one
// trailing ".exe" in any case and ignoring letter case.
TEST(Edition, ProgramNames) {
  struct Case {
    const char* started;
    std::optional<EditionId> edition;
  };
  const Case cases[] = {
      {"TARNELO", EditionId::Tarnelo},
      {"/home/ana/granja/TARNELO", EditionId::Tarnelo},
      {"./quindar", EditionId::Quindar},
      {"plexira", EditionId::Plexira},                          // lower case runs too
      {"PLEXIRA.exe", EditionId::Plexira},                      // ".exe" in any case is dropped
      {"C:\\Archivos de programa\\Agro\\quindar.EXE", EditionId::Quindar},
      {"/a/very/long/folder/path/that/goes/on/and/on/MiTARNELO", EditionId::Tarnelo},  // last seven
      {"PLEXIRAN", std::nullopt},                               // seven before the end: LEXIRAN
      {"PLEXIRAN.EXE", std::nullopt},
      {"TARNEL", std::nullopt},
      {"agro", std::nullopt},
      {"", std::nullopt},
      {"TARNELO.exe.bak", std::nullopt},
      {"/opt/TARNELO/agro", std::nullopt},                      // the folder's name does not count
  };
  for (const Case& c : cases) {
    const auto e = shell::editionFromProgramName(QString::fromUtf8(c.started));
    ASSERT_EQ(e.has_value(), c.edition.has_value()) << c.started;
    if (e) {
      EXPECT_EQ(e->id, *c.edition) << c.started;
    }
  }
  // The edition's value may differ from the name that started it.
  EXPECT_EQ(shell::editionFromProgramName(QStringLiteral("plexira"))->value, QStringLiteral("PLEXIRAN"));
}

TEST(Edition, TitlesIconsAndTheVersionTheNoticeShows) {
  const auto& t = shell::edition(EditionId::Tarnelo);
  const auto& q = shell::edition(EditionId::Quindar);
  const auto& p = shell::edition(EditionId::Plexira);
  EXPECT_EQ(t.title(), QStringLiteral("TARNELO - 6.2  (03-01-2022) Año 2022 - Gestión de Explotaciones Agrícolas"));
  EXPECT_EQ(q.title(),
            QStringLiteral("QUINDAR® - 6.2  (03-01-2022) Año 2022 - Gestión de Productos Fitosanitarios en el sector agrícola"));
  EXPECT_EQ(p.title(), QStringLiteral("PLEXIRAN - 6.2  (03-01-2022) Año 2022 - Gestión del Cuaderno de Explotación Agrícola"));
  // The version is a fixed five-character slice at offset 10. After a seven-letter name it reads
  // "6.2  "; after the eight-letter name the slice shifts one place and reads " 6.2 ".
  EXPECT_EQ(data::versionFromTitle(t.title()), QStringLiteral("6.2  "));
  EXPECT_EQ(data::versionFromTitle(p.title()), QStringLiteral(" 6.2 "));
  EXPECT_EQ(t.icon, QStringLiteral("TARNELO"));
  EXPECT_EQ(q.icon, QStringLiteral("QUINDAR"));
  // The third edition reuses the second edition's icon but has its own background and help page.
  EXPECT_EQ(p.icon, QStringLiteral("QUINDAR"));
  EXPECT_EQ(p.background, QStringLiteral("PLEXIRA.jpg"));
  EXPECT_EQ(p.helpFile, QStringLiteral("PLEXIRA.html"));
}

// A path given with a slash is resolved against the working directory and cleaned of "..", "." and
// doubled slashes. A bare name is looked up on the search path through the exists callback and
// falls back to the working directory when no entry has it.
TEST(Edition, ProgramFolderIsWhereTheProgramWasStartedNotWhereItLies) {
  const QSet<QString> onPath = {QStringLiteral("/usr/local/bin/QUINDAR")};
  auto exists = [&](const QString& p) { return onPath.contains(p); };
  struct Case {
    const char* argv0;
    const char* cwd;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/ana/granja/TARNELO", "/tmp", "/home/ana/granja"},
      {"./TARNELO", "/home/ana/granja", "/home/ana/granja"},
      {"../granja/TARNELO", "/home/ana/otra", "/home/ana/granja"},
      {"granja//sub/../TARNELO", "/home/ana", "/home/ana/granja"},
      {"QUINDAR", "/home/ana", "/usr/local/bin"},  // found on the search path
      {"PLEXIRA", "/home/ana", "/home/ana"},       // nowhere on it
      {"/TARNELO", "/home/ana", "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell::programFolder(QString::fromUtf8(c.argv0), QString::fromUtf8(c.cwd),
                                   QStringLiteral("/usr/bin:/usr/local/bin"), exists),
              QString::fromUtf8(c.expected))
        << c.argv0;

  // A real link into another folder keeps the link's folder.
  testsupport::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() / "opt");
  fs::create_directories(dir.path() / "granja");
  QFile(QString::fromStdString((dir.path() / "opt" / "agro").string())).open(QIODevice::WriteOnly);
  fs::create_symlink(dir.path() / "opt" / "agro", dir.path() / "granja" / "TARNELO");
  const QString root = QString::fromStdString(dir.path().string());
  // The link is not resolved, so the folder is the link's own. An empty search path and a null
  // callback are enough, because the name contains a slash.
  EXPECT_EQ(shell::programFolder(QStringLiteral("granja/TARNELO"), root, {}, nullptr), root + QStringLiteral("/granja"));
}

TEST(Edition, OnlyTheOutputPdfsOfEarlierRunsAreErased) {
  testsupport::TempDir dir;
  const QDir d(QString::fromStdString(dir.path().string()));
  // Erased names start with "salida" and end in ".pdf", both in any case. A leading letter, an "s"
  // before the extension or a suffix after ".pdf" keeps the file.
  const QStringList erased = {"salida.pdf", "salida1.pdf", "SALIDA_22.PDF", "Salida-x.Pdf"};
  const QStringList kept = {"salidas.txt", "otra.pdf", "xsalida.pdf", "salida.pdf.bak", "CUADERNO1.PDF"};
  for (const QString& n : erased + kept) QFile(d.filePath(n)).open(QIODevice::WriteOnly);
  d.mkdir(QStringLiteral("salida_dir.pdf"));
  // The return counts only the four files erased; a directory with a matching name is neither
  // removed nor counted.
  EXPECT_EQ(shell::eraseOutputPdfs(d.path()), erased.size());
  for (const QString& n : erased) EXPECT_FALSE(QFileInfo::exists(d.filePath(n))) << n.toStdString();
  for (const QString& n : kept) EXPECT_TRUE(QFileInfo::exists(d.filePath(n))) << n.toStdString();
  EXPECT_TRUE(QFileInfo(d.filePath(QStringLiteral("salida_dir.pdf"))).isDir());
}

TEST(InstallationSettings, DefaultsAndTheMaintenanceCodes) {
  const auto s = shell::InstallationSettings::defaults();
  EXPECT_TRUE(s.webAddress.startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(s.mailAddress.contains(QLatin1Char('@')));
  EXPECT_FALSE(s.messageBarText.isEmpty());
  EXPECT_FALSE(s.wordProcessorProgram().isEmpty());
  EXPECT_FALSE(s.sigpacHost.isEmpty());
  EXPECT_FALSE(s.productRegisterHost.isEmpty());
  // The codes are kept only as hashes.
  EXPECT_FALSE(s.reassignCodeHash.contains(QStringLiteral("9847")));
  EXPECT_EQ(s.maintenanceFor(9847), shell::InstallationSettings::Maintenance::Reassign);
  EXPECT_EQ(s.maintenanceFor(9874), shell::InstallationSettings::Maintenance::RegisterImport);
  EXPECT_EQ(s.maintenanceFor(0), shell::InstallationSettings::Maintenance::None);
  // One past the reassign code maps to None, so codes must match exactly.
  EXPECT_EQ(s.maintenanceFor(9848), shell::InstallationSettings::Maintenance::None);
}

TEST(InstallationSettings, TheFileOverridesWhatItNames) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  const QString hash = shell::hashMaintenanceCode(1234);
  // The settings file is found whatever the capitals of its name.
  QFile f(QDir(folder).filePath(QStringLiteral("tarnelo.ini")));  // found whatever its case
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Keys match whatever their case, quotes around a value are stripped, commas inside a value
  // stay, an unknown key is ignored, and a quoted program path keeps its spaces while the rest
  // becomes arguments.
  f.write(QStringLiteral("; installation of the cooperative\n"
                         "[Fabricante]\n"
                         "Web = https://coop.example/agro?a=1,b=2\n"
                         "correo=\"ayuda@coop.example\"\n"
                         "Desconocida = nada\n"
                         "[PROGRAMA]\n"
                         "BarraMensajes = Cooperativa del Valle · Soporte 900 111 222\n"
                         "ProcesadorTextos = \"/opt/Mi Oficina/writer\" --nuevo\n"
                         "[Servicios]\n"
                         "TelefonoToxicologia = 900 111 333\n"
                         "[Mantenimiento]\n"
                         "ClaveReasignar = %1\n")
              .arg(hash)
              .toUtf8());
  f.close();
  const auto s = shell::InstallationSettings::load(folder);
  EXPECT_EQ(s.webAddress, QStringLiteral("https://coop.example/agro?a=1,b=2"));
  EXPECT_EQ(s.mailAddress, QStringLiteral("ayuda@coop.example"));
  EXPECT_EQ(s.messageBarText, QStringLiteral("Cooperativa del Valle · Soporte 900 111 222"));
  EXPECT_EQ(s.wordProcessorProgram(), QStringLiteral("/opt/Mi Oficina/writer"));
  EXPECT_EQ(s.wordProcessorArguments(), QStringList{QStringLiteral("--nuevo")});
  // A key the file does not name keeps its default.
  EXPECT_EQ(s.sigpacHost, shell::InstallationSettings::defaults().sigpacHost);
  EXPECT_EQ(s.poisonCentrePhone, QStringLiteral("900 111 333"));
  EXPECT_EQ(s.maintenanceFor(1234), shell::InstallationSettings::Maintenance::Reassign);
  // The file's reassign hash replaces the default, so the old code stops working while the import
  // code keeps its default.
  EXPECT_EQ(s.maintenanceFor(9847), shell::InstallationSettings::Maintenance::None);
  EXPECT_EQ(s.maintenanceFor(9874), shell::InstallationSettings::Maintenance::RegisterImport);

  // A folder with no settings file gives the defaults.
  EXPECT_EQ(shell::InstallationSettings::load(folder + QStringLiteral("/nowhere")).webAddress,
            shell::InstallationSettings::defaults().webAddress);
}

TEST(DesktopShell, OpensFilesAndOnlyWebAndMailAddresses) {
  testsupport::TempDir dir;
  const QString file = QString::fromStdString(dir.file("TARNELO.html"));
  QFile(file).open(QIODevice::WriteOnly);
  struct Case {
    QString given;
    QString url;  // empty: refused
  };
  const Case cases[] = {
      {QStringLiteral("https://www.durvela.example/novedades"), QStringLiteral("https://www.durvela.example/novedades")},
      {QStringLiteral("HTTP://durvela.example"), QStringLiteral("http://durvela.example")},
      {QStringLiteral("MailTo:soporte@durvela.example"), QStringLiteral("mailto:soporte@durvela.example")},
      {QStringLiteral("www.durvela.example"), QStringLiteral("http://www.durvela.example")},
      {file, QUrl::fromLocalFile(file).toString()},
      {QStringLiteral("javascript:alert(1)"), {}},
      {QStringLiteral("file:///etc/passwd"), {}},
      {QStringLiteral("ftp://durvela.example/x"), {}},
      {QStringLiteral("http://"), {}},
      {QStringLiteral("mailto:"), {}},
      {QStringLiteral("/no/such/file.pdf"), {}},
      {QStringLiteral("   "), {}},
  };
  for (const Case& c : cases) {
    const auto target = platform::shell::desktopTarget(c.given);
    EXPECT_EQ(target ? target->toString() : QString(), c.url) << c.given.toStdString();
  }
}

TEST(Sound, GeneratedTonesAreWellFormedAndNoSoundCardIsNoFailure) {
  const QByteArray wav = platform::sound::toneWav(400, platform::sound::ticksToMs(2));
  ASSERT_GE(wav.size(), 44);
  EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
  EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
  // 22050 samples a second for 110 ms is 2425 samples after integer division; at two bytes each
  // plus the 44-byte header that makes 4894 bytes.
  const int samples = 22050 * platform::sound::ticksToMs(2) / 1000;
  EXPECT_EQ(wav.size(), 44 + samples * 2);
  // Two ticks at 18.2 a second is 109.9 ms, which gives 110.
  EXPECT_EQ(platform::sound::ticksToMs(2), 110);  // 2 ticks of 1/18.2 s

  // Whatever the machine has, the calls return.
  platform::sound::QtSound sound;
  // These calls must return even on a machine with no sound device or with a missing wave file.
  sound.tone(400, 2);
  sound.tone(200, 2);
  sound.wave(QStringLiteral("/no/such/Select.Wav"));
  SUCCEED();
}

}  // namespace
