/*
 * Decides from environment variables, read through the given callback, whether to force Qt's X11
 * plugin and whether any display is available at all. Both functions only read variables and treat
 * an empty value the same as an unset one.
 */
#include "shell/DisplayPlatform.h"

namespace zq {

std::optional<std::string> ChooseDisplayPlatform(
    const std::function<std::optional<std::string>(const char*)>& env) {
  const auto chosen = env("QT_QPA_PLATFORM");
  // A non-empty choice by the user always wins: nothing is forced then.
  if (chosen && !chosen->empty()) return std::nullopt;
  const auto session = env("XDG_SESSION_TYPE");
  const auto wayland = env("WAYLAND_DISPLAY");
  // A session counts as Wayland when either the session type says so or a Wayland display is
  // named.
  const bool waylandSession = (session && *session == "wayland") || (wayland && !wayland->empty());
  const auto x11 = env("DISPLAY");
  // "xcb" is only returned when DISPLAY is set, since X11 needs a running XWayland.
  if (waylandSession && x11 && !x11->empty()) return std::string("xcb");
  return std::nullopt;
}

bool HasDisplay(const std::function<std::optional<std::string>(const char*)>& env) {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = env(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

}  // namespace zq
