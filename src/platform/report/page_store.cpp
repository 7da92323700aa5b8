#include "platform/report/page_store.h"

#include <limits>

namespace platform::report {

namespace {

enum Kind : uint8_t { kText, kLine, kBox, kOther };

constexpr size_t kStyles = 256;      // what Packed::style can name
constexpr size_t kMaxLength = 65535;  // what Packed::length can hold

// Tables of a few fonts, pens and colours: a listing uses a handful, so a look along the table
// is quicker than hashing. False when the value is new and the table holds `limit` already.
template <class T>
bool indexIn(std::vector<T>& table, const T& v, size_t limit, uint32_t& out) {
  for (size_t i = table.size(); i-- > 0;)
    if (table[i] == v) {
      out = static_cast<uint32_t>(i);
      return true;
    }
  if (table.size() >= limit) return false;
  table.push_back(v);
  out = static_cast<uint32_t>(table.size() - 1);
  return true;
}

}  // namespace

bool PageStore::keepText(QStringView text, uint32_t& start) {
  const qsizetype n = text.size();
  if (static_cast<size_t>(n) > kMaxLength) return false;
  const QChar* in = text.constData();
  for (qsizetype i = 0; i < n; ++i)
    if (in[i].unicode() > 0xFF) return false;
  if (chars_.empty() || chars_.back().size() + static_cast<size_t>(n) > kCharBlock) {
    if (chars_.size() >= std::numeric_limits<uint32_t>::max() / kCharBlock)
      throw ReportError(QStringLiteral("El documento %1 es demasiado largo").arg(name));
    chars_.emplace_back();
    chars_.back().reserve(kCharBlock);
  }
  std::string& block = chars_.back();
  start = static_cast<uint32_t>((chars_.size() - 1) * kCharBlock + block.size());
  const size_t at = block.size();
  block.resize(at + static_cast<size_t>(n));
  for (qsizetype i = 0; i < n; ++i) block[at + static_cast<size_t>(i)] = static_cast<char>(in[i].unicode());
  return true;
}

void PageStore::beginPage(Orientation orientation, QSizeF paper) { pages_.push_back({orientation, paper, itemCount_}); }

void PageStore::push(const Packed& p) {
  if (itemCount_ % kItemBlock == 0) {
    items_.emplace_back();
    items_.back().reserve(kItemBlock);
  }
  items_.back().push_back(p);
  ++itemCount_;
}

bool PageStore::packText(double x, double y, double width, QStringView text, const Font& font, Align align) {
  Packed p;
  uint32_t style = 0;
  if (!indexIn(fonts_, font, kStyles, style) || !keepText(text, p.text)) return false;
  p.kind = kText;
  p.a = x;
  p.b = y;
  p.c = width;
  p.length = static_cast<uint32_t>(text.size());
  p.style = style;
  p.align = static_cast<uint32_t>(align);
  push(p);
  return true;
}

void PageStore::addText(double x, double y, double width, QStringView text, const Font& font, Align align) {
  if (packText(x, y, width, text, font, align)) return;
  TextItem t;
  t.anchor = QPointF(x, y);
  t.width = width;
  t.text = text.toString();
  t.font = font;
  t.align = align;
  other(std::move(t));
}

bool PageStore::packBox(const BoxItem& b) {
  Packed p;
  uint32_t style = 0;
  if (!indexIn(pens_, b.outline, kStyles, style) || !indexIn(colours_, b.fill, std::numeric_limits<uint32_t>::max(), p.text))
    return false;
  p.kind = kBox;
  p.a = b.rect.x();
  p.b = b.rect.y();
  p.c = b.rect.width();
  p.d = b.rect.height();
  p.style = style;
  p.outlined = b.outlined ? 1 : 0;
  push(p);
  return true;
}

void PageStore::addBox(const BoxItem& box) {
  if (!packBox(box)) other(box);
}

void PageStore::other(Item&& item) {
  Packed p;
  p.kind = kOther;
  p.text = static_cast<uint32_t>(other_.size());
  other_.push_back(std::move(item));
  push(p);
}

void PageStore::addItem(Item&& item) {
  if (auto* t = std::get_if<TextItem>(&item); t && t->angle == 0) {
    if (packText(t->anchor.x(), t->anchor.y(), t->width, t->text, t->font, t->align)) return;
  } else if (auto* l = std::get_if<LineItem>(&item)) {
    Packed p;
    uint32_t style = 0;
    if (indexIn(pens_, l->pen, kStyles, style)) {
      p.kind = kLine;
      p.a = l->from.x();
      p.b = l->from.y();
      p.c = l->to.x();
      p.d = l->to.y();
      p.style = style;
      push(p);
      return;
    }
  } else if (auto* b = std::get_if<BoxItem>(&item)) {
    if (packBox(*b)) return;
  }
  other(std::move(item));
}

void PageStore::add(Page&& page) {
  beginPage(page.orientation, page.paper);
  for (Item& item : page.items) addItem(std::move(item));
}

Page PageStore::page(size_t i) const {
  const PageInfo& info = pages_.at(i);
  const size_t end = i + 1 < pages_.size() ? pages_[i + 1].first : itemCount_;
  Page out;
  out.orientation = info.orientation;
  out.paper = info.paper;
  out.items.reserve(end - info.first);
  for (size_t k = info.first; k < end; ++k) {
    const Packed& p = item(k);
    switch (p.kind) {
      case kText: {
        TextItem t;
        t.anchor = QPointF(p.a, p.b);
        t.width = p.c;
        t.text = QString::fromLatin1(chars_[p.text / kCharBlock].data() + p.text % kCharBlock, p.length);
        t.font = fonts_[p.style];
        t.align = static_cast<Align>(p.align);
        out.items.emplace_back(std::move(t));
        break;
      }
      case kLine: out.items.emplace_back(LineItem{QPointF(p.a, p.b), QPointF(p.c, p.d), pens_[p.style]}); break;
      case kBox: {
        BoxItem b;
        b.rect = QRectF(p.a, p.b, p.c, p.d);
        b.outlined = p.outlined != 0;
        b.outline = pens_[p.style];
        b.fill = colours_[p.text];
        out.items.emplace_back(std::move(b));
        break;
      }
      default: out.items.push_back(other_[p.text]); break;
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
