#pragma once

#include <filesystem>

// Kept free of GTK and WebKit headers: the unit tests build it without a display.
namespace casement::gtk {

// Turns WebKit's DMA-BUF renderer off (WEBKIT_DISABLE_DMABUF_RENDERER=1) where NVIDIA's
// proprietary kernel module is loaded, that is where `modules` (the kernel's list of loaded
// modules, /sys/module) holds "nvidia": with that driver the renderer shows blank or black
// windows. A value the user has set, whatever it is, is left as it is. Returns whether it turned
// the renderer off. Before WebKit starts and before any other thread reads the environment.
bool avoid_dmabuf_renderer_on_nvidia(const std::filesystem::path& modules);

// The folder where the loaded kernel modules are looked for: /sys/module unless a test has
// pointed it elsewhere.
std::filesystem::path& kernel_modules_folder();

}  // namespace casement::gtk
