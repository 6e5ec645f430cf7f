/*
 * Serves the entries of an opened release as read-only files under one namespace prefix. FS::Open
 * joins the prefix and the name, looks the result up in the release catalogue to find the pack
 * reader that holds it, and wraps that reader's record in an assetFile; names the catalogue does
 * not list go to the fallback. An assetFile decodes its entry through the reader only when it is
 * first read. Its Image method builds a raster of the entry's pixel format on the decoded buffer.
 * ReadFile bypasses the file's cursor and decodes a packed entry directly.
 */
#include "game/assetpack/filesystem.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "internal/compacttex/compacttex.h"

namespace assetpack {
namespace {

// One open packed entry.
class assetFile : public base::fs::ImageFile {
 public:
  // Keeps a copy of the record and a borrowed reader pointer; nothing is read from the pack until
  // Read or Image is called.
  assetFile(Entry entry, const Reader* source) : entry_(std::move(entry)), source_(source) {}

  base::Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    if (closed_) return base::fail(base::fs::ClosedError());
    // The whole entry is decoded on the first Read and kept until Close, so later reads only copy
    // from the cached bytes.
    if (!data_) {
      auto bytes = source_->Decode(entry_.Name);
      if (!bytes) return base::fail(bytes.error());
      data_ = std::move(*bytes);
    }
    // pos_ never passes the buffer size, so at the end n is 0 and Read returns 0: for the 8-byte
    // notes.json, reads into a 3-byte buffer return 3, 3, 2 and then 0.
    const std::size_t n = std::min(buf.size(), data_->size() - pos_);
    if (n > 0) std::memcpy(buf.data(), data_->data() + pos_, n);
    pos_ += n;
    return n;
  }

  // Built from the record alone, so Stat still works after Close; the size is the decoded size and
  // the name is the part after the last slash.
  base::Result<base::fs::FileInfo> Stat() const override {
    base::fs::FileInfo info;
    const std::size_t slash = entry_.Name.rfind('/');
    info.name = slash == std::string::npos ? entry_.Name : entry_.Name.substr(slash + 1);
    info.size = static_cast<std::int64_t>(entry_.RawSize);
    info.mode = 0444;
    return info;
  }

  // The entry's decoded bytes, read afresh.
  base::Result<Bytes> decode() const { return source_->Decode(entry_.Name); }

  // Closing twice succeeds; afterwards Read and Image fail with a closed error, while Stat and
  // Config keep answering.
  base::Status Close() override {
    closed_ = true;
    data_.reset();
    return {};
  }

  base::Result<base::fs::ImageConfig> Config() const override {
    if (entry_.Kind != KindImage) return base::failf("not an image: {}", entry_.Name);
    base::fs::ImageConfig c;
    // Gray and premultiplied RGBA get their own models; every other pixel format (straight RGBA,
    // mask, compact) reports NRGBA.
    c.model = entry_.Pixel == PixelGray   ? base::Model::Gray
              : entry_.Pixel == PixelRGBA ? base::Model::RGBA
                                          : base::Model::NRGBA;
    c.width = static_cast<int>(entry_.Width);
    c.height = static_cast<int>(entry_.Height);
    return c;
  }

  base::Result<std::unique_ptr<base::Image>> Image() override {
    if (closed_) return base::fail(base::fs::ClosedError());
    auto config = Config();
    if (!config) return base::fail(config.error());
    // Image decodes afresh and neither uses nor fills the Read cache.
    auto bytes = source_->Decode(entry_.Name);
    if (!bytes) return base::fail(bytes.error());
    // The picture is built on the decoded buffer itself: adoptBytes yields the owner handed to the
    // raster and the pixel view over those bytes.
    auto [owner, pix] = base::adoptBytes(std::move(*bytes));
    const int w = config->width, h = config->height;
    const int stride = static_cast<int>(entry_.Stride);
    switch (entry_.Pixel) {
      case PixelGray:
        return std::unique_ptr<base::Image>(
            std::make_unique<base::Gray>(base::Rectangle{0, 0, w, h}, pix, stride, owner));
      case PixelRGBA:
        return std::unique_ptr<base::Image>(
            std::make_unique<base::RGBA>(base::Rectangle{0, 0, w, h}, pix, stride, owner));
      // A compact entry becomes RGBA storage of its cell grid (StorageWidth by StorageHeight, 6x2
      // for a 5x3 image), exposed through compacttex::Source with the full image bounds.
      case PixelCompact: {
        base::RGBA storage(base::Rectangle{0, 0, compacttex::StorageWidth(w), compacttex::StorageHeight(h)}, pix,
                           stride, owner);
        return std::unique_ptr<base::Image>(
            std::make_unique<compacttex::Source>(std::move(storage), base::Rectangle{0, 0, w, h}));
      }
      default:  // PixelNRGBA, PixelMask
        return std::unique_ptr<base::Image>(
            std::make_unique<base::NRGBA>(base::Rectangle{0, 0, w, h}, pix, stride, owner));
    }
  }

 private:
  Entry entry_;
  const Reader* source_;
  std::optional<Bytes> data_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

}  // namespace

base::Result<std::unique_ptr<base::fs::File>> FS::Open(std::string_view name) const {
  if (!base::fs::ValidPath(name)) return base::fail(base::fs::InvalidError(name));
  if (Release != nullptr) {
    const std::string full = Prefix + std::string(name);
    // A name the catalogue lists is served from the release even when the fallback has a file of
    // the same name.
    if (auto it = Release->Catalog.Assets.find(full); it != Release->Catalog.Assets.end()) {
      const auto reader = Release->Readers.find(it->second);
      const Entry* e = reader != Release->Readers.end() && reader->second ? reader->second->Find(full) : nullptr;
      // A catalogue entry whose pack or record cannot be found is an error; it does not fall
      // through to the fallback.
      if (e == nullptr) return base::failf("missing packed entry {}", full);
      return std::unique_ptr<base::fs::File>(std::make_unique<assetFile>(*e, reader->second.get()));
    }
  }
  // Without a fallback, unlisted names, folders included, are "file does not exist" errors.
  if (Fallback) return Fallback->Open(name);
  return base::fail(base::fs::NotExistError(name));
}

base::Result<std::string> FS::ReadFile(std::string_view name) const {
  auto f = Open(name);
  if (!f) return base::fail(f.error());
  // A packed file is decoded in one call, without going through its Read cache.
  if (const auto* packed = dynamic_cast<const assetFile*>(f->get())) {
    auto bytes = packed->decode();
    if (!bytes) return base::fail(bytes.error());
    return std::string(bytes->begin(), bytes->end());
  }
  (void)(*f)->Close();
  // A file that is not an assetFile can only have come from the fallback, so Fallback is non-null
  // here; the opened file is closed and the fallback reads the name itself.
  return Fallback->ReadFile(name);
}

FS Namespace(const assetpack::Release& release, std::string_view name, std::shared_ptr<const base::fs::FS> fallback) {
  FS fs;
  fs.Release = &release;
  // The slash is appended here, so Open joins "assets/" and "ui/logo.png" into
  // "assets/ui/logo.png".
  fs.Prefix = std::string(name) + "/";
  fs.Fallback = std::move(fallback);
  return fs;
}

}  // namespace assetpack
