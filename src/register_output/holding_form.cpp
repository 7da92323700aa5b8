/*
 * Turns the holding row an EXPLOTA cursor stands on into form-field data for a PDF template, and
 * maps each notebook mode string to its file names. holdingFormData only reads the cursor. Each
 * put call appends one field with a single value stripped of control characters, in a fixed order,
 * so the same row always gives the same list. Repeated slots (four applicators, two advisers,
 * twelve machines) get numbered field names, and each group has an order field that holds the slot
 * number when that slot's name is filled.
 */
#include "register_output/holding_form.h"

#include <array>

#include "data/tables.h"
#include "platform/db/cursor.h"

namespace register_output {

namespace {

using platform::db::Cursor;
using platform::db::Field;
using T = tables::EXPLOTA;

// Drops every character of category Other_Control, such as tab, carriage return or line feed in a
// typed note, and keeps everything else.
QString withoutControls(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (const QChar c : s)
    if (c.category() != QChar::Other_Control) out += c;
  return out;
}

}  // namespace

// Matches the mode string exactly and case-sensitively; any other string gives nothing. Modes "3"
// and "4" have an empty last file name.
std::optional<FormMode> formMode(const QString& mode) {
  static const std::array<FormMode, 5> modes = {{
      {QStringLiteral("1"), QStringLiteral("CUADERNO1.PDF"), QStringLiteral("CUADERNO1.XML"), QStringLiteral("HOJA2.PDF")},
      {QStringLiteral("2"), QStringLiteral("CUADERNO2.PDF"), QStringLiteral("CUADERNO2.XML"), QStringLiteral("HOJA3.PDF")},
      {QStringLiteral("3"), QStringLiteral("CUADERNO11.PDF"), QStringLiteral("CUADERNO11.XML"), QString()},
      {QStringLiteral("4"), QStringLiteral("CUADERNO22.PDF"), QStringLiteral("CUADERNO22.XML"), QString()},
      {QStringLiteral("5"), QStringLiteral("CUADERNO3.PDF"), QStringLiteral("CUADERNO3.XML"), QStringLiteral("HOJA33.PDF")},
  }};
  for (const FormMode& m : modes)
    if (m.mode == mode) return m;
  return std::nullopt;
}

// templateName becomes the href. The trimmed helper strips both ends of a value, while stored
// sends the field as held, padding included.
platform::pdf::XfdfData holdingFormData(Cursor& e, int year, const QString& templateName) {
  platform::pdf::XfdfData d;
  d.href = templateName;
  const auto put = [&d](const QString& name, const QString& value) {
    d.fields.push_back({name, QStringList{withoutControls(value)}});
  };
  const auto trimmed = [&](const char* name, const Field<QString>& f) { put(QString::fromLatin1(name), e.get(f).trimmed()); };
  const auto stored = [&](const char* name, const Field<QString>& f) { put(QString::fromLatin1(name), e.get(f)); };
  const auto numbered = [](const char* stem, int i) { return QString::fromLatin1(stem) + QString::number(i); };
  // Zero-pads the year to four digits, so 25 gives "0025" and 2024 gives "2024"; longer years are
  // not cut.
  const QString y = QString::number(year).rightJustified(4, QLatin1Char('0'));

  put(QStringLiteral("cuaderno"), QStringLiteral("CUADERNO DE EXPLOTACIÓN"));
  put(QStringLiteral("ano"), y);
  put(QStringLiteral("campana"), QStringLiteral("AÑO ") + y);
  trimmed("nombre", T::Nombre);
  trimmed("nif", T::Nif);
  trimmed("domicilio", T::DomiEx);
  stored("cpostalex", T::CpostalEx);
  trimmed("localidad", T::LocaEx);
  trimmed("provincia", T::ProvinEx);
  stored("teleex1", T::TeleEx1);
  stored("teleex2", T::TeleEx2);
  trimmed("mailex", T::MailEx);
  stored("numerore", T::NumeroRe);
  stored("numerore2", T::NumeroRe2);
  trimmed("nombrere", T::NombreRe);
  stored("nifre", T::NifRe);
  trimmed("domire", T::Domicilio);
  stored("cpostalre", T::Cpostal);
  trimmed("locare", T::Localidad);
  trimmed("provinre", T::Provincia);
  stored("telefono", T::Telefono1);
  stored("fax", T::Fax);
  trimmed("email", T::Mail);
  trimmed("tipore", T::TipoRe);

  const std::array<Field<QString>, 4> names = {T::NomApli1, T::NomApli2, T::NomApli3, T::NomApli4};
  const std::array<Field<QString>, 4> nifs = {T::NifApli1, T::NifApli2, T::NifApli3, T::NifApli4};
  const std::array<Field<QString>, 4> cards = {T::CarApli1, T::CarApli2, T::CarApli3, T::CarApli4};
  const std::array<Field<QString>, 4> kinds = {T::TipApli1, T::TipApli2, T::TipApli3, T::TipApli4};
  // Numbering follows the slots, not a count. If only slots 1 and 3 have names, orapli1 is "1",
  // orapli2 is empty, orapli3 is "3" and orapli4 is empty.
  for (int i = 0; i < 4; ++i)
    put(numbered("orapli", i + 1), e.get(names[i]).trimmed().isEmpty() ? QString() : QString::number(i + 1));
  for (int i = 0; i < 4; ++i) put(numbered("nomapli", i + 1), e.get(names[i]).trimmed());
  for (int i = 0; i < 4; ++i) put(numbered("nifapli", i + 1), e.get(nifs[i]));
  for (int i = 0; i < 4; ++i) put(numbered("carapli", i + 1), e.get(cards[i]));
  static const std::array<std::pair<const char*, const char*>, 4> levels = {
      {{"b", "Básico"}, {"c", "Cualificado"}, {"f", "Fumigador"}, {"p", "Piloto"}}};
  // Each applicator gets four tick fields with suffixes b, c, f and p. A field is "Sí" when the
  // trimmed kind starts with its word, compared case-sensitively. For example, a slot-2 kind of
  // "Cualificado" sets tipapli2c and leaves the other three empty.
  for (int i = 0; i < 4; ++i) {
    const QString kind = e.get(kinds[i]).trimmed();
    for (const auto& [suffix, word] : levels)
      put(numbered("tipapli", i + 1) + QLatin1String(suffix),
          kind.startsWith(QString::fromUtf8(word)) ? QStringLiteral("Sí") : QString());
  }

  const std::array<Field<QString>, 2> advisers = {T::NomAse1, T::NomAse2};
  for (int i = 0; i < 2; ++i)
    put(numbered("orase", i + 1), e.get(advisers[i]).trimmed().isEmpty() ? QString() : QString::number(i + 1));
  for (int i = 0; i < 2; ++i) put(numbered("nomase", i + 1), e.get(advisers[i]).trimmed());
  stored("nifase1", T::NifAse1);
  stored("nifase2", T::NifAse2);
  stored("ropoase1", T::RopoAse1);
  stored("ropoase2", T::RopoAse2);
  trimmed("nomoper1", T::NomOper1);
  stored("nifoper1", T::NifOper1);
  stored("ideoper1", T::IdeOper1);
  // Sends only the first five characters of TipoEx, untrimmed.
  put(QStringLiteral("tipoex"), e.get(T::TipoEx).left(5));

  const std::array<Field<QString>, 12> machines = {T::DesEqui1, T::DesEqui2, T::DesEqui3,  T::DesEqui4,
                                                   T::DesEqui5, T::DesEqui6, T::DesEqui7,  T::DesEqui8,
                                                   T::DesEqui9, T::DesEqui10, T::DesEqui11, T::DesEqui12};
  const std::array<Field<QString>, 12> roma = {T::CenEqui1, T::CenEqui2, T::CenEqui3,  T::CenEqui4,
                                               T::CenEqui5, T::CenEqui6, T::CenEqui7,  T::CenEqui8,
                                               T::CenEqui9, T::CenEqui10, T::CenEqui11, T::CenEqui12};
  const std::array<Field<QString>, 12> bought = {T::FAEqui1, T::FAEqui2, T::FAEqui3,  T::FAEqui4,
                                                 T::FAEqui5, T::FAEqui6, T::FAEqui7,  T::FAEqui8,
                                                 T::FAEqui9, T::FAEqui10, T::FAEqui11, T::FAEqui12};
  const std::array<Field<QString>, 12> inspected = {T::FUEqui1, T::FUEqui2, T::FUEqui3,  T::FUEqui4,
                                                    T::FUEqui5, T::FUEqui6, T::FUEqui7,  T::FUEqui8,
                                                    T::FUEqui9, T::FUEqui10, T::FUEqui11, T::FUEqui12};
  // Uses the same slot numbering as the applicators, over twelve machine slots keyed on DesEqui.
  for (int i = 0; i < 12; ++i)
    put(numbered("orequi", i + 1), e.get(machines[i]).trimmed().isEmpty() ? QString() : QString::number(i + 1));
  for (int i = 0; i < 12; ++i) put(numbered("desequi", i + 1), e.get(machines[i]));
  for (int i = 0; i < 12; ++i) put(numbered("cenequi", i + 1), e.get(roma[i]));
  for (int i = 0; i < 12; ++i) put(numbered("faequi", i + 1), e.get(bought[i]));
  for (int i = 0; i < 12; ++i) put(numbered("fuequi", i + 1), e.get(inspected[i]));
  // The fields are returned in the order they were put.
  return d;
}

}  // namespace register_output
