#pragma once
// ZIP archives (deflate): compressing a list of files, listing an archive's entries and
// extracting one entry to a file of our choosing. Nothing here decides which files go in or
// where an entry lands: the callers do, so an entry's stored name never chooses a path.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::zip {

struct Entry {
  QString name;  // as stored, folders included
  int64_t size = 0;
  int64_t compressedSize = 0;
  QDateTime modified;
  uint32_t crc = 0;
  bool directory = false;  // stored name ends with a folder separator
  bool link = false;       // stored as a symbolic link (Unix attributes)
  bool encrypted = false;
};

struct File {
  QString path;        // on disk
  QString storedName;  // in the archive
};

// What went wrong, in Spanish, empty when nothing did.
struct Result {
  QString error;
  bool multiDisk = false;  // the archive is split over several disks
  explicit operator bool() const { return error.isEmpty(); }
};

// Called with the index of the file being compressed (0-based) and the number of files.
using CompressProgress = std::function<void(int index, int total)>;

// Writes `archive` afresh (an existing file of that name is replaced only when the new one is
// complete: libzip writes to a temporary file beside it and renames) with every file at
// `level`, deflated.
Result compress(const QString& archive, const std::vector<File>& files, int level,
                const CompressProgress& progress = {});

// The entries of `archive`, in their stored order.
Result list(const QString& archive, std::vector<Entry>& entries);

// An archive opened for reading its entries.
class Reader {
 public:
  Reader() = default;
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  Result open(const QString& archive);
  Result entries(std::vector<Entry>& out) const;
  // Writes entry `index` to `target` (created or truncated); the data read must match the
  // entry's size and CRC, else the target is removed and the result says so.
  Result extract(int64_t index, const QString& target) const;
  void close();

 private:
  void* zip_ = nullptr;
  QString path_;
};

}  // namespace platform::zip
