#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zq {

// The Qt platform plugin the desktop program asks for before it creates its
// application object: "xcb" in a Wayland session that offers XWayland (a
// Wayland compositor lets no program place its notices in a corner, keep a
// prompt on top or move the focus), unless the user chose one in
// QT_QPA_PLATFORM; nullopt to leave Qt's own choice. `env` reads a variable
// (nullopt when unset).
std::optional<std::string> ChooseDisplayPlatform(
    const std::function<std::optional<std::string>(const char*)>& env);

// False when the program has nowhere to show its windows: neither an X nor
// a Wayland display is named, and the user chose no platform of their own
// (QT_QPA_PLATFORM). The program then says so instead of letting the
// toolkit abort.
bool HasDisplay(const std::function<std::optional<std::string>(const char*)>& env);

}  // namespace zq
