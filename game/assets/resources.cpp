#include <memory>

#include "game/assetpack/filesystem.h"
#include "game/assets/assets.h"
#include "game/assets/shaders.h"

namespace assets {
namespace {

// The compiled-in shader folder: a plain read-only tree of the shader sources.
std::shared_ptr<const base::fs::MemoryFS> shaderFolder() {
  static const auto folder = std::make_shared<const base::fs::MemoryFS>(compiledShaderSources());
  return folder;
}

bool shaderName(std::string_view name) {
  return name.size() > ShaderExtension.size() && name.ends_with(ShaderExtension);
}

// The compiled-in shader sources by shader name; every other name does not exist.
class shaderFiles : public base::fs::FS {
 public:
  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override {
    if (!shaderName(name)) return base::fail(base::fs::NotExistError(name));
    return shaderFolder()->Open(name);
  }
  base::Result<std::string> ReadFile(std::string_view name) const override {
    if (!shaderName(name)) return base::fail(base::fs::NotExistError(name));
    return shaderFolder()->ReadFile(name);
  }
};

// The type of AssetFiles: a wrapper round the file system every artwork loader reads.
class resourceFS : public base::fs::FS {
 public:
  explicit resourceFS(std::shared_ptr<const base::fs::FS> inner) : inner_(std::move(inner)) {}
  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override {
    return inner_->Open(name);
  }
  base::Result<std::string> ReadFile(std::string_view name) const override { return inner_->ReadFile(name); }
  void set(std::shared_ptr<const base::fs::FS> inner) { inner_ = std::move(inner); }

 private:
  std::shared_ptr<const base::fs::FS> inner_;
};

resourceFS& instance() {
  static resourceFS files(shaderFolder());
  return files;
}

}  // namespace

const base::fs::FS& AssetFiles() { return instance(); }

void UsePacks(const assetpack::Release& release) {
  instance().set(
      std::make_shared<assetpack::FS>(assetpack::Namespace(release, "assets", std::make_shared<shaderFiles>())));
}

}  // namespace assets
