// The debug dump of the window tree against a golden file.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

// Checks the dump end to end: buildTree fills ctx().windows, DumpTree writes debug/tree.json, and
// its bytes must match the golden file. Dumping again with no windows must replace the file with a
// document whose windows are null. A NaN position must fail the whole dump, and so must a plain
// file standing where the debug folder goes.
class DumpTest : public test::Fixture {};

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two windows: one with a row, a tabbed column and an image, one without items.
void buildTree() {
  auto main = NewWindow();
  // The angle brackets check that the title is escaped as base's JSON writer does.
  main->Title = "Main <1>";
  main->Position = {10.5f, 20};
  main->Size = {300, 200.25f};
  auto label = NewLabel("a<b & c>");
  label->Name = "greeting";
  auto ok = NewButton();
  ok->Text = "OK";
  ok->Size = {64, 24};
  auto toolbar = NewRow({label, ok});
  toolbar->Name = "toolbar";
  main->AddItem(toolbar);

  auto first = NewColumn({NewLabel("p1")});
  first->Name = "First";
  auto second = NewColumn();
  second->Name = "Second";
  auto tabs = NewColumn({NewLabel("inside")});
  tabs->Name = "tabs";
  // The dump lists the tabs after the column's own contents, so this column writes three items.
  tabs->Tabs = {first, second};
  tabs->Position = {0, 30};
  main->AddItem(tabs);

  auto image = NewImageReferenceItem(nullptr, 1, 1);
  // These values check the shortest form that reads back to the same float.
  image->Size = {0.1f, 1e-7f};
  main->AddItem(image);
  ctx().windows.push_back(main);

  // A window without items writes "items": null.
  auto empty = NewWindow();
  empty->Title = "Empty";
  ctx().windows.push_back(empty);
}

TEST_F(DumpTest, GoldenTree) {
  buildTree();
  ASSERT_TRUE(DumpTree());
  const std::string got = readAll("debug/tree.json");
  const std::string want = readAll(std::filesystem::path(VORN_TESTDATA) / "tree.json");
  EXPECT_EQ(got, want);
  EXPECT_EQ(std::filesystem::status("debug").permissions() & std::filesystem::perms::owner_all,
            std::filesystem::perms::owner_all);

  // A second dump replaces the first.
  ctx().windows.clear();
  ASSERT_TRUE(DumpTree());
  EXPECT_EQ(readAll("debug/tree.json"), "{\n  \"windows\": null,\n  \"overlays\": null\n}");
}

TEST_F(DumpTest, Failures) {
  auto w = NewWindow();
  w->Position.X = std::numeric_limits<float>::quiet_NaN();
  ctx().windows.push_back(w);
  auto s = DumpTree();
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("json: unsupported value"), std::string::npos) << s.error().text();

  ctx().windows.clear();
  std::filesystem::remove_all("debug");
  // Here mkdir sees EEXIST but stat finds no folder, so the dump fails with ENOTDIR.
  writeFile("debug", "a file where the folder should be");
  s = DumpTree();
  ASSERT_FALSE(s);
}

}  // namespace
}  // namespace vorn
