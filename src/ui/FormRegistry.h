#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

class SkinnedWindow;

// Creates one window of a kind (not yet loaded).
using FormFactory = std::function<SkinnedWindow*()>;

// The program registers each window kind explicitly at start (see
// gui/GuiWindows.h), never from a static initialiser: one in a static library
// runs only when its object file happens to be linked, and the window would
// silently go missing. ReSkinAllForms creates the registered kinds it needs
// and skips the others. Registering a kind again replaces its factory.
bool RegisterForm(const std::string& window, FormFactory factory);
bool IsFormRegistered(std::string_view window);

// Windows of a kind that exist now.
std::vector<SkinnedWindow*> LiveForms(std::string_view window);

// The existing window of a kind, or a new one created hidden and loaded;
// nullptr when the kind is not registered.
SkinnedWindow* LoadForm(std::string_view window);

// Re-skins every window of the re-skin order from the current skin, creating
// (hidden) the registered ones that do not exist yet; yields after each.
void ReSkinAllForms();

namespace FormRegistryDetail {
void AddLive(SkinnedWindow* window);
void RemoveLive(SkinnedWindow* window);
}  // namespace FormRegistryDetail

}  // namespace zq
