// Index files: tag headers, the tag directory, and creating, opening and adding tags.
#include "platform/db/cdx_impl.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace platform::db {

// Zeroes the whole header buffer, then writes the root, key length, options, order flag and an
// expression pool that starts at byte 512. The key expression sits at pool offset 0 and the FOR
// text follows its terminator. For example, key "NAME" gives keyLen 5, so the FOR text starts at
// byte 517; 504 and 510 both hold 5, and 506 holds the FOR length plus one. The zero fill supplies
// every terminator, so the two memcpy calls copy only the text bytes.
void Cdx::Impl::writeTagHeader(Tree& t, uint8_t options) {
  auto& h = t.raw;
  h.fill(0);
  put32(h.data(), t.root);
  put16(h.data() + 12, t.info.keyLength);
  h[14] = options;
  h[15] = 1;
  put16(h.data() + 502, t.info.descending ? 1 : 0);
  // Each length counts its terminating zero, which parseTagHeader relies on when it reads the FOR
  // text starting at the key expression length.
  const uint32_t keyLen = static_cast<uint32_t>(t.info.keyExpr.size() + 1);
  const uint32_t forLen = static_cast<uint32_t>(t.info.forExpr.size() + 1);
  put16(h.data() + 504, keyLen);  // where the FOR text starts in the pool
  put16(h.data() + 506, forLen);
  put16(h.data() + 508, 0);
  put16(h.data() + 510, keyLen);
  std::memcpy(h.data() + 512, t.info.keyExpr.data(), t.info.keyExpr.size());
  std::memcpy(h.data() + 512 + keyLen, t.info.forExpr.data(), t.info.forExpr.size());
  // The collation name is written only for character keys; other key types leave that field
  // zeroed.
  if (t.info.keyType == 'C') std::memcpy(h.data() + kCollationAt, "SPANISH", 7);
  h[kKeyTypeAt] = static_cast<uint8_t>(t.info.keyType);
  if (t.info.descendParts) h[kDescendPartsAt] = 'D';
  // Both flags are set because every field of the header has just been rewritten.
  t.headerDirty = t.headerFull = true;
}

// Builds the tag-directory header of a compound file: the directory's keys are tag names, and both
// expressions are empty, so each pool length is 1, covering only the terminator.
void Cdx::Impl::initBagHeader(Tree& t) {
  auto& h = t.raw;
  h.fill(0);
  put32(h.data(), t.root);
  put16(h.data() + 12, kTagNameLength);
  h[14] = kOptCompact | kOptCompound | kOptStructural;
  h[15] = 1;
  put16(h.data() + 504, 1);
  put16(h.data() + 506, 1);
  put16(h.data() + 510, 1);
  t.headerDirty = t.headerFull = true;
}

// Reads a full kHeaderSize header at off. A short read means the header runs past the end of the
// file. Clearing the flags records that the buffer now matches the disk.
void Cdx::Impl::readHeader(uint32_t off, Tree& t) {
  if (file.readSome(off, t.raw.data(), kHeaderSize) != kHeaderSize)
    damaged("la cabecera " + std::to_string(off) + " queda fuera del fichero");
  t.header = off;
  t.headerDirty = t.headerFull = false;
}

// Validates the header before filling info. It rejects a key length outside 1..kMaxKeyLength,
// options without the compact bit or with bit 0x10 set, an order value above 1, and expressions
// that overflow the 512-byte pool. Any key type it does not know is read as 'C' and flagged
// foreign.
void Cdx::Impl::parseTagHeader(Tree& t) {
  const uint8_t* h = t.raw.data();
  const std::string where = " (cabecera " + std::to_string(t.header) + ")";
  const int keyLen = get16(h + 12);
  const uint8_t opts = h[14];
  if (keyLen < 1 || keyLen > kMaxKeyLength)
    damaged("longitud de clave " + std::to_string(keyLen) + " no válida" + where);
  if (!(opts & kOptCompact) || (opts & 0x10)) damaged("opciones de etiqueta no válidas" + where);
  const int desc = get16(h + 502);
  if (desc > 1) damaged("orden de etiqueta no válido" + where);
  // The FOR text is taken to start right at keyExprLen, which matches writeTagHeader, where bytes
  // 504 and 510 hold the same value. For example, 5 and 1 give 6 pool bytes, well within 512.
  const int keyExprLen = get16(h + 510), forLen = get16(h + 506);
  if (keyExprLen + forLen > 512) damaged("las expresiones no caben en la cabecera" + where);
  // strnlen caps each string at its stored length, so text with no terminator cannot read past its
  // slot.
  auto text = [&](int from, int len) {
    const char* p = reinterpret_cast<const char*>(h + 512 + from);
    return std::string(p, strnlen(p, static_cast<size_t>(len)));
  };
  t.info.keyExpr = text(0, keyExprLen);
  t.info.forExpr = text(keyExprLen, forLen);
  for (char c : t.info.keyExpr + t.info.forExpr)
    if (static_cast<uint8_t>(c) < 0x20) damaged("expresión de clave ilegible" + where);
  t.info.descending = desc == 1;
  t.info.unique = (opts & kOptUnique) != 0;
  t.info.keyLength = static_cast<uint16_t>(keyLen);
  const char type = static_cast<char>(h[kKeyTypeAt]);
  t.info.descendParts = h[kDescendPartsAt] == 'D';
  // strchr finds the terminator when asked for a zero byte and returns non-null, so a type of 0
  // needs its own test.
  t.info.foreign = std::strchr("CNDL", type) == nullptr || type == 0;
  t.info.keyType = t.info.foreign ? 'C' : type;
  t.unique = t.info.unique;
  t.shape = Shape::of(keyLen, t.info.keyType == 'C' ? ' ' : 0);
  // The root is read last and is not checked here; checkRoot does that once every tag has been
  // placed.
  t.root = get32(h);
}

void Cdx::Impl::checkRoot(Tree& t) {
  if (!validNodeOffset(t.root))
    damaged("la raíz " + std::to_string(t.root) +
            (&t == &dir ? " del directorio de etiquetas" : " de la etiqueta " + t.info.name) +
            " está fuera de lugar");
}

void Cdx::Impl::readFirstHeaderFields() {
  const uint8_t* h = firstTree().raw.data();
  // Checked before the counter is taken: a marked file must look changed to every later lock.
  // A shared compound index opens all the same, to be mended by its first lock (see
  // Cdx::setMender); it is refused until then.
  if (h[kUpdatingAt] == kUpdatingMark) {
    if (mode != OpenMode::Shared || single) damaged(kHalfWritten);
    broken = true;
  }
  // Bytes 4 through 7 hold the free-list head, and bytes 8 through 11 hold the counter, stored
  // big-endian.
  freeHead = get32(h + 4);
  counter = get32be(h + 8);
}

// Loads all headers, refusing any file shorter than one header plus one page. fileEnd rounds the
// size up to a whole page, so a file one byte past a page boundary ends a full page later.
void Cdx::Impl::load() {
  const uint64_t size = file.size();
  if (size < kHeaderSize + kPageSize) damaged("el fichero es demasiado corto");
  diskSize = size;
  fileEnd = (size + kPageSize - 1) / kPageSize * kPageSize;
  sizePages();
  Tree first;
  readHeader(0, first);
  const uint8_t opts = first.raw[14];
  if (!(opts & kOptCompact)) damaged("no es un índice compacto");
  markHeader(0);
  tags.clear();
  // A non-compound file holds one tag, whose header is at offset 0. The tag is named after the
  // file's stem in upper case, since that header stores no name.
  if (!(opts & kOptCompound)) {
    single = true;
    first.info.name = upperAscii(std::filesystem::path(path).stem().string());
    parseTagHeader(first);
    checkRoot(first);
    tags.push_back(std::move(first));
    readFirstHeaderFields();
    return;
  }
  // In a compound file, the header at offset 0 belongs to the tag directory, whose keys are tag
  // names padded to kTagNameLength.
  single = false;
  dir = std::move(first);
  if (get16(dir.raw.data() + 12) != kTagNameLength) damaged("el directorio de etiquetas no es válido");
  dir.shape = Shape::of(kTagNameLength, ' ');
  dir.unique = true;
  dir.root = get32(dir.raw.data());
  dir.info.keyLength = kTagNameLength;
  readFirstHeaderFields();
  checkRoot(dir);

  std::vector<std::pair<uint32_t, std::string>> found;
  // Each directory entry must give a non-empty printable name with no spaces after trailing spaces
  // and zeros are trimmed. Its offset must be page-aligned, must not be the directory's header at
  // 0, and must leave a whole header inside the file.
  forEachEntry(dir, [&](std::string_view key, uint32_t off) {
    std::string name(key);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    bool printable = !name.empty();
    for (char c : name) printable = printable && static_cast<uint8_t>(c) > 0x20 && static_cast<uint8_t>(c) < 0x7F;
    if (!printable) damaged("hay un nombre de etiqueta ilegible");
    if (off % kPageSize || off < kHeaderSize || uint64_t{off} + kHeaderSize > size)
      damaged("la cabecera de la etiqueta " + name + " está fuera de lugar");
    found.emplace_back(off, name);
  });
  // After sorting by offset, only neighbours need comparing: two headers overlap when the second
  // starts less than kHeaderSize after the first.
  std::sort(found.begin(), found.end());
  for (size_t i = 1; i < found.size(); ++i)
    if (found[i].first < found[i - 1].first + kHeaderSize) damaged("dos etiquetas comparten cabecera");
  // Tags are stored in file-offset order, not directory order, so tag(i) and tagIndex number them
  // that way.
  for (auto& [off, name] : found) {
    Tree t;
    readHeader(off, t);
    t.info.name = name;
    parseTagHeader(t);
    markHeader(off);
    tags.push_back(std::move(t));
  }
  // Directory pages were decoded before the tag headers were known.
  for (const auto& t : tags)
    for (uint32_t p : {t.header, t.header + kPageSize})
      if (pages[p / kPageSize]) damaged("una página del directorio coincide con una cabecera");
  // Roots are checked only after every header is known and no directory page has been found to
  // collide with one.
  for (auto& t : tags) checkRoot(t);
}

// A name needs 1 to kTagNameLength ASCII letters, digits or underscores and must not start with a
// digit. The 2 added to the expression sizes covers both terminators in the 512-byte pool, so
// 500+10 fits and 501+10 does not. Embedded zeros are refused because the stored text ends at the
// first zero.
void Cdx::Impl::validateInfo(const TagInfo& info, bool needName) const {
  if (needName) {
    bool ok = !info.name.empty() && info.name.size() <= static_cast<size_t>(kTagNameLength) &&
              !(info.name[0] >= '0' && info.name[0] <= '9');
    for (char c : info.name)
      ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) usage("el nombre de etiqueta \"" + info.name + "\" no es válido");
  }
  if (info.keyLength < 1 || info.keyLength > kMaxKeyLength)
    usage("la clave de la etiqueta " + info.name + " mide " + std::to_string(info.keyLength) + " bytes");
  if (!std::strchr("CNDL", info.keyType) || info.keyType == 0)
    usage("tipo de clave no válido en la etiqueta " + info.name);
  if (info.keyExpr.empty() || info.keyExpr.size() + info.forExpr.size() + 2 > 512)
    usage("la expresión de la etiqueta " + info.name + " no es válida o es demasiado larga");
  for (char c : info.keyExpr + info.forExpr)
    if (c == '\0') usage("la expresión de la etiqueta " + info.name + " no es válida");
}

// Rethrows any DbError from fromSorted as a usage error that names the tag.
SortedKeys Cdx::Impl::sortedKeys(const TagInfo& info, const std::vector<std::pair<std::string, uint32_t>>& sorted) const {
  try {
    return SortedKeys::fromSorted(info.keyLength, sorted, info.unique);
  } catch (const DbError& e) {
    usage(std::string(e.what()) + " (etiqueta " + info.name + ")");
  }
}

// Builds an unplaced tree, with no header or root yet. foreign is cleared because the key type has
// already been validated.
Tree Cdx::Impl::treeFor(const TagInfo& info) {
  Tree t;
  t.info = info;
  t.info.foreign = false;
  t.unique = info.unique;
  t.shape = Shape::of(info.keyLength, info.keyType == 'C' ? ' ' : 0);
  return t;
}

// The compound bit is set only for tags in a compound file; the unique and FOR bits follow the
// tag's info.
uint8_t Cdx::Impl::tagOptions(const TagInfo& info, bool compound) {
  uint8_t o = kOptCompact;
  if (compound) o |= kOptCompound;
  if (info.unique) o |= kOptUnique;
  if (!info.forExpr.empty()) o |= kOptFor;
  return o;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<Cdx> Cdx::create(const std::string& path, OpenMode mode) {
  // Builds an empty compound index: a directory header at offset 0 and an empty root node. Any
  // failure closes the handle and deletes the partly written file.
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->mode = mode;
  d->file = File::create(path);
  try {
    d->takeOpenLock();
    // fileEnd starts just past the header at offset 0.
    d->fileEnd = kHeaderSize;
    d->sizePages();
    d->markHeader(0);
    d->dir.header = 0;
    d->dir.shape = Shape::of(kTagNameLength, ' ');
    d->dir.unique = true;
    d->dir.info.keyLength = kTagNameLength;
    Node* root = d->newNode(d->dir, true, true);
    root->root = true;
    d->dir.root = root->offset;
    // The header is built after the root node exists, because it stores dir.root.
    Impl::initBagHeader(d->dir);
    d->isOpen = true;
    d->writeDirty();
  } catch (...) {
    d->file.close();
    std::error_code ec;
    // A failed removal is ignored through the error_code so that the original exception is the one
    // that propagates.
    std::filesystem::remove(path, ec);
    throw;
  }
  return std::unique_ptr<Cdx>(new Cdx(std::move(d)));
}

std::unique_ptr<Cdx> Cdx::createSingle(const std::string& path, const TagInfo& info,
                                       const std::vector<std::pair<std::string, uint32_t>>& sorted) {
  // A throwaway Impl validates the info and sorts the keys before any file exists, so bad input
  // never leaves a file behind. The name is not checked, since a single-tag file takes its name
  // from the path.
  Impl checker;
  checker.path = path;
  checker.validateInfo(info, false);
  return createSingle(path, info, checker.sortedKeys(info, sorted));
}

// A single-tag index is always created in exclusive mode. The tag's own header lives at offset 0,
// and it is written only after bulkWrite returns the root.
std::unique_ptr<Cdx> Cdx::createSingle(const std::string& path, const TagInfo& info, const SortedKeys& keys) {
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->mode = OpenMode::Exclusive;
  TagInfo ti = info;
  ti.name = upperAscii(info.name);
  d->validateInfo(ti, false);
  // Keys of a different length than the tag's key length are refused before the file is created.
  if (keys.keyLength() != ti.keyLength) d->usage("las claves no tienen la longitud de la etiqueta");
  Tree t = Impl::treeFor(ti);
  d->file = File::create(path);
  try {
    d->takeOpenLock();
    d->single = true;
    d->fileEnd = kHeaderSize;
    d->sizePages();
    d->markHeader(0);
    d->tags.push_back(std::move(t));
    Tree& tt = d->tags.back();
    tt.header = 0;
    tt.root = d->bulkWrite(tt, keys);
    Impl::writeTagHeader(tt, Impl::tagOptions(ti, false));
    d->isOpen = true;
    d->writeDirty();
  } catch (...) {
    d->file.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  return std::unique_ptr<Cdx>(new Cdx(std::move(d)));
}

std::unique_ptr<Cdx> Cdx::open(const std::string& path, OpenMode mode) {
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->mode = mode;
  d->file = File::open(path);
  d->takeOpenLock();
  // In shared mode, a shared lock on kLockByte is held for the whole of load and released whether
  // loading succeeds or fails.
  if (mode == OpenMode::Shared) d->file.lockWait(kLockByte, 1, File::LockType::Shared);
  try {
    d->load();
  } catch (...) {
    if (mode == OpenMode::Shared) d->file.unlock(kLockByte, 1);
    throw;
  }
  if (mode == OpenMode::Shared) d->file.unlock(kLockByte, 1);
  d->isOpen = true;
  return std::unique_ptr<Cdx>(new Cdx(std::move(d)));
}

const std::string& Cdx::path() const { return impl_->path; }
std::string Cdx::name() const { return impl_->fileName(); }
bool Cdx::single() const { return impl_->single; }
int Cdx::tagCount() const { return static_cast<int>(impl_->tags.size()); }
const TagInfo& Cdx::tag(int i) const { return impl_->tagTree(i).info; }

// The lookup ignores case and trailing spaces in the query, scans every tag in order, and returns
// -1 when no tag matches.
int Cdx::tagIndex(std::string_view name) const {
  std::string n = upperAscii(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  for (size_t i = 0; i < impl_->tags.size(); ++i)
    if (upperAscii(impl_->tags[i].info.name) == n) return static_cast<int>(i);
  return -1;
}

// The name is validated before the keys are sorted, so a bad name fails without sorting any keys.
void Cdx::addTag(const TagInfo& info, const std::vector<std::pair<std::string, uint32_t>>& sorted) {
  impl_->validateInfo(info, true);
  addTag(info, impl_->sortedKeys(info, sorted));
}

// Requires an open compound index opened in exclusive mode, a new name and keys of the tag's
// length. The new header is written before the directory entry that points at it, and everything
// is written to disk before the call returns.
void Cdx::addTag(const TagInfo& info, const SortedKeys& keys) {
  Impl& d = *impl_;
  d.requireOpen();
  if (d.single) d.usage("un índice de una sola etiqueta no admite más etiquetas");
  if (d.mode != OpenMode::Exclusive) d.usage("solo se pueden añadir etiquetas con el índice abierto en exclusiva");
  TagInfo ti = info;
  ti.name = upperAscii(info.name);
  d.validateInfo(ti, true);
  if (tagIndex(ti.name) >= 0) d.usage("la etiqueta " + ti.name + " ya existe");
  if (keys.keyLength() != ti.keyLength) d.usage("las claves no tienen la longitud de la etiqueta " + ti.name);
  Tree t = Impl::treeFor(ti);
  if (d.changed) d.writeDirty();  // what was pending goes first, so a failure below loses nothing of it
  try {
    // Two pages are taken because load treats a header as occupying both t.header and t.header +
    // kPageSize.
    t.header = d.appendPages(2);
    d.markHeader(t.header);
    d.tags.push_back(std::move(t));
    Tree& tt = d.tags.back();
    tt.root = d.bulkWrite(tt, keys);
    Impl::writeTagHeader(tt, Impl::tagOptions(ti, true));
    std::string key = ti.name;
    // Directory keys are names padded with spaces to kTagNameLength, the same padding that load
    // trims off.
    key.resize(kTagNameLength, ' ');
    d.insertEntry(d.dir, key.data(), tt.header);
    ++d.gen;
    // A new tag goes to disk at once: a later failure then never leaves a tag in memory whose
    // header the file lacks.
    d.writeDirty();
  } catch (...) {
    // The tag is popped only if it is the one this call pushed; duplicate names were already
    // refused, so no older tag can match.
    if (!d.tags.empty() && d.tags.back().info.name == ti.name) d.tags.pop_back();
    d.afterFailedWrite();
    // Only changes of this call were pending (see above): what the file holds is the truth.
    if (!d.broken) d.dropCacheQuietly();
    throw;
  }
}

}  // namespace platform::db
