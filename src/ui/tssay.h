#pragma once
// TSSay: a static text that behaves as a link. It changes colour while the mouse is over it,
// shows the hand cursor, may play a sound as the mouse enters, and runs its action when the
// left button is released over it. One label in the whole program is hovered at a time: the
// one hovered before is back in its normal colour before the next one lights up.
//
// Colours come as QColors; windows that have Windows colour values use setLinkColors, which
// converts them through platform/gui/colors.h.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/core/value.h"

namespace ui {

class TSSay : public QWidget {
  Q_OBJECT

 public:
  using Action = std::function<void(TSSay&)>;
  enum class Frame { None, Inset, Box, Raised };

  explicit TSSay(QWidget* parent = nullptr);
  TSSay(const QString& text, QWidget* parent = nullptr);
  ~TSSay() override;

  // Text. The text function gives the value refresh() shows; a picture shapes values shown
  // through setValue.
  void setText(const QString& text);
  void setValue(const platform::expr::Value& v);
  void setTextFunction(std::function<QString()> f) { textFn_ = std::move(f); }
  void setPicture(const QString& picture) { picture_ = picture; }
  void refresh();
  // Fixes the text function to give this text (shown through the picture); no repaint.
  void varPut(const QString& text);
  QString text() const { return text_; }
  const QStringList& lines() const { return lines_; }

  // Colours (invalid: the dialog's text colour, no background of its own, the theme's caption
  // colour while hovered).
  void setColors(const QColor& text, const QColor& pane = QColor());
  void setHoverColor(const QColor& c);
  void setLinkColors(uint32_t winText, uint32_t winHover);
  QColor textColor() const;
  QColor hoverColor() const;
  // The colour the text is drawn in now.
  QColor currentColor() const;

  void setAlignment(Qt::Alignment a);  // left/centre/right, top/bottom
  void setFrame(Frame f);
  void setTransparent(bool on);

  // Actions
  void setAction(Action a) { action_ = std::move(a); }
  void setOnEnter(Action a) { onEnter_ = std::move(a); }
  void setOnLeave(Action a) { onLeave_ = std::move(a); }
  // A wave file started (without waiting) each time the mouse enters the label.
  void setEnterSound(const QString& path) { enterSound_ = path; }

  bool isHovered() const { return hovered_; }
  static TSSay* hovered();
  // Ends the hover of whatever label has it (a mouse move over the dialog outside any label).
  static void clearHover();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void layoutLines();
  void hoverStart();
  void hoverEnd();
  int margin() const;

  QString text_;
  QStringList lines_;
  QString picture_;
  std::function<QString()> textFn_;
  QColor textColor_, pane_, over_;
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignTop;
  Frame frame_ = Frame::None;
  bool transparent_ = false;
  bool hovered_ = false;
  Action action_, onEnter_, onLeave_;
  QString enterSound_;
};

}  // namespace ui
