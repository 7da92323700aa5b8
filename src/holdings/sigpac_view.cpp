/*
 * Turns the enclosure the cursor stands on into the viewer's two addresses, hands an address to
 * the desktop only after checking it, and fills the two surface-total labels and their captions.
 * Each call reads the viewer host from settings() again. The totals come from enclosureTotals,
 * which puts the cursor back on the row it stood on.
 */
#include "holdings/sigpac_view.h"

#include <QLabel>

#include "data/locks.h"
#include "data/tables.h"
#include "holdings/holdings.h"
#include "holdings/sigpac_logic.h"
#include "holdings/window_logic.h"
#include "platform/db/cursor.h"
#include "platform/services.h"
#include "ui/desktop_open.h"

namespace holdings {

using R = tables::RECINTOS;

ViewerAddresses viewerAddressesOf(platform::db::Cursor& r) {
  // At end of file there is no enclosure, so both addresses stay empty QUrls.
  if (r.eof()) return {};
  const SigpacReference ref{r.get(R::Provincia), r.get(R::Municipio), r.get(R::Agregado),
                            r.get(R::Zona),      r.get(R::Poligono),  r.get(R::Parcela)};
  return {viewerAddress(settings().sigpacHost, ViewerPage::Printable, ref),
          viewerAddress(settings().sigpacHost, ViewerPage::Information, ref)};
}

void openViewerAddress(const platform::Services& services, const QUrl& url) {
  // An empty or invalid address, such as one built from a bad host setting, gets the stop box.
  // With no prompter it is dropped without a message.
  if (!isWebAddress(url)) {
    if (platform::Prompter* p = services.prompter)
      p->stop(QStringLiteral("La dirección del visor SIGPAC no es válida; revise el servidor del visor en la configuración del programa."),
              data::kAttentionTitle);
    return;
  }
  ui::openOnDesktop(services, url.toString(QUrl::FullyEncoded));
}

void showEnclosureTotals(platform::db::Cursor& enclosures, const std::string& nexplota, const std::string& nparcela,
                         QLabel* cultivated, QLabel* cultivatedCaption, QLabel* sigpac, QLabel* sigpacCaption) {
  const EnclosureTotals e = enclosureTotals(enclosures, nexplota, nparcela);
  const std::pair<QLabel*, QLabel*> labels[] = {{cultivated, cultivatedCaption}, {sigpac, sigpacCaption}};
  const double values[] = {e.cultivated, e.sigpac};
  for (int i = 0; i < 2; ++i) {
    const auto& [value, caption] = labels[i];
    // trimmed() turns the 8 blanks of a zero total into empty text, and that empty text then hides
    // both the value and its caption.
    value->setText(surfaceTotalText(values[i]).trimmed());
    value->setVisible(!value->text().isEmpty());
    caption->setVisible(!value->text().isEmpty());
  }
}

}  // namespace holdings
