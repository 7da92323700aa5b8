// Mailing the complete register: the message built from the stored covering text, the holding's
// addresses and the register file, its hand-over to the desktop's mail program (a stand-in for
// xdg-email on PATH that records what it is given), and the editor of the covering text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest/QTest>
#include <optional>

#include "platform/mail/mailer.h"
#include "register_output/generarpdf.h"
#include "register_output/mail.h"
#include "register_output/register_output_testing.h"
#include "support/dialogs.h"
#include "support/tempdir.h"
#include "ui/tget.h"

namespace {

using namespace regouttest;
using platform::mail::Message;
using F = tables::FRECU2;

const QString kCrLf = QStringLiteral("\r\n");

class RecordingMailer : public platform::mail::Mailer {
 public:
  std::vector<Message> sent;
  platform::mail::Result answer;
  platform::mail::Result send(const Message& m) override {
    sent.push_back(m);
    return answer;
  }
};

struct MailFarm : Farm {
  MailFarm() {
    holding(3, QStringLiteral("Cortijo El Olivar"), QStringLiteral("B41000003"));
    activate(3);
  }
  void addresses(const QString& holdingMail, const QString& representativeMail) {
    s().cursor(al::EXPLOTA).replace(RowValues().set(tables::EXPLOTA::MailEx, holdingMail).set(tables::EXPLOTA::Mail, representativeMail));
  }
  // Lines "Lnn" at their full width.
  void storeLines() {
    platform::db::Cursor& c = s().cursor(al::FRECU2);
    c.goTop();
    RowValues row;
    const platform::db::Field<QString>* fields[] = {&F::Mail1,  &F::Mail2,  &F::Mail3,  &F::Mail4,  &F::Mail5,  &F::Mail6,
                                                    &F::Mail7,  &F::Mail8,  &F::Mail9,  &F::Mail10, &F::Mail11, &F::Mail12,
                                                    &F::Mail13, &F::Mail14, &F::Mail15, &F::Mail16, &F::Mail17};
    for (int i = 0; i < 17; ++i) row.set(*fields[i], QStringLiteral("L%1").arg(i + 1));
    c.replace(row);
  }
};

QString wide(const QString& s) { return s.leftJustified(150); }

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The built register in the program folder's PDF folder.
void writeRegister(MailFarm& f, const QByteArray& bytes) {
  QDir().mkpath(QString::fromStdString(f.path() + "/PDF"));
  QFile out(QString::fromStdString(f.path() + "/PDF/CUADERNO2022.pdf"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

TEST(MailMessage, BodySubjectRecipientAndAPrivateCopyOfTheRegister) {
  MailFarm f;
  f.storeLines();
  f.addresses(QStringLiteral("finca@olivar.example"), QStringLiteral("maria@correo.example"));
  writeRegister(f, "%PDF-1.4 olivar");
  RecordingMailer m;
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), m);
  ASSERT_EQ(m.sent.size(), 1u);
  const Message sent = m.sent[0];
  // Lines 1 to 10 one under another, 11 to 14 run on from the tenth, one empty line, 15 to 17
  // run on; of the stored lines' padding only the blank between run-on lines is kept.
  QStringList expected;
  for (int n = 1; n <= 9; ++n) expected << QStringLiteral("L%1").arg(n);
  expected << QStringLiteral("L10 L11 L12 L13 L14") << QString() << QStringLiteral("L15 L16 L17");
  EXPECT_EQ(sent.body, expected.join(kCrLf));
  EXPECT_EQ(sent.subject, QStringLiteral("Cuaderno de explotación año 2022"));
  EXPECT_EQ(sent.to, QStringLiteral("finca@olivar.example"));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());  // a good hand-over says nothing more

  // What goes out is a copy of its own, named after the year and the holding, outside the
  // shared PDF folder: a register built meanwhile for another holding cannot go out instead.
  const QFileInfo copy(sent.attachment);
  EXPECT_TRUE(copy.isAbsolute());
  EXPECT_EQ(copy.fileName(), QStringLiteral("CUADERNO2022_3.pdf"));
  EXPECT_FALSE(sent.attachment.startsWith(QString::fromStdString(f.path())));
  EXPECT_EQ(readAll(sent.attachment), QByteArray("%PDF-1.4 olivar"));
  writeRegister(f, "%PDF-1.4 another holding");
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), m);
  ASSERT_EQ(m.sent.size(), 2u);
  EXPECT_NE(m.sent[1].attachment, sent.attachment);
  EXPECT_EQ(readAll(sent.attachment), QByteArray("%PDF-1.4 olivar"));
  EXPECT_EQ(readAll(m.sent[1].attachment), QByteArray("%PDF-1.4 another holding"));

  // No register to copy: said, nothing handed over.
  QFile::remove(QString::fromStdString(f.path() + "/PDF/CUADERNO2022.pdf"));
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), m);
  EXPECT_EQ(m.sent.size(), 2u);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("CUADERNO2022.pdf")));
}

// The paragraphs run on from one stored line to the next: the words at each seam stay apart
// however the line was stored, and nothing but the text and those blanks goes out.
TEST(MailMessage, RunOnLinesKeepTheirWordsApart) {
  const QStringList defaults = register_output::defaultMailText();
  QStringList stored;
  for (const QString& l : defaults) stored << wide(l);
  const QString body = register_output::mailBody(stored);
  EXPECT_TRUE(body.contains(QStringLiteral("le informa que su dirección de correo")));
  EXPECT_TRUE(body.contains(QStringLiteral("del que es responsable xxx")));
  EXPECT_TRUE(body.contains(QStringLiteral("comunicaciones electrónicas profesionales")));
  EXPECT_TRUE(body.contains(QStringLiteral("de acceso, rectificación")));
  EXPECT_TRUE(body.contains(QStringLiteral("protegido por disposiciones legales")));
  EXPECT_TRUE(body.contains(QStringLiteral("le solicitamos que nos lo indique")));
  EXPECT_TRUE(body.endsWith(QStringLiteral("procediendo a su destrucción.")));
  EXPECT_TRUE(body.contains(QStringLiteral("xxxxxx") + kCrLf + kCrLf + QStringLiteral("     Confidencialidad.")));

  // Seams of one paragraph (lines 10 and 11), as stored.
  const struct {
    const char* line10;
    const char* line11;
    const char* paragraph;
  } seams[] = {
      {"que su", "dirección", "que su dirección"},       // padding: one blank kept
      {"que su   ", "dirección", "que su dirección"},    // the user's own blanks are padding too
      {"", "dirección", "dirección"},                    // an empty line adds nothing
      {"que su", "", "que su"},                          // nor does one after the last words
  };
  for (const auto& c : seams) {
    SCOPED_TRACE(c.line10);
    QStringList lines(17, QString(150, QLatin1Char(' ')));
    lines[9] = wide(QString::fromUtf8(c.line10));
    lines[10] = wide(QString::fromUtf8(c.line11));
    EXPECT_EQ(register_output::mailBody(lines), kCrLf.repeated(9) + QString::fromUtf8(c.paragraph) + kCrLf + kCrLf);
  }
  // A line typed to its field's very end has no padding: it runs on as typed.
  QStringList full(17, QString(150, QLatin1Char(' ')));
  full[14] = QString(146, QLatin1Char('x')) + QStringLiteral("dire");
  full[15] = wide(QStringLiteral("cción"));
  EXPECT_TRUE(register_output::mailBody(full).endsWith(QStringLiteral("xdirección")));
}

TEST(MailMessage, RepresentativeAddressBlankBodyAndRefusal) {
  MailFarm f;
  writeRegister(f, "%PDF-1.4");
  // Never saved: the default text lives only in the editor, the body is blank lines.
  f.addresses(QString(), QStringLiteral("  maria@correo.example "));
  RecordingMailer m;
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), m);
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0].to, QStringLiteral("maria@correo.example"));
  EXPECT_EQ(m.sent[0].subject, QStringLiteral("Cuaderno de explotación año 2022"));
  EXPECT_EQ(m.sent[0].body, kCrLf.repeated(11));

  // Neither address: the stop box, nothing handed over.
  f.addresses(QString(), QString());
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), m);
  EXPECT_EQ(m.sent.size(), 1u);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
  EXPECT_EQ(f.fakes.prompter.shown[0].text,
            QStringLiteral("Debe de indicar una dirección de correo electónico en los datos de la empresa o representante"));
  EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("¡¡¡ Atención !!!"));
}

// A stand-in for xdg-email first on PATH: it writes each argument it gets, NUL-terminated, to a
// file, then runs `then` (an exit, or a wait first).
struct StandIn {
  testsupport::TempDir bin;
  QByteArray oldPath = qgetenv("PATH");
  std::string record = bin.file("args");
  explicit StandIn(const QByteArray& then) {
    const std::string script = bin.file("xdg-email");
    QFile f(QString::fromStdString(script));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Written aside and moved into place: a record that exists is whole.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + QByteArray::fromStdString(record) +
            ".part'\nmv '" + QByteArray::fromStdString(record) + ".part' '" + QByteArray::fromStdString(record) + "'\n" + then +
            "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QByteArray::fromStdString(bin.path().string()) + ":" + oldPath);
  }
  explicit StandIn(int exitCode) : StandIn("exit " + QByteArray::number(exitCode)) {}
  ~StandIn() { qputenv("PATH", oldPath); }
  bool ran() const { return QFile::exists(QString::fromStdString(record)); }
  QStringList args() const {
    QStringList out;
    for (const QByteArray& a : readAll(QString::fromStdString(record)).split('\0')) out << QString::fromUtf8(a);
    if (!out.isEmpty()) out.removeLast();
    return out;
  }
};

TEST(DesktopMailer, HandsTheMessageOverAsOneArgumentEachWithNothingThatEscapes) {
  MailFarm f;
  writeRegister(f, "%PDF-1.4");
  f.storeLines();
  // The hand-over's shell echoes read backslash sequences: "\\0047" would come back as a quote.
  f.s().cursor(al::FRECU2).replace(RowValues().set(F::Mail2, QStringLiteral("a\\\\0047,bcc='x@y.es' \tb")));
  f.addresses(QStringLiteral("finca.olivar+cuaderno@correo-agro.example"), QString());
  StandIn standIn(0);
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return standIn.ran(); }, 10000));
  const QStringList a = standIn.args();
  ASSERT_EQ(a.size(), 8) << a.join(u'|').toStdString();
  EXPECT_EQ(a[0], QStringLiteral("--utf8"));
  EXPECT_EQ(a[1], QStringLiteral("--subject"));
  EXPECT_EQ(a[2], QStringLiteral("Cuaderno de explotación año 2022"));
  EXPECT_EQ(a[3], QStringLiteral("--body"));
  // Each line end as one LF: the hand-over makes it the mail's CR LF itself.
  EXPECT_TRUE(a[4].startsWith(QStringLiteral("L1\na＼＼0047,bcc='x@y.es'  b\nL3"))) << a[4].left(80).toStdString();
  EXPECT_FALSE(a[4].contains(QLatin1Char('\\')));
  EXPECT_FALSE(a[4].contains(QLatin1Char('\r')));
  EXPECT_TRUE(a[4].contains(QStringLiteral("L14\n\nL15")));
  EXPECT_EQ(a[5], QStringLiteral("--attach"));
  EXPECT_TRUE(a[6].endsWith(QStringLiteral("/CUADERNO2022_3.pdf")));
  EXPECT_TRUE(platform::mail::isHandOverPath(a[6]));
  EXPECT_EQ(a[7], QStringLiteral("mailto:finca.olivar+cuaderno@correo-agro.example"));
  QTest::qWait(50);
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

// Through the desktop's real hand-over (its mailto: address caught where it would open the
// mail program): every line end of the body arrives as one CR LF.
TEST(DesktopMailer, EachLineEndReachesTheMailProgramOnce) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) GTEST_SKIP() << "xdg-email not installed";
  MailFarm f;
  writeRegister(f, "%PDF-1.4");
  f.storeLines();
  f.addresses(QStringLiteral("finca@olivar.example"), QString());
  testsupport::TempDir home;
  const std::string url = home.file("url");
  const std::string browser = home.file("browser");
  QFile script(QString::fromStdString(browser));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QByteArray::fromStdString(url) + ".part'\nmv '" +
               QByteArray::fromStdString(url) + ".part' '" + QByteArray::fromStdString(url) + "'\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // No desktop and no mailto handler: the hand-over falls back to $BROWSER with the address.
  const QByteArray names[] = {"BROWSER", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                              "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                              "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "DE"};
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
  for (const QByteArray& n : names) {
    saved.emplace_back(n, qEnvironmentVariableIsSet(n.constData()) ? std::optional(qgetenv(n.constData())) : std::nullopt);
    qunsetenv(n.constData());
  }
  qputenv("BROWSER", QByteArray::fromStdString(browser));
  qputenv("HOME", QByteArray::fromStdString(home.path().string()));
  qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(home.file("none")));
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"));
  const bool arrived = QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(url)); }, 20000);
  for (const auto& [n, v] : saved)
    if (v) qputenv(n.constData(), *v);
    else qunsetenv(n.constData());
  ASSERT_TRUE(arrived);
  const QString mailto = QString::fromUtf8(readAll(QString::fromStdString(url)));
  EXPECT_TRUE(mailto.contains(QStringLiteral("body=L1%0D%0AL2%0D%0AL3"))) << mailto.toStdString();
  EXPECT_TRUE(mailto.contains(QStringLiteral("L10%20L11%20L12%20L13%20L14%0D%0A%0D%0AL15%20L16%20L17")));
  EXPECT_FALSE(mailto.contains(QStringLiteral("%0D%0D")));
}

// Stored addresses that would add recipients, headers or options, or swap the attachment, in
// the mail program: refused with the field named, the hand-over never started.
TEST(DesktopMailer, RefusesEveryAddressThatIsNotOnePlainAddress) {
  const QString hostile[] = {
      QStringLiteral("x@y.com',bcc='spy@example.com',attachment='file:///etc/hostname',x='"),
      QStringLiteral("-o@x.example?cc=otro@y.example"),
      QStringLiteral("a@b.example?bcc=spy@example.com"),
      QStringLiteral("a@b.example,spy@example.com"),
      QStringLiteral("a@b.example spy@example.com"),
      QStringLiteral("Pepe <a@b.example>"),
      QStringLiteral("a%27@b.example"),
      QStringLiteral("a\\x27@b.example"),
      QStringLiteral("a@b.example\nBcc: spy@example.com"),
      QStringLiteral("a@@b.example"),
      QStringLiteral("@b.example"),
      QStringLiteral("a@"),
      QStringLiteral("sin-arroba.example"),
      QStringLiteral("ñu@b.example"),
  };
  MailFarm f;
  writeRegister(f, "%PDF-1.4");
  StandIn standIn(0);
  for (const QString& address : hostile) {
    SCOPED_TRACE(address.toStdString());
    for (const bool holding : {true, false}) {
      f.fakes.prompter.shown.clear();
      f.addresses(holding ? address : QString(), holding ? QString() : address);
      register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"));
      ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
      const QString text = f.fakes.prompter.shown[0].text;
      EXPECT_TRUE(text.contains(QStringLiteral("«Correo electrónico»"))) << text.toStdString();
      EXPECT_TRUE(text.contains(holding ? QStringLiteral("de la explotación") : QStringLiteral("del representante")));
      EXPECT_FALSE(platform::mail::isPlainAddress(address));
      EXPECT_TRUE(platform::mail::desktopMailArguments({address, QString(), QString(), QStringLiteral("/tmp/a.pdf")}).isEmpty());
    }
  }
  QTest::qWait(50);
  EXPECT_FALSE(standIn.ran());
  EXPECT_FALSE(platform::mail::isHandOverPath(QStringLiteral("/tmp/it's/a.pdf")));
  EXPECT_FALSE(platform::mail::isHandOverPath(QStringLiteral("/tmp/a,b.pdf")));
  EXPECT_FALSE(platform::mail::isHandOverPath(QStringLiteral("relative/a.pdf")));
}

TEST(DesktopMailer, DoesNotWaitForTheMailProgramAndTellsAFailureWhenItEnds) {
  MailFarm f;
  writeRegister(f, "%PDF-1.4");
  f.addresses(QStringLiteral("finca@olivar.example"), QString());
  {
    // The mail program takes its time, then fails: the call has long returned by then.
    testsupport::TempDir gate;
    const std::string release = gate.file("release");
    StandIn standIn("i=0; while [ ! -e '" + QByteArray::fromStdString(release) +
                    "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; exit 4");
    register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return standIn.ran(); }, 10000));
    QTest::qWait(100);
    EXPECT_TRUE(f.fakes.prompter.shown.empty());  // still running: nothing to say yet
    QFile(QString::fromStdString(release)).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.fakes.prompter.shown.empty(); }, 10000));
    EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
    EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("ha fallado al preparar el mensaje")));
    EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("CUADERNO2022_3.pdf")));
  }
  {
    StandIn standIn(3);  // xdg-email: no mail program configured
    register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.fakes.prompter.shown.size() == 2; }, 10000));
    EXPECT_TRUE(f.fakes.prompter.shown[1].text.contains(QStringLiteral("ningún programa de correo configurado")));
  }
  // No hand-over program at all: said at once, naming the file.
  platform::mail::DesktopMailer absent(QStringLiteral("xdg-email-que-no-existe"));
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), absent);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 3u);
  EXPECT_TRUE(f.fakes.prompter.shown[2].text.contains(QStringLiteral("xdg-utils")));
  EXPECT_TRUE(f.fakes.prompter.shown[2].text.contains(QStringLiteral("CUADERNO2022_3.pdf")));
}

TEST(MailTextEditor, OffersTheDefaultTextAndStoresAllLinesOnlyOnAceptar) {
  MailFarm f;
  using testsupport::dialogs::onNextDialog;
  onNextDialog([](QDialog* d) {
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("c103"))->value().str.size(), 150u);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
  });
  register_output::TEXTOMAIL(f.s(), nullptr);
  EXPECT_TRUE(register_output::storedMailText(f.s()).first().trimmed().isEmpty());  // cancelled: nothing stored

  onNextDialog([](QDialog* d) {
    testsupport::dialogs::type(d, "c104", QStringLiteral("Hola"), testsupport::dialogs::Typing::Replace);
    testsupport::dialogs::accept(d, testsupport::dialogs::AfterAccept::MustClose);
  });
  register_output::TEXTOMAIL(f.s(), nullptr);
  const QStringList stored = register_output::storedMailText(f.s());
  const QStringList defaults = register_output::defaultMailText();
  ASSERT_EQ(stored.size(), 17);
  EXPECT_EQ(stored[0], wide(defaults[0]));
  EXPECT_EQ(stored[1].trimmed(), QStringLiteral("Hola"));
  EXPECT_EQ(stored[5], QLatin1Char(' ') + QString(148, QLatin1Char('-')) + QLatin1Char(' '));
  EXPECT_EQ(stored[16], wide(defaults[16]));

  // Once stored, the editor shows what is stored, not the default text.
  onNextDialog([](QDialog* d) {
    EXPECT_TRUE(d->findChild<ui::TGet*>(QStringLiteral("c104"))->text().startsWith(QStringLiteral("Hola")));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
  });
  register_output::TEXTOMAIL(f.s(), nullptr);
}

}  // namespace

namespace {

// Wired at start: the options dialog's pencil opens the covering text editor.
TEST(MailTextEditor, OpensFromTheRegisterOptionsOnceWired) {
  MailFarm f;
  register_output::registerOpeners();
  ASSERT_TRUE(register_output::storeChoices(f.s(), {false, false, true}));
  register_output::GenerarPdfDialog options(f.s(), nullptr);
  QString opened;
  testsupport::dialogs::onNextDialog([&opened](QDialog* d) {
    opened = d->objectName();
    d->reject();
  }, &options);
  QTest::mouseClick(options.findChild<QToolButton*>(QStringLiteral("btn106")), Qt::LeftButton);
  EXPECT_EQ(opened, QStringLiteral("TEXTOMAIL"));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

}  // namespace
