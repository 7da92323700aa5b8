// Number fields as the program shows them: the decimal comma whatever their picture, the same
// digits and places, and text fields left as they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>

#include "ui/tget.h"

namespace {

using platform::expr::Value;

TEST(ScreenNumbers, NumberFieldsShowTheCommaAsTheyShow) {
  const struct {
    Value value;
    const char* picture;
    const char* shown;
  } cases[] = {
      {Value::ofNum(5), "99999.99", "5,00"},           // the order's price
      {Value::ofNum(0.75), "999.999", "0,750"},        // a dose
      {Value::ofNum(1234.5), "9,999.99", "1.234,50"},  // thousands take the point
      {Value::ofNum(2.5), "@E 999.9999", "2,5000"},    // already so
      {Value::ofNum(2.5), "@K 999.99", "2,50"},        // other functions kept
      {Value::ofNum(12), "9999", "12"},
      {Value::ofChar("A.B"), "@!", "A.B"},  // a text keeps its points
  };
  QDialog dlg;
  auto* box = new QVBoxLayout(&dlg);
  std::vector<Value> vars;
  vars.reserve(std::size(cases));
  std::vector<ui::TGet*> fields;
  for (const auto& c : cases) {
    vars.push_back(c.value);
    fields.push_back(new ui::TGet(ui::bindTo(vars.back()), QString::fromLatin1(c.picture), &dlg));
    box->addWidget(fields.back());
  }
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].picture);
    EXPECT_EQ(fields[i]->text().trimmed(), QString::fromUtf8(cases[i].shown));
    EXPECT_EQ(fields[i]->value().num, cases[i].value.num);  // the variable untouched
  }
}

}  // namespace
