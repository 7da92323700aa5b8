// The table files of a started folder open in another DBF reader (Debian's python3-dbfread).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "store_testing.h"

namespace {

using namespace storetest;

const char* const kReader = R"(
import json, sys, dbfread
out = {}
for name in sys.argv[2:]:
    table = dbfread.DBF(sys.argv[1] + '/' + name + '.DBF', char_decode_errors='strict',
                        recfactory=lambda items: [v for _, v in items])
    out[name] = {'fields': [f.name for f in table.fields],
                 'rows': [[v if isinstance(v, (str, bool, int, float)) or v is None else str(v) for v in r]
                          for r in table]}
print(json.dumps(out))
)";

TEST(Interop, TablesOpenInAnotherReader) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  Folder f;
  f.start();
  f.add("EXPLOTA", data::Row()
                       .set("NExplota", "   2")
                       .set("Nombre", "CORTIJO DE LA PEÑA")
                       .set("Superficie", 12.3456)
                       .set("FactuL", true)
                       .set("FechaCon", platform::text::Date::fromYmd(2026, 3, 9)));
  f.erase("EXPLOTA", 1);
  f.add("FITOSA", data::Row().set("Registro", "ES-00001").set("Nombre", "ÑANDÚ 80 WG"));
  f.s().closeAll();

  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), QString::fromStdString(f.path()),
                                                QStringLiteral("EXPLOTA"), QStringLiteral("AGENDA"), QStringLiteral("FITOSA"),
                                                QStringLiteral("FRECU2")});
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QJsonObject all = QJsonDocument::fromJson(py.readAllStandardOutput()).object();

  const QJsonObject explota = all[QStringLiteral("EXPLOTA")].toObject();
  const QJsonArray fields = explota[QStringLiteral("fields")].toArray();
  EXPECT_EQ(static_cast<size_t>(fields.size()), data::findTable("EXPLOTA")->fields.size());
  EXPECT_EQ(fields[0].toString(), "NEXPLOTA");
  // dbfread skips deleted rows
  const QJsonArray rows = explota[QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), 1);
  const QJsonArray row = rows[0].toArray();
  auto value = [&](const char* name) {
    for (qsizetype i = 0; i < fields.size(); ++i)
      if (fields[i].toString() == QLatin1String(name)) return row[i];
    return QJsonValue();
  };
  EXPECT_EQ(value("NEXPLOTA").toString(), "   2");
  EXPECT_EQ(value("NOMBRE").toString(), "CORTIJO DE LA PEÑA");
  EXPECT_DOUBLE_EQ(value("SUPERFICIE").toDouble(), 12.3456);
  EXPECT_TRUE(value("FACTUL").toBool());
  EXPECT_EQ(value("FECHACON").toString(), "2026-03-09");

  const QJsonArray agenda = all[QStringLiteral("AGENDA")].toObject()[QStringLiteral("rows")].toArray();
  ASSERT_EQ(agenda.size(), 3);
  EXPECT_EQ(agenda[2].toArray()[0].toString(), "DURVELA correo electrónico");
  const QJsonArray fitosa = all[QStringLiteral("FITOSA")].toObject()[QStringLiteral("rows")].toArray();
  ASSERT_EQ(fitosa.size(), 1);
  EXPECT_EQ(fitosa[0].toArray()[2].toString(), "ÑANDÚ 80 WG");  // stored in the DOS code page
  const QJsonObject frecu2 = all[QStringLiteral("FRECU2")].toObject();
  EXPECT_EQ(static_cast<size_t>(frecu2[QStringLiteral("fields")].toArray().size()), data::findTable("FRECU2")->fields.size());
  EXPECT_EQ(frecu2[QStringLiteral("rows")].toArray().size(), 1);
}

}  // namespace
