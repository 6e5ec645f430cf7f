/*
 * Fills Options from the arguments with a flag set, then applies what depends on which flags were
 * named. The three display overrides are copied only when their flag appears, dev swaps the server
 * and TLS defaults unless those are given, and preview-boar implies preview. It then refuses an
 * unknown mask or character and checks the clothing colours, returning the first error.
 * maskDebugLayer both maps mask names to layers and serves as the check that a mask name is known.
 */
#include "game/client/core/options.h"

#include "game/client/characters/clothing.h"
#include "internal/base/text.h"
#include "internal/flags/flags.h"

namespace client {

// The comparison is exact and case-sensitive, so "Dirt" or "dirt\n" gives 0, which parseOptions
// refuses as an unknown mask.
int maskDebugLayer(std::string_view mask) {
  if (mask == "dirt") return 1;
  if (mask == "stone") return 2;
  if (mask == "water") return 3;
  if (mask == "variation" || mask == "variation-grass") return 4;
  if (mask == "variation-dirt") return 5;
  if (mask == "variation-stone") return 6;
  return 0;
}

base::Result<Options> parseOptions(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options o;
  // The overrides are parsed into plain locals because their Options fields are optionals that
  // must stay empty unless the flag is named.
  bool halfVRAM = false, mobileAA = true, vsync = true;
  flags::FlagSet set("brackwold");
  set.setOutput(out, err);
  set.String("assets-dir", o.AssetDirectory, "", "use a local verified asset pack release directory");
  set.String("asset-cache", o.AssetCache, "", "asset storage directory (overrides the user data folder)");
  set.String("asset-url", o.AssetURL, "", "asset release hosting URL (HTTPS; loopback HTTP for testing)");
  set.Bool("version", o.Version, false, "print the build number and exit");
  set.String("area", o.Area, "lantern-woodlands", "embedded area ID");
  set.String("server", o.Address, std::string(defaultServerAddress),
             "game server host:port (dev default: 127.0.0.1:7777)");
  set.Bool("tls", o.TLS, true, "use verified TLS for the control connection (dev default: false)");
  set.String("tls-ca", o.TLSCA, "", "PEM CA certificate for a private TLS server");
  set.String("name", o.Name, "Traveler", "initial character name, dev name, and offline preview name");
  set.Bool("dev", o.Dev, false, "connect automatically without an account (requires server -dev; progress is temporary)");
  set.Bool("preview-boar", o.PreviewBoar, false, "offline test with one defensive boar and no rabbits or player damage");
  set.Bool("preview", o.Preview, false, "show an offline art preview");
  set.Bool("half-vram", halfVRAM, false, "override Half VRAM texture compression for this launch");
  set.Bool("mobile-aa", mobileAA, true, "override mobile anti-aliasing for this launch");
  set.Bool("vsync", vsync, true, "override V-sync for this launch");
  set.Bool("stats", o.ShowStats, false, "open the Stats window at startup");
  set.Bool("mute", o.Mute, false, "disable game sound");
  set.String("screenshot", o.Screenshot, "", "save one rendered frame and exit");
  set.Int("width", o.WindowWidth, 1920, "initial window width");
  set.Int("height", o.WindowHeight, 1080, "initial window height");
  set.Double("preview-x", o.PreviewX, std::numeric_limits<double>::quiet_NaN(),
             "offline preview world x (defaults to area spawn)");
  set.Double("preview-y", o.PreviewY, std::numeric_limits<double>::quiet_NaN(),
             "offline preview world y (defaults to area spawn)");
  set.String("character", o.Character, "ranger", "character artwork: ranger (animated) or painted");
  set.String("preview-clothing", o.PreviewClothing, "",
             "offline ranger clothing colors: boots,shirt,pants,cowl,gloves,skin,bracers,hair as six-digit hex "
             "values");
  set.String("mask", o.Mask, "",
             "preview a mask: dirt, stone, water, variation-grass, variation-dirt, variation-stone");

  // Any parse failure, a help request included, returns here, before defaults change or values are
  // checked.
  if (auto parsed = set.Parse(args); !parsed) return base::fail(parsed.error());

  // Launch overrides exist only when given.
  for (const std::string& name : set.givenNames()) {
    if (name == "half-vram") o.HalfVRAM = halfVRAM;
    if (name == "mobile-aa") o.MobileAntialiasing = mobileAA;
    if (name == "vsync") o.VSync = vsync;
  }
  // This comes before the clothing check, which reads o.Preview, so -preview-boar alone satisfies
  // its preview requirement.
  if (o.PreviewBoar) o.Preview = true;
  if (o.Dev) {
    // given() tells an explicit value from the default, so -dev -tls keeps TLS on while -dev alone
    // turns it off.
    if (!set.given("server")) o.Address = std::string(devServerAddress);
    if (!set.given("tls")) o.TLS = false;
  }
  // An empty mask means the normal picture, so only a non-empty one is checked.
  if (!o.Mask.empty() && maskDebugLayer(o.Mask) == 0) return base::failf("unknown mask {}", base::quote(o.Mask));
  if (o.Character != "ranger" && o.Character != "painted") {
    return base::failf("unknown character {}", base::quote(o.Character));
  }
  if (!o.PreviewClothing.empty()) {
    // Only the error is used; the parsed colours are dropped here.
    if (auto colors = previewClothingColors(o.Preview, o.Character, o.PreviewClothing); !colors) return base::fail(colors.error());
  }
  return o;
}

}  // namespace client
