/*
 * Checks parseOptions against its flag table: the defaults with no arguments, each flag setting
 * its field, dev's changed defaults and their exceptions, the exact refusal texts, and the
 * mask-to-layer mapping. Every parse runs with null output streams, so the tests read errors only
 * from the returned result. A help request is told apart from the other failures with
 * flags::isHelpRequest.
 */
#include "game/client/core/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "internal/flags/flags.h"

namespace client {
namespace {

// Null streams keep usage and error text out of the test output.
base::Result<Options> parse(std::vector<std::string> args) { return parseOptions(args, nullptr, nullptr); }

TEST(Options, Defaults) {
  auto o = parse({});
  ASSERT_TRUE(o);
  // EXPECT_FALSE on an optional holds when it is empty, so these check that no override exists
  // without its flag, not that its value is false.
  EXPECT_FALSE(o->HalfVRAM);
  EXPECT_FALSE(o->MobileAntialiasing);
  EXPECT_FALSE(o->VSync);
  EXPECT_EQ(o->Address, "play.brackwold.net:7777");
  EXPECT_TRUE(o->TLS);
  EXPECT_EQ(o->Name, "Traveler");
  EXPECT_EQ(o->Area, "lantern-woodlands");
  EXPECT_EQ(o->Character, "ranger");
  EXPECT_EQ(o->WindowWidth, 1920);
  EXPECT_EQ(o->WindowHeight, 1080);
  EXPECT_TRUE(std::isnan(o->PreviewX));
  EXPECT_TRUE(std::isnan(o->PreviewY));
  EXPECT_FALSE(o->Preview || o->PreviewBoar || o->Dev || o->Mute || o->ShowStats || o->Version);
  EXPECT_TRUE(o->AssetDirectory.empty() && o->AssetCache.empty() && o->AssetURL.empty() && o->Screenshot.empty());
  EXPECT_TRUE(o->loginStatePath.empty() && o->preferencesPath.empty());  // Run fills them
}

TEST(Options, EachOption) {
  // Each case parses its own arguments and checks only the fields it names. Boolean flags take a
  // value only after '=', so "-vsync false" sets VSync and stops parsing at "false".
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const Options&)> check;
  } cases[] = {
      {{"-assets-dir", "/r"}, [](const Options& o) { return o.AssetDirectory == "/r"; }},
      {{"--asset-cache=/c"}, [](const Options& o) { return o.AssetCache == "/c"; }},
      {{"-asset-url", "http://127.0.0.1:9/"}, [](const Options& o) { return o.AssetURL == "http://127.0.0.1:9/"; }},
      {{"-version"}, [](const Options& o) { return o.Version; }},
      {{"-area=cottage"}, [](const Options& o) { return o.Area == "cottage"; }},
      {{"-server", "example.net:1"}, [](const Options& o) { return o.Address == "example.net:1" && o.TLS; }},
      {{"-tls=false"}, [](const Options& o) { return !o.TLS; }},
      {{"-tls-ca", "ca.pem"}, [](const Options& o) { return o.TLSCA == "ca.pem"; }},
      {{"-name", "Wren"}, [](const Options& o) { return o.Name == "Wren"; }},
      {{"-preview"}, [](const Options& o) { return o.Preview && !o.PreviewBoar; }},
      {{"-preview-boar"}, [](const Options& o) { return o.Preview && o.PreviewBoar; }},
      {{"-half-vram"}, [](const Options& o) { return o.HalfVRAM == true; }},
      {{"-mobile-aa=false"}, [](const Options& o) { return o.MobileAntialiasing == false; }},
      {{"-mobile-aa"}, [](const Options& o) { return o.MobileAntialiasing == true; }},
      {{"--vsync=false"}, [](const Options& o) { return o.VSync == false && !o.HalfVRAM && !o.MobileAntialiasing; }},
      {{"-vsync=true"}, [](const Options& o) { return o.VSync == true; }},
      {{"-stats"}, [](const Options& o) { return o.ShowStats; }},
      {{"-mute"}, [](const Options& o) { return o.Mute; }},
      {{"-screenshot", "shot.png"}, [](const Options& o) { return o.Screenshot == "shot.png"; }},
      {{"-width", "800", "-height=600"}, [](const Options& o) { return o.WindowWidth == 800 && o.WindowHeight == 600; }},
      {{"-preview-x", "120.5", "-preview-y=-3"}, [](const Options& o) { return o.PreviewX == 120.5 && o.PreviewY == -3; }},
      {{"-character", "painted"}, [](const Options& o) { return o.Character == "painted"; }},
      {{"-mask", "variation"}, [](const Options& o) { return o.Mask == "variation"; }},
      {{"-preview", "-preview-clothing", "c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950"},
       [](const Options& o) { return !o.PreviewClothing.empty(); }},
      // Dev changes two defaults, unless those options are given.
      {{"-dev"}, [](const Options& o) { return o.Dev && o.Address == "127.0.0.1:7777" && !o.TLS; }},
      {{"-dev", "-tls"}, [](const Options& o) { return o.Address == "127.0.0.1:7777" && o.TLS; }},
      {{"-dev", "-server=10.0.0.2:7000"}, [](const Options& o) { return o.Address == "10.0.0.2:7000" && !o.TLS; }},
      {{"-dev", "-server", "play.brackwold.net:7777", "-tls=true"},
       [](const Options& o) { return o.Address == "play.brackwold.net:7777" && o.TLS; }},
      // Options stop at the first argument that is not one.
      {{"-mute", "extra", "-stats"}, [](const Options& o) { return o.Mute && !o.ShowStats; }},
      {{"-vsync", "false"}, [](const Options& o) { return o.VSync == true; }},
  };
  // ASSERT stops at the first case that fails to parse, printing its arguments and the error.
  for (const auto& c : cases) {
    auto o = parse(c.args);
    ASSERT_TRUE(o) << testing::PrintToString(c.args) << ": " << o.error().text();
    EXPECT_TRUE(c.check(*o)) << testing::PrintToString(c.args);
  }
}

// Each refusal must fail with exactly this text and must not count as a help request.
TEST(Options, Refusals) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-frob"}, "flag provided but not defined: -frob"},
      {{"-width"}, "flag needs an argument: -width"},
      {{"-width", "wide"}, R"(invalid value "wide" for flag -width: parse error)"},
      {{"-mute=loud"}, R"(invalid boolean value "loud" for -mute: parse error)"},
      {{"-mask", "grass"}, R"(unknown mask "grass")"},
      {{"-mask=dirt\n"}, R"(unknown mask "dirt\n")"},
      {{"-character", "Ranger"}, R"(unknown character "Ranger")"},
      {{"-character="}, R"(unknown character "")"},
      {{"-preview-clothing", "c9bda4"}, "clothing colors require -preview and the animated ranger"},
      {{"-preview", "-character=painted", "-preview-clothing=x"},
       "clothing colors require -preview and the animated ranger"},
      {{"-preview-boar", "-preview-clothing", "1,2,3,4,5,6,7,8"}, R"(invalid clothing color "1": use six-digit hex)"},
      {{"-preview", "-preview-clothing", "a,b"},
       "clothing colors must be boots,shirt,pants,cowl,gloves,skin,bracers,hair in six-digit hex"},
  };
  for (const auto& c : cases) {
    auto o = parse(c.args);
    ASSERT_FALSE(o) << testing::PrintToString(c.args);
    EXPECT_EQ(o.error().text(), c.err);
    EXPECT_FALSE(flags::isHelpRequest(o.error()));
  }
  // -h fails like a refusal, but its error is marked as a help request.
  auto help = parse({"-h"});
  ASSERT_FALSE(help);
  EXPECT_TRUE(flags::isHelpRequest(help.error()));
}

// Covers the empty mask, an unknown name, each known name, both names for layer 4, and case
// sensitivity.
TEST(Options, MaskLayers) {
  const std::pair<const char*, int> cases[] = {
      {"", 0},          {"grass", 0},           {"dirt", 1},           {"stone", 2},          {"water", 3},
      {"variation", 4}, {"variation-grass", 4}, {"variation-dirt", 5}, {"variation-stone", 6}, {"Dirt", 0},
  };
  for (auto [mask, layer] : cases) EXPECT_EQ(maskDebugLayer(mask), layer) << mask;
}

}  // namespace
}  // namespace client
