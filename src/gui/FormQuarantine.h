#pragma once

#include <functional>

#include "ui/SkinnedWindow.h"

class QLabel;
class QTreeWidget;

namespace zq {

class SkinButton;

// The quarantine manager: the files in quarantine, one row per present
// record of Quarantine.ini (ID, 程序, 描述), and the selected one restored to
// where it came from or deleted for good. It keeps nothing of its own: every
// refresh reads the file again.
class FormQuarantine : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormQuarantine(QWidget* parent = nullptr);

  // Opens a new manager modally over `owner` (the tray menu's 隔离区) and
  // returns once it is closed.
  static void Open(QWidget* owner = nullptr);

  // Test hook: when set, Open shows the window, hands it over, then closes it.
  static std::function<void(FormQuarantine&)>& ShowHook();

  void Refresh();
  void Restore();
  void Delete();

  QTreeWidget* List() const { return list_; }
  SkinButton* CommandRestore() const { return commandRestore_; }
  SkinButton* CommandDelete() const { return commandDelete_; }
  SkinButton* CommandRefresh() const { return commandRefresh_; }
  SkinButton* CommandClose() const { return commandClose_; }

 protected:
  void FormLoad() override;

 private:
  // The key and path of the highlighted row; false when the list has no
  // rows or none is highlighted.
  bool SelectedRecord(QString* key, QString* path) const;

  QLabel* label9_;
  QTreeWidget* list_;
  SkinButton* commandRestore_;
  SkinButton* commandDelete_;
  SkinButton* commandRefresh_;
  SkinButton* commandClose_;
};

}  // namespace zq
