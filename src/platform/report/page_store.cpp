/*
 * Pages of items are packed into byte blocks and Latin-1 character blocks, and rebuilt one page at
 * a time by page() or all together by document(). A packed item starts with a head byte (kind,
 * alignment or outline, jump) and a style byte that indexes fonts_ or pens_. Each coordinate
 * follows as either a one-byte slot naming a value already written on the same page, or kRaw and
 * its eight bytes. Items that cannot be packed are kept whole in other_ and referenced by index.
 * page() must read in exactly the order the adding code writes: block skips, slots and character
 * offsets stay mirrored between the two.
 */
#include "platform/report/page_store.h"

#include <cstring>
#include <limits>

namespace platform::report {

namespace {

// An item's first byte: its kind, its alignment (texts), outlined (boxes), and whether its
// characters start elsewhere than after the text before it (texts).
enum Kind : uint8_t { kText, kLine, kBox, kOther };
// The kind takes bits 0 and 1, a text's alignment bits 2 and 3, then come the outlined and jump
// flags.
constexpr uint8_t kKindMask = 3;
constexpr uint8_t kOutlined = 1 << 4;
constexpr uint8_t kJump = 1 << 5;
// A coordinate's byte: a slot of the page's recent values, or this: its eight bytes follow.
constexpr uint8_t kRaw = 0xFF;

// The top seven bits of the product, so a slot is 0 to 127 and can never equal kRaw.
size_t slotOf(uint64_t bits) { return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 57); }

// Seven bits per byte, low bits first, with the high bit set while more bytes follow: 300 is
// written as 0xAC 0x02.
void putVarint(uint8_t*& out, uint32_t v) {
  while (v >= 0x80) {
    *out++ = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  *out++ = static_cast<uint8_t>(v);
}

uint32_t getVarint(const uint8_t*& in) {
  uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = *in++;
    v |= static_cast<uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

constexpr size_t kStyles = 256;      // what Packed::style can name
constexpr size_t kMaxLength = 65535;  // what Packed::length can hold

// Tables of a few fonts, pens and colours: a listing uses a handful, so a look along the table
// is quicker than hashing. False when the value is new and the table holds `limit` already.
template <class T>
bool indexIn(std::vector<T>& table, const T& v, size_t limit, uint32_t& out) {
  // The search runs from the end, where the values added last are.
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
  // Texts too long for the length field, or (below) with characters past 0xFF, are refused and the
  // caller keeps them whole as other items.
  if (static_cast<size_t>(n) > kMaxLength) return false;
  // When the text does not fit in what is left of the last block, a new block is started. The
  // character count is capped so that a start offset still fits in 32 bits.
  if (chars_.empty() || charsUsed_ + static_cast<size_t>(n) > kCharBlock) {
    if (chars_.size() >= std::numeric_limits<uint32_t>::max() / kCharBlock)
      throw ReportError(QStringLiteral("El documento %1 es demasiado largo").arg(name));
    chars_.emplace_back(new char[kCharBlock]);  // left uninitialised, as the items' blocks
    charsUsed_ = 0;
  }
  // Written as they are checked: a text with other characters leaves what it wrote unused.
  char* const out = chars_.back().get() + charsUsed_;
  const QChar* in = text.constData();
  for (qsizetype i = 0; i < n; ++i) {
    if (in[i].unicode() > 0xFF) return false;
    out[i] = static_cast<char>(in[i].unicode());
  }
  // The offset counts across blocks: the block index times kCharBlock, plus the place in the last
  // block.
  start = static_cast<uint32_t>((chars_.size() - 1) * kCharBlock + charsUsed_);
  charsUsed_ += static_cast<size_t>(n);
  return true;
}

void PageStore::beginPage(Orientation orientation, QSizeF paper) {
  // The page records where its bytes and its characters begin, and page() starts reading both from
  // there.
  pages_.push_back({orientation, paper, used_, nextChar_, 0});
}

uint8_t* PageStore::itemRoom() {
  // When less than kMaxItemBytes is left in the block, the rest is skipped and the item starts a
  // new block. page() skips by the same rule.
  if (kByteBlock - used_ % kByteBlock < kMaxItemBytes) used_ += kByteBlock - used_ % kByteBlock;
  // Left uninitialised: its memory pages are taken as the items are written.
  while (bytes_.size() <= used_ / kByteBlock) bytes_.emplace_back(new uint8_t[kByteBlock]);
  return bytes_[used_ / kByteBlock].get() + used_ % kByteBlock;
}

void PageStore::coded(uint8_t*& out, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const size_t slot = slotOf(bits);
  const auto page = static_cast<uint32_t>(pages_.size());
  // The slot table is keyed by page number, so a value seen only on an earlier page is written raw
  // again and each page decodes on its own.
  if (recent_.page[slot] == page && recent_.bits[slot] == bits) {
    *out++ = static_cast<uint8_t>(slot);
    return;
  }
  // A miss writes the value whole and takes the slot, replacing whatever value shared its hash.
  recent_.page[slot] = page;
  recent_.bits[slot] = bits;
  *out++ = kRaw;
  std::memcpy(out, &bits, sizeof bits);
  out += sizeof bits;
}

bool PageStore::packText(double x, double y, double width, QStringView text, const Font& font, Align align) {
  uint32_t style = 0, start = 0;
  // The style is one byte, so at most 256 fonts are kept. Past that, or for a text keepText
  // refuses, the item is kept whole.
  if (!indexIn(fonts_, font, kStyles, style) || !keepText(text, start)) return false;
  uint8_t* const begin = itemRoom();
  uint8_t* out = begin + 2;
  coded(out, x);
  coded(out, y);
  coded(out, width);
  // Texts added in a row sit back to back in the character blocks, so the start is written only
  // when it differs from where the last text ended. Example: the last text ended at 120 and a new
  // block begins at a multiple of kCharBlock.
  const bool jump = start != nextChar_;
  if (jump) {
    std::memcpy(out, &start, sizeof start);
    out += sizeof start;
  }
  const auto length = static_cast<uint32_t>(text.size());
  putVarint(out, length);
  // The head is written last, once it is known whether there was a jump.
  begin[0] = static_cast<uint8_t>(kText | static_cast<uint32_t>(align) << 2 | (jump ? kJump : 0));
  begin[1] = static_cast<uint8_t>(style);
  nextChar_ = uint64_t{start} + length;
  used_ += static_cast<size_t>(out - begin);
  ++pages_.back().items;
  return true;
}

void PageStore::addText(double x, double y, double width, QStringView text, const Font& font, Align align) {
  if (packText(x, y, width, text, font, align)) return;
  other(TextItem{QPointF(x, y), width, text.toString(), font, align});
}

bool PageStore::packBox(const BoxItem& b) {
  uint32_t style = 0, fill = 0;
  // Pens are limited to 256 by the style byte. Fill colours are written as a varint, so their
  // table has no practical limit.
  if (!indexIn(pens_, b.outline, kStyles, style) || !indexIn(colours_, b.fill, std::numeric_limits<uint32_t>::max(), fill))
    return false;
  uint8_t* const begin = itemRoom();
  uint8_t* out = begin + 2;
  coded(out, b.rect.x());
  coded(out, b.rect.y());
  coded(out, b.rect.width());
  coded(out, b.rect.height());
  putVarint(out, fill);
  begin[0] = static_cast<uint8_t>(kBox | (b.outlined ? kOutlined : 0));
  begin[1] = static_cast<uint8_t>(style);
  used_ += static_cast<size_t>(out - begin);
  ++pages_.back().items;
  return true;
}

void PageStore::addBox(const BoxItem& box) {
  if (!packBox(box)) other(box);
}

void PageStore::other(Item&& item) {
  const auto at = static_cast<uint32_t>(other_.size());
  other_.push_back(std::move(item));
  uint8_t* const begin = itemRoom();
  // Six bytes: the kOther head, an unused style byte and the item's index in other_.
  begin[0] = kOther;
  begin[1] = 0;
  std::memcpy(begin + 2, &at, sizeof at);
  used_ += 2 + sizeof at;
  ++pages_.back().items;
}

void PageStore::addItem(Item&& item) {
  // A packed text has no angle, so turned texts go to other_.
  if (auto* t = std::get_if<TextItem>(&item); t && t->angle == 0) {
    if (packText(t->anchor.x(), t->anchor.y(), t->width, t->text, t->font, t->align)) return;
  } else if (auto* l = std::get_if<LineItem>(&item)) {
    uint32_t style = 0;
    if (indexIn(pens_, l->pen, kStyles, style)) {
      uint8_t* const begin = itemRoom();
      uint8_t* out = begin + 2;
      coded(out, l->from.x());
      coded(out, l->from.y());
      coded(out, l->to.x());
      coded(out, l->to.y());
      begin[0] = kLine;
      begin[1] = static_cast<uint8_t>(style);
      used_ += static_cast<size_t>(out - begin);
      ++pages_.back().items;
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
  // A page's bytes end where the next page's bytes begin, or at used_ for the last page.
  const size_t end = i + 1 < pages_.size() ? pages_[i + 1].first : used_;
  Page out;
  out.orientation = info.orientation;
  out.paper = info.paper;
  out.items.reserve(info.items);
  // This table starts empty, as the writer's did for this page. A slot byte always comes after a
  // raw value earlier on the same page, so its entry is filled by then.
  uint64_t recent[kSlots] = {};
  auto value = [&recent](const uint8_t*& in) {
    uint64_t bits = 0;
    if (*in != kRaw) {
      bits = recent[*in++];
    } else {
      std::memcpy(&bits, ++in, sizeof bits);
      in += sizeof bits;
      recent[slotOf(bits)] = bits;
    }
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  uint64_t nextChar = info.chars;
  for (size_t pos = info.first;;) {
    if (kByteBlock - pos % kByteBlock < kMaxItemBytes) pos += kByteBlock - pos % kByteBlock;
    if (pos >= end) break;
    const uint8_t* const begin = bytes_[pos / kByteBlock].get() + pos % kByteBlock;
    const uint8_t* in = begin + 2;
    const uint8_t head = begin[0], style = begin[1];
    switch (head & kKindMask) {
      case kText: {
        TextItem t;
        const double x = value(in), y = value(in);
        t.anchor = QPointF(x, y);
        t.width = value(in);
        uint64_t start = nextChar;
        // Without a jump, the text starts where the page's previous text ended, or at the page's
        // recorded offset for its first text.
        if (head & kJump) {
          uint32_t at = 0;
          std::memcpy(&at, in, sizeof at);
          in += sizeof at;
          start = at;
        }
        const uint32_t length = getVarint(in);
        nextChar = start + length;
        t.text = QString::fromLatin1(chars_[start / kCharBlock].get() + start % kCharBlock, length);
        t.font = fonts_[style];
        t.align = static_cast<Align>(head >> 2 & 3);
        out.items.emplace_back(std::move(t));
        break;
      }
      case kLine: {
        const double x1 = value(in), y1 = value(in), x2 = value(in), y2 = value(in);
        out.items.emplace_back(LineItem{QPointF(x1, y1), QPointF(x2, y2), pens_[style]});
        break;
      }
      case kBox: {
        BoxItem b;
        const double x = value(in), y = value(in), w = value(in), h = value(in);
        b.rect = QRectF(x, y, w, h);
        b.outlined = (head & kOutlined) != 0;
        b.outline = pens_[style];
        b.fill = colours_[getVarint(in)];
        out.items.emplace_back(std::move(b));
        break;
      }
      default: {
        uint32_t at = 0;
        std::memcpy(&at, in, sizeof at);
        in += sizeof at;
        // The stored item is copied, so the page can be rebuilt again.
        out.items.push_back(other_[at]);
        break;
      }
    }
    pos += static_cast<size_t>(in - begin);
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
