#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "scan/ScanRunner.h"
#include "ui/SkinnedWindow.h"

class QTreeView;

namespace zq {

class SkinButton;

// The rows of the context-menu result list: ID, 文件, 扫描结果.
class RightClickRowModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Append(const std::string& id, const std::string& path, const std::string& verdict);
  void Clear();
  QString Text(int row, int column) const;

 private:
  struct Row {
    QString id, path, verdict;
  };
  std::vector<Row> rows_;
};

// The result window of a context-menu scan: every examined file with its
// verdict, shown at the end of each request, modal for the user. Brought to
// the front once after it appears, with "notify.wav".
class FormRightClickScanResult : public SkinnedWindow, public RightClickResultView {
  Q_OBJECT

 public:
  explicit FormRightClickScanResult(QWidget* parent = nullptr);

  int RightClickRowCount() const override;
  void AddRightClickRow(const std::string& id, const std::string& path, const std::string& verdict) override;
  void OpenRightClickResult() override;
  void ShowRightClickResult() override;

  RightClickRowModel* Rows() const { return model_; }
  SkinButton* CommandUnload() const { return commandUnload_; }

  // Test hook: when set, ShowRightClickResult hands the window to it instead
  // of waiting for a person, then closes it as the OK button would.
  static std::function<void(FormRightClickScanResult&)>& ShowHook();

  // Whether the window system has destroyed the window's native window
  // behind the toolkit's back (another client may destroy any X window, and
  // the toolkit then still takes it for shown). An X11 query by default;
  // tests put their own here, and an empty function restores the default.
  using GoneCheck = std::function<bool(const QWidget& window)>;
  static GoneCheck& NativeWindowGoneCheck();

 protected:
  void FormLoad() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BringToTop();
  void CloseIfNativeWindowGone();

  QTreeView* list_;
  RightClickRowModel* model_;
  SkinButton* commandUnload_;
  QTimer bringToTop_;
  QTimer goneWatch_;
};

// The result windows of the context-menu scans as the scans see them: each
// request opens a newly loaded window (the last one unloaded itself when it
// was closed), and the rows and the showing go to that window.
class RightClickResultWindows : public RightClickResultView {
 public:
  int RightClickRowCount() const override;
  void AddRightClickRow(const std::string& id, const std::string& path, const std::string& verdict) override;
  void OpenRightClickResult() override;
  void ShowRightClickResult() override;

  // The window of the current request (nullptr before the first).
  FormRightClickScanResult* Current() const { return current_; }

 private:
  QPointer<FormRightClickScanResult> current_;
};

}  // namespace zq
