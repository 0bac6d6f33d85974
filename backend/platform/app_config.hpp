#pragma once

// The configuration record fixed at build time: identity, declared windows,
// the tray/window icon and the updater's deployment settings. Generated from
// config/ by the build; nothing in it changes at run time.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvil {

struct AppIdentity {
  std::string product_name;  // "Quorvil"
  std::string version;       // "2.1.10"
  std::string identifier;    // "com.quorvil.app"
  std::string package_name;  // "Quorvil"
  std::string description;   // "A Productivity App"
  std::string author;        // "Quorvia"
};

struct WindowConfig {
  std::string label;
  std::string page;  // e.g. "index.html"
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool create = false;
  bool visible = true;
};

struct RgbaIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  // Certificate authorities the updater trusts instead of the system's. Set
  // only by tests (the automation build reads it from its environment);
  // empty in the app.
  std::string trusted_ca_file;
};

struct AppConfig {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  RgbaIcon default_window_icon;
  UpdaterConfig updater;
};

}  // namespace quorvil
