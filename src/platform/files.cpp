/*
 * Maps system error numbers to Spanish texts, finds a file in a folder whatever the case of its
 * name, and forces files and folders to the disk. findFile tries the exact path first and only
 * scans the folder when it is missing. The sync functions open the path, flush it and close it,
 * and report a failure as a text rather than by throwing. On POSIX both sync functions share
 * syncPath and differ only in the open flags; on Windows a folder needs no step.
 */
#include "platform/files.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

// EACCES and EPERM share one text, as do EMFILE and ENFILE; EDQUOT is guarded because not every
// system defines it. A number with no case of its own, e.g. 999, reads "error del sistema número
// 999".
std::string systemErrorText(int error) {
  switch (error) {
    case ENOSPC: return "no queda espacio en el disco";
    case EACCES:
    case EPERM: return "no hay permiso de acceso";
    case ENOENT: return "el fichero o la carpeta no existe";
    case EEXIST: return "el fichero ya existe";
    case EROFS: return "el disco es de solo lectura";
    case EIO: return "error de entrada/salida del disco";
    case EFBIG: return "el fichero ha superado el tamaño máximo permitido";
#ifdef EDQUOT
    case EDQUOT: return "se ha agotado la cuota de disco";
#endif
    case EISDIR: return "es una carpeta, no un fichero";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case ENOTEMPTY: return "la carpeta no está vacía";
    case EBUSY: return "el fichero está en uso";
    case EMFILE:
    case ENFILE: return "hay demasiados ficheros abiertos";
    case ENOMEM: return "no hay memoria suficiente";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EXDEV: return "el origen y el destino están en discos distintos";
    case EINVAL: return "nombre o valor no válido";
    default: return "error del sistema número " + std::to_string(error);
  }
}

std::string findFile(const std::string& folder, std::string_view name) {
  namespace fs = std::filesystem;
  fs::path exact = fs::path(folder) / std::string(name);
  std::error_code ec;
  // The exact spelling wins without a folder scan; the error_code overload makes a failed check
  // count as "missing" instead of throwing.
  if (fs::exists(exact, ec)) return exact.string();
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // With the error_code overload a missing or unreadable folder gives an empty range, so the loop
  // is skipped. When several entries differ only in case, the first the iterator yields is
  // returned.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const QString candidate = QString::fromStdString(entry.path().filename().string());
    if (candidate.compare(wanted, Qt::CaseInsensitive) == 0) return entry.path().string();
  }
  // No entry matched: folder/name as given, so a file created later gets the program's spelling.
  return exact.string();
}

namespace {

std::string failed(const std::string& path, int err) {
  return "No se puede asegurar en el disco " + path + ": " + std::strerror(err);
}

#ifndef _WIN32
// Both open and fsync are retried when a signal interrupts them. O_CLOEXEC keeps the descriptor
// from passing to child processes.
std::string syncPath(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(path, errno);
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  // errno is saved before close, which may overwrite it.
  const int err = errno;
  ::close(fd);
  return rc == 0 ? std::string() : failed(path, err);
}
#endif

}  // namespace

std::string syncFile(const std::string& path) {
#ifdef _WIN32
  // FlushFileBuffers needs a handle opened for writing; the sharing flags let the file be opened
  // while other handles to it are open.
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "No se puede asegurar en el disco " + path;
  const bool ok = ::FlushFileBuffers(h);
  ::CloseHandle(h);
  return ok ? std::string() : "No se puede asegurar en el disco " + path;
#else
  return syncPath(path, O_RDONLY);
#endif
}

std::string syncFolder(const std::string& path) {
#ifdef _WIN32
  (void)path;  // the file system orders its folder changes itself
  return {};
#else
  // O_DIRECTORY makes the open fail unless the path is a folder; the fsync on that descriptor
  // flushes its entries.
  return syncPath(path, O_RDONLY | O_DIRECTORY);
#endif
}

}  // namespace platform
