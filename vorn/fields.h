#pragma once
// One registry of record fields that palette and style documents set by name: every field
// is listed once with its name and member, and one decoder applies an object's members in
// document order (a name matches without regard to case, an unknown name is ignored, a
// later duplicate wins, null leaves a field as it is except a colour, which it clears).

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "internal/base/json.h"
#include "vorn/internal.h"

namespace vorn {

// Reading one value into a field of each kind a document may set; `where` names it in
// errors. Numbers that are not finite read as 0.
base::Status readField(const base::json::Value& v, float& out, const PaletteColors& names, std::string_view where);
base::Status readField(const base::json::Value& v, bool& out, const PaletteColors& names, std::string_view where);
base::Status readField(const base::json::Value& v, std::int64_t& out, const PaletteColors& names,
                       std::string_view where);
base::Status readField(const base::json::Value& v, std::string& out, const PaletteColors& names,
                       std::string_view where);
base::Status readField(const base::json::Value& v, Color& out, const PaletteColors& names, std::string_view where);
base::Status readField(const base::json::Value& v, point& out, const PaletteColors& names, std::string_view where);
base::Status readField(const base::json::Value& v, rect& out, const PaletteColors& names, std::string_view where);

// The enumerations are 64-bit integers in documents.
template <class E>
requires std::is_enum_v<E> base::Status readField(const base::json::Value& v, E& out, const PaletteColors& names,
                                                   std::string_view where) {
  auto n = static_cast<std::int64_t>(out);
  if (auto s = readField(v, n, names, where); !s) return s;
  out = static_cast<E>(n);
  return {};
}

// The fields of one record type, by lower-case name.
template <class R>
class FieldTable {
 public:
  template <class T>
  FieldTable& add(std::string_view name, T R::*member) {
    fields_[asciiLower(name)] = [member](R& r, const base::json::Value& v, const PaletteColors& names,
                                          std::string_view where) { return readField(v, r.*member, names, where); };
    return *this;
  }

  // Applies the members of an object (null: nothing) to the record.
  base::Status decode(R& r, const base::json::Value& object, const PaletteColors& names, std::string_view what) const {
    if (object.isNull()) return {};
    if (!object.isObject()) {
      return base::fail(base::errorf("json: cannot read {} as object in {}", object.kindName(), what));
    }
    for (const auto& [key, value] : object.members) {
      const auto it = fields_.find(asciiLower(key));
      if (it == fields_.end()) continue;
      if (auto s = it->second(r, value, names, std::string(what) + "." + key); !s) return s;
    }
    return {};
  }

 private:
  std::map<std::string, std::function<base::Status(R&, const base::json::Value&, const PaletteColors&,
                                                   std::string_view)>,
           std::less<>>
      fields_;
};

}  // namespace vorn
