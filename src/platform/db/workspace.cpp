#include "platform/db/workspace.h"

#include <atomic>
#include <filesystem>

#include "platform/db/error.h"
#include "platform/files.h"

namespace platform::db {

namespace {
// Drawn from one count for every workspace, so that a workspace made where another one stood
// never repeats a generation an alias may have seen.
uint64_t nextGeneration() {
  static std::atomic<uint64_t> count{0};
  return ++count;
}
}  // namespace

Workspace::Workspace(std::string folder) : folder_(std::move(folder)), generation_(nextGeneration()) {}

Workspace::~Workspace() {
  try {
    closeAll();
  } catch (...) {
    // Nothing can be reported from here; closeAll() is called explicitly at exit.
  }
}

std::string Workspace::file(std::string_view name) const { return findFile(folder_, name); }

Cursor& Workspace::open(const std::string& alias, const std::string& table, OpenMode mode, bool withIndex) {
  if (isOpen(alias)) close(alias);
  const std::string path = file(table + ".DBF");
  std::shared_ptr<Table> shared;
  for (auto& [name, c] : cursors_) {
    if (std::filesystem::path(c->table().path()) == std::filesystem::path(path)) {
      shared = c->tablePtr();
      break;
    }
  }
  if (!shared) shared = Table::open(path, mode, withIndex);
  auto cursor = std::make_unique<Cursor>(shared, alias);
  Cursor& ref = *cursor;
  cursors_[alias] = std::move(cursor);
  generation_ = nextGeneration();
  selected_ = alias;
  return ref;
}

bool Workspace::isOpen(std::string_view alias) const { return cursors_.find(alias) != cursors_.end(); }

Cursor& Workspace::cursor(std::string_view alias) {
  auto it = cursors_.find(alias);
  if (it == cursors_.end())
    throw DbError(DbError::Kind::Usage, "La tabla " + std::string(alias) + " no está abierta.");
  return *it->second;
}

void Workspace::close(std::string_view alias) {
  auto it = cursors_.find(alias);
  if (it == cursors_.end()) return;
  std::shared_ptr<Table> table = it->second->tablePtr();
  cursors_.erase(it);
  generation_ = nextGeneration();
  // The last cursor on a file closes it (writing what is cached).
  if (table.use_count() == 1) table->close();
}

void Workspace::closeAll() {
  while (!cursors_.empty()) close(cursors_.begin()->first);
  selected_.clear();
}

}  // namespace platform::db
