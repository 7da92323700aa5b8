// A note of the agenda and the folder its link leaves for the next choice are one save: a
// station killed in the middle of any write of it while another station works, then the start
// with the folder to itself: the note and the remembered folder are there together or neither is.
#include <gtest/gtest.h>

#include "data/action_cut.h"
#include "ui/agenda.h"

namespace {

using namespace storetest;

}  // namespace

// args: folder, n. A new note linked to a file.
AGRO_CHILD(agenda_note_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    return [=, &st]() mutable {
      return ui::saveAgendaNote(st.store, data::ShownRow(), "LLAMAR AL TECNICO", "/datos/informes/visita.pdf");
    };
  });
}

namespace {

TEST(ActionSave, ANoteAndTheFolderItsLinkLeavesAreOneSave) {
  Folder f;
  f.start();
  const size_t notes = liveRecords(f.path(), "AGENDA").size();
  ASSERT_GE(notes, 2u);
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "agenda_note_cut", {}, {"AGENDA", 2, "Texto"}, [&](Folder& f, bool through) {
    int added = 0;
    Cursor& a = f.c("AGENDA");
    for (a.goTop(); !a.eof(); a.skip()) added += a.trimmed("Texto") == QLatin1String("LLAMAR AL TECNICO");
    EXPECT_TRUE(added == 1 || (!through && added == 0)) << added;
    Cursor& s = f.c("FRECU2");
    s.goTop();
    EXPECT_EQ(s.trimmed("RutaAgen").toStdString(), added ? "/datos/informes" : "");
    EXPECT_TRUE(indextest::tagsMatchTable(a.table()));
    undone += added == 0;
  });
  EXPECT_GT(undone, 3);
}

}  // namespace
