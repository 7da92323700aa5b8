#pragma once
// A ribbon of our own: tabs of groups, each group a row of large buttons with the picture above
// the caption and the group's title underneath. Buttons keep their caption exactly as given
// (text()); the painted caption is wrapped and its runs of blanks closed up.
#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

class QStackedWidget;
class QTabBar;
class QHBoxLayout;

namespace platform::gui {

class RibbonButton : public QAbstractButton {
  Q_OBJECT
 public:
  RibbonButton(const QString& caption, const QPixmap& picture, int width, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const QPixmap& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap picture_;
  int width_;
  bool hovered_ = false;
};

class RibbonGroup : public QWidget {
  Q_OBJECT
 public:
  explicit RibbonGroup(const QString& title, QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  // width: 70 for an ordinary button, 140 for a wide one; height is the ribbon's.
  RibbonButton* addButton(const QString& caption, const QPixmap& picture, const QString& tooltip,
                          std::function<void()> action, int width = 70);
  const std::vector<RibbonButton*>& buttons() const { return buttons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QHBoxLayout* row_;
  std::vector<RibbonButton*> buttons_;
};

class Ribbon : public QWidget {
  Q_OBJECT
 public:
  explicit Ribbon(QWidget* parent = nullptr);

  // Adds a group to a tab (the tab is created at its first group).
  RibbonGroup* addGroup(const QString& tab, const QString& title);

  int tabCount() const;
  QString tabText(int index) const;
  int currentTab() const;
  void setCurrentTab(int index);
  std::vector<RibbonGroup*> groups(int tab) const;
  // Every button of a tab, group by group; the first button whose caption is `caption`.
  std::vector<RibbonButton*> buttons(int tab) const;
  RibbonButton* button(int tab, const QString& caption) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int tabIndex(const QString& tab);

  QTabBar* tabs_;
  QStackedWidget* pages_;
};

}  // namespace platform::gui
