#pragma once
// Numbers in edit fields show the decimal comma, as the grids beside them do, whatever the
// picture a window gave them; what is typed takes '.' or ',' for the decimals alike, and the
// value stored is the same number. The field keeps its digits, width and decimals.
class QCoreApplication;

namespace ui {

class TGet;

// The field shows its number with the European marks (nothing for a field of another type).
void showDecimalComma(TGet* field);
// From now on every number field takes the European marks as it is shown.
void showDecimalCommaEverywhere(QCoreApplication* app);

}  // namespace ui
