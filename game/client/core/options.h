#pragma once
// The command line: `Options`, the record every part of the client reads for the whole run,
// and `parseOptions`, which fills and checks it.
//
// The three display options `half-vram`, `mobile-aa` and `vsync` are launch overrides of
// stored preferences: their fields are present only when the option was given, whatever
// its default. `dev` changes two defaults (the server becomes "127.0.0.1:7777" and TLS is
// off) unless those options are given too; `preview-boar` turns the offline preview on.

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace client {

// The game server a plain start connects to.
inline constexpr std::string_view defaultServerAddress = "play.brackwold.net:7777";
// The development server a `dev` start connects to unless `server` is given.
inline constexpr std::string_view devServerAddress = "127.0.0.1:7777";

// The parsed command line.
struct Options {
  std::optional<bool> HalfVRAM;            // half-vram: texture compression for this launch
  std::optional<bool> MobileAntialiasing;  // mobile-aa: anti-aliased characters for this launch
  std::optional<bool> VSync;               // vsync: V-sync for this launch
  bool ShowStats = false;                  // stats: open the Stats window on entering the world
  std::string AssetDirectory;              // assets-dir: a local verified release folder
  std::string AssetCache;                  // asset-cache: the asset storage folder
  std::string AssetURL;                    // asset-url: the asset server's base address
  std::string loginStatePath;              // login.json; empty when no name is remembered
  std::string preferencesPath;             // the preferences file; empty when none is kept
  bool Version = false;                    // version: print the build and exit
  bool Dev = false;                        // dev: development login without an account
  bool TLS = true;                         // tls: TLS on the control connection
  std::string TLSCA;                       // tls-ca: PEM file of a private authority
  std::string Address = std::string(defaultServerAddress);  // server: host:port
  std::string Name = "Traveler";           // name: character, dev and preview name
  std::string Screenshot;                  // screenshot: write one frame here and exit
  std::string Area = "lantern-woodlands";  // area: the first area
  bool Preview = false;                    // preview: the offline art preview
  bool PreviewBoar = false;                // preview-boar: offline with one defensive boar
  bool Mute = false;                       // mute: no game sound
  int WindowWidth = 1920;                  // width
  int WindowHeight = 1080;                 // height
  double PreviewX = std::numeric_limits<double>::quiet_NaN();  // preview-x; NaN when not given
  double PreviewY = std::numeric_limits<double>::quiet_NaN();  // preview-y; NaN when not given
  std::string Mask;                        // mask: terrain debug view
  std::string Character = "ranger";        // character: "ranger" (animated) or "painted"
  std::string PreviewClothing;             // preview-clothing: eight hex colours
};

// Parses and checks the arguments (the program name excluded). A malformed command line is
// printed by the parser with its usage text before the error is returned; a help request
// prints the usage and returns the error for which flags::isHelpRequest holds. The usage
// and errors go to `out` and `err` (null: not printed).
base::Result<Options> parseOptions(const std::vector<std::string>& args, std::FILE* out = stdout,
                                   std::FILE* err = stderr);

// The terrain debug view of a `mask` value: 1 dirt, 2 stone, 3 water, 4 variation or
// variation-grass, 5 variation-dirt, 6 variation-stone; 0 (the normal picture) otherwise.
int maskDebugLayer(std::string_view mask);

}  // namespace client
