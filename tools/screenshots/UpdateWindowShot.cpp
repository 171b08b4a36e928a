/*
 * Renders the update window in two states, "during" and "after", by calling its display methods
 * with fixed text instead of running an update. Both images come from one form, so the second
 * state is built on top of the first.
 */
#include "UpdateWindowShot.h"

#include <string>

#include "gui/FormUpdate.h"

std::vector<std::pair<const char*, QImage>> RenderUpdateWindowStates() {
  // Driven through the window's view, so the shots need no update server.
  zq::FormUpdate form;
  form.Load();
  form.ShowAutoUpdateState("已启用");
  form.ShowTimeLeft("57分1秒");
  const char* files[] = {"Version.ini", "ZQ", "0.sig", "1.sig", "2.sig"};
  form.ClearRows();
  // The loop bound of 5 matches the five names in files; rows are numbered from 1.
  for (int i = 0; i < 5; ++i) form.AddRow(std::to_string(i + 1), files[i]);
  form.EnableButtons(false, true);
  form.SetRowProgress(0, "100%");
  form.SetRowProgress(1, "100%");
  form.SetRowProgress(2, "47%");
  std::vector<std::pair<const char*, QImage>> out;
  out.emplace_back("during", form.grab().toImage());

  // Rows 0 and 1 already read 100%, so only rows 2 to 4 are set.
  for (int i = 2; i < 5; ++i) form.SetRowProgress(i, "100%");
  form.EnableButtons(true, false);
  form.ShowMessageLine("升级完成。");
  form.ShowTimeLeft("1小时0分0秒");
  out.emplace_back("after", form.grab().toImage());
  return out;
}
