/*
 * Reads and writes XFDF data files. On reading, the XML declaration decides how the bytes are
 * decoded, and Qt's stream reader walks the elements. Nested <field> names are joined with dots,
 * each <value> goes to its innermost field, and parents that only group other fields are dropped.
 * On writing, xfdfText lays out escaped lines ended by CR LF in Latin-1 or UTF-8, and writeXfdf
 * stores them through QSaveFile. Every failure is thrown as a PdfError naming the file.
 */
#include "platform/pdf/xfdf.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>

#include "platform/text/codepage.h"

namespace platform::pdf {

namespace {

const char* const kXfdfNamespace = "http://ns.adobe.com/xfdf/";

QString quoted(const std::string& path) { return QStringLiteral("«%1»").arg(QString::fromStdString(path)); }

// The encoding named by the XML declaration, lower-cased; empty when there is none.
QString declaredEncoding(const QByteArray& bytes) {
  // Only a declaration at the very start, within the first 200 bytes, counts. A UTF-16 file has
  // zero bytes between its characters, so its declaration does not match; it gets an empty result
  // and the reader works out its encoding itself.
  static const QRegularExpression decl(QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
  const QString head = QString::fromLatin1(bytes.left(200));
  const auto m = decl.match(head);
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

bool isSingleByteWestern(const QString& enc) {
  return enc == u"iso-8859-1" || enc == u"iso8859-1" || enc == u"latin1" || enc == u"latin-1" ||
         enc == u"l1" || enc == u"windows-1252" || enc == u"cp1252" || enc == u"iso-8859-15" ||
         enc == u"us-ascii" || enc == u"ascii";
}

// Attribute values are written between single quotes, so only there is the apostrophe escaped, and
// the double quote never is. CR goes out as a character reference because XML readers turn a
// literal CR into LF.
void appendEscaped(QString& out, const QString& s, bool attribute) {
  for (QChar c : s) {
    switch (c.unicode()) {
      case '&': out += u"&amp;"; break;
      case '<': out += u"&lt;"; break;
      case '>': out += u"&gt;"; break;
      case '\'':
        if (attribute) out += u"&apos;";
        else out += c;
        break;
      case '\r': out += u"&#13;"; break;
      default: out += c;
    }
  }
}

}  // namespace

XfdfData parseXfdf(const QByteArray& bytes, const std::string& path) {
  const QString enc = declaredEncoding(bytes);
  QXmlStreamReader xml;
  QString decoded;
  if (isSingleByteWestern(enc)) {
    // Handed over already decoded, the reader ignores the declaration.
    decoded = text::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                           text::CodePage::Win1252);
    xml.addData(decoded);
  } else if (enc.isEmpty() || enc == u"utf-8" || enc == u"utf8" || enc.startsWith(u"utf-16")) {
    xml.addData(bytes);
  } else {
    // Any other declared name, for example "koi8-r", is refused before parsing begins.
    throw PdfError(QStringLiteral("El fichero de datos XFDF %1 declara una codificación que no se reconoce (%2).")
                       .arg(quoted(path), enc));
  }

  XfdfData data;
  QStringList scope;  // names of the enclosing <field> elements
  bool sawRoot = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.name();
      // The first element must be <xfdf>. Anything else stops the walk with sawRoot still false,
      // and the file is reported as not XFDF.
      if (!sawRoot) {
        if (name != u"xfdf") break;
        sawRoot = true;
        continue;
      }
      if (name == u"field") {
        const QString part = xml.attributes().value(QLatin1String("name")).toString();
        if (part.isEmpty()) {
          xml.raiseError(QStringLiteral("campo sin nombre"));
          break;
        }
        // For <field name='a'><field name='b'>, the entries "a" and then "a.b" are added, and the
        // scope stays ["a","b"] until the matching end tags pop it.
        scope.push_back(part);
        data.fields.push_back({scope.join(u'.'), {}});
      } else if (name == u"value") {
        if (scope.isEmpty()) {
          xml.raiseError(QStringLiteral("valor fuera de un campo"));
          break;
        }
        const QString full = scope.join(u'.');
        // A value belongs to the innermost field; nested fields were pushed after it, so look
        // back for the entry of this name.
        for (auto it = data.fields.rbegin(); it != data.fields.rend(); ++it) {
          if (it->name == full) {
            // readElementText consumes the closing </value>, so the walk never sees it. Text
            // inside child elements is joined into the value.
            it->values.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            break;
          }
        }
      } else if (name == u"f") {
        // When there are several <f> elements, the last one's href is kept.
        data.href = xml.attributes().value(QLatin1String("href")).toString();
      }
    } else if (token == QXmlStreamReader::EndElement && xml.name() == u"field") {
      scope.pop_back();
    }
  }
  if (xml.hasError()) {
    throw PdfError(QStringLiteral("El fichero de datos XFDF %1 no es XML válido (línea %2: %3).")
                       .arg(quoted(path))
                       .arg(xml.lineNumber())
                       .arg(xml.errorString()));
  }
  if (!sawRoot) throw PdfError(QStringLiteral("El fichero %1 no es un fichero de datos XFDF.").arg(quoted(path)));
  // A parent that only groups other fields is not a field to fill.
  std::vector<XfdfField> kept;
  kept.reserve(data.fields.size());
  for (auto& f : data.fields) {
    const QString prefix = f.name + u'.';
    const bool isGroup = f.values.isEmpty() &&
                         std::any_of(data.fields.begin(), data.fields.end(),
                                     [&](const XfdfField& g) { return g.name.startsWith(prefix); });
    if (!isGroup) kept.push_back(std::move(f));
  }
  data.fields = std::move(kept);
  return data;
}

XfdfData readXfdf(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // Checking existence first gives a missing file its own message, apart from a failure to open.
  if (!file.exists())
    throw PdfError(QStringLiteral("No se encuentra el fichero de datos XFDF %1.").arg(quoted(path)));
  if (!file.open(QIODevice::ReadOnly))
    throw PdfError(QStringLiteral("No se puede leer el fichero de datos XFDF %1: %2.").arg(quoted(path), file.errorString()));
  return parseXfdf(file.readAll(), path);
}

QByteArray xfdfText(const XfdfData& data, XfdfEncoding encoding) {
  QString text;
  // Each piece of text becomes one line, ended by CR LF.
  const auto line = [&](const QString& s) {
    text += s;
    text += u"\r\n";
  };
  line(encoding == XfdfEncoding::Latin1 ? QStringLiteral("<?xml version='1.0' encoding='ISO-8859-1' ?>")
                                        : QStringLiteral("<?xml version='1.0' encoding='UTF-8' ?>"));
  line(QStringLiteral("<xfdf xmlns='%1' xml:space='preserve'>").arg(QLatin1String(kXfdfNamespace)));
  line(QStringLiteral("<fields>"));
  for (const auto& f : data.fields) {
    QString open = QStringLiteral("<field name='");
    appendEscaped(open, f.name, true);
    open += u"'>";
    line(open);
    for (const auto& v : f.values) {
      QString value = QStringLiteral("<value>");
      appendEscaped(value, v, false);
      value += u"</value>";
      line(value);
    }
    line(QStringLiteral("</field>"));
  }
  line(QStringLiteral("</fields>"));
  QString f = QStringLiteral("<f href='");
  appendEscaped(f, data.href, true);
  f += u"'/>";
  line(f);
  line(QStringLiteral("</xfdf>"));

  if (encoding == XfdfEncoding::Utf8) return text.toUtf8();
  QByteArray out;
  out.reserve(text.size());
  // toUcs4 joins surrogate pairs, so a character beyond the BMP becomes one reference. For
  // example, 'é' (0xE9) is written as one byte, while '€' (0x20AC) is written as "&#8364;".
  for (const char32_t code : text.toUcs4()) {
    // Bytes 0x80-0x9F mean different letters in ISO-8859-1 and Windows-1252, so those and
    // everything beyond Latin-1 travel as character references that every reader agrees on.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) out.append(static_cast<char>(code));
    else out.append("&#" + QByteArray::number(static_cast<qulonglong>(code)) + ';');
  }
  return out;
}

void writeXfdf(const std::string& path, const XfdfData& data, XfdfEncoding encoding) {
  // QSaveFile writes to a temporary file and replaces `path` only on commit. A failed write leaves
  // any earlier file as it was, and errorString describes the step that failed.
  QSaveFile file(QString::fromStdString(path));
  const QByteArray bytes = xfdfText(data, encoding);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw PdfError(QStringLiteral("No se puede escribir el fichero de datos XFDF %1: %2.")
                       .arg(quoted(path), file.errorString()));
}

}  // namespace platform::pdf
