#include "platform/db/table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <exception>
#include <functional>
#include <utility>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/core/strings.h"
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

// A key with DESCEND() parts: those parts' collation weights (and, in a whole key, their bytes)
// inverted, so that they sort in reverse whatever the rest of the key does. `chars` is the
// number of characters the key was made of: weights first, then (`withBytes`) the bytes.
void invertSpans(std::string& key, size_t chars, bool withBytes, const std::vector<std::pair<size_t, size_t>>& spans) {
  for (const auto& [from, to] : spans) {
    for (size_t i = from; i < to && i < chars; ++i) {
      key[i] = static_cast<char>(0xFF - static_cast<unsigned char>(key[i]));
      if (withBytes) key[chars + i] = static_cast<char>(0xFF - static_cast<unsigned char>(key[chars + i]));
    }
  }
}

// Names upper-cased as ASCII only: a Latin-1 locale must not change an accented byte.
using platform::core::upperAscii;

// The index side of one record change: the index's write lock for its duration, then either
// commit() or, when anything on the way failed, the index forgets the change. Never throws from
// its destructor.
class IndexUpdate {
 public:
  IndexUpdate(Cdx* cdx, bool shared) : cdx_(cdx), shared_(shared) {
    if (cdx_) cdx_->lockWrite();
  }
  ~IndexUpdate() {
    if (cdx_) cdx_->abandonWrite();
  }
  IndexUpdate(const IndexUpdate&) = delete;
  IndexUpdate& operator=(const IndexUpdate&) = delete;

  // Before the record is written. Exclusive opens keep the change in memory until the table is
  // flushed (Table::flush prepares the index then).
  void prepare() {
    if (cdx_ && shared_) cdx_->prepareWrite();
  }
  // After the record is written: the index writes its pages (shared). If that fails the index
  // has already dealt with it (taken the change back, or marked itself for a rebuild).
  void commit() {
    if (Cdx* c = std::exchange(cdx_, nullptr)) c->unlock();
  }

 private:
  Cdx* cdx_;
  bool shared_;
};

// The journal of one shared save (Dbf::beginSave): taken for a scope, removed by end() once the
// save is on disk, left for the next start when the scope ends without it. Nothing to do for
// exclusive opens, whose cache journals as it writes back.
class SaveJournal {
 public:
  SaveJournal(Dbf& dbf, bool shared) : dbf_(shared ? &dbf : nullptr) {
    if (dbf_) dbf_->beginSave();
  }
  ~SaveJournal() {
    if (dbf_) dbf_->abandonSave();
  }
  SaveJournal(const SaveJournal&) = delete;
  SaveJournal& operator=(const SaveJournal&) = delete;

  void keep(uint32_t recno, std::string_view old) {
    if (dbf_) dbf_->keepRecord(recno, old);
  }
  // On disk before the save's first write. A journal that could not be written protects nothing
  // and goes: the save stops before touching the table.
  void write() {
    if (!dbf_) return;
    try {
      dbf_->writeJournal();
    } catch (...) {
      try {
        dbf_->endSave();
      } catch (...) {
        dbf_->abandonSave();
      }
      dbf_ = nullptr;
      throw;
    }
  }
  void end() {
    if (Dbf* d = std::exchange(dbf_, nullptr)) d->endSave();
  }
  // The table is as it was before the save (its old record written back after a refused write):
  // the journal has nothing left to put back, and left behind it would make the next start
  // undo a save that never happened and rebuild the index for it.
  void dropQuietly() noexcept {
    Dbf* d = std::exchange(dbf_, nullptr);
    if (!d) return;
    try {
      d->endSave();
    } catch (...) {
      d->abandonSave();
    }
  }

 private:
  Dbf* dbf_;
};

// Tells, once the save is over and its locks are gone, of another copy's unfinished save that
// this one undid on its way.
class TellRecovered {
 public:
  explicit TellRecovered(Dbf& dbf) : dbf_(dbf) {}
  ~TellRecovered() { dbf_.tellRecovered(); }
  TellRecovered(const TellRecovered&) = delete;
  TellRecovered& operator=(const TellRecovered&) = delete;

 private:
  Dbf& dbf_;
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
    const FieldInfo& f = dbf_.fields()[static_cast<size_t>(i)];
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
  return openWith(dbfPath, mode, withIndex, nullptr);
}

std::shared_ptr<Table> Table::openChecked(const std::string& dbfPath, OpenMode mode, std::string& indexProblem) {
  indexProblem.clear();
  return openWith(dbfPath, mode, true, &indexProblem);
}

std::shared_ptr<Table> Table::openWith(const std::string& dbfPath, OpenMode mode, bool withIndex,
                                       std::string* indexProblem) {
  std::shared_ptr<Table> t(new Table());
  t->dbf_ = Dbf::open(dbfPath, mode);
  t->schema_ = std::make_unique<FieldSchema>(*t->dbf_);
  if (withIndex && t->dbf_->structuralIndex()) {
    fs::path p(dbfPath);
    std::string cdxPath = findFile(p.parent_path().string(), p.stem().string() + ".CDX");
    std::error_code ec;
    if (fs::exists(cdxPath, ec)) {
      try {
        t->cdx_ = Cdx::open(cdxPath, mode);
        t->compileTags();
        if (mode == OpenMode::Shared) {
          if (!t->cdx_->single()) t->cdx_->setMender([table = t.get()] { table->mendIndex(); });
          try {
            t->use_ = UseMark::take(dbfPath);
          } catch (const DbError&) {
            // a folder where the mark cannot be kept: the next start checks the table through
          }
        }
      } catch (const DbError& e) {
        if (!indexProblem || e.kind() != DbError::Kind::Damaged) throw;
        *indexProblem = e.what();
        t->cdx_.reset();  // its destructor closes it without a word
        t->tags_.clear();
        t->unique_.clear();
      }
    }
  }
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
  // A compiled expression is an immutable tree over this table's fields: the grids that open on
  // the table again and again share theirs.
  if (auto it = compiled_.find(text); it != compiled_.end()) return it->second;
  try {
    expr::Expression e = expr::Expression::compile(text, schema_.get());
    if (compiled_.size() < kCompiledKept) compiled_.emplace(std::string(text), e);
    return e;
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
    std::vector<expr::Expression::KeyPart> parts = ct.key.keyParts();
    if (std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.descending; })) {
      ct.parts = std::move(parts);
      RecordView view(*dbf_, blank, 0);
      std::string text;
      keyText(ct, view, text, ct.blankSpans);
    }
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
      if (info.foreign || info.keyType != ct.type || info.keyLength != keyLengthOf(ct) ||
          info.descendParts != !ct.parts.empty())
        throw DbError(DbError::Kind::Damaged, "la clave no está en el formato de este programa");
      tags_.push_back(std::move(ct));
    } catch (const DbError& e) {
      throw DbError(DbError::Kind::Damaged, "El índice " + cdx_->name() + " no corresponde a la tabla " + name() +
                                                " (etiqueta " + info.name + "): " + e.what());
    }
  }
}

bool Table::keyOf(int i, std::string_view rec, uint32_t recno, std::string& key, bool ignoreFor) const {
  return keyOf(tags_[static_cast<size_t>(i)], rec, recno, key, ignoreFor);
}

bool Table::keyOf(const CompiledTag& ct, std::string_view rec, uint32_t recno, std::string& key, bool ignoreFor) const {
  RecordView view(*dbf_, rec, recno);
  if (!ignoreFor && ct.liveOnly) {
    if (Dbf::isDeleted(rec)) return false;
  } else if (!ignoreFor && ct.cond) {
    expr::Value c = ct.cond->eval(&view);
    if (c.type != expr::Type::Logical || !c.log) return false;
  }
  thread_local expr::Value v;
  thread_local std::vector<std::pair<size_t, size_t>> spans;
  if (ct.parts.empty())
    ct.key.eval(&view, v);
  else
    keyText(ct, view, v.str, spans);
  key.clear();
  if (ct.type == 'C') {
    v.str.resize(static_cast<size_t>(ct.textLength), ' ');
    if (ct.weightsOnly)
      text::appendSpanishWeights(v.str, key);
    else
      text::appendSpanishKey(v.str, key);
    if (!ct.parts.empty()) invertSpans(key, v.str.size(), !ct.weightsOnly, spans);
  } else {
    keys::appendValue(v, key);
  }
  return true;
}

void Table::keyText(const CompiledTag& ct, const expr::Record& record, std::string& text,
                    std::vector<std::pair<size_t, size_t>>& spans) const {
  thread_local expr::Value part;
  text.clear();
  spans.clear();
  for (const auto& p : ct.parts) {
    p.text.eval(&record, part);
    const size_t from = text.size();
    text += part.str;
    if (p.descending) spans.emplace_back(from, text.size());
  }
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
    std::string unturned;
    if (!ct.parts.empty()) {
      // The sought text holds its descending parts as DESCEND() gives them: turned back, they
      // are collated and inverted as the keys are.
      unturned.assign(s);
      for (const auto& [from, to] : ct.blankSpans)
        for (size_t i = from; i < to && i < unturned.size(); ++i)
          unturned[i] = static_cast<char>((256 - static_cast<unsigned char>(unturned[i])) & 0xFF);
      s = unturned;
    }
    const bool whole = static_cast<int>(s.size()) >= ct.textLength && !ct.weightsOnly;
    if (whole) {
      s = s.substr(0, static_cast<size_t>(ct.textLength));
      text::appendSpanishKey(s, key);
    } else {
      text::appendSpanishWeights(s, key);
    }
    if (!ct.parts.empty()) invertSpans(key, s.size(), whole, ct.blankSpans);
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

std::vector<SortedKeys> Table::gatherKeys(const std::vector<CompiledTag>& tags, const std::vector<bool>& unique) {
  // One pass over the records for every tag: each record is read once, whatever the tags.
  std::vector<SortedKeys> out;
  const uint32_t n = dbf_->recordCount();
  for (const CompiledTag& ct : tags) {
    out.emplace_back(keyLengthOf(ct));
    out.back().reserve(n);
  }
  std::string rec, key;
  for (uint32_t r = 1; r <= n; ++r) {
    dbf_->readRecord(r, rec);
    for (size_t i = 0; i < tags.size(); ++i)
      if (keyOf(tags[i], rec, r, key)) out[i].add(key, r);
  }
  for (size_t i = 0; i < tags.size(); ++i) out[i].sort(unique[i]);
  return out;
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
  info.descendParts = !ct.parts.empty();
  return info;
}

void Table::replaceIndexFile(const std::string& path, const std::function<std::unique_ptr<Cdx>(const std::string&)>& build,
                             bool structural) {
  // The new file is built beside the old one and takes its place only once complete: a failure
  // on the way (a full disk...) leaves the table with the index it had.
  const std::string fresh = path + ".tmp";
  std::error_code ec;
  fs::remove(fresh, ec);
  try {
    auto built = build(fresh);
    built->flush();
    built->close();
  } catch (...) {
    fs::remove(fresh, ec);
    throw;
  }
  // The records the new index points at reach the disk before it replaces the old one. A
  // header that announces an index not yet in place is harmless: a table whose index file is
  // missing opens without it and the start-up builds it.
  if (structural && !dbf_->structuralIndex()) dbf_->setStructuralIndex(true);
  dbf_->flush();
  if (cdx_) {
    try {
      cdx_->close();
    } catch (const DbError&) {
      // the old index is being replaced: what it failed to write no longer matters
    }
    cdx_.reset();
  }
  tags_.clear();
  unique_.clear();
  try {
    File::rename(fresh, path);
    // For good before anything vouches for it: a power cut must not bring the old index back
    // under a mark that says the table's index is sound.
    File::syncFolderOf(path);
  } catch (const DbError& e) {
    fs::remove(fresh, ec);
    throw DbError(DbError::Kind::Io, "No se puede poner en su sitio el índice " + fs::path(path).filename().string() +
                                         " de " + name() + ": " + e.what());
  }
  cdx_ = Cdx::open(path, OpenMode::Exclusive);
}

void Table::createIndex(const std::vector<TagSpec>& specs) {
  requireExclusive("crear su índice");
  fs::path p(dbf_->path());
  const std::string cdxPath = cdx_ ? cdx_->path() : findFile(p.parent_path().string(), p.stem().string() + ".CDX");
  std::vector<CompiledTag> compiled;
  std::vector<TagInfo> infos;
  std::vector<bool> unique;
  for (const TagSpec& tagSpec : specs) {
    compiled.push_back(compileTag(tagSpec.key, tagSpec.forExpr));
    infos.push_back(tagInfoOf(tagSpec, compiled.back()));
    unique.push_back(tagSpec.unique);
  }
  replaceIndexFile(cdxPath, [&](const std::string& path) {
    std::vector<SortedKeys> keys = gatherKeys(compiled, unique);
    auto cdx = Cdx::create(path, OpenMode::Exclusive);
    for (size_t i = 0; i < infos.size(); ++i) cdx->addTag(infos[i], keys[i]);
    return cdx;
  }, true);
  compileTags();
  ++version_;
}

void Table::createSingleIndex(const std::string& idxPath, const TagSpec& tagSpec) {
  CompiledTag ct = compileTag(tagSpec.key, tagSpec.forExpr);
  const TagInfo info = tagInfoOf(tagSpec, ct);
  std::vector<CompiledTag> compiled;
  compiled.push_back(std::move(ct));
  replaceIndexFile(idxPath, [&](const std::string& path) {
    std::vector<SortedKeys> keys = gatherKeys(compiled, {tagSpec.unique});
    return Cdx::createSingle(path, info, keys.front());
  }, false);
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

std::string Table::checkIndex() {
  if (!cdx_) return {};
  const std::string file = cdx_->name();
  try {
    const uint32_t n = dbf_->recordCount();
    // Records each tag should hold, where the count is known without making every key: the
    // live ones for the tags of "!DELETED()", all of them for a tag without a condition.
    uint32_t live = 0;
    std::string rec;
    for (uint32_t r = 1; r <= n; ++r) {
      dbf_->readRecord(r, rec);
      if (!Dbf::isDeleted(rec)) ++live;
    }
    std::string key;
    for (int i = 0; i < tagCount(); ++i) {
      const CompiledTag& ct = tags_[static_cast<size_t>(i)];
      const TagInfo& info = cdx_->tag(i);
      const std::string where = "El índice " + file + " no corresponde a la tabla " + name() + " (etiqueta " + info.name + "): ";
      // One walk along the leaves counts the keys and meets every page a scan would, each in
      // order (a page out of place or out of order is reported as damage, never followed).
      uint32_t keys = 0;
      IndexPos p, first;
      for (bool ok = cdx_->first(i, p); ok; ok = cdx_->next(p))
        if (keys++ == 0) first = p;
      if (ct.liveOnly || !ct.cond) {
        const uint32_t want = ct.liveOnly ? live : n;
        if (info.unique ? keys > want || (want > 0 && keys == 0) : keys != want)
          return where + "tiene " + std::to_string(keys) + " claves para " + std::to_string(want) + " registros.";
      }
      if (keys == 0) continue;
      for (bool top : {true, false}) {
        if (!top && !cdx_->last(i, p)) return where + "no tiene última clave.";
        const IndexPos& at = top ? first : p;
        if (at.recno < 1 || at.recno > n)
          return where + "señala el registro " + std::to_string(at.recno) + ", que no existe.";
        dbf_->readRecord(at.recno, rec);
        if (!keyOf(i, rec, at.recno, key) || key != at.key)
          return where + "la clave del registro " + std::to_string(at.recno) + " no es la que guarda.";
      }
    }
  } catch (const DbError& e) {
    if (e.kind() != DbError::Kind::Damaged && e.kind() != DbError::Kind::Usage) throw;
    return e.what();
  }
  return {};
}

std::string Table::checkIndexDeeply() {
  if (!cdx_) return {};
  const std::string file = cdx_->name();
  try {
    const uint32_t n = dbf_->recordCount();
    std::vector<bool> unique;
    for (int i = 0; i < tagCount(); ++i) unique.push_back(cdx_->tag(i).unique);
    // What a rebuild would write, entry by entry, against what the file holds.
    const std::vector<SortedKeys> want = gatherKeys(tags_, unique);
    std::string rec, key;
    for (int i = 0; i < tagCount(); ++i) {
      const TagInfo& info = cdx_->tag(i);
      const std::string where = "El índice " + file + " no corresponde a la tabla " + name() + " (etiqueta " + info.name + "): ";
      const SortedKeys& w = want[static_cast<size_t>(i)];
      const size_t length = static_cast<size_t>(w.keyLength());
      size_t at = 0;
      IndexPos p, found;
      for (bool ok = cdx_->first(i, p); ok; ok = cdx_->next(p), ++at) {
        const std::string entry = "su entrada " + std::to_string(at + 1);
        if (at >= w.size()) return where + "tiene más claves que registros le corresponden (" + std::to_string(w.size()) + ").";
        if (p.key.size() != length || std::memcmp(p.key.data(), w.key(at), length) != 0)
          return where + entry + " no guarda la clave de ningún registro en ese lugar.";
        // The walk goes along the leaves; a search comes down from the root, through the pages
        // above them: each entry must be found that way too.
        if (!cdx_->find(i, p.key, p.recno, found))
          return where + entry + " (registro " + std::to_string(p.recno) + ") no se encuentra al buscar su clave.";
        if (p.recno == w.recno(at)) continue;
        // A unique tag keeps one record of each key, not always the first: the one it names
        // must have that key.
        if (!info.unique || p.recno < 1 || p.recno > n)
          return where + entry + " señala el registro " + std::to_string(p.recno) + " en lugar del " +
                 std::to_string(w.recno(at)) + ".";
        dbf_->readRecord(p.recno, rec);
        if (!keyOf(i, rec, p.recno, key) || key != p.key)
          return where + entry + " señala el registro " + std::to_string(p.recno) + ", que no tiene esa clave.";
      }
      if (at != w.size())
        return where + "tiene " + std::to_string(at) + " claves para " + std::to_string(w.size()) + " registros.";
    }
  } catch (const DbError& e) {
    if (e.kind() != DbError::Kind::Damaged && e.kind() != DbError::Kind::Usage) throw;
    return e.what();
  }
  return {};
}

void Table::read(uint32_t recno, std::string& rec) {
  if (readDepth_ > 0) syncSession();
  dbf_->readRecord(recno, rec);
}

uint32_t Table::recordCount() {
  if (readDepth_ > 0) syncSession();
  return dbf_->recordCount();
}

void Table::beginRead(bool lazily) {
  ++readDepth_;
  if (lazily) return;
  try {
    holdSession();
  } catch (...) {
    --readDepth_;
    throw;
  }
}

void Table::endRead() {
  if (readDepth_ == 0 || --readDepth_ > 0) return;
  releaseSession();
}

// Taken under the append lock too: appenders take the append lock before the index's, so holding
// both in that order keeps no one waiting on us who holds what we wait for (lockHeader lets the
// read lock go before it asks for the append lock, never the other way round).
void Table::holdSession() {
  if (sessionLocked_ || readDepth_ == 0 || !cdx_ || !dbf_ || dbf_->mode() != OpenMode::Shared) return;
  cdx_->lockRead();
  sessionLocked_ = true;
  sessionStamp_ = cdx_->changesSeen();
  dbf_->beginCachedReads(sessionStamp_);
}

void Table::releaseSession() {
  if (!sessionLocked_) return;
  sessionLocked_ = false;
  if (dbf_) dbf_->endCachedReads();
  if (cdx_) cdx_->unlock();
}

// A write of this program inside the session may have let the read lock go for a moment (the
// index's write lock is never an upgrade): what another program changed then shows in the index's
// count of changes seen, and the record cache starts again.
void Table::syncSession() {
  if (!sessionLocked_) {
    holdSession();
    return;
  }
  const uint64_t seen = cdx_->changesSeen();
  if (seen == sessionStamp_) return;
  sessionStamp_ = seen;
  dbf_->beginCachedReads(seen);
}

// With the index's write lock, which proves the writer of its half-written update gone: that
// writer's save is undone from its journal (under the save lock, as any save would), then every
// tag is made again from the records as they stand and written where the index lies.
void Table::mendIndex() {
  dbf_->beginSave();
  dbf_->endSave();
  rebuildHeldIndex();
}

void Table::rebuildHeldIndex() {
  dbf_->endCachedReads();  // the records as the file holds them, not as a session read them
  std::vector<bool> unique;
  for (int i = 0; i < tagCount(); ++i) unique.push_back(cdx_->tag(i).unique);
  cdx_->rebuildInPlace(gatherKeys(tags_, unique));
  undoneMended_ = dbf_->undone();
  forgetUniqueMaps();
}

void Table::mendAfterUndo() {
  if (!cdx_ || dbf_->mode() != OpenMode::Shared || dbf_->undone() == undoneMended_) return;
  rebuildHeldIndex();
  if (sessionLocked_) syncSession();
}

void Table::settleBeforeAppend() {
  if (dbf_->mode() != OpenMode::Shared) return;
  std::error_code ec;
  if (fs::exists(Journal::pathFor(dbf_->path()), ec)) settleHeld();
}

void Table::keysOutOfStep() noexcept {
  if (!cdx_ || dbf_->mode() != OpenMode::Shared) return;
  cdx_->abandonWritten();
  // Should the mark not have reached the disk, the next start checks the index through.
  UseMark::markInDoubt(dbf_->path());
}

void Table::announceQuietly() {
  if (!cdx_ || dbf_->mode() != OpenMode::Shared) return;
  try {
    cdx_->lockWrite();
    cdx_->touch();
    cdx_->unlock();
  } catch (...) {
    // an index that cannot take this write is refused by every program anyway
  }
}

ReadSession::ReadSession(std::shared_ptr<Table> table) : ReadSession(std::vector<std::shared_ptr<Table>>{std::move(table)}) {}

ReadSession::ReadSession(std::vector<std::shared_ptr<Table>> tables) {
  tables_.reserve(tables.size());
  try {
    for (auto& t : tables) {
      if (!t) continue;
      t->beginRead(true);
      tables_.push_back(std::move(t));
    }
  } catch (...) {
    for (auto& t : tables_) t->endRead();
    throw;
  }
}

ReadSession::~ReadSession() {
  for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
    try {
      (*it)->endRead();
    } catch (...) {
      // ending a read lock only releases it; the next lock reports what is wrong
    }
  }
}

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
  TellRecovered tell(*dbf_);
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
    recno = appendLocked(rec, standTag, pos);
  } catch (...) {
    unlockHeader();
    throw;
  }
  unlockHeader();
  ++version_;
  return recno;
}

// All or nothing: the keys go into the index (in memory) first, then the record into the table,
// then the index's pages to disk. A failure before the record is written leaves both as they
// were; a failure of the index's own write takes the record back out.
uint32_t Table::appendLocked(const std::string& rec, int standTag, IndexPos* pos) {
  const bool shared = dbf_->mode() == OpenMode::Shared;
  holdUseMark();
  settleBeforeAppend();
  // Under the append lock no other program appends: the record gets the next number.
  const uint32_t recno = dbf_->recordCount() + 1;
  dbf_->prepareAppend();
  const int n = static_cast<int>(tags_.size());
  if (standTag < 0 || standTag >= n || !pos) standTag = -1;
  // The keys are made before anything changes: an expression that fails changes nothing.
  auto& keys = newKeysScratch_;
  if (keys.size() < tags_.size()) keys.resize(tags_.size());
  for (int i = 0; i < n; ++i) {
    auto& [has, key] = keys[static_cast<size_t>(i)];
    has = keyOf(i, rec, recno, key);
    if (!has && i == standTag) keyOf(i, rec, recno, key, true);  // where the cursor stands meanwhile
  }
  {
    IndexUpdate update(cdx_.get(), shared);
    // Records read from here on (a unique tag's holders) must be the file's as of this lock.
    if (sessionLocked_) syncSession();
    // The unique maps must be checked before this write moves the generation on.
    for (auto& [i, um] : unique_)
      if (um.built && um.generation != cdx_->generation()) um.built = false;
    // A single append needs no journal of its own (its count is written after its record, in
    // one write), but it must not write past another copy's unfinished save: its journal is
    // undone first, under the save lock.
    SaveJournal journal(*dbf_, shared);
    mendAfterUndo();
    try {
      for (int i = 0; i < n; ++i) {
        const auto& [has, key] = keys[static_cast<size_t>(i)];
        if (i != standTag && has) insertKey(i, key, recno);
        if (has && cdx_->tag(i).unique) cdx_->touch();  // see writeOver()
      }
      if (cdx_ && shared) cdx_->touch();  // see writeOver()
      // The cursor's own tag goes last, so that no later insertion makes its position stale.
      if (standTag >= 0) {
        const auto& [has, key] = keys[static_cast<size_t>(standTag)];
        pos->tag = -1;  // a fresh position, but for the key's buffer
        pos->valid = false;
        pos->key.clear();
        pos->recno = pos->page = 0;
        pos->slot = 0;
        pos->generation = 0;
        if (has) insertKey(standTag, key, recno, pos);
        if (!pos->valid) {
          pos->tag = standTag;
          pos->key = key;
          pos->recno = recno;
        }
      }
      update.prepare();
      const uint32_t got = dbf_->appendRecord(rec);
      if (got != recno) {
        undoAppendQuietly(got);
        throw DbError(DbError::Kind::Locked, "Otro programa ha añadido registros a " + name() +
                                                 " sin respetar su bloqueo; no se ha guardado el registro.");
      }
    } catch (...) {
      forgetUniqueMaps();
      throw;  // the update's end takes the keys back
    }
    try {
      journal.end();
      update.commit();
    } catch (...) {
      undoAppendQuietly(recno);
      keysOutOfStep();
      announceQuietly();
      forgetUniqueMaps();
      throw;
    }
  }
  if (cdx_)
    for (auto& [i, um] : unique_) um.generation = cdx_->generation();
  return recno;
}

uint32_t Table::appendMany(const std::string& records, uint32_t count) {
  if (count == 0) return 0;
  if (count == 1) return append(records);
  TellRecovered tell(*dbf_);
  bool locked = lockHeader();
  for (int i = 0; !locked && i < 25000; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    locked = lockHeader();
  }
  if (!locked)
    throw DbError(DbError::Kind::Locked, "No es posible añadir registros a " + name() + ": la tabla está bloqueada por otro usuario.");
  uint32_t first = 0;
  try {
    first = appendManyLocked(records, count);
  } catch (...) {
    unlockHeader();
    throw;
  }
  unlockHeader();
  ++version_;
  return first;
}

// As appendLocked, for many: every key made first, all entered under one index update, the
// records written in one go, then the index's pages; a failure anywhere takes all of it back.
uint32_t Table::appendManyLocked(const std::string& records, uint32_t count) {
  const bool shared = dbf_->mode() == OpenMode::Shared;
  const size_t length = dbf_->recordLength();
  if (records.size() != size_t{count} * length)
    throw DbError(DbError::Kind::Usage, "Registros de longitud distinta de la de " + name() + ".");
  holdUseMark();
  settleBeforeAppend();
  const uint32_t first = dbf_->recordCount() + 1;
  const int n = static_cast<int>(tags_.size());
  std::vector<std::vector<std::pair<uint32_t, std::string>>> byTag(static_cast<size_t>(n));
  std::string key;
  for (uint32_t k = 0; k < count; ++k) {
    const std::string_view rec(records.data() + size_t{k} * length, length);
    for (int i = 0; i < n; ++i)
      if (keyOf(i, rec, first + k, key)) byTag[static_cast<size_t>(i)].emplace_back(first + k, key);
  }
  {
    IndexUpdate update(cdx_.get(), shared);
    // Records read from here on (a unique tag's holders) must be the file's as of this lock.
    if (sessionLocked_) syncSession();
    for (auto& [i, um] : unique_)
      if (um.built && um.generation != cdx_->generation()) um.built = false;
    // All or none across a kill or a power cut: the count before the records is on disk first.
    SaveJournal journal(*dbf_, shared);
    mendAfterUndo();
    try {
      for (int i = 0; i < n; ++i) {
        for (const auto& [recno, k] : byTag[static_cast<size_t>(i)]) insertKey(i, k, recno);
        if (!byTag[static_cast<size_t>(i)].empty() && cdx_->tag(i).unique) cdx_->touch();  // see writeOver()
      }
      if (cdx_ && shared) cdx_->touch();  // see writeOver()
      journal.write();
      update.prepare();
      const uint32_t got = dbf_->appendRecords(records, count);
      if (got != first) {
        try {
          dbf_->undoAppends(got);
        } catch (...) {
        }
        throw DbError(DbError::Kind::Locked, "Otro programa ha añadido registros a " + name() +
                                                 " sin respetar su bloqueo; no se han guardado los registros.");
      }
    } catch (...) {
      forgetUniqueMaps();
      throw;  // the update's end takes the keys back
    }
    try {
      if (shared && !grouped_) syncInsideSave();
      journal.end();
      update.commit();
    } catch (...) {
      try {
        dbf_->undoAppends(first);
      } catch (...) {
        // the index is marked for a rebuild; the failure being reported is the one that matters
      }
      keysOutOfStep();
      announceQuietly();
      forgetUniqueMaps();
      throw;
    }
  }
  if (cdx_)
    for (auto& [i, um] : unique_) um.generation = cdx_->generation();
  return first;
}

void Table::undoAppendQuietly(uint32_t recno) {
  try {
    dbf_->undoAppend(recno);
  } catch (...) {
    // the failure being reported is the one that matters; the index is marked for a rebuild
  }
}

void Table::forgetUniqueMaps() {
  for (auto& [i, um] : unique_) um.built = false;
}

void Table::write(uint32_t recno, const std::string& rec) {
  requireLocked(recno);
  TellRecovered tell(*dbf_);
  std::string& old = oldScratch_;
  dbf_->readRecord(recno, old);
  writeOver(recno, old, rec);
}

void Table::modify(uint32_t recno, const std::function<void(std::string&)>& change, std::string& out) {
  requireLocked(recno);
  TellRecovered tell(*dbf_);
  // The one read of the record under its lock: the image the change applies to, and the old
  // keys the index update removes.
  std::string& old = oldScratch_;
  dbf_->readRecord(recno, old);
  out = old;
  change(out);
  writeOver(recno, old, out);
}

void Table::requireLocked(uint32_t recno) const {
  if (dbf_->mode() == OpenMode::Shared && !isLocked(recno))
    throw DbError(DbError::Kind::Usage, "Escritura sin bloqueo del registro " + std::to_string(recno) + " de " + name() + ".");
}

void Table::writeOver(uint32_t recno, const std::string& old, const std::string& rec) {
  const bool shared = dbf_->mode() == OpenMode::Shared;
  holdUseMark();
  // Both sets of keys are made before anything changes: an expression that fails changes nothing.
  auto& oldKeys = oldKeysScratch_;
  auto& newKeys = newKeysScratch_;
  if (oldKeys.size() < tags_.size()) oldKeys.resize(tags_.size());
  if (newKeys.size() < tags_.size()) newKeys.resize(tags_.size());
  for (size_t i = 0; i < tags_.size(); ++i) {
    oldKeys[i].first = keyOf(static_cast<int>(i), old, recno, oldKeys[i].second);
    newKeys[i].first = keyOf(static_cast<int>(i), rec, recno, newKeys[i].second);
  }
  {
    IndexUpdate update(cdx_.get(), shared);
    // Records read from here on (a unique tag's holders) must be the file's as of this lock.
    if (sessionLocked_) syncSession();
    for (auto& [i, um] : unique_)
      if (um.built && um.generation != cdx_->generation()) um.built = false;
    // The record as it was is on disk before the first byte of the new one: a write cut in
    // half is put back at the next start.
    SaveJournal journal(*dbf_, shared);
    mendAfterUndo();
    try {
      for (size_t i = 0; i < tags_.size(); ++i) {
        const auto& [had, oldKey] = oldKeys[i];
        const auto& [has, key] = newKeys[i];
        if (had == has && (!has || key == oldKey)) continue;
        if (had) removeKey(static_cast<int>(i), oldKey, recno);
        if (has) insertKey(static_cast<int>(i), key, recno);
        // A record that joins or leaves a key's group often leaves a unique tag's pages as they
        // were; the other copies must still learn that the group changed.
        if (cdx_->tag(static_cast<int>(i)).unique) cdx_->touch();
      }
      // Every change of a record moves the index's change counter, keys changed or not: other
      // programs keep records read under the index's read lock for as long as it stays.
      if (cdx_ && shared) cdx_->touch();
      // A row the group kept at its start has its image in the journal already.
      if (!grouped_ || !groupKept_.count(recno)) {
        journal.keep(recno, old);
        journal.write();
      }
      update.prepare();
      try {
        dbf_->writeRecord(recno, rec);
      } catch (...) {
        // A write cut short may have changed part of the record.
        if (rewriteQuietly(recno, old)) journal.dropQuietly();
        throw;
      }
    } catch (...) {
      forgetUniqueMaps();
      throw;
    }
    try {
      if (shared && !grouped_) syncInsideSave();
      journal.end();
      update.commit();
    } catch (...) {
      rewriteQuietly(recno, old);
      keysOutOfStep();
      announceQuietly();
      forgetUniqueMaps();
      throw;
    }
  }
  if (cdx_)
    for (auto& [i, um] : unique_) um.generation = cdx_->generation();
  ++version_;
}

bool Table::rewriteQuietly(uint32_t recno, const std::string& old) {
  try {
    dbf_->writeRecord(recno, old);
    return true;
  } catch (...) {
    return false;  // the failure being reported is the one that matters
  }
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
  if (!locked_.erase(recno) || dbf_->mode() != OpenMode::Shared) return;
  // Within a group another copy must not read the record before the group is saved or undone.
  if (grouped_)
    groupUnlocks_.push_back(recno);
  else
    dbf_->unlockRecord(recno);
}

bool Table::lockRun(uint32_t first, uint32_t count) {
  if (dbf_->mode() == OpenMode::Shared && !dbf_->lockRecords(first, count)) return false;
  for (uint32_t r = first; r < first + count; ++r) locked_.insert(r);
  return true;
}

void Table::unlockMany(const std::vector<uint32_t>& recnos) {
  std::vector<uint32_t> held;
  held.reserve(recnos.size());
  for (uint32_t r : recnos)
    if (locked_.erase(r)) held.push_back(r);
  if (grouped_) {
    groupUnlocks_.insert(groupUnlocks_.end(), held.begin(), held.end());
    return;
  }
  if (dbf_->mode() == OpenMode::Shared) dbf_->unlockRecords(held);
}

void Table::unlockAll() {
  if (grouped_)
    groupUnlocks_.insert(groupUnlocks_.end(), locked_.begin(), locked_.end());
  else if (dbf_->mode() == OpenMode::Shared)
    dbf_->unlockRecords(std::vector<uint32_t>(locked_.begin(), locked_.end()));
  locked_.clear();
}

bool Table::lockHeader() {
  if (headerLocks_ == 0 && dbf_->mode() == OpenMode::Shared) {
    // Another program appending holds its append lock while it waits for the index's write lock:
    // a read lock kept here would make each wait for the other.
    releaseSession();
    if (!dbf_->lockHeader()) return false;
  }
  ++headerLocks_;
  return true;
}

void Table::unlockHeader() {
  if (headerLocks_ == 0) return;
  if (--headerLocks_ == 0 && dbf_->mode() == OpenMode::Shared) dbf_->unlockHeader();
}

bool Table::lockFile() { return dbf_->lockFile(); }
void Table::unlockFile() { dbf_->unlockFile(); }

void Table::setScratch() {
  requireExclusive("tratarla como provisional");
  dbf_->setScratch();
  if (cdx_) cdx_->setScratch();
}

void Table::settle() {
  TellRecovered tell(*dbf_);
  settleHeld();
}

// settle() for a caller that tells of an undoing itself once its locks are gone.
void Table::settleHeld() {
  if (dbf_->mode() != OpenMode::Shared) return;
  IndexUpdate update(cdx_.get(), true);
  SaveJournal journal(*dbf_, true);
  mendAfterUndo();
  // Records put back: every other copy drops what it read of them.
  if (cdx_ && dbf_->undoneUntold()) cdx_->touch();
  journal.end();
  update.commit();
}

bool Table::tryHoldForGroup() {
  if (dbf_->mode() != OpenMode::Shared) return true;
  if (headerLocks_ == 0) {
    releaseSession();
    if (!dbf_->lockHeader()) return false;
  }
  ++headerLocks_;
  try {
    if (cdx_ && !cdx_->tryLockWrite()) {
      unlockHeader();
      return false;
    }
  } catch (...) {
    unlockHeader();
    throw;
  }
  return true;
}

void Table::releaseGroupHold() noexcept {
  if (dbf_->mode() != OpenMode::Shared) return;
  try {
    if (cdx_) cdx_->unlock();
  } catch (...) {
    // nothing was changed under it
  }
  try {
    unlockHeader();
  } catch (...) {
    // the lock goes with the file when it closes
  }
}

void Table::beginGroup(uint32_t group) {
  if (dbf_->mode() != OpenMode::Shared) return;
  holdUseMark();
  if (sessionLocked_) syncSession();
  dbf_->beginGroupSave(group);
  groupKept_.clear();
  try {
    mendAfterUndo();
    // The rows locked for the action are the ones it changes in place: their images go into
    // the journal's first write, so that changing them later asks for no sync of its own.
    std::string image;
    for (uint32_t recno : locked_) {
      if (recno > dbf_->recordCount()) continue;
      dbf_->readRecord(recno, image);
      dbf_->keepRecord(recno, image);
      groupKept_.insert(recno);
    }
    dbf_->writeGroupJournal();
  } catch (...) {
    groupKept_.clear();
    dbf_->endGroupSave(false, false);
    throw;
  }
  grouped_ = true;
}

void Table::syncGroupJournal() {
  if (grouped_) dbf_->syncGroupJournal();
}

void Table::syncGroup() {
  if (!grouped_) return;
  syncInsideSave();
}

void Table::endGroup(bool committed, bool durably) noexcept {
  if (!grouped_) return;
  grouped_ = false;
  groupKept_.clear();
  dbf_->endGroupSave(committed, durably);
  if (cdx_) {
    if (committed) {
      try {
        cdx_->unlock();
      } catch (...) {
        // the index is marked for mending; the records are saved
      }
    } else {
      cdx_->abandonWrite();
    }
  }
  try {
    unlockHeader();
  } catch (...) {
    // the lock goes with the file when it closes
  }
  // Rows written by a group that failed stay locked until undoAfterGroup has put them back.
  if (committed) releaseGroupUnlocks();
  ++version_;
}

void Table::releaseGroupUnlocks() noexcept {
  std::vector<uint32_t> letGo;
  for (uint32_t r : groupUnlocks_)
    if (!locked_.count(r)) letGo.push_back(r);
  groupUnlocks_.clear();
  try {
    dbf_->unlockRecords(letGo);
  } catch (...) {
    // the locks go with the file when it closes
  }
}

void Table::undoAfterGroup() noexcept {
  try {
    settleHeld();
  } catch (...) {
    // its journal stays: the next writer of the table, or the next start, undoes it
  }
  dbf_->forgetRecovered();
  forgetUniqueMaps();
  releaseGroupUnlocks();
  ++version_;
}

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
  if (grouped_) return;  // the group's commit puts every write on disk
  // Shared, with this copy's mark of use held on disk, the index needs no sync of its own: its
  // pages are written for the other copies at once, and should the disk lose them the mark,
  // never cleared but by a clean close, sends the next start through every entry of the index.
  if (cdx_ && dbf_->mode() == OpenMode::Shared && use_ && use_->heldOnDisk()) {
    cdx_->writeOut();
    dbf_->flush();
    return;
  }
  flushAll();
}

void Table::flushAll() {
  // The index is marked as being updated before the records its pages point at are written,
  // and the mark goes with its pages: a failure in between leaves it to be rebuilt, never
  // silently short of keys.
  // The journal of the records goes first, so that an index found marked always has a
  // journal behind it that was whole.
  if (cdx_ && dbf_->mode() == OpenMode::Exclusive) {
    dbf_->journalPending();
    cdx_->prepareWrite();
  }
  if (cdx_ && dbf_->mode() == OpenMode::Shared && dbf_->unsynced() && cdx_->unsynced() && flushTogether()) return;
  dbf_->flush();
  if (cdx_) cdx_->flush();
}

// Shared, every write of both files is already made: what is left is putting each on disk, in
// no particular order. Both syncs at once make a save wait for one disk round instead of two.
// False when no second thread could be started (nothing was done then).
bool Table::flushTogether() {
  std::exception_ptr indexFailure;
  std::thread index;
  try {
    index = std::thread([this, &indexFailure] {
      try {
        cdx_->flush();
      } catch (...) {
        indexFailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  try {
    dbf_->flush();
  } catch (...) {
    index.join();
    throw;
  }
  index.join();
  if (indexFailure) std::rethrow_exception(indexFailure);
  return true;
}

// The table's sync is what the journal's removal waits for. The index's pages are written
// (so that every other copy reads them at once) but not synced: after a power cut the copy that
// was writing never closed, its mark of use stays set, and the next start checks every entry of
// the index against its record and rebuilds it, whatever the disk kept of its pages.
void Table::syncInsideSave() {
  if (cdx_) cdx_->writeOut();
  dbf_->flush();
}

void Table::holdUseMark() {
  if (use_) use_->holdOnDisk();
}

void Table::close() {
  if (!dbf_) return;
  const std::string tablePath = dbf_->path();
  const std::string indexPath = cdx_ ? cdx_->path() : std::string();
  // Both files are closed (their locks released) whatever fails; the first failure is reported.
  std::exception_ptr failure;
  auto attempt = [&](auto&& step) {
    try {
      step();
      return true;
    } catch (...) {
      if (!failure) failure = std::current_exception();
      return false;
    }
  };
  attempt([&] { releaseSession(); });
  attempt([&] { unlockAll(); });
  // A clean close puts the index on disk too before its mark of use may go.
  const bool saved = attempt([&] { flushAll(); });
  if (cdx_) {
    // Unsaved records may still reach the disk as the table closes: an index that could not be
    // saved with them closes marked for a rebuild instead of writing keys of its own.
    if (!saved && dbf_->mode() == OpenMode::Exclusive) cdx_->abandonWrite();
    attempt([&] { cdx_->close(); });
    cdx_.reset();
  }
  attempt([&] { dbf_->close(); });
  dbf_.reset();
  if (use_) {
    // Only a close with everything on disk clears this copy's mark of use.
    if (!failure) attempt([&] { use_->releaseClean([&] { return UseMark::standOf(tablePath, indexPath); }); });
    use_.reset();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace platform::db
