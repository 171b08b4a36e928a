#pragma once

#include <QPointer>

#include "defense/DefenseLists.h"
#include "ui/SkinnedWindow.h"

class QLabel;
class QTreeWidget;

namespace zq {

class SkinButton;

// The list dialog "黑白名单": the white list (programs that always run) and
// the black list (programs that never run) of VevezoRezezad.ini side by
// side, each with 添加, 删除 and 刷新. It keeps nothing of its own: every
// refresh reads the file again. Created when opened and gone when closed.
class FormBlackAndWhiteList : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormBlackAndWhiteList(QWidget* parent = nullptr);

  // Opens the dialog modally over `owner` (or the screen); returns once it is closed.
  static void Open(QWidget* owner = nullptr);

  // Re-reads one list from the file.
  void Refresh(DefenseList list);
  // 添加: asks for a program (through the file dialog's hook) and lists it.
  void Add(DefenseList list);
  // 删除: asks, then blanks the selected row's record. Nothing happens on
  // an empty list or when no row is selected.
  void Delete(DefenseList list);

  QTreeWidget* ListView(DefenseList list) const { return list == DefenseList::White ? white_ : black_; }
  SkinButton* CommandAdd(DefenseList list) const { return buttons_[Index(list)][0]; }
  SkinButton* CommandDelete(DefenseList list) const { return buttons_[Index(list)][1]; }
  SkinButton* CommandRefresh(DefenseList list) const { return buttons_[Index(list)][2]; }
  SkinButton* CommandClose() const { return commandClose_; }
  QLabel* Label4() const { return label4_; }

 protected:
  void FormLoad() override;
  void showEvent(QShowEvent* event) override;

 private:
  static int Index(DefenseList list) { return list == DefenseList::White ? 0 : 1; }

  QLabel* label4_;
  QTreeWidget* white_;
  QTreeWidget* black_;
  SkinButton* buttons_[2][3] = {};
  SkinButton* commandClose_;
  QPointer<QWidget> owner_;
};

}  // namespace zq
