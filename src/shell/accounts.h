#pragma once
// What the login, the users and the access log work on: the users, the settings record (the
// remembered login), the access log and the services. A view of the store, never the whole
// store.
#include "platform/db/cursor.h"
#include "platform/services.h"

namespace data {
class Store;
}

namespace shell {

struct Accounts {
  platform::db::Cursor& users;      // USUARIOS
  platform::db::Cursor& settings;   // FRECU2
  platform::db::Cursor& accessLog;  // ACCESOS
  const platform::Services& services;

  // The store's open cursors. Not explicit: a caller holding the store passes it as its view.
  Accounts(data::Store& store);  // NOLINT(google-explicit-constructor)
};

}  // namespace shell
