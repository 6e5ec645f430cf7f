/*
 * Checks the compiled notes' order and prescribed shape, then the loading rules on small invented
 * file sets: numeric order, trimming, the choice of current index and the refused names.
 */
#include "game/changelog/changelog.h"

#include <gtest/gtest.h>

#include <regex>

#include "game/buildinfo/buildinfo.h"

namespace changelog {
namespace {

std::vector<std::int64_t> builds(const std::vector<Entry>& entries) {
  std::vector<std::int64_t> out;
  for (const Entry& e : entries) out.push_back(e.Build);
  return out;
}

TEST(Changelog, CompiledNotes) {
  const std::vector<Entry> entries = Entries();
  // Builds 1 to 8 in order with the unreleased note last, so the running build 8 sits at index 7.
  EXPECT_EQ(builds(entries), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
  EXPECT_EQ(CurrentIndex(), 7u);
  EXPECT_EQ(entries[CurrentIndex()].Build, buildinfo::Release());
  EXPECT_EQ(entries.back().Label(), "Unreleased");
  EXPECT_EQ(entries[7].Label(), "Build 8");
  // Every note has the prescribed shape.
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.Label());
    std::vector<std::string> lines;
    // Splits on every line feed and keeps empty pieces, so a blank line shows up as an empty
    // string.
    for (std::size_t start = 0;;) {
      const std::size_t end = e.Text.find('\n', start);
      lines.push_back(e.Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // At least five lines: title, date, blank line, one heading and one bullet.
    ASSERT_GE(lines.size(), 5u);
    if (e.Build == 1) {
      EXPECT_EQ(lines[0], "Brackwold Build 1 — first numbered prototype.");
    } else if (e.Build == 0) {
      EXPECT_EQ(lines[0], "Brackwold — Unreleased changes after Build 8.");
    } else {
      EXPECT_EQ(lines[0], "Brackwold Build " + std::to_string(e.Build) + " changes since Build " +
                              std::to_string(e.Build - 1) + ".");
    }
    // The date, "Month D, YYYY.", with the former name for the first three builds; the
    // unreleased note says it is not part of the published build.
    static const std::regex date(
        "(January|February|March|April|May|June|July|August|September|October|November|December) "
        "[1-9][0-9]?, 20[0-9]{2}\\.( .*)?");
    if (e.Build == 0) {
      EXPECT_NE(lines[1].find("not part of the published Build 8"), std::string::npos) << lines[1];
    } else {
      EXPECT_TRUE(std::regex_match(lines[1], date)) << lines[1];
      EXPECT_EQ(lines[1].find("quillMarshes") != std::string::npos, e.Build <= 3) << lines[1];
    }
    EXPECT_EQ(lines[1].back(), '.');
    EXPECT_EQ(lines[2], "");
    int sections = 0, bullets = 0;
    for (std::size_t k = 3; k < lines.size(); ++k) {
      if (lines[k].rfind("- ", 0) == 0) {
        ++bullets;
      } else if (lines[k].empty()) {
        ASSERT_TRUE(k + 1 < lines.size() && lines[k + 1].back() == ':') << "a blank line only before a heading";
      } else {
        ASSERT_EQ(lines[k].back(), ':') << lines[k];
        ASSERT_EQ(lines[k + 1].rfind("- ", 0), 0u) << "a heading is followed by a bullet";
        ++sections;
      }
    }
    EXPECT_TRUE(sections >= 1 && sections <= 5);
    EXPECT_TRUE(bullets >= 1 && bullets <= 26);
  }
}

TEST(Changelog, OrderAndCurrentIndex) {
  // The map hands names in name order, where "10.txt" precedes "2.txt" and "9.txt", so only the
  // sort puts 10 last among builds.
  auto list = load({{"10.txt", " ten\n"}, {"2.txt", "two"}, {"9.txt", "nine"}, {"unreleased.txt", "next"}});
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ(builds(*list), (std::vector<std::int64_t>{2, 9, 10, 0}));  // numeric, not name order
  EXPECT_EQ((*list)[2].Text, "ten");
  EXPECT_EQ(currentIndex(*list, 9), 1u);
  EXPECT_EQ(currentIndex(*list, 12), 2u);  // the last earlier build
  EXPECT_EQ(currentIndex(*list, 1), 0u);   // none earlier
  auto early = load({{"2.txt", "two"}, {"3.txt", "three"}});
  // No note is at or below build 1, so the index falls back to 0 even though it points at build 2.
  EXPECT_EQ(currentIndex(*early, 1), 0u);
  EXPECT_EQ(load({{"unreleased", "x"}, {"4", "y"}}).value().size(), 2u);  // ".txt" is optional
}

TEST(Changelog, InvalidNames) {
  // Each name breaks one rule: a leading zero, a sign, a fraction, words, a zero or negative
  // build, an empty stem, another extension, or the empty name.
  for (const char* name : {"007.txt", "+8.txt", "8.0.txt", "eight.txt", "0.txt", "-1.txt", ".txt", "notes.md", ""}) {
    auto list = load({{name, "x"}});
    ASSERT_FALSE(list) << name;
    EXPECT_EQ(list.error().text(), std::string("invalid changelog filename: ") + name);
  }
}

}  // namespace
}  // namespace changelog
