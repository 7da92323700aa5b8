/*
 * Builds the Accounts view from the store's USUARIOS, FRECU2 and ACCESOS cursors and its services,
 * all bound once at construction.
 */
#include "shell/accounts.h"

#include "data/store.h"
#include "data/tables.h"

namespace shell {

Accounts::Accounts(data::Store& store)
    : users(store.cursor(tables::alias::USUARIOS)),
      settings(store.cursor(tables::alias::FRECU2)),
      accessLog(store.cursor(tables::alias::ACCESOS)),
      services(store.services()) {}

}  // namespace shell
