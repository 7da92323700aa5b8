#include "platform/report/page_store.h"

#include <limits>

namespace platform::report {

namespace {

enum Kind : uint8_t { kText, kLine, kBox, kOther };
constexpr uint8_t kOutlined = 0x10;

// Tables of a few fonts, pens and colours: a listing uses a handful, so a look along the table
// is quicker than hashing. More than the index can name is a layout gone wrong.
template <class T>
size_t indexIn(std::vector<T>& table, const T& v) {
  for (size_t i = table.size(); i-- > 0;)
    if (table[i] == v) return i;
  table.push_back(v);
  return table.size() - 1;
}

}  // namespace

uint16_t PageStore::fontIndex(const Font& f) {
  const size_t i = indexIn(fonts_, f);
  if (i > std::numeric_limits<uint16_t>::max()) throw ReportError(QStringLiteral("Demasiados tipos de letra en %1").arg(name));
  return static_cast<uint16_t>(i);
}

uint16_t PageStore::penIndex(const Pen& p) {
  const size_t i = indexIn(pens_, p);
  if (i > std::numeric_limits<uint16_t>::max()) throw ReportError(QStringLiteral("Demasiados trazos en %1").arg(name));
  return static_cast<uint16_t>(i);
}

uint32_t PageStore::colourIndex(const QColor& c) { return static_cast<uint32_t>(indexIn(colours_, c)); }

void PageStore::add(Page&& page) {
  pages_.push_back({page.orientation, page.paper, items_.size()});
  for (Item& item : page.items) {
    Packed p;
    if (auto* t = std::get_if<TextItem>(&item); t && t->angle == 0) {
      p.kind = kText;
      p.a = t->anchor.x();
      p.b = t->anchor.y();
      p.c = t->width;
      p.text = static_cast<uint32_t>(chars_.size());
      p.length = static_cast<uint32_t>(t->text.size());
      chars_ += t->text;
      p.style = fontIndex(t->font);
      p.flags = static_cast<uint8_t>(t->align);
    } else if (auto* l = std::get_if<LineItem>(&item)) {
      p.kind = kLine;
      p.a = l->from.x();
      p.b = l->from.y();
      p.c = l->to.x();
      p.d = l->to.y();
      p.style = penIndex(l->pen);
    } else if (auto* b = std::get_if<BoxItem>(&item)) {
      p.kind = kBox;
      p.a = b->rect.x();
      p.b = b->rect.y();
      p.c = b->rect.width();
      p.d = b->rect.height();
      p.style = penIndex(b->outline);
      p.flags = b->outlined ? kOutlined : 0;
      p.text = colourIndex(b->fill);
    } else {
      p.kind = kOther;
      p.length = static_cast<uint32_t>(other_.size());
      other_.push_back(std::move(item));
    }
    items_.push_back(p);
  }
  if (chars_.size() > std::numeric_limits<uint32_t>::max() / 2)
    throw ReportError(QStringLiteral("El documento %1 es demasiado largo").arg(name));
}

Page PageStore::page(size_t i) const {
  const PageInfo& info = pages_.at(i);
  const size_t end = i + 1 < pages_.size() ? pages_[i + 1].first : items_.size();
  Page out;
  out.orientation = info.orientation;
  out.paper = info.paper;
  out.items.reserve(end - info.first);
  for (size_t k = info.first; k < end; ++k) {
    const Packed& p = items_[k];
    switch (p.kind) {
      case kText: {
        TextItem t;
        t.anchor = QPointF(p.a, p.b);
        t.width = p.c;
        t.text = chars_.mid(p.text, p.length);
        t.font = fonts_[p.style];
        t.align = static_cast<Align>(p.flags);
        out.items.emplace_back(std::move(t));
        break;
      }
      case kLine: out.items.emplace_back(LineItem{QPointF(p.a, p.b), QPointF(p.c, p.d), pens_[p.style]}); break;
      case kBox: {
        BoxItem b;
        b.rect = QRectF(p.a, p.b, p.c, p.d);
        b.outlined = (p.flags & kOutlined) != 0;
        b.outline = pens_[p.style];
        b.fill = colours_[p.text];
        out.items.emplace_back(std::move(b));
        break;
      }
      default: out.items.push_back(other_[p.length]); break;
    }
  }
  return out;
}

Document PageStore::document() const {
  Document d;
  d.name = name;
  d.pages.reserve(pages_.size());
  for (size_t i = 0; i < pages_.size(); ++i) d.pages.push_back(page(i));
  return d;
}

}  // namespace platform::report
