/*
 * Takes the settings folder from the environment, XDG_CONFIG_HOME before HOME, without creating
 * it: HOME=/home/me gives /home/me/.config/delvorix.
 */
#include "system/folders.h"

#include <cstdlib>

std::string SettingsFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/delvorix";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/delvorix";
  return {};
}

std::string DefaultGameFolder() { return {}; }

std::string DefaultPictureFolder() { return {}; }
