// The openers of higher layers' windows: a filled one is called with the caller's store and
// arguments; one nobody filled tells the user the option is not available and opens nothing.
#include <gtest/gtest.h>

#include "data/store_testing.h"
#include "ui/dialog_support.h"
#include "ui/openers.h"

namespace {

TEST(Openers, FilledOnesAreCalledAndMissingOnesSayTheOptionIsNotAvailable) {
  storetest::Folder f;
  const ui::Openers saved = ui::openers();
  ui::openers() = {};

  EXPECT_TRUE(ui::open(f.s(), ui::openers().openRegister, 2020, 2022, QStringLiteral("GIP"), nullptr).empty());
  EXPECT_FALSE(ui::open(f.s(), ui::openers().openExpense, QStringLiteral("Alta"), true, 2022, nullptr));
  ui::open(f.s(), ui::openers().openCodes, 2022, nullptr);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 3u);
  for (const testsupport::Shown& s : f.fakes.prompter.shown) {
    EXPECT_EQ(s.text, ui::kNotAvailable);
    EXPECT_EQ(s.title, ui::kNotAvailableTitle);
  }

  data::Store* seen = nullptr;
  ui::openers().openRegister = [&seen](data::Store& s, int startYear, int year, const QString& mode, QWidget*) {
    seen = &s;
    return std::vector<uint32_t>{static_cast<uint32_t>(startYear), static_cast<uint32_t>(year), static_cast<uint32_t>(mode.size())};
  };
  EXPECT_EQ(ui::open(f.s(), ui::openers().openRegister, 2020, 2022, QStringLiteral("GIP"), nullptr),
            (std::vector<uint32_t>{2020, 2022, 3}));
  EXPECT_EQ(seen, &f.s());
  EXPECT_EQ(f.fakes.prompter.shown.size(), 3u);
  ui::openers() = saved;
}

}  // namespace
