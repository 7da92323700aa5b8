#include <gtest/gtest.h>

#include "data/delete_rules.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using data::DeleteOutcome;

// A run without a prompter (a batch job) cannot be asked: nothing is deleted.
TEST(DeleteRules, NobodyToAskDeletesNothing) {
  Folder f;
  f.start();
  f.store->closeAll();
  data::Store quiet(f.path(), {nullptr, &f.fakes.sound, &f.fakes.clock}, installation());
  quiet.ABREFI();
  Cursor& c = quiet.cursor("AGENDA");
  c.go(2);
  EXPECT_EQ(data::BORRAREGISTRO(quiet, "AGENDA", QStringLiteral("Registro de prueba")), DeleteOutcome::Cancelled);
  c.go(2);
  EXPECT_FALSE(c.deleted());
  EXPECT_FALSE(c.table().isLocked(2));
}

}  // namespace
