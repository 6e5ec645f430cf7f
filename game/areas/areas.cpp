#include "game/areas/areas.h"

#include <memory>

#include "game/assetpack/filesystem.h"

namespace areas {
namespace {

// A file system where nothing exists: AreaFiles before a release is installed.
class unavailable : public base::fs::FS {
 public:
  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override {
    return base::fail(base::fs::NotExistError(name));
  }
};

// AreaFiles: the current file system behind one stable reference.
class areaFiles : public base::fs::FS {
 public:
  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override {
    return inner_->Open(name);
  }
  base::Result<std::string> ReadFile(std::string_view name) const override { return inner_->ReadFile(name); }
  void set(std::shared_ptr<const base::fs::FS> inner) { inner_ = std::move(inner); }

 private:
  std::shared_ptr<const base::fs::FS> inner_ = std::make_shared<unavailable>();
};

areaFiles& instance() {
  static areaFiles files;
  return files;
}

}  // namespace

const base::fs::FS& AreaFiles() { return instance(); }

void UsePacks(const assetpack::Release& release) {
  instance().set(std::make_shared<assetpack::FS>(assetpack::Namespace(release, "areas", nullptr)));
}

}  // namespace areas
