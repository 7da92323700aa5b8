// User actions of the shell that write several tables, each one save: a station killed in the
// middle of any write of it while another station works, then the start with the folder to
// itself: the action is there whole or not at all.
#include <gtest/gtest.h>

#include "data/action_cut.h"
#include "shell/login_logic.h"
#include "shell/maintenance.h"

namespace {

using namespace storetest;
using data::Row;

}  // namespace

// args: folder, n. The seeded account's first login, asking to be remembered.
AGRO_CHILD(first_login_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    return [=, &st]() mutable {
      const std::optional<shell::Account> account = shell::CONTROLUSUARIOS(st.store, "quindar", "primera", true);
      return account && account->loginRemembered;
    };
  });
}

namespace {

TEST(ActionSave, AFirstPasswordAndTheRememberedLoginAreOneSave) {
  Folder f;
  f.start();
  Cursor& users = f.c("USUARIOS");
  users.goTop();
  const uint32_t seeded = users.recno();
  ASSERT_EQ(users.trimmed("Clave").toStdString(), "QUINDAR");
  ASSERT_TRUE(users.trimmed("Passw").isEmpty());
  const uint32_t other = f.add("USUARIOS", Row().set("Clave", "ANA").set("Nombre", "ANA"));
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "first_login_cut", {}, {"USUARIOS", other, "Nombre"}, [&](Folder& f, bool through) {
    Cursor& u = f.c("USUARIOS");
    u.go(seeded);
    const bool password = !u.trimmed("Passw").isEmpty();
    if (password) EXPECT_TRUE(shell::verifyPassword(u.trimmed("Passw"), "PRIMERA"));
    Cursor& s = f.c("FRECU2");
    s.goTop();
    EXPECT_EQ(s.get(tables::FRECU2::LUsuario), password);
    EXPECT_EQ(s.trimmed("Usuario").toStdString(), password ? "QUINDAR" : "");
    EXPECT_TRUE(password || !through);
    undone += !password;
  });
  EXPECT_GT(undone, 3);
}

}  // namespace

// args: folder, n, operator recno. The applicator firm takes over its people's applications.
AGRO_CHILD(reassign_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    st.store.cursor("OPERADOR").go(static_cast<uint32_t>(std::stoul(args.at(2))));
    return [=, &st]() mutable {
      const shell::Reassignment r = shell::reassignApplications(st.store);
      return r.applicator && r.refused == 0;
    };
  });
}

namespace {

TEST(ActionSave, AFirmTakingOverItsApplicationsAndTheirEnclosureRowsIsOneSave) {
  Folder f;
  f.start();
  const uint32_t op = f.add("OPERADOR", Row().set("Codigo", "201").set("Nombre", "APLICACIONES DEL SUR SL").set("Nif", "B11111111")
                                          .set("NifApli1", "12345678Z"));
  for (const char* order : {"1", "2"}) {
    f.add("APLICA", Row().set("NifApli", "12345678Z").set("NOrden", order).set("NomApli", "JUAN"));
    for (const char* enclosure : {"1", "2"})
      f.add("APLICAR", Row().set("NifAse", "12345678Z").set("NOrden", order).set("NRecinto", enclosure));
  }
  const uint32_t other = f.add("APLICA", Row().set("NifApli", "99999999R").set("NOrden", "3").set("NomApli", "OTRO"));
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "reassign_cut", {std::to_string(op)}, {"APLICA", other, "NomApli"}, [&](Folder& f, bool through) {
    auto count = [&](const char* alias, const char* field, const char* nif) {
      int n = 0;
      Cursor& c = f.c(alias);
      for (c.goTop(); !c.eof(); c.skip()) n += c.trimmed(field) == QLatin1String(nif);
      return n;
    };
    const int moved = count("APLICA", "NifApli", "B11111111");
    EXPECT_TRUE(moved == 2 || (!through && moved == 0)) << moved;
    EXPECT_EQ(count("APLICA", "NifApli", "12345678Z"), 2 - moved);
    EXPECT_EQ(count("APLICA", "NifAplix", "12345678Z"), moved);
    EXPECT_EQ(count("APLICAR", "NifAse", "B11111111"), 2 * moved);
    EXPECT_EQ(count("APLICAR", "NifAse", "12345678Z"), 4 - 2 * moved);
    undone += moved == 0;
  });
  EXPECT_GT(undone, 3);
}

}  // namespace
