/*
 * Builds the mail that carries the complete register and edits its covering text. The 17 covering
 * lines live in the first FRECU2 row, in fields Mail1 to Mail17 (kMailFields). storedMailText
 * reads them, mailBody joins them into the body, and TEXTOMAIL edits them, starting from
 * defaultMailText while the first line is blank. registerMail takes the address from the
 * positioned EXPLOTA row, checks it, and builds the message and the name for the attachment's
 * copy. ENVIARMAIL then makes that private copy, puts it in as the attachment and hands the
 * message to a Mailer.
 */
#include "register_output/mail.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <filesystem>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/mail/mailer.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"
#include "ui_TEXTOMAIL.h"

namespace register_output {

namespace {

using F = tables::FRECU2;
using platform::db::Field;

// Entry i is the field of line i+1. storedMailText, the save in TEXTOMAIL and TEXTOMAIL's array of
// editors all rely on this same order of 17 entries.
const std::array<const Field<QString>*, kMailLines> kMailFields = {
    &F::Mail1,  &F::Mail2,  &F::Mail3,  &F::Mail4,  &F::Mail5,  &F::Mail6,  &F::Mail7,  &F::Mail8, &F::Mail9,
    &F::Mail10, &F::Mail11, &F::Mail12, &F::Mail13, &F::Mail14, &F::Mail15, &F::Mail16, &F::Mail17};

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

QStringList defaultMailText() {
  return {
      QStringLiteral("     Estimado/a cliente/a : "),
      QString(),
      QStringLiteral("     En archivo adjunto le remito el Cuaderno de Explotación en formato PDF"),
      QString(),
      QStringLiteral("    Reciba un cordial saludo"),
      QLatin1Char(' ') + QString(148, QLatin1Char('-')),
      QStringLiteral("     Nombre y Apellidos"),
      QStringLiteral("    Domicilio-Localidad-Provincia"),
      QStringLiteral("    Teléfonos - email etc. "),
      QStringLiteral("     Protección de Datos. En cumplimiento de la L.O. 15/ 1999 de Protección de Datos, "
                     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx le informa que su "),
      QStringLiteral("dirección de correo electrónico, así como el resto de los datos de carácter personal que nos "
                     "facilite, serán incorporado a un fichero del que es "),
      QStringLiteral("responsable xxxxxxxxxxxxxxxxxxxxx y cuya finalidad es gestionar la agenda de contactos de nuestra "
                     "empresa y el envío de comunicaciones  "),
      QStringLiteral("electrónicas profesionales y/o personales. xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx le informa que "
                     "podrá ejercitar el derecho de acceso, "),
      QStringLiteral("rectificación, cancelación y oposición en la dirección siguiente: "
                     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "),
      QStringLiteral("     Confidencialidad. El contenido de esta comunicación, así como el de toda la documentación "
                     "anexa, es confidencial, puede estar protegido por  "),
      QStringLiteral("disposiciones legales y va dirigido únicamente al destinatario del mismo. En el supuesto de que "
                     "usted no fuera el destinatario, le solicitamos "),
      QStringLiteral("que nos lo indique y no comunique su contenido a terceros, procediendo a su destrucción. "),
  };
}

// Only the first row is read (goTop). With no row, every line is kMailLineWidth blanks, so the
// list always has kMailLines entries and callers such as TEXTOMAIL may use first() and index it
// freely.
QStringList storedMailText(data::Store& store) {
  platform::db::Cursor& c = store.cursor(tables::alias::FRECU2);
  c.goTop();
  QStringList lines;
  for (const Field<QString>* f : kMailFields)
    lines << (c.eof() ? QString(kMailLineWidth, QLatin1Char(' ')) : c.get(*f));
  return lines;
}

QString mailBody(const QStringList& lines) {
  // The stored lines are padded to their field's width; the padding is no part of the text,
  // except that where a paragraph runs on from a padded line one blank of it stays, or that
  // line's last word and the next one's first would be glued together.
  auto trimmed = [&lines](int n, bool* padded = nullptr) {
    // Line numbers are 1-based. A number past the end of the list gives an empty line, so a short
    // list still yields nine CR LF-ended lines and two paragraphs, possibly empty.
    QString l = n <= lines.size() ? lines[n - 1] : QString();
    const qsizetype full = l.size();
    while (!l.isEmpty() && l.back() == QLatin1Char(' ')) l.chop(1);
    // True only when at least one trailing blank was removed, that is, when the stored text was
    // shorter than its field.
    if (padded) *padded = l.size() < full;
    return l;
  };
  auto paragraph = [&trimmed](int first, int last) {
    QString out;
    bool padded = false;
    for (int n = first; n <= last; ++n) {
      bool thisPadded = false;
      const QString l = trimmed(n, &thisPadded);
      // An empty line is skipped without resetting padded, so the last non-empty line still
      // decides whether a blank joins it to the next one.
      if (l.isEmpty()) continue;
      if (padded) out += QLatin1Char(' ');
      out += l;
      padded = thisPadded;
    }
    return out;
  };
  QString body;
  for (int n = 1; n <= 9; ++n) body += trimmed(n) + kCrLf;
  // The two paragraphs are separated by two CR LF, which leaves one empty line; nothing follows
  // the last paragraph.
  return body + paragraph(10, 14) + kCrLf + kCrLf + paragraph(15, 17);
}

// mid(8, 4) takes the four characters after the eight-letter prefix. For a name built as
// "CUADERNO" + four-digit year + ".pdf", that is the year. A shorter name yields fewer characters
// or none.
QString mailSubject(const QString& fileName) { return QStringLiteral("Cuaderno de explotación año ") + fileName.mid(8, 4); }

RegisterMail registerMail(data::Store& store, const std::string& programFolder, const QString& fileName) {
  RegisterMail out;
  platform::db::Cursor& holding = store.cursor(tables::alias::EXPLOTA);
  // The holding's own MailEx comes first. The representative's Mail is tried only when MailEx is
  // blank and there is a holding row. field names the one used, for the refusal text.
  QString to = holding.eof() ? QString() : holding.get(tables::EXPLOTA::MailEx).trimmed();
  QString field = QStringLiteral("«Correo electrónico» de los datos de la explotación");
  if (to.isEmpty() && !holding.eof()) {
    to = holding.get(tables::EXPLOTA::Mail).trimmed();
    field = QStringLiteral("«Correo electrónico» de los datos del representante");
  }
  // No holding row, or both addresses blank: refusal is set and message stays empty, which
  // ENVIARMAIL takes as the sign to stop.
  if (to.isEmpty()) {
    out.refusal = QStringLiteral("Debe de indicar una dirección de correo electónico en los datos de la empresa o representante");
    return out;
  }
  // Only one plain address goes on: anything else could add recipients or headers, or swap
  // the attachment, in the mail program.
  if (!platform::mail::isPlainAddress(to)) {
    out.refusal = QStringLiteral("La dirección del campo %1 no es válida: escriba una sola dirección, como "
                                 "nombre@dominio.es, con letras, cifras y los signos . - _ +. No se ha enviado el correo.")
                      .arg(field);
    return out;
  }
  // The register's own name with the holding's code: letters and digits only, as the hand-over
  // passes a path on unchanged only when it holds nothing else.
  const auto plain = [](const QString& text) {
    QString out;
    for (const QChar c : text)
      if (c.unicode() < 128 && c.isLetterOrNumber()) out += c;
    return out;
  };
  // Only ASCII letters and digits survive, so accented letters such as ñ are also dropped.
  // Example: "CUADERNOyyyy.pdf" and NExplota " ES-12/3 " give "CUADERNOyyyy_ES123.pdf".
  out.copyName = plain(QFileInfo(fileName).completeBaseName()) + QLatin1Char('_') +
                 plain(holding.get(tables::EXPLOTA::NExplota)) + QStringLiteral(".pdf");
  // The attachment is the program folder's PDF sub-folder plus fileName, made absolute and
  // cleaned, so the mail program receives no relative or ".." parts.
  const QString pdf = QDir(QFile::decodeName(programFolder.c_str())).filePath(QStringLiteral("PDF/") + fileName);
  out.message = platform::mail::Message{to, mailSubject(fileName), mailBody(storedMailText(store)),
                                        QDir::cleanPath(QDir(pdf).absolutePath())};
  return out;
}

void ENVIARMAIL(data::Store& store, const std::string& programFolder, const QString& fileName,
                platform::mail::Mailer& mailer) {
  platform::Prompter* p = store.services().prompter;
  auto stop = [p](const QString& text) {
    if (p) p->stop(text, data::kAttentionTitle);
  };
  RegisterMail m = registerMail(store, programFolder, fileName);
  if (!m.message) {
    stop(m.refusal);
    return;
  }
  QString why;
  // An empty result means no copy could be made; why then holds the reason, which is added to the
  // stop text.
  const QString copy = platform::mail::privateAttachmentCopy(m.message->attachment, m.copyName, &why);
  if (copy.isEmpty()) {
    stop(QStringLiteral("No se ha podido preparar el Cuaderno para el correo. ") + why);
    return;
  }
  m.message->attachment = copy;
  // What the mail program does with the message afterwards (sent, cancelled) is its own affair.
  const platform::mail::Result r = mailer.send(*m.message);
  // A Result that tests false carries its own message. A successful hand-over shows nothing.
  if (!r) stop(r.message);
}

void ENVIARMAIL(data::Store& store, const std::string& programFolder, const QString& fileName) {
  platform::Prompter* p = store.services().prompter;
  // Uses the desktop's xdg-email tool, with the application object as the third argument. The
  // callback captures only the prompter pointer, since failures reported through it can arrive
  // after this function has returned.
  platform::mail::DesktopMailer mailer(
      QStringLiteral("xdg-email"),
      [p](const platform::mail::Result& r) {
        if (p) p->stop(r.message, data::kAttentionTitle);
      },
      QCoreApplication::instance());
  ENVIARMAIL(store, programFolder, fileName, mailer);
}

void TEXTOMAIL(data::Store& store, QWidget* parent) {
  const QStringList stored = storedMailText(store);
  // The settings row as the text shown was read from it: only the lines the user changed go back.
  platform::db::Cursor& settings = store.cursor(tables::alias::FRECU2);
  settings.goTop();
  const data::ShownRow shown(settings);
  // A blank first line (no text saved yet, or no row) brings up the defaults; otherwise the stored
  // lines are shown as they are.
  QStringList lines = stored.first().trimmed().isEmpty() ? defaultMailText() : stored;
  // Each line is padded or cut to kMailLineWidth, the stored width, so the editors and the saved
  // values have the same length.
  for (QString& l : lines) l = l.leftJustified(kMailLineWidth, QLatin1Char(' '), true);

  QDialog dialog(parent);
  Ui::TEXTOMAIL form;
  form.setupUi(&dialog);
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  ui::setPicture(form.btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(form.btnCancel, QStringLiteral("CANCELAR"));
  ui::TGet* edits[kMailLines] = {form.c103, form.c104, form.c105, form.c106, form.c107, form.c108,
                                 form.c109, form.c110, form.c111, form.c112, form.c113, form.c114,
                                 form.c115, form.c116, form.c117, form.c118, form.c119};
  // Each editor writes straight into lines[i], and the acceptance lambda saves from there. lines
  // is a local that outlives exec().
  for (int i = 0; i < kMailLines; ++i) edits[i]->setAccessor(ui::bindTo(lines[i]));
  new ui::Acceptance(&dialog, form.btnAccept, [&] {
    // With no settings row there is nothing to update; returning false keeps the dialog open.
    if (shown.empty()) {
      if (platform::Prompter* p = store.services().prompter)
        p->stop(QStringLiteral("No se encuentra el registro de configuración; el texto no se ha grabado."),
                data::kAttentionTitle);
      return false;
    }
    platform::db::RowValues row;
    // All 17 lines are put into the row. shown lets saveChange store only those the user changed,
    // under the record lock.
    for (int i = 0; i < kMailLines; ++i) row.set(*kMailFields[static_cast<size_t>(i)], lines[i]);
    // A failed lock has sounded and been told; the dialog stays open with the text typed.
    return data::saveChange(store.services(), settings, shown, row);
  });
  QObject::connect(form.btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  ui::useHandCursor(&dialog);
  dialog.exec();
}

}  // namespace register_output
