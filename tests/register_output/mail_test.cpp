// Mailing the complete register: the message built from the stored covering text, the holding's
// addresses and the register file, its hand-over to the desktop's mail program (a stand-in for
// xdg-email on PATH that records what it is given), and the editor of the covering text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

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

TEST(MailMessage, BodySubjectAttachmentAndRecipientFromTheStoredText) {
  MailFarm f;
  f.storeLines();
  f.addresses(QStringLiteral("finca@olivar.example"), QStringLiteral("maria@correo.example"));
  RecordingMailer m;
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), m);
  ASSERT_EQ(m.sent.size(), 1u);
  const Message& sent = m.sent[0];
  // Lines 1 to 10 one under another, 11 to 14 run on from the tenth, one empty line, 15 to 17 run on.
  QStringList expected;
  for (int n = 1; n <= 9; ++n) expected << wide(QStringLiteral("L%1").arg(n));
  expected << wide("L10") + wide("L11") + wide("L12") + wide("L13") + wide("L14") << QString()
           << wide("L15") + wide("L16") + wide("L17");
  EXPECT_EQ(sent.body, expected.join(kCrLf));
  EXPECT_EQ(sent.subject, QStringLiteral("Cuaderno de explotación año 2022"));
  EXPECT_EQ(sent.to, QStringLiteral("finca@olivar.example"));
  EXPECT_EQ(QDir::cleanPath(sent.attachment), QDir::cleanPath(QString::fromStdString(f.path()) + "/PDF/CUADERNO2022.pdf"));
  EXPECT_TRUE(QDir::isAbsolutePath(sent.attachment));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());  // a good hand-over says nothing more
}

TEST(MailMessage, RepresentativeAddressBlankBodyAndRefusal) {
  MailFarm f;
  // Never saved: the default text lives only in the editor, the body is blank lines.
  f.addresses(QString(), QStringLiteral("  maria@correo.example "));
  RecordingMailer m;
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2023.pdf"), m);
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0].to, QStringLiteral("maria@correo.example"));
  EXPECT_EQ(m.sent[0].subject, QStringLiteral("Cuaderno de explotación año 2023"));
  QString blanks = m.sent[0].body;
  EXPECT_EQ(blanks.count(kCrLf), 11);
  EXPECT_TRUE(blanks.remove(kCrLf).trimmed().isEmpty());
  EXPECT_EQ(blanks.size(), 17 * 150);

  // Neither address: the stop box, nothing handed over.
  f.addresses(QString(), QString());
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2023.pdf"), m);
  EXPECT_EQ(m.sent.size(), 1u);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
  EXPECT_EQ(f.fakes.prompter.shown[0].text,
            QStringLiteral("Debe de indicar una dirección de correo electónico en los datos de la empresa o representante"));
  EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("¡¡¡ Atención !!!"));
}

// A stand-in for xdg-email first on PATH: it writes each argument it gets, NUL-terminated, to a
// file and ends with the given exit code.
struct StandIn {
  testsupport::TempDir bin;
  QByteArray oldPath = qgetenv("PATH");
  std::string record = bin.file("args");
  explicit StandIn(int exitCode) {
    const std::string script = bin.file("xdg-email");
    QFile f(QString::fromStdString(script));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + QByteArray::fromStdString(record) + "'\nexit " +
            QByteArray::number(exitCode) + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QByteArray::fromStdString(bin.path().string()) + ":" + oldPath);
  }
  ~StandIn() { qputenv("PATH", oldPath); }
  QStringList args() const {
    QFile f(QString::fromStdString(record));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& a : f.readAll().split('\0')) out << QString::fromUtf8(a);
    out.removeLast();
    return out;
  }
};

TEST(DesktopMailer, HandsTheMessageOverAsOneArgumentEach) {
  MailFarm f;
  f.storeLines();
  f.addresses(QStringLiteral("-o@x.example?cc=otro@y.example"), QString());
  StandIn standIn(0);
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"));
  const QStringList a = standIn.args();
  ASSERT_EQ(a.size(), 8) << a.join(u'|').toStdString();
  EXPECT_EQ(a[0], QStringLiteral("--utf8"));
  EXPECT_EQ(a[1], QStringLiteral("--subject"));
  EXPECT_EQ(a[2], QStringLiteral("Cuaderno de explotación año 2022"));
  EXPECT_EQ(a[3], QStringLiteral("--body"));
  EXPECT_TRUE(a[4].startsWith(wide("L1") + kCrLf + wide("L2") + kCrLf));
  EXPECT_TRUE(a[4].contains(wide("L14") + kCrLf + kCrLf + wide("L15")));
  EXPECT_EQ(a[5], QStringLiteral("--attach"));
  EXPECT_EQ(QDir::cleanPath(a[6]), QDir::cleanPath(QString::fromStdString(f.path()) + "/PDF/CUADERNO2022.pdf"));
  // The address is one mailto: argument whatever it holds: no option, no extra header.
  EXPECT_EQ(a[7], QStringLiteral("mailto:-o@x.example%3Fcc%3Dotro@y.example"));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

TEST(DesktopMailer, AFailedOrMissingHandOverNamesTheFile) {
  MailFarm f;
  f.addresses(QStringLiteral("finca@olivar.example"), QString());
  const QString file = QDir::toNativeSeparators(QString::fromStdString(f.path()) + "/PDF/CUADERNO2022.pdf");
  {
    StandIn standIn(3);  // xdg-email: no mail program found
    register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"));
    ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
    EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
    EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("código 3")));
    EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(file));
  }
  platform::mail::DesktopMailer absent(QStringLiteral("xdg-email-que-no-existe"));
  register_output::ENVIARMAIL(f.s(), f.path(), QStringLiteral("CUADERNO2022.pdf"), absent);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 2u);
  EXPECT_TRUE(f.fakes.prompter.shown[1].text.contains(QStringLiteral("xdg-utils")));
  EXPECT_TRUE(f.fakes.prompter.shown[1].text.contains(file));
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
