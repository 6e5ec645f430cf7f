/*
 * Runs the gallery program as a child process and checks the screenshot it writes, pixel by pixel.
 * runGallery puts the program path in front of the arguments, adds --screenshot, and returns the
 * exit status; noWindowStatus makes a test skip rather than fail. Each screenshot test reads the
 * PNG back, checks its size against screenWidth and screenHeight, and hands a list of Probe points
 * to expectProbes, which compares each colour within a per-channel tolerance and needs full
 * opacity. The last test checks that an unknown flag, an unreadable or invalid script, or an
 * unknown page each end with usageStatus and a matching message on stderr.
 */
#include "tools/vorn-gallery/gallery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "engine/png_testing.h"
#include "internal/subprocess/subprocess.h"

namespace vorn_gallery {
namespace {

using engine::testing::Picture;
using engine::testing::readPng;

// Runs the program with the arguments and a screenshot into `out`; its exit status
// (noWindowStatus when no OpenGL context was to be had).
int runGallery(std::vector<std::string> args, const std::string& out) {
  // Deletes any screenshot left by an earlier run, so the checks below can only read what this run
  // wrote.
  std::remove(out.c_str());
  args.insert(args.begin(), VORN_GALLERY_PROGRAM);
  args.insert(args.end(), {"--screenshot", out});
  const auto r = subprocess::run(args, std::chrono::seconds(120));
  // An empty result is reported as a failure, and -1 is returned; neither the noWindowStatus skip
  // nor ASSERT_EQ(status, 0) accepts -1, so the caller stops.
  if (!r) {
    ADD_FAILURE() << r.error().text();
    return -1;
  }
  // Any other nonzero status adds a failure with stderr but is still returned, so the caller's
  // ASSERT_EQ ends the test before it reads a PNG.
  if (r->status != 0 && r->status != noWindowStatus) ADD_FAILURE() << "exit status " << r->status << ": " << r->err;
  return r->status;
}

void expectProbes(const Picture& pic, std::span<const Probe> probes) {
  for (const Probe& p : probes) {
    const engine::Color got = pic.at(p.x, p.y);
    // The difference is taken in int after the channel bytes are promoted, so it never wraps. For
    // example, got 40 against expected 37 gives 3, which passes a tolerance of 3.
    auto off = [](int a, int b) { return a > b ? a - b : b - a; };
    // The tolerance covers only red, green and blue. Alpha must be exactly 255.
    EXPECT_TRUE(off(got.r, p.color.r) <= p.tolerance && off(got.g, p.color.g) <= p.tolerance &&
                off(got.b, p.color.b) <= p.tolerance && got.a == 255)
        << p.what << " at (" << p.x << ", " << p.y << "): got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
        << "," << int(got.a);
  }
}

TEST(VornGallery, ScreenshotShowsEveryWindow) {
  const std::string out = ::testing::TempDir() + "vorn_gallery_screenshot.png";
  const int status = runGallery({}, out);
  // A run without an OpenGL context skips the test instead of failing it, so the test can run on a
  // machine without a display.
  if (status == noWindowStatus) GTEST_SKIP() << "the gallery could not get an OpenGL context";
  ASSERT_EQ(status, 0);
  const Picture pic = readPng(out);
  ASSERT_EQ(pic.width, screenWidth);
  ASSERT_EQ(pic.height, screenHeight);
  // probes() from gallery.h gives the expected colours of the default page.
  expectProbes(pic, probes());
  // This line is reached only when every ASSERT passes; a failed ASSERT returns first and leaves
  // the PNG behind. Probe mismatches are EXPECTs, so they still delete it.
  std::remove(out.c_str());
}

// The scripted session of scripts/snap-and-pick.txt: the faded window slides left until it
// snaps against the text window's right edge (x 392), the dropdown window is dragged into
// the bottom-right corner (1220, 620 for its 380 x 280), "Minnows" is picked from its list,
// and the pointer rests on "Help" until its tooltip shows.
TEST(VornGallery, ScriptedSessionSnapsAndPicks) {
  const std::string out = ::testing::TempDir() + "vorn_gallery_script.png";
  const int status = runGallery({"--script", VORN_GALLERY_SCRIPTS "/snap-and-pick.txt"}, out);
  if (status == noWindowStatus) GTEST_SKIP() << "the gallery could not get an OpenGL context";
  ASSERT_EQ(status, 0);
  const Picture pic = readPng(out);
  ASSERT_EQ(pic.width, screenWidth);
  // Each entry is x, y, the expected colour, the per-channel tolerance and a description. A
  // tolerance of 0 needs an exact match. The pixels at x 393 and x 391 place the snapped edge at
  // 392.
  static const Probe afterScript[] = {
      {393, 700, {37, 34, 29, 255}, 3, "the faded window from x 392 on: no green gap left of it"},
      {391, 700, {30, 25, 20, 255}, 0, "the text window's border just left of it"},
      {1000, 760, {46, 62, 44, 255}, 0, "the background where the dropdown window was"},
      {1400, 632, {51, 44, 38, 255}, 0, "the dropdown window's title bar in its corner"},
      {1204, 760, {46, 62, 44, 255}, 0, "the background left of it"},
      {1400, 899, {39, 34, 30, 255}, 0, "its background down to the screen's bottom edge"},
      {1297, 688, {241, 232, 220, 255}, 16, "the last letter of the picked \"Minnows\" in the box"},
      {1300, 778, {39, 34, 30, 255}, 0, "the list closed after the pick"},
      {150, 190, {208, 212, 220, 255}, 0, "the outline of \"Help\"'s tooltip, opened below it"},
      {300, 208, {16, 18, 22, 255}, 0, "its dark box"},
      {30, 197, {244, 244, 244, 255}, 16, "a letter of its text"},
      {305, 200, {39, 34, 30, 255}, 0, "the window's background right of it"},
  };
  expectProbes(pic, afterScript);
  std::remove(out.c_str());
}

// The scripted session of scripts/edit-and-append.txt on the editing page: a line typed into
// the notes with a colour code, "boar" copied by a double click, "wolf" typed and undone,
// "boar" pasted; two lines posted to the catch log; "Lantern W" typed into the destination.
TEST(VornGallery, ScriptedEditingSession) {
  const std::string out = ::testing::TempDir() + "vorn_gallery_editing.png";
  const int status =
      runGallery({"--page", "editing", "--script", VORN_GALLERY_SCRIPTS "/edit-and-append.txt"}, out);
  if (status == noWindowStatus) GTEST_SKIP() << "the gallery could not get an OpenGL context";
  ASSERT_EQ(status, 0);
  const Picture pic = readPng(out);
  ASSERT_EQ(pic.width, screenWidth);
  // These pixels are read on the editing page after the script; nonzero tolerances allow some
  // leeway for the listed text and icon colours.
  static const Probe afterScript[] = {
      {102, 340, {0, 0, 0, 255}, 0, "the caret after \"Lantern W\" (black, as the text on the accent)"},
      {102, 349, {197, 163, 123, 255}, 0, "the caret stops two pixels above the line's bottom"},
      {103, 339, {99, 82, 62, 255}, 4, "the offered \"oodlands\": the text colour at half strength"},
      {270, 193, {197, 138, 78, 255}, 0, "the typed colour code #c58a4e as an opaque swatch"},
      {243, 193, {140, 140, 140, 255}, 0, "its grey outline"},
      {340, 112, {200, 200, 200, 255}, 0, "the clear varnish's swatch (#ffffff00): a light cell"},
      {346, 112, {110, 110, 110, 255}, 0, "and a dark one"},
      {140, 112, {198, 181, 161, 255}, 0, "the glaze's half-clear swatch over a light cell"},
      {335, 193, {120, 190, 255, 255}, 0, "the pasted \"boar\" (not \"wolfboar\") in the creatures' colour"},
      {32, 255, {197, 163, 123, 255}, 0, "the scratch pad's selection band on its empty line"},
      {37, 255, {48, 41, 34, 255}, 0, "a third of a line wide"},
      {114, 244, {197, 163, 123, 255}, 0, "the band past \"green\" for its newline"},
      {1200, 45, {51, 44, 38, 255}, 0, "the catch log's header row \"Today\" (\"panel\")"},
      {1058, 68, {110, 160, 184, 255}, 8, "a fish of the first line's icon strip"},
      {1200, 203, {45, 40, 36, 255}, 0, "the line posted with Enter, an odd row, in the alternate colour"},
      {1058, 222, {119, 155, 70, 255}, 8, "the leaf of the line posted with \"Post\""},
      {1500, 300, {39, 34, 30, 255}, 0, "the log's background below its last line"},
  };
  expectProbes(pic, afterScript);
  std::remove(out.c_str());
}

TEST(VornGallery, RejectsUnknownArgumentsAndBadScripts) {
  const std::string bad = ::testing::TempDir() + "vorn_gallery_bad_script.txt";
  if (std::FILE* f = std::fopen(bad.c_str(), "w")) {
    std::fputs("move 10 10\njump 3\n", f);
    std::fclose(f);
  }
  // Each case pairs the program's arguments with a piece of text that must appear somewhere in its
  // stderr.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--nonsense"}, "flag provided but not defined: -nonsense"},
      {{"--script", "/nonexistent/script.txt"},
       "vorn-gallery: script /nonexistent/script.txt: open /nonexistent/script.txt"},
      {{"--script", bad}, "line 2: unknown command \"jump\""},
      {{"--page", "shop"}, "vorn-gallery: unknown page \"shop\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), VORN_GALLERY_PROGRAM);
    // No --screenshot is passed. ASSERT_TRUE ends the loop at the first case whose process could
    // not be run.
    const auto r = subprocess::run(args, std::chrono::seconds(30));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, usageStatus) << c.args[0];
    // A substring search lets the message carry a prefix or other text around the expected part.
    EXPECT_NE(r->err.find(c.err), std::string::npos) << r->err;
  }
  std::remove(bad.c_str());
}

}  // namespace
}  // namespace vorn_gallery
