#pragma once
// The printouts of a holding's farm register for one campaign year: the cover page drawn in
// centimetres and the column report of each register section, built as page models. Where
// they go (a preview, a sheet file) is the caller's choice; see register_output.h.
#include <QString>
#include <functional>

#include "platform/report/column_report.h"
#include "platform/report/page_model.h"
#include "platform/report/page_store.h"

namespace data {
class Store;
}
namespace platform::db {
class Cursor;
}

namespace register_output {

// The register sections that print as column reports, in the register's order.
enum class Section { Enclosures, TreatmentsI, TreatmentsII, Analyses, Harvest, Fertilisation, Tillage, Irrigation };

// Order 1 lists by date and enclosure; order 2 groups by enclosure.
enum class ReportOrder { ByDate = 1, ByEnclosure = 2 };

struct SectionRequest {
  Section section = Section::TreatmentsI;
  int year = 0;
  ReportOrder order = ReportOrder::ByDate;
  bool amounts = false;  // treatments I, fertilisation, irrigation: the price and amount columns
  QString mode;          // enclosures: "GIPA" retitles it
  // When set, the pages go here one at a time as they are laid out, and the document returned
  // is empty (long sections written to a file never stand whole in memory).
  platform::report::PageSink* pages = nullptr;
  // When set instead, the pages are shown there as they are laid out, the first at once.
  platform::report::PrintOutput* preview = nullptr;
};

// Campaigns up to this year keep the old register layout (campaign titles, no sheet files).
inline constexpr int kLastCampaignLayoutYear = 2012;
inline bool yearLayout(int year) { return year > kLastCampaignLayoutYear; }

// The page model of a section report for the holding positioned in EXPLOTA. The section is
// read through its second cursor (CUADER12 ... CUADER62), which is left on its first tag; the
// enclosures report reads CUADERNO in its current scope and order and returns to its row. The
// table selected before stays selected. Throws DbError when a table cannot be read.
platform::report::Document sectionDocument(data::Store& store, const SectionRequest& request);
// The same written to a PDF file a page at a time; throws ReportError when it cannot be written.
void sectionPdf(data::Store& store, SectionRequest request, const QString& path);

// The treatments of the positioned holding in the campaign (CUADER12 in date order), laid out
// by `describe` on the cursor; the cursor is left on its first tag, the selected table stays.
platform::report::Document treatmentsDocument(
    data::Store& store, int year,
    const std::function<void(platform::report::ColumnReport&, platform::db::Cursor&)>& describe);

// The cover page of the register (landscape A4): year style for campaigns after 2012, the
// campaign style otherwise.
platform::report::Document coverDocument(data::Store& store, int year, bool yearStyle);

// The preview title of the cover page.
QString coverTitle(int year, bool yearStyle);

}  // namespace register_output
