// The debug dump of every window's item tree to debug/tree.json: JSON indented by two
// spaces, strings escaped as the writer of base does (<, > and & included), numbers in the
// shortest form that reads back to the same 32-bit float.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "internal/base/json.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

// Type names as the dump writes them.
std::string_view dumpTypeName(itemTypeData kind) {
  switch (kind) {
    case ItemFlow: return "flow";
    case ItemText: return "text";
    case ItemButton: return "button";
    case ItemCheckbox: return "checkbox";
    case ItemRadio: return "radio";
    case ItemInput: return "input";
    case ItemSlider: return "slider";
    case ItemDropdown: return "dropdown";
    case ItemColorWheel: return "colorwheel";
    case ItemImage:
    case ItemImageNearest: return "image";
    case ItemProgress: return "progress";
    default: return "unknown";
  }
}

// Indented JSON: objects and arrays open a line per member, two spaces per level.
class IndentWriter {
 public:
  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(std::string_view k) {
    element();
    base::json::appendString(out_, k);
    out_ += ": ";
    afterKey_ = true;
  }
  void value(std::string_view s) {
    element();
    base::json::appendString(out_, s);
  }
  void value(std::int64_t n) {
    element();
    out_ += std::to_string(n);
  }
  void value(float f) {
    element();
    if (!base::json::appendFloat(out_, f)) failed_ = true;
  }
  void null() {
    element();
    out_ += "null";
  }
  void point(vorn::point p) {
    beginObject();
    key("X");
    value(p.X);
    key("Y");
    value(p.Y);
    endObject();
  }

  bool failed() const { return failed_; }
  std::string take() { return std::move(out_); }

 private:
  // Starts a value: after a key it follows on the same line, otherwise it takes a line of
  // its own inside its container.
  void element() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (depth_.empty()) return;
    if (depth_.back()) out_ += ',';
    depth_.back() = true;
    newline();
  }
  void open(char c) {
    element();
    out_ += c;
    depth_.push_back(false);
  }
  void close(char c) {
    const bool any = depth_.back();
    depth_.pop_back();
    if (any) newline();
    out_ += c;
  }
  void newline() {
    out_ += '\n';
    out_.append(2 * depth_.size(), ' ');
  }

  std::string out_;
  std::vector<bool> depth_;  // per open container: whether it has an element yet
  bool afterKey_ = false;
  bool failed_ = false;
};

void writeItem(IndentWriter& w, const itemData& item) {
  w.beginObject();
  if (!item.Name.empty()) {
    w.key("name");
    w.value(item.Name);
  }
  if (!item.Text.empty()) {
    w.key("text");
    w.value(item.Text);
  }
  w.key("type");
  w.value(dumpTypeName(item.ItemType));
  w.key("position");
  w.point(item.Position);
  w.key("size");
  w.point(item.Size);
  std::vector<const itemData*> children;
  for (const auto& c : item.Contents) {
    if (c) children.push_back(c.get());
  }
  for (const auto& t : item.Tabs) {
    if (t) children.push_back(t.get());
  }
  if (!children.empty()) {
    w.key("items");
    w.beginArray();
    for (const itemData* c : children) writeItem(w, *c);
    w.endArray();
  }
  w.endObject();
}

void writeItems(IndentWriter& w, const std::vector<ItemRef>& items) {
  std::vector<const itemData*> present;
  for (const auto& item : items) {
    if (item) present.push_back(item.get());
  }
  if (present.empty()) {
    w.null();
    return;
  }
  w.beginArray();
  for (const itemData* item : present) writeItem(w, *item);
  w.endArray();
}

}  // namespace

// The dump document of the current windows.
base::Result<std::string> treeDocument() {
  IndentWriter w;
  w.beginObject();
  w.key("windows");
  if (ctx().windows.empty()) {
    w.null();
  } else {
    w.beginArray();
    for (const auto& win : ctx().windows) {
      w.beginObject();
      w.key("title");
      w.value(win->Title);
      w.key("position");
      w.point(win->Position);
      w.key("size");
      w.point(win->Size);
      w.key("pin_to");
      w.value(std::int64_t{0});
      w.key("items");
      writeItems(w, win->Contents);
      w.endObject();
    }
    w.endArray();
  }
  w.key("overlays");
  w.null();
  w.endObject();
  if (w.failed()) return base::failf("json: unsupported value: NaN or infinity in the window tree");
  return w.take();
}

base::Status DumpTree() {
  if (::mkdir("debug", 0755) != 0 && errno != EEXIST) return base::fail(base::systemError("mkdir", "debug", errno));
  struct stat st {};
  if (::stat("debug", &st) != 0 || !S_ISDIR(st.st_mode)) {
    return base::fail(base::systemError("mkdir", "debug", ENOTDIR));
  }
  auto doc = treeDocument();
  if (!doc) return base::fail(doc.error());
  const char* path = "debug/tree.json";
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return base::fail(base::systemError("open", path, errno));
  std::string_view rest = *doc;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return base::fail(base::systemError("write", path, err));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return base::fail(base::systemError("close", path, errno));
  return {};
}

}  // namespace vorn
