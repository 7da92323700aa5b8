#pragma once
// What both holdings windows show of the active plot's SIGPAC enclosures: the viewer's two
// addresses of the positioned enclosure, handed to the desktop on request, and the two surface
// totals of the plot.
#include <QUrl>
#include <string>

namespace platform {
struct Services;
}
namespace platform::db {
class Cursor;
}
class QLabel;

namespace holdings {

// The printable and information pages of the positioned enclosure's SIGPAC parcel, with the
// viewer host of the settings; both empty when the cursor stands on no enclosure.
struct ViewerAddresses {
  QUrl printable;
  QUrl information;
};
ViewerAddresses viewerAddressesOf(platform::db::Cursor& enclosures);

// Hands the address to the desktop's browser; an address the viewer setting left invalid gets
// a stop box instead.
void openViewerAddress(const platform::Services& services, const QUrl& url);

// CALCULARECINTOS: the cultivated and SIGPAC totals of the plot's enclosures in their labels
// (8 wide with 4 decimals, blank when zero); each label and its caption are hidden while
// blank. The cursor comes back to the enclosure it stood on.
void showEnclosureTotals(platform::db::Cursor& enclosures, const std::string& nexplota, const std::string& nparcela,
                         QLabel* cultivated, QLabel* cultivatedCaption, QLabel* sigpac, QLabel* sigpacCaption);

}  // namespace holdings
