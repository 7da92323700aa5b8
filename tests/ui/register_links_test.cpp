/*
 * Checks how a product sheet address is built from the register host setting and a registration
 * number, and which hosts and numbers are refused. It also checks that only web addresses are
 * handed to the desktop shell, and what the product sheet button tells the user when nothing
 * opens. Fakes record what the shell was asked to open and what the prompter showed.
 */
#include <gtest/gtest.h>

#include "support/fakes.h"
#include "ui/register_links.h"

namespace {

TEST(RegisterLinks, ProductSheetAddresses) {
  struct Case {
    const char* host;
    const char* number;
    const char* address;  // "" = refused
  };
  // A host without a scheme gets https, and a given scheme and port stay. Trailing blanks of the
  // number are dropped. A blank number, a non-web scheme, a host carrying a path, query or user
  // part, or an empty host all give an invalid address.
  const std::vector<Case> cases = {
      {"www.mapa.gob.es", "25432   ", "https://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/25432.pdf"},
      {"www.mapa.gob.es", "ES-00123", "https://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/ES-00123.pdf"},
      {"http://www.mapa.gob.es/", "12345678", "http://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/12345678.pdf"},
      {"https://registro.example:8443", "7", "https://registro.example:8443/agricultura/pags/fitos/registro/productos/pdf/7.pdf"},
      // user data never leaves the path: separators, queries and fragments are encoded
      {"www.mapa.gob.es", "../../x", "https://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/..%2F..%2Fx.pdf"},
      {"www.mapa.gob.es", "1?a=b#c", "https://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/1%3Fa%3Db%23c.pdf"},
      {"www.mapa.gob.es", "1 2", "https://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/1%202.pdf"},
      {"www.mapa.gob.es", "   ", ""},
      {"file:///etc", "1", ""},
      {"javascript:alert(1)", "1", ""},
      {"evil.example/path?x=", "1", ""},
      {"user@evil.example", "1", ""},
      {"", "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " | " + c.number);
    const QUrl url = ui::productSheetAddress(QString::fromLatin1(c.host), QString::fromLatin1(c.number));
    // An empty expected address marks a refused case, checked only as an invalid URL.
    if (!*c.address) {
      EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
      continue;
    }
    ASSERT_TRUE(url.isValid());
    // FullyEncoded keeps the percent escapes, so the comparison sees exactly what would be sent.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.address));
  }
  EXPECT_EQ(ui::registerMenuAddress("www.mapa.gob.es").toString(),
            "https://www.mapa.gob.es/es/agricultura/temas/sanidad-vegetal/productos-fitosanitarios/registro/menu.asp");
}

TEST(RegisterLinks, OnlyWebAddressesReachTheDesktop) {
  testsupport::RecordingShell shell;
  EXPECT_TRUE(ui::openWebAddress(&shell, QUrl("https://www.mapa.gob.es/a.pdf")));
  EXPECT_FALSE(ui::openWebAddress(&shell, QUrl("file:///etc/passwd")));
  EXPECT_FALSE(ui::openWebAddress(&shell, QUrl("mailto:a@b.es")));
  EXPECT_FALSE(ui::openWebAddress(&shell, QUrl()));
  // Without a shell the call fails even for a web address.
  EXPECT_FALSE(ui::openWebAddress(nullptr, QUrl("https://www.mapa.gob.es/")));
  // Only the https address reached the shell; the refused ones left no record.
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], "https://www.mapa.gob.es/a.pdf");
}

// The product sheet button says why nothing opens: no registration number, an unusable host
// setting, or a desktop that refuses the address.
TEST(RegisterLinks, TheProductSheetButtonSaysWhyNothingOpens) {
  testsupport::FakeServices fakes;
  const platform::Services services = fakes.services();
  struct Case {
    const char* host;
    const char* number;
    bool opens;
    QString said;  // empty: opened, nothing said
  };
  const Case cases[] = {
      {"www.mapa.gob.es", "25432", true, QString()},
      {"www.mapa.gob.es", "   ", true, ui::kNoRegistrationNumber},
      {"user@evil.example", "25432", true, ui::kBadRegisterHost},
      {"www.mapa.gob.es", "25432", false,
       QStringLiteral("No se ha podido pedir al escritorio que abra la dirección "
                      "https://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/25432.pdf.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " | " + c.number);
    // The fakes are shared across cases, so their records are cleared and the shell's answer is
    // set for each case.
    fakes.prompter.shown.clear();
    fakes.shell.opened.clear();
    fakes.shell.opens = c.opens;
    // The call reports success exactly when no message is expected, so a refusal by the shell
    // counts as a failure too.
    EXPECT_EQ(ui::openProductSheet(services, QString::fromLatin1(c.host), QString::fromLatin1(c.number)), c.said.isEmpty());
    if (c.said.isEmpty()) {
      EXPECT_TRUE(fakes.prompter.shown.empty());
      ASSERT_EQ(fakes.shell.opened.size(), 1u);
      continue;
    }
    ASSERT_EQ(fakes.prompter.shown.size(), 1u);
    EXPECT_EQ(fakes.prompter.shown[0].text, c.said);
    EXPECT_EQ(fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
  }
}

}  // namespace
