/*
 * Wraps libzip to write, list and extract ZIP archives, and turns every library failure into a
 * Spanish message inside a Result. compress only queues each file as a source with its deflate
 * level: the reading and compressing happen in zip_close, and while it runs onProgress turns
 * libzip's fraction into file indices. Reader keeps the open zip_t behind a void* together with
 * the archive path, which later messages quote. open must succeed before entries or extract are
 * called, since both use that handle; close, or the destructor, discards it. extract streams one
 * entry into a target file, checks the amount read against the declared size, and deletes the
 * target on any failure.
 */
#include "platform/zip/archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include "platform/files.h"

namespace platform::zip {

namespace {

// Why the ZIP library failed, in Spanish: its own texts are in English ("Not a zip archive",
// "Zlib error: data error") and reached the user inside the restore's messages.
QString causeOf(const zip_error_t* e) {
  // The library code alone picks the text. The system detail in brackets is appended only for the
  // codes that come from a file operation, and only when the error's system type is ZIP_ET_SYS
  // with a nonzero code.
  const int code = zip_error_code_zip(e);
  const int system = zip_error_code_system(e);
  // When this is false, sys stays empty, so those messages end with no bracketed part.
  const bool fromSystem = zip_error_system_type(e) == ZIP_ET_SYS && system != 0;
  const QString sys = fromSystem ? QStringLiteral(" (") + QString::fromStdString(platform::systemErrorText(system)) + QLatin1Char(')')
                                 : QString();
  switch (code) {
    case ZIP_ER_OK: return QStringLiteral("sin error");
    case ZIP_ER_MULTIDISK: return QStringLiteral("es una copia repartida en varios discos");
    case ZIP_ER_RENAME: return QStringLiteral("no se ha podido poner el archivo nuevo en lugar del anterior") + sys;
    case ZIP_ER_CLOSE: return QStringLiteral("no se ha podido cerrar el archivo") + sys;
    case ZIP_ER_SEEK: return QStringLiteral("no se ha podido recorrer el archivo") + sys;
    case ZIP_ER_READ: return QStringLiteral("no se ha podido leer el archivo") + sys;
    case ZIP_ER_WRITE: return QStringLiteral("no se ha podido escribir el archivo") + sys;
    case ZIP_ER_CRC: return QStringLiteral("sus datos no coinciden con su suma de comprobación");
    case ZIP_ER_ZIPCLOSED: return QStringLiteral("el archivo se cerró antes de tiempo");
    case ZIP_ER_NOENT: return QStringLiteral("el fichero no existe");
    case ZIP_ER_EXISTS: return QStringLiteral("el fichero ya existe");
    case ZIP_ER_OPEN: return QStringLiteral("no se ha podido abrir el archivo") + sys;
    case ZIP_ER_TMPOPEN: return QStringLiteral("no se ha podido crear el fichero temporal") + sys;
    case ZIP_ER_ZLIB:
      // For zlib errors the secondary code is zlib's own return value. Any zlib code other than
      // the memory one is reported as damaged data.
      return zip_error_system_type(e) == ZIP_ET_ZLIB && system == -4  // Z_MEM_ERROR
                 ? QStringLiteral("no hay memoria suficiente para descomprimir")
                 : QStringLiteral("los datos comprimidos están dañados");
    case ZIP_ER_MEMORY: return QStringLiteral("no hay memoria suficiente");
    case ZIP_ER_CHANGED: return QStringLiteral("la entrada ha cambiado");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("usa un método de compresión que el programa no admite");
    case ZIP_ER_EOF: return QStringLiteral("el archivo termina antes de tiempo: está incompleto");
    case ZIP_ER_INVAL: return QStringLiteral("nombre o valor no válido");
    case ZIP_ER_NOZIP: return QStringLiteral("no tiene la forma de un archivo ZIP");
    case ZIP_ER_INTERNAL: return QStringLiteral("error interno al leer o escribir el archivo ZIP");
    case ZIP_ER_INCONS: return QStringLiteral("su índice no concuerda con su contenido");
    case ZIP_ER_REMOVE: return QStringLiteral("no se ha podido borrar el fichero") + sys;
    case ZIP_ER_DELETED: return QStringLiteral("la entrada se ha borrado");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("está cifrado con un método que el programa no admite");
    case ZIP_ER_RDONLY: return QStringLiteral("el archivo es de solo lectura");
    case ZIP_ER_NOPASSWD: return QStringLiteral("está protegido con una contraseña");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("la contraseña no es la correcta");
    case ZIP_ER_OPNOTSUPP: return QStringLiteral("operación no admitida");
    case ZIP_ER_INUSE: return QStringLiteral("el archivo sigue en uso");
    case ZIP_ER_TELL: return QStringLiteral("no se ha podido saber la posición en el archivo") + sys;
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("los datos comprimidos no son válidos");
    case ZIP_ER_CANCELLED: return QStringLiteral("la operación se ha cancelado");
    // Codes not listed above show their number, followed by the system text when there is one.
    default: return QStringLiteral("error %1 al leer o escribir el archivo ZIP").arg(code) + sys;
  }
}

// zip_open reports failure only as a bare integer, so a temporary zip_error_t is built from that
// code, read, and released once the text has been taken.
QString libzipText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  const QString text = causeOf(&e);
  zip_error_fini(&e);
  return text;
}

// Reads the error held by the archive handle. Callers must take the text before zip_discard frees
// the handle, which is why compress reads it first on every failure path.
QString libzipText(zip_t* za) { return causeOf(zip_get_error(za)); }

// multiDisk stays false here; only Reader::open's multi-disk branch sets it.
Result failed(const QString& text) { return Result{text, false}; }

zip_t* asZip(void* p) { return static_cast<zip_t*>(p); }

// Passed to onProgress through libzip's user-data pointer. last is the highest index already
// reported, and -1 before any has been.
struct ProgressState {
  const CompressProgress* progress;
  int total;
  int last = -1;
};

// Each entry is given an equal share of the range, so the fraction times total gives an index.
// With 4 files and fraction 0.6, index is 2; from last -1 this calls progress(0,4), (1,4) and
// (2,4) and sets last to 2. A fraction of 1.0 is clamped to total-1.
void onProgress(zip_t*, double fraction, void* ud) {
  auto* st = static_cast<ProgressState*>(ud);
  // libzip gives every entry an equal share of the range, so the share names the entry.
  int index = static_cast<int>(fraction * st->total);
  if (index >= st->total) index = st->total - 1;
  if (index < 0) index = 0;
  if (index == st->last) return;
  for (int i = st->last + 1; i <= index; ++i) (*st->progress)(i, st->total);
  st->last = index;
}

}  // namespace

// On every failure the archive is dropped with zip_discard, so nothing is written to disk. Each
// source covers its whole file (start 0, length -1). ZIP_FL_OVERWRITE makes a repeated stored name
// replace the earlier entry instead of failing.
Result compress(const QString& archive, const std::vector<File>& files, int level, const CompressProgress& progress) {
  int code = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) return failed(QStringLiteral("No se puede crear el archivo %1: %2").arg(archive, libzipText(code)));
  for (const File& f : files) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_file_create(QFile::encodeName(f.path).constData(), 0, -1, &err);
    if (!src) {
      const QString text = causeOf(&err);
      zip_error_fini(&err);
      zip_discard(za);
      return failed(QStringLiteral("No se puede leer %1: %2").arg(f.path, text));
    }
    zip_error_fini(&err);
    const zip_int64_t idx =
        zip_file_add(za, f.storedName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      const QString text = libzipText(za);
      // zip_file_add failed, so the archive did not take the source; it is freed here before the
      // archive is discarded.
      zip_source_free(src);
      zip_discard(za);
      return failed(QStringLiteral("No se puede añadir %1: %2").arg(f.path, text));
    }
    // The caller's level goes straight to libzip as the deflate compression flags.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
  }
  // state sits on the stack, and libzip calls back only during zip_close below, so it outlives
  // every call. The callback is registered only when there is a function to call and at least one
  // file.
  ProgressState state{&progress, static_cast<int>(files.size())};
  if (progress && !files.empty()) zip_register_progress_callback_with_state(za, 0.001, onProgress, nullptr, &state);
  if (zip_close(za) < 0) {
    const QString text = libzipText(za);
    zip_discard(za);
    return failed(QStringLiteral("No se puede escribir el archivo %1: %2").arg(archive, text));
  }
  // After a successful close, reports every index after the last one the callback reached, so the
  // caller's final call always names index total-1.
  if (progress)
    for (int i = state.last + 1; i < state.total; ++i) progress(i, state.total);
  return {};
}

// On both returns the Reader's destructor discards the archive.
Result list(const QString& archive, std::vector<Entry>& entries) {
  Reader r;
  if (Result res = r.open(archive); !res) return res;
  return r.entries(entries);
}

Reader::~Reader() { close(); }

// Nulling the handle makes a second close, or the destructor after close, do nothing.
void Reader::close() {
  if (zip_) zip_discard(asZip(zip_));
  zip_ = nullptr;
}

// Any archive that was already open is closed first. path_ is kept even when opening fails,
// because messages quote it. A missing file gets its own message before libzip is asked. A
// multi-disk archive gets a Result with multiDisk set, plus instructions for the user.
Result Reader::open(const QString& archive) {
  close();
  path_ = archive;
  if (!QFileInfo(archive).isFile()) return failed(QStringLiteral("No se encuentra el archivo %1.").arg(archive));
  int code = 0;
  zip_ = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
  if (zip_) return {};
  if (code == ZIP_ER_MULTIDISK)
    return Result{
        QStringLiteral("El archivo %1 es una copia repartida en varios discos, que el programa no puede leer. "
                       "Una todas sus partes en un solo archivo ZIP y restaure ese.")
            .arg(archive),
        true};
  return failed(
      QStringLiteral("El archivo %1 no es un archivo ZIP válido o está dañado: %2").arg(archive, libzipText(code)));
}

// ZIP_FL_ENC_GUESS has libzip return names as UTF-8 even when they are not flagged as such, so
// fromUtf8 can read them. Only fields marked valid are copied; the rest keep Entry's defaults.
Result Reader::entries(std::vector<Entry>& out) const {
  out.clear();
  zip_t* za = asZip(zip_);
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) < 0)
      return failed(QStringLiteral("No se puede leer la entrada %1 de %2: %3").arg(i + 1).arg(path_, libzipText(za)));
    Entry e;
    e.name = QString::fromUtf8(st.name ? st.name : "");
    if (st.valid & ZIP_STAT_SIZE) e.size = static_cast<int64_t>(st.size);
    if (st.valid & ZIP_STAT_COMP_SIZE) e.compressedSize = static_cast<int64_t>(st.comp_size);
    if (st.valid & ZIP_STAT_MTIME) e.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
    if (st.valid & ZIP_STAT_CRC) e.crc = st.crc;
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    e.directory = e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // Archives made on Unix keep st_mode in the upper 16 bits. For example, attributes
      // 0xA1FF0000 give mode 0xA1FF, which is a symbolic link with permissions 0777.
      const mode_t mode = static_cast<mode_t>(attributes >> 16);
      e.link = S_ISLNK(mode);
      if (S_ISDIR(mode)) e.directory = true;
    }
    out.push_back(e);
  }
  return {};
}

// The target is created only after the entry has been stat'd and opened, so a failure at either
// step leaves no file behind.
Result Reader::extract(int64_t index, const QString& target) const {
  zip_t* za = asZip(zip_);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) < 0)
    return failed(QStringLiteral("No se puede leer la entrada %1 de %2: %3").arg(index + 1).arg(path_, libzipText(za)));
  const QString name = QString::fromUtf8(st.name ? st.name : "");
  zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
  if (!zf) return failed(QStringLiteral("No se puede leer %1 en %2: %3").arg(name, path_, libzipText(za)));
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    zip_fclose(zf);
    return failed(QStringLiteral("No se puede escribir %1: %2").arg(target, out.errorString()));
  }
  // When the size is unknown, expected is 0, so the first data read trips the over-size check.
  const zip_uint64_t expected = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  zip_uint64_t total = 0;
  QString error;
  char buf[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(zf, buf, sizeof buf);
    if (got < 0) {
      error = QStringLiteral("%1 está dañado en la copia: %2")
                  .arg(name, causeOf(zip_file_get_error(zf)));
      break;
    }
    if (got == 0) break;
    total += static_cast<zip_uint64_t>(got);
    // More data than the entry claims: stop before it fills the disk.
    if (total > expected) {
      error = QStringLiteral("%1 está dañado en la copia: guarda más datos de los que declara.").arg(name);
      break;
    }
    if (out.write(buf, got) != got) {
      error = QStringLiteral("No se puede escribir %1: %2").arg(target, out.errorString());
      break;
    }
  }
  zip_fclose(zf);
  // Data shorter than the declared size fails as well, so only an exact match passes.
  if (error.isEmpty() && total != expected)
    error =
        QStringLiteral("%1 está dañado en la copia: guarda %2 bytes y declara %3.").arg(name).arg(total).arg(expected);
  // Flushing before close is what catches a write error still buffered in QFile.
  if (error.isEmpty() && !out.flush())
    error = QStringLiteral("No se puede escribir %1: %2").arg(target, out.errorString());
  out.close();
  if (!error.isEmpty()) {
    // Any error removes the target, so a partial file is never left behind.
    QFile::remove(target);
    return failed(error);
  }
  return {};
}

}  // namespace platform::zip
