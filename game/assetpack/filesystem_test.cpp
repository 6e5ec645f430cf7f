/*
 * Tests FS over a release built from one pack in a temporary directory. The assets namespace has
 * an in-memory fallback and the areas namespace has none. The tests cover name checking and
 * precedence over the fallback, cursor reads, Stat and Close, and image rasters that share the
 * decoded bytes. They also check that a damaged payload fails only its own entry.
 */
#include "game/assetpack/filesystem.h"

#include <gtest/gtest.h>

#include "game/assetpack/pack_testing.h"
#include "internal/compacttex/compacttex.h"

namespace assetpack {
namespace {

using namespace assetpack::test;

class FileSystems : public ::testing::Test {
 protected:
  // Writes a pack holding documents, a compact texture and gray, RGBA and mask rasters, opens it
  // as a release and builds both namespace views over it.
  void SetUp() override {
    items_ = {
        jsonItem("assets/terrain.glsl", "release terrain", CodecZstd),
        jsonItem("assets/docs/deep/notes.json", R"({"a": 1})"),
        imageItem("assets/ui/logo.png", PixelCompact, 5, 3, CodecZstd),
        imageItem("assets/ui/gray.png", PixelGray, 3, 2),
        imageItem("assets/ui/pre.png", PixelRGBA, 2, 2),
        imageItem("assets/ui/mask.png", PixelMask, 2, 1),
        jsonItem("areas/glade/area.json", "{}"),
    };
    writeRelease(dir_.path(), 8, {{"content.pak", items_}});
    auto r = LoadRelease(dir_.path());
    ASSERT_TRUE(r) << r.error().text();
    release_ = std::make_unique<Release>(std::move(*r));
    // The fallback holds terrain.glsl, which the release also lists, to show which one wins, and
    // clothing.glsl, which only the fallback has.
    compiled_ = std::make_shared<base::fs::MemoryFS>(std::map<std::string, std::string, std::less<>>{
        {"terrain.glsl", "compiled terrain"}, {"clothing.glsl", "compiled clothing"}});
    assets_ = Namespace(*release_, "assets", compiled_);
    areas_ = Namespace(*release_, "areas", nullptr);
  }

  TempDir dir_;
  std::vector<Item> items_;
  std::unique_ptr<Release> release_;
  std::shared_ptr<base::fs::MemoryFS> compiled_;
  FS assets_, areas_;
};

TEST_F(FileSystems, NamesAndFallback) {
  EXPECT_EQ(assets_.Prefix, "assets/");
  EXPECT_EQ(*assets_.ReadFile("terrain.glsl"), "release terrain");  // the release entry wins
  EXPECT_EQ(*assets_.ReadFile("clothing.glsl"), "compiled clothing");
  EXPECT_EQ(*base::fs::ReadAll(**assets_.Open("clothing.glsl")), "compiled clothing");
  // The areas view strips its own prefix, so "glade/area.json" finds "areas/glade/area.json".
  EXPECT_EQ(*areas_.ReadFile("glade/area.json"), "{}");

  // Each bad name breaks one path rule: empty, a ".." element, a leading, trailing or doubled
  // slash, or invalid UTF-8; all give the same invalid-argument text.
  for (const char* bad : {"", "../x", "a/../b", "/ui/logo.png", "ui/logo.png/", "ui//logo.png", "\xff"}) {
    auto f = assets_.Open(bad);
    ASSERT_FALSE(f) << bad;
    EXPECT_EQ(f.error().kind(), base::ErrorKind::InvalidArgument) << bad;
    EXPECT_EQ(f.error().text(), "open " + std::string(bad) + ": invalid argument");
  }
  auto missing = areas_.Open("glade/missing.png");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
  EXPECT_EQ(missing.error().text(), "open glade/missing.png: file does not exist");
  // Folders are never files in these views, even when entries live under them.
  for (const char* folder : {".", "ui", "glade"}) {
    EXPECT_TRUE(areas_.Open(folder).error().is(base::ErrorKind::NotExist)) << folder;
  }
  EXPECT_TRUE(assets_.ReadFile("ui").error().is(base::ErrorKind::NotExist));
}

TEST_F(FileSystems, FilesReadStatAndClose) {
  auto f = *assets_.Open("docs/deep/notes.json");
  auto info = *f->Stat();
  EXPECT_EQ(info.name, "notes.json");
  // The size is the decoded length of the document text {"a": 1}, which is 8 bytes.
  EXPECT_EQ(info.size, 8);
  EXPECT_EQ(info.mode, 0444u);
  EXPECT_FALSE(info.dir);
  std::uint8_t buf[3];
  // A 3-byte buffer takes the first 3 bytes; ReadAll then returns the remaining 5, and a further
  // Read gives 0 at end of file.
  EXPECT_EQ(*f->Read(buf), 3u);
  EXPECT_EQ(std::string(buf, buf + 3), "{\"a");
  EXPECT_EQ(*base::fs::ReadAll(*f), "\": 1}");
  EXPECT_EQ(*f->Read(buf), 0u);
  EXPECT_TRUE(f->Close());
  // A second Close also succeeds; after it Read fails but Stat still answers from the record.
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(f->Read(buf).error().text(), "file already closed");
  EXPECT_EQ(f->Stat()->name, "notes.json");
}

TEST_F(FileSystems, ImagesWithoutDecoding) {
  auto f = *assets_.Open("ui/logo.png");
  auto* img = dynamic_cast<base::fs::ImageFile*>(f.get());
  ASSERT_NE(img, nullptr);
  auto cfg = *img->Config();
  // A compact texture reports the NRGBA model with its logical 5x3 size.
  EXPECT_EQ(cfg.model, base::Model::NRGBA);
  EXPECT_EQ(cfg.width, 5);
  EXPECT_EQ(cfg.height, 3);
  auto picture = img->Image();
  ASSERT_TRUE(picture) << picture.error().text();
  const auto* compact = dynamic_cast<const compacttex::Source*>(picture->get());
  ASSERT_NE(compact, nullptr);
  EXPECT_EQ(compact->Bounds(), (base::Rectangle{0, 0, 5, 3}));
  // The 5x3 image is stored as a 6x2 grid of cells, and its pixels equal the decoded entry byte
  // for byte, so no conversion took place.
  EXPECT_EQ(compact->Pixels.Bounds(), (base::Rectangle{0, 0, 6, 2}));
  const Bytes raw = *release_->Readers.at("content.pak")->Decode("assets/ui/logo.png");
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), compact->Pixels.Pix.begin(), compact->Pixels.Pix.end()));

  struct Case {
    const char* name;
    base::Model model;
    int w, h;
  } cases[] = {{"ui/gray.png", base::Model::Gray, 3, 2},
               {"ui/pre.png", base::Model::RGBA, 2, 2},
               {"ui/mask.png", base::Model::NRGBA, 2, 1}};
  // Each raster holds the decoded bytes of its entry unchanged; the mask format comes out as a
  // plain NRGBA picture.
  for (const auto& c : cases) {
    auto g = *assets_.Open(c.name);
    auto p = *dynamic_cast<base::fs::ImageFile&>(*g).Image();
    EXPECT_EQ(p->ColorModel(), c.model) << c.name;
    EXPECT_EQ(p->Bounds(), (base::Rectangle{0, 0, c.w, c.h})) << c.name;
    const auto& raster = dynamic_cast<const base::Raster&>(*p);
    const Bytes bytes = *release_->Readers.at("content.pak")->Decode(std::string("assets/") + c.name);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), raster.Pix.begin(), raster.Pix.end())) << c.name;
  }

  auto doc = *assets_.Open("docs/deep/notes.json");
  // Every packed file is an ImageFile, so the cast works for a document; Config and Image then
  // fail, naming the entry by its full name.
  auto& docImage = dynamic_cast<base::fs::ImageFile&>(*doc);
  EXPECT_EQ(docImage.Config().error().text(), "not an image: assets/docs/deep/notes.json");
  EXPECT_EQ(docImage.Image().error().text(), "not an image: assets/docs/deep/notes.json");
  ASSERT_TRUE(f->Close());
  // Closing the file also blocks Image.
  EXPECT_EQ(img->Image().error().text(), "file already closed");
}

TEST_F(FileSystems, DamageFailsOnlyThatEntry) {
  const Entry* e = release_->Readers.at("content.pak")->Find("assets/docs/deep/notes.json");
  // Flipping the first byte of the stored payload makes it disagree with its stored digest.
  flipByte(dir_ / "content.pak", e->Offset);
  // The pack is read afresh on each call, so the damage is seen even though the release was opened
  // before it.
  EXPECT_EQ(assets_.ReadFile("docs/deep/notes.json").error().text(),
            "payload checksum mismatch: assets/docs/deep/notes.json");
  auto f = *assets_.Open("docs/deep/notes.json");  // opening reads nothing
  std::uint8_t buf[4];
  // The first Read decodes the entry and fails the same check.
  EXPECT_FALSE(f->Read(buf));
  // Other entries in the same pack still read normally.
  EXPECT_EQ(*assets_.ReadFile("terrain.glsl"), "release terrain");
}

}  // namespace
}  // namespace assetpack
