#include "platform/db/table.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/db/error.h"
#include "platform/db/keys.h"
#include "platform/files.h"

namespace platform::db {

namespace fs = std::filesystem;

namespace {

expr::Type typeOfField(char t) {
  switch (t) {
    case 'C': return expr::Type::Char;
    case 'N':
    case 'F': return expr::Type::Num;
    case 'D': return expr::Type::Date;
    case 'L': return expr::Type::Logical;
    default: return expr::Type::Nil;
  }
}

constexpr int kMaxKeyBytes = 240;

char keyTypeOf(expr::Type t) {
  switch (t) {
    case expr::Type::Num: return 'N';
    case expr::Type::Date: return 'D';
    case expr::Type::Logical: return 'L';
    default: return 'C';
  }
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// A gap-free guard for code that changes the index: the write lock is released even when an
// update throws.
class IndexWriteLock {
 public:
  explicit IndexWriteLock(Cdx* cdx) : cdx_(cdx) {
    if (cdx_) cdx_->lockWrite();
  }
  ~IndexWriteLock() {
    if (cdx_) cdx_->unlock();
  }
  IndexWriteLock(const IndexWriteLock&) = delete;
  IndexWriteLock& operator=(const IndexWriteLock&) = delete;

 private:
  Cdx* cdx_;
};

}  // namespace

class Table::FieldSchema : public expr::Schema {
 public:
  explicit FieldSchema(const Dbf& dbf) : dbf_(dbf) {}
  std::optional<expr::FieldInfo> find(std::string_view name) const override {
    auto arrow = name.find("->");
    if (arrow != std::string_view::npos) name = name.substr(arrow + 2);
    int i = dbf_.fieldIndex(name);
    if (i < 0) return std::nullopt;
    const Field& f = dbf_.fields()[static_cast<size_t>(i)];
    expr::FieldInfo info;
    info.index = i;
    info.type = typeOfField(f.type);
    info.length = f.length;
    info.decimals = f.decimals;
    return info;
  }

 private:
  const Dbf& dbf_;
};

class Table::RecordView : public expr::Record {
 public:
  RecordView(const Dbf& dbf, std::string_view rec, uint32_t recno) : dbf_(dbf), rec_(rec), recno_(recno) {}
  expr::Value field(int index) const override { return dbf_.getField(rec_, index); }
  // Text fields of Windows-1252 tables go into keys straight from the record bytes.
  void appendChar(int index, std::string& out) const override {
    if (dbf_.codePage() == text::CodePage::Win1252)
      out.append(dbf_.rawField(rec_, index));
    else
      out += dbf_.getField(rec_, index).str;
  }
  bool dateText(int index, std::string_view& out) const override {
    const auto& fields = dbf_.fields();
    if (index < 0 || static_cast<size_t>(index) >= fields.size() || fields[static_cast<size_t>(index)].type != 'D')
      return false;
    out = dbf_.rawField(rec_, index);
    return true;
  }
  bool deleted() const override { return Dbf::isDeleted(rec_); }
  uint32_t recno() const override { return recno_; }

 private:
  const Dbf& dbf_;
  std::string_view rec_;
  uint32_t recno_;
};

std::shared_ptr<Table> Table::open(const std::string& dbfPath, OpenMode mode, bool withIndex) {
  std::shared_ptr<Table> t(new Table());
  t->dbf_ = Dbf::open(dbfPath, mode);
  t->schema_ = std::make_unique<FieldSchema>(*t->dbf_);
  if (withIndex && t->dbf_->structuralIndex()) {
    fs::path p(dbfPath);
    std::string cdxPath = findFile(p.parent_path().string(), p.stem().string() + ".CDX");
    std::error_code ec;
    if (fs::exists(cdxPath, ec)) t->cdx_ = Cdx::open(cdxPath, mode);
  }
  t->compileTags();
  return t;
}

std::shared_ptr<Table> Table::create(const std::string& dbfPath, const std::vector<FieldSpec>& fields,
                                     text::CodePage cp) {
  std::shared_ptr<Table> t(new Table());
  t->dbf_ = Dbf::create(dbfPath, fields, cp, false);
  t->schema_ = std::make_unique<FieldSchema>(*t->dbf_);
  return t;
}

Table::~Table() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; flush() is called explicitly where it matters.
  }
}

std::string Table::baseName() const { return upperAscii(fs::path(dbf_->path()).stem().string()); }

const expr::Schema& Table::schema() const { return *schema_; }

int Table::tagCount() const { return cdx_ ? cdx_->tagCount() : 0; }
const TagInfo& Table::tag(int i) const { return cdx_->tag(i); }
int Table::tagIndex(std::string_view name) const { return cdx_ ? cdx_->tagIndex(name) : -1; }

expr::Expression Table::compile(std::string_view text) const {
  try {
    return expr::Expression::compile(text, schema_.get());
  } catch (const expr::ExprError& e) {
    throw DbError(DbError::Kind::Expression, std::string(e.what()) + " (tabla " + name() + ")");
  }
}

expr::Value Table::eval(const expr::Expression& e, std::string_view rec, uint32_t recno) const {
  RecordView view(*dbf_, rec, recno);
  return e.eval(&view);
}

Table::CompiledTag Table::compileTag(const std::string& key, const std::string& forExpr) const {
  CompiledTag ct{compile(key), std::nullopt, 'C', 0};
  if (!forExpr.empty()) {
    ct.cond = compile(forExpr);
    std::string bare;
    for (char c : forExpr)
      if (c != ' ') bare.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    ct.liveOnly = bare == "!DELETED()";
  }
  ct.type = keyTypeOf(ct.key.type());
  if (ct.type == 'C') {
    std::string blank = dbf_->blankRecord();
    expr::Value v = eval(ct.key, blank, 0);
    ct.textLength = static_cast<int>(v.str.size());
    ct.weightsOnly = ct.textLength > kMaxKeyBytes / 2;
    if (ct.textLength < 1 || ct.textLength > kMaxKeyBytes)
      throw DbError(DbError::Kind::Expression,
                    "La clave \"" + key + "\" de la tabla " + name() + " tiene una longitud no válida.");
  }
  return ct;
}

void Table::compileTags() {
  tags_.clear();
  unique_.clear();
  if (!cdx_) return;
  for (int i = 0; i < cdx_->tagCount(); ++i) {
    const TagInfo& info = cdx_->tag(i);
    try {
      CompiledTag ct = compileTag(info.keyExpr, info.forExpr);
      if (info.foreign || info.keyType != ct.type || info.keyLength != keyLengthOf(ct))
        throw DbError(DbError::Kind::Damaged, "la clave no está en el formato de este programa");
      tags_.push_back(std::move(ct));
    } catch (const DbError& e) {
      throw DbError(DbError::Kind::Damaged, "El índice " + cdx_->name() + " no corresponde a la tabla " + name() +
                                                " (etiqueta " + info.name + "): " + e.what());
    }
  }
}

bool Table::keyOf(int i, std::string_view rec, uint32_t recno, std::string& key, bool ignoreFor) const {
  const CompiledTag& ct = tags_[static_cast<size_t>(i)];
  RecordView view(*dbf_, rec, recno);
  if (!ignoreFor && ct.liveOnly) {
    if (Dbf::isDeleted(rec)) return false;
  } else if (!ignoreFor && ct.cond) {
    expr::Value c = ct.cond->eval(&view);
    if (c.type != expr::Type::Logical || !c.log) return false;
  }
  thread_local expr::Value v;
  ct.key.eval(&view, v);
  key.clear();
  if (ct.type == 'C') {
    v.str.resize(static_cast<size_t>(ct.textLength), ' ');
    if (ct.weightsOnly)
      text::appendSpanishWeights(v.str, key);
    else
      text::appendSpanishKey(v.str, key);
  } else {
    keys::appendValue(v, key);
  }
  return true;
}

std::string Table::seekKey(int tag, const expr::Value& value) const {
  std::string key;
  seekKey(tag, value, key);
  return key;
}

void Table::seekKey(int tag, const expr::Value& value, std::string& key) const {
  const CompiledTag& ct = tags_.at(static_cast<size_t>(tag));
  key.clear();
  if (ct.type == 'C') {
    std::string_view s;
    std::string other;  // the text of a number or date sought in a text key
    if (value.type == expr::Type::Char) {
      s = value.str;
    } else if (value.type == expr::Type::Num) {
      // A number sought in a text key: its digits as typed.
      other = std::to_string(static_cast<long long>(value.num));
      s = other;
    } else if (value.type == expr::Type::Date) {
      other = value.date.dtos();
      s = other;
    }
    if (static_cast<int>(s.size()) >= ct.textLength && !ct.weightsOnly)
      text::appendSpanishKey(s.substr(0, static_cast<size_t>(ct.textLength)), key);
    else
      text::appendSpanishWeights(s, key);
    return;
  }
  if (ct.type == 'N' && value.type != expr::Type::Num)
    throw DbError(DbError::Kind::Usage, "Se busca un valor no numérico en una clave numérica de " + name() + ".");
  if (ct.type == 'D' && value.type == expr::Type::Num) {
    keys::appendNumber(value.num, key);
    return;
  }
  keys::appendValue(value, key);
}

std::vector<std::pair<std::string, uint32_t>> Table::collectKeys(int i, bool unique) {
  std::vector<std::pair<std::string, uint32_t>> entries;
  const uint32_t n = dbf_->recordCount();
  entries.reserve(n);
  std::string rec, key;
  for (uint32_t r = 1; r <= n; ++r) {
    dbf_->readRecord(r, rec);
    if (keyOf(i, rec, r, key)) entries.emplace_back(key, r);
  }
  std::sort(entries.begin(), entries.end());
  if (unique) {
    auto last = std::unique(entries.begin(), entries.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; });
    entries.erase(last, entries.end());
  }
  return entries;
}

void Table::requireExclusive(const char* what) const {
  if (dbf_->mode() != OpenMode::Exclusive)
    throw DbError(DbError::Kind::Usage,
                  std::string("La tabla ") + name() + " debe estar abierta en exclusiva para " + what + ".");
}

int Table::keyLengthOf(const CompiledTag& ct) {
  if (ct.type == 'C') return ct.weightsOnly ? ct.textLength : 2 * ct.textLength;
  return ct.type == 'L' ? 1 : 8;
}

TagInfo Table::tagInfoOf(const TagSpec& tagSpec, const CompiledTag& ct) const {
  TagInfo info;
  info.name = upperAscii(tagSpec.name.empty() ? baseName() : tagSpec.name);
  info.keyExpr = tagSpec.key;
  info.forExpr = tagSpec.forExpr;
  info.descending = tagSpec.descending;
  info.unique = tagSpec.unique;
  info.keyType = ct.type;
  info.keyLength = static_cast<uint16_t>(keyLengthOf(ct));
  return info;
}

void Table::buildTags(Cdx& cdx, const std::vector<TagSpec>& specs) {
  for (const TagSpec& tagSpec : specs) {
    CompiledTag ct = compileTag(tagSpec.key, tagSpec.forExpr);
    TagInfo info = tagInfoOf(tagSpec, ct);
    tags_.push_back(std::move(ct));
    const int i = static_cast<int>(tags_.size()) - 1;
    auto entries = collectKeys(i, tagSpec.unique);
    cdx.addTag(info, entries);
  }
}

void Table::createIndex(const std::vector<TagSpec>& specs) {
  requireExclusive("crear su índice");
  fs::path p(dbf_->path());
  std::string cdxPath;
  if (cdx_) {
    cdxPath = cdx_->path();
    cdx_->close();
    cdx_.reset();
  } else {
    cdxPath = findFile(p.parent_path().string(), p.stem().string() + ".CDX");
  }
  std::error_code ec;
  fs::remove(cdxPath, ec);
  tags_.clear();
  unique_.clear();
  auto cdx = Cdx::create(cdxPath, OpenMode::Exclusive);
  buildTags(*cdx, specs);
  cdx->flush();
  cdx_ = std::move(cdx);
  dbf_->setStructuralIndex(true);
  dbf_->flush();
  compileTags();
  ++version_;
}

void Table::createSingleIndex(const std::string& idxPath, const TagSpec& tagSpec) {
  if (cdx_) {
    cdx_->close();
    cdx_.reset();
  }
  std::error_code ec;
  fs::remove(idxPath, ec);
  tags_.clear();
  unique_.clear();
  CompiledTag ct = compileTag(tagSpec.key, tagSpec.forExpr);
  TagInfo info = tagInfoOf(tagSpec, ct);
  tags_.push_back(std::move(ct));
  auto entries = collectKeys(0, tagSpec.unique);
  cdx_ = Cdx::createSingle(idxPath, info, entries);
  compileTags();
  ++version_;
}

void Table::reindex() {
  if (!cdx_) return;
  requireExclusive("reconstruir su índice");
  std::vector<TagSpec> specs;
  for (int i = 0; i < cdx_->tagCount(); ++i) {
    const TagInfo& t = cdx_->tag(i);
    specs.push_back(TagSpec{t.name, t.keyExpr, t.forExpr, t.descending, t.unique});
  }
  if (cdx_->single()) {
    std::string path = cdx_->path();
    createSingleIndex(path, specs.front());
  } else {
    createIndex(specs);
  }
}

void Table::read(uint32_t recno, std::string& rec) { dbf_->readRecord(recno, rec); }

Table::Holders& Table::uniqueHolders(int i) {
  // Staleness (another program's change) is checked once per write, before this write moves
  // the generation on; see append() and write().
  UniqueMap& um = unique_[i];
  if (!um.built) {
    um.holders.clear();
    const uint32_t n = dbf_->recordCount();
    um.holders.reserve(n);
    std::string rec, key;
    for (uint32_t r = 1; r <= n; ++r) {
      dbf_->readRecord(r, rec);
      if (keyOf(i, rec, r, key)) um.holders[key].push_back(r);  // in record order: sorted
    }
    um.built = true;
  }
  return um.holders;
}

namespace {
void addHolder(std::vector<uint32_t>& recs, uint32_t recno) {
  auto at = std::lower_bound(recs.begin(), recs.end(), recno);
  if (at == recs.end() || *at != recno) recs.insert(at, recno);
}
}  // namespace

void Table::insertKey(int i, const std::string& key, uint32_t recno, IndexPos* pos) {
  if (cdx_->tag(i).unique) {
    auto it = unique_.find(i);
    if (it != unique_.end() && it->second.built) addHolder(it->second.holders[key], recno);
  }
  cdx_->insert(i, key, recno, pos);
}

void Table::removeKey(int i, const std::string& key, uint32_t recno) {
  const bool wasHolder = cdx_->remove(i, key, recno);
  if (!cdx_->tag(i).unique) return;
  auto& holders = uniqueHolders(i);
  auto it = holders.find(key);
  if (it == holders.end()) return;
  auto& recs = it->second;
  auto at = std::lower_bound(recs.begin(), recs.end(), recno);
  if (at != recs.end() && *at == recno) recs.erase(at);
  if (recs.empty()) {
    holders.erase(it);
  } else if (wasHolder) {
    cdx_->insert(i, key, recs.front());
  }
}

uint32_t Table::append(const std::string& rec) { return append(rec, -1, nullptr); }

uint32_t Table::append(const std::string& rec, int standTag, IndexPos* pos) {
  // Appends of other copies hold the header lock only for a moment: wait for it a while, as
  // an append never asks the user.
  bool locked = lockHeader();
  for (int i = 0; !locked && i < 25000; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    locked = lockHeader();
  }
  if (!locked)
    throw DbError(DbError::Kind::Locked, "No es posible añadir un registro a " + name() + ": la tabla está bloqueada por otro usuario.");
  uint32_t recno = 0;
  try {
    IndexWriteLock guard(cdx_.get());
    // The unique maps must be checked before this write moves the generation on.
    for (auto& [i, um] : unique_)
      if (um.built && um.generation != cdx_->generation()) um.built = false;
    recno = dbf_->appendRecord(rec);
    std::string& key = keyScratch_;
    const int n = static_cast<int>(tags_.size());
    if (standTag < 0 || standTag >= n || !pos) standTag = -1;
    for (int i = 0; i < n; ++i)
      if (i != standTag && keyOf(i, rec, recno, key)) insertKey(i, key, recno);
    // The cursor's own tag goes last, so that no later insertion makes its position stale.
    if (standTag >= 0) {
      pos->tag = -1;  // a fresh position, but for the key's buffer
      pos->valid = false;
      pos->key.clear();
      pos->recno = pos->page = 0;
      pos->slot = 0;
      pos->generation = 0;
      if (keyOf(standTag, rec, recno, key))
        insertKey(standTag, key, recno, pos);
      else
        keyOf(standTag, rec, recno, key, true);
      if (!pos->valid) {
        pos->tag = standTag;
        pos->key = key;
        pos->recno = recno;
      }
    }
  } catch (...) {
    unlockHeader();
    throw;
  }
  unlockHeader();
  if (cdx_)
    for (auto& [i, um] : unique_) um.generation = cdx_->generation();
  ++version_;
  return recno;
}

void Table::write(uint32_t recno, const std::string& rec) {
  if (dbf_->mode() == OpenMode::Shared && !isLocked(recno))
    throw DbError(DbError::Kind::Usage, "Escritura sin bloqueo del registro " + std::to_string(recno) + " de " + name() + ".");
  {
    IndexWriteLock guard(cdx_.get());
    for (auto& [i, um] : unique_)
      if (um.built && um.generation != cdx_->generation()) um.built = false;
    std::string& old = oldScratch_;
    dbf_->readRecord(recno, old);
    auto& oldKeys = oldKeysScratch_;
    if (oldKeys.size() < tags_.size()) oldKeys.resize(tags_.size());
    for (int i = 0; i < static_cast<int>(tags_.size()); ++i)
      oldKeys[static_cast<size_t>(i)].first = keyOf(i, old, recno, oldKeys[static_cast<size_t>(i)].second);
    dbf_->writeRecord(recno, rec);
    std::string& key = keyScratch_;
    for (int i = 0; i < static_cast<int>(tags_.size()); ++i) {
      const bool has = keyOf(i, rec, recno, key);
      const auto& [had, oldKey] = oldKeys[static_cast<size_t>(i)];
      if (had == has && (!has || key == oldKey)) continue;
      if (had) removeKey(i, oldKey, recno);
      if (has) insertKey(i, key, recno);
    }
  }
  if (cdx_)
    for (auto& [i, um] : unique_) um.generation = cdx_->generation();
  ++version_;
}

bool Table::lock(uint32_t recno) {
  if (dbf_->mode() == OpenMode::Exclusive || isLocked(recno)) {
    locked_.insert(recno);
    return true;
  }
  if (!dbf_->lockRecord(recno)) return false;
  locked_.insert(recno);
  return true;
}

void Table::unlock(uint32_t recno) {
  if (locked_.erase(recno) && dbf_->mode() == OpenMode::Shared) dbf_->unlockRecord(recno);
}

void Table::unlockAll() {
  if (dbf_->mode() == OpenMode::Shared)
    for (uint32_t r : locked_) dbf_->unlockRecord(r);
  locked_.clear();
}

bool Table::lockHeader() {
  if (headerLocks_ == 0 && dbf_->mode() == OpenMode::Shared && !dbf_->lockHeader()) return false;
  ++headerLocks_;
  return true;
}

void Table::unlockHeader() {
  if (headerLocks_ == 0) return;
  if (--headerLocks_ == 0 && dbf_->mode() == OpenMode::Shared) dbf_->unlockHeader();
}

bool Table::lockFile() { return dbf_->lockFile(); }
void Table::unlockFile() { dbf_->unlockFile(); }

void Table::pack() {
  requireExclusive("compactarla");
  std::vector<uint32_t> keep;
  const uint32_t n = dbf_->recordCount();
  keep.reserve(n);
  std::string rec;
  for (uint32_t r = 1; r <= n; ++r) {
    dbf_->readRecord(r, rec);
    if (!Dbf::isDeleted(rec)) keep.push_back(r);
  }
  dbf_->compact(keep);
  reindex();
  ++version_;
}

void Table::zap() {
  requireExclusive("vaciarla");
  dbf_->zap();
  reindex();
  ++version_;
}

void Table::flush() {
  dbf_->flush();
  if (cdx_) cdx_->flush();
}

void Table::close() {
  if (!dbf_) return;
  unlockAll();
  if (cdx_) {
    cdx_->flush();
    cdx_->close();
    cdx_.reset();
  }
  dbf_->flush();
  dbf_->close();
  dbf_.reset();
}

}  // namespace platform::db
