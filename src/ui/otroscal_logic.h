#pragma once
// The calculations of the window of other calculations (OTROSCAL): the control letter of a DNI,
// the control digits of a Social Security affiliation number (NAF) and contribution account
// code (CCC), and the span between two dates. Plain functions: the window only shows them.
#include <QString>

#include "platform/core/date.h"

namespace ui {

// The DNI control letter of the number the text starts with; " " when the text is empty or
// starts with a letter.
QString nifLetter(const QString& dni);

// The two control digits (leading zero) of an affiliation number: the number padded to 7 digits,
// an 8-digit number starting with 0 loses it; (province digits followed by the number) mod 97.
// "  " when the number is empty.
QString nafControl(const QString& province, const QString& number);

// The same for a contribution account code, one digit less (6, and 7 starting with 0).
QString cccControl(const QString& province, const QString& number);

// The date-span calculator: a missing date comes from the other and the days (both end days
// counted); with both dates the days are recounted from them, in either order.
struct DateSpan {
  platform::text::Date first;
  platform::text::Date second;
  int days = 0;
};
DateSpan completeDateSpan(DateSpan span);

}  // namespace ui
