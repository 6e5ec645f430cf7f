#pragma once
// Read-only views of a release's namespaces ("assets/", "areas/").
//
// An `FS` looks a name up as its prefix followed by the name in the release's catalogue and
// hands out the packed entry as a file: it reads as the entry's decoded bytes, and an image
// entry also hands out its header and the picture itself, wrapped round the decoded raster
// without PNG decoding and without a copy (a compact texture for compact entries). Names the
// release does not list go to the fallback file system, when there is one. Folders do not
// exist in these views and there is no listing.
//
// An `FS` is a small immutable value and may serve any number of threads; the release must
// stay open while it and the files and pictures it handed out are in use. One open file
// belongs to one thread at a time.

#include <memory>
#include <string>
#include <string_view>

#include "game/assetpack/release.h"
#include "internal/base/fs.h"

namespace assetpack {

// A view of one namespace of a release.
class FS : public base::fs::FS {
 public:
  const assetpack::Release* Release = nullptr;   // shared, not owned
  std::string Prefix;                            // the namespace and a slash: "assets/"
  std::shared_ptr<const base::fs::FS> Fallback;  // asked for names the release does not list; may be null

  // A file for the name: an invalid name is an "invalid argument" path error, a listed name
  // an open packed entry (nothing read yet), any other name the fallback's answer or a
  // "file does not exist" path error.
  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override;
  // The whole file: a packed entry's decoded bytes, else the fallback's.
  base::Result<std::string> ReadFile(std::string_view name) const override;
};

// The view of the namespace name ("assets", "areas") of the release.
FS Namespace(const assetpack::Release& release, std::string_view name, std::shared_ptr<const base::fs::FS> fallback);

}  // namespace assetpack
