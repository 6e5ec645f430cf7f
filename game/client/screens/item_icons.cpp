// Item icons: the drawn shapes, the icon table with its tinted garment icons, and the item
// tooltips.

#include "game/client/screens/item_icons.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "engine/image.h"
#include "game/assets/assets.h"
#include "game/items/attack.h"
#include "game/items/items.h"
#include "game/items/trade.h"
#include "internal/base/distance.h"

namespace client {
namespace {

// ---- drawing ---------------------------------------------------------------------------

struct rgb {
  std::uint8_t r, g, b;
};

// The fixed colours of the drawn icons; F, the main fill, depends on the kind.
constexpr rgb outlineColor{54, 48, 38};   // O: outlines, dark details
constexpr rgb lightColor{181, 195, 187};  // L: metal, fishing line, bow string, fins
constexpr rgb woodColor{124, 82, 45};     // W: wood, belt
constexpr rgb tanColor{189, 145, 79};     // T: tan trim, grips, tail
constexpr rgb plainFill{105, 144, 126};   // F of every kind that is not a garment

// A point in pixel units; line and polygon test each integer pixel position against shapes given
// in doubles.
struct vec {
  double x, y;
};

// A 64 by 64 raster whose shapes overwrite each other (no blending).
class iconCanvas {
 public:
  // Every byte starts at zero, so a pixel no shape touches stays fully clear; the fill is only
  // kept for drawShapes to read, never painted here.
  explicit iconCanvas(rgb fill) : fill_(fill) { px_.fill(0); }

  rgb fill() const { return fill_; }

  // x and y must lie in 0..63, and line and polygon only pass raster positions. The offset is
  // (y*64+x)*4, so (1,2) starts at byte 516. Alpha is always 255, which is why the bytes are at
  // once premultiplied and straight.
  void set(int x, int y, rgb c) {
    std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * itemIconSide + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }

  // Every pixel within w/2 of the segment (measured from integer pixel coordinates).
  void line(vec a, vec b, double w, rgb c) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The squared length is held at 1 or more so that a zero-length segment such as the fish's eye
    // does not divide by zero: t then comes out 0, and the line becomes a disc of radius w/2
    // around a.
    const double len2 = std::max(dx * dx + dy * dy, 1.0);
    // All 4096 pixels are tested on each call, whatever the segment's length.
    for (int y = 0; y < itemIconSide; ++y) {
      for (int x = 0; x < itemIconSide; ++x) {
        // The pixel's projection onto the segment is clamped to its ends, which rounds them: with
        // a=(0,0), b=(10,0) and pixel (12,1), t is 1.2, clamped to 1, so the nearest point is
        // (10,0) at a distance of about 2.24.
        const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0);
        const double px = a.x + dx * t, py = a.y + dy * t;
        if (base::distance(x, y, px, py) <= w / 2) set(x, y, c);
      }
    }
  }

  // An even-odd filled polygon, then its edges (the closing one too) as outlines of width 2.
  void polygon(std::span<const vec> pts, rgb c) {
    const std::size_t n = pts.size();
    if (n == 0) return;
    for (int y = 0; y < itemIconSide; ++y) {
      for (int x = 0; x < itemIconSide; ++x) {
        bool inside = false;
        // j trails k and starts at n-1, so the closing edge from the last point back to the first
        // is tested too.
        for (std::size_t k = 0, j = n - 1; k < n; j = k++) {
          const vec pk = pts[k], pj = pts[j];
          // An edge flips the parity when it straddles the row (one end at or below y, the other
          // above, so horizontal edges never count and a shared vertex counts once) and its x at
          // this row lies right of the pixel. The straddle test comes first, so the division never
          // sees equal y values.
          if ((y < pk.y) != (y < pj.y) && x < (pj.x - pk.x) * (y - pk.y) / (pj.y - pk.y) + pk.x) inside = !inside;
        }
        if (inside) set(x, y, c);
      }
    }
    // The outlines come after the fill so they cover its edge: boot pixel (9,30) is 0.44 from the
    // edge at x 8.56, within the half-width of 1, so it turns O.
    for (std::size_t k = 0; k < n; ++k) line(pts[k], pts[(k + 1) % n], 2, outlineColor);
  }
  // Lets drawShapes pass brace lists; the span views the list's storage, which lives for the whole
  // call.
  void polygon(std::initializer_list<vec> pts, rgb c) { polygon(std::span<const vec>(pts.begin(), pts.size()), c); }

  const itemIconPixels& pixels() const { return px_; }

 private:
  rgb fill_;
  itemIconPixels px_;
};

// Each drawn kind's shapes, in drawing order; `d` shifts a repeated group to the right.
void drawShapes(iconCanvas& c, std::string_view kind) {
  // A kind that matches no branch draws nothing, so its raster stays clear.
  const rgb F = c.fill(), O = outlineColor, L = lightColor, W = woodColor, T = tanColor;
  if (kind == "leather-boots") {
    // The same boot is drawn at d=0 and again 23 pixels to the right.
    for (double d : {0.0, 23.0}) {
      c.polygon({{9 + d, 12}, {25 + d, 12}, {25 + d, 40}, {32 + d, 46}, {32 + d, 53}, {8 + d, 53}}, F);
      c.line({10 + d, 19}, {24 + d, 19}, 3, T);
      c.line({9 + d, 51}, {30 + d, 51}, 3, O);
    }
  } else if (kind == "linen-shirt") {
    c.polygon({{21, 11}, {27, 15}, {36, 15}, {42, 11}, {56, 22}, {49, 32}, {43, 28}, {43, 54}, {20, 54}, {20, 28},
               {14, 32}, {7, 22}},
              F);
    c.line({32, 17}, {32, 49}, 2, T);
  } else if (kind == "cloth-pants") {
    c.polygon({{17, 10}, {47, 10}, {49, 54}, {35, 54}, {32, 30}, {29, 54}, {15, 54}}, F);
    c.line({18, 16}, {46, 16}, 4, W);
  } else if (kind == "wool-cowl") {
    c.polygon({{17, 48}, {14, 30}, {18, 16}, {27, 7}, {37, 7}, {46, 16}, {50, 30}, {47, 48}, {39, 55}, {25, 55}}, F);
    c.polygon({{23, 25}, {28, 18}, {36, 18}, {42, 26}, {40, 39}, {32, 45}, {24, 39}}, O);
    c.line({21, 45}, {30, 51}, 2, T);
    c.line({43, 45}, {34, 51}, 2, T);
  } else if (kind == "fingerless-gloves") {
    for (double d : {0.0, 28.0}) {
      c.polygon({{9 + d, 50}, {9 + d, 21}, {25 + d, 21}, {25 + d, 32}, {29 + d, 29}, {32 + d, 35}, {26 + d, 43},
                 {26 + d, 53}},
                F);
      c.line({10 + d, 44}, {25 + d, 46}, 3, T);
      c.line({16 + d, 22}, {16 + d, 29}, 2, O);
      c.line({21 + d, 22}, {21 + d, 29}, 2, O);
    }
  } else if (kind == "leather-bracers") {
    for (double d : {0.0, 27.0}) {
      c.polygon({{7 + d, 16}, {27 + d, 11}, {26 + d, 53}, {11 + d, 53}}, F);
      c.line({9 + d, 25}, {26 + d, 22}, 4, T);
      c.line({10 + d, 43}, {26 + d, 43}, 4, T);
    }
  } else if (kind == items::RodKind) {
    c.line({12, 55}, {44, 9}, 4, W);
    c.line({14, 52}, {21, 42}, 6, T);
    c.line({44, 9}, {54, 43}, 1.5, L);
    c.line({54, 43}, {54, 50}, 2, L);
    c.line({54, 50}, {49, 52}, 2, L);
    c.line({49, 52}, {47, 48}, 2, L);
  } else if (kind == items::FishKind) {
    c.polygon({{13, 32}, {25, 21}, {39, 21}, {54, 31}, {40, 42}, {25, 42}}, F);
    c.polygon({{16, 32}, {5, 21}, {5, 44}}, T);
    c.polygon({{27, 22}, {32, 14}, {39, 22}}, L);
    c.line({24, 35}, {44, 35}, 3, L);
    c.line({45, 29}, {45, 29}, 3, O);  // the eye
  } else if (kind == items::BowKind) {
    c.line({20, 8}, {20, 56}, 1.5, L);
    // Points on the half-ellipse limb, with a running from 0 to pi in 24 steps: k=0 gives (20,8),
    // k=12 gives (43,32) and k=24 gives (20,56), so both ends meet the string.
    auto limb = [](int k) {
      const double a = k * std::numbers::pi / 24;
      return vec{20 + 23 * std::sin(a), 32 - 24 * std::cos(a)};
    };
    // The curve is made of 24 short thick segments; the grip drawn next covers its middle at x 42.
    for (int k = 0; k < 24; ++k) c.line(limb(k), limb(k + 1), 4, W);
    c.line({42, 27}, {42, 37}, 5, T);
  } else if (kind == items::ArrowKind) {
    for (double d : {0.0, 13.0}) {
      c.line({10 + d, 53}, {40 + d, 13}, 3, W);
      c.polygon({{35 + d, 14}, {46 + d, 7}, {43 + d, 20}}, L);
      // The fletching uses F, which is the plain fill, since an arrow is not a garment.
      c.line({12 + d, 47}, {7 + d, 43}, 4, F);
      c.line({16 + d, 50}, {21 + d, 53}, 4, F);
    }
  }
}

// The fill colour F of a kind: a garment's colour (the given one, else its default),
// the plain fill otherwise.
rgb fillFor(std::string_view kind, std::span<const std::string> color) {
  // Non-garments ignore any given colour.
  if (!items::Clothing(kind)) return plainFill;
  // Only the first colour is read; when it is absent or normalizes to empty, the kind's default
  // garment colour is used instead.
  std::string hex = color.empty() ? std::string() : items::NormalizeColor(color.front());
  if (hex.empty()) hex = items::Item{.Kind = std::string(kind)}.ClothingColor();
  // Anything not six characters long gives the plain fill before parsing.
  if (hex.size() != 6) return plainFill;
  // The bytes come from shifts, and each cast keeps the low byte: "805537" is 0x805537, which
  // gives 0x80, 0x55 and 0x37, the default boots colour.
  const unsigned long v = std::stoul(hex, nullptr, 16);
  return rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The table's load order. The spear is listed by its kind but read from "spear.png", and the ten
// drawn kinds must be the ones drawnItemIcon accepts.
constexpr std::array<std::string_view, 18> iconNames = {
    items::SpearKind,  "rabbit-meat",  "rabbit-skin",   "blueberry",    "raspberry",      "blackberry",
    "leather-boots",   "linen-shirt",  "cloth-pants",   "wool-cowl",    "fingerless-gloves",
    "leather-bracers", items::RodKind, items::FishKind, items::BowKind, items::ArrowKind, "coin",
    "coins"};

// The picture of a name in the release, decoded and made a GPU image; none when it cannot
// be opened or decoded.
vorn::ImageRef pictureIcon(const base::fs::FS& files, std::string_view name) {
  const std::string file = "items/" + std::string(name == items::SpearKind ? "spear" : name) + ".png";
  auto opened = assets::OpenArtwork(files, file);
  if (!opened) return nullptr;
  auto decoded = assets::DecodeImage(**opened);
  (void)(*opened)->Close();
  if (!decoded) return nullptr;
  const base::Rectangle b = (*decoded)->Bounds();
  // The GPU image takes premultiplied RGBA, so the decoded picture is converted; the picture keeps
  // its own size, so a 28 by 28 coin stays 28 wide.
  const base::RGBA pixels = base::PremultipliedCopy(**decoded);
  auto img = engine::Image::fromPixels(b.dx(), b.dy(), pixels.Pix);
  if (!img) return nullptr;
  return std::make_shared<engine::Image>(std::move(*img));
}

}  // namespace

std::span<const std::string_view> itemIconNames() { return iconNames; }

// Must agree with the branches of drawShapes: a kind listed here without shapes would get a clear
// icon, and a kind with shapes but not listed here would be looked for as a picture.
bool drawnItemIcon(std::string_view kind) {
  return items::Clothing(kind) || kind == items::RodKind || kind == items::FishKind || kind == items::BowKind ||
         kind == items::ArrowKind;
}

itemIconPixels drawItemIcon(std::string_view kind, std::span<const std::string> color) {
  // The fill is fixed first because drawShapes reads it from the canvas.
  iconCanvas c(fillFor(kind, color));
  drawShapes(c, kind);
  return c.pixels();
}

base::Result<vorn::ImageRef> placeholderItemIcon(std::string_view kind, std::span<const std::string> color) {
  const itemIconPixels px = drawItemIcon(kind, color);
  auto img = engine::Image::fromPixels(itemIconSide, itemIconSide, px);
  if (!img) return base::fail(img.error());
  return std::make_shared<engine::Image>(std::move(*img));
}

// ---- the table ---------------------------------------------------------------------------

base::Status itemIconTable::load(const base::fs::FS& files) {
  // Starts as success; the else-if below records only the first failure, and the remaining names
  // are still loaded.
  base::Status status;
  for (std::string_view name : iconNames) {
    vorn::ImageRef icon;
    if (drawnItemIcon(name)) {
      auto drawn = placeholderItemIcon(name);
      if (drawn) {
        icon = std::move(*drawn);
      } else if (status) {
        status = base::fail(drawn.error());
      }
    } else {
      // A missing or undecodable picture gives null here and leaves status untouched.
      icon = pictureIcon(files, name);
    }
    // A name that gets no image is erased, so an icon put there by an earlier load or by set()
    // does not outlive a failed reload.
    if (icon) {
      named_[std::string(name)] = std::move(icon);
    } else {
      named_.erase(std::string(name));
    }
  }
  // The boar entries share the rabbit's image object. When the rabbit has none, they hold null,
  // which get returns as none and clear() skips.
  named_["boar-meat"] = get("rabbit-meat");
  named_["boar-skin"] = get("rabbit-skin");
  return status;
}

vorn::ImageRef itemIconTable::get(std::string_view name) const {
  // The transparent comparator finds a string_view without building a string; plain names are
  // looked up before tinted keys.
  if (auto it = named_.find(name); it != named_.end()) return it->second;
  if (auto it = tinted_.find(name); it != tinted_.end()) return it->second;
  return nullptr;
}

vorn::ImageRef itemIconTable::forItem(const items::Item& item,
                                      const std::function<bool(const engine::Image*)>& shown,
                                      std::optional<base::Error>* err) {
  // Non-garments use their table icon; shown and err are not consulted.
  if (!items::Clothing(item.Kind)) return get(item.Kind);
  const std::string color = item.ClothingColor();
  // The key uses the resolved colour, so a blank colour and the default one share an icon, for
  // example "leather-boots:805537".
  const std::string key = item.Kind + ":" + color;
  // A hit returns without moving the key, so tintedOrder_ stays in order of creation, not of use.
  if (auto it = tinted_.find(key); it != tinted_.end()) return it->second;

  // Over the cap, drop the oldest tinted icons that nothing shows any more: an icon held
  // only here (no row or drop-down holds a reference) and in no chat line.
  if (tinted_.size() >= maxTintedItemIcons) {
    // Walks the keys oldest first and drops the first ones that can go, only until the count is
    // under the cap, which makes room for just the icon drawn next: with a cap of 48 and 48 held,
    // one goes and the table ends at 48 again.
    std::erase_if(tintedOrder_, [&](const std::string& k) {
      if (tinted_.size() < maxTintedItemIcons) return false;
      auto it = tinted_.find(k);
      if (it == tinted_.end()) return true;
      // A use count above one means a row or drop-down still holds the icon, and a chat line is
      // known only through shown. Kept keys stay in the order, so when no older icon can go, none
      // is dropped and the new one is still added.
      if (it->second.use_count() > 1 || (shown && shown(it->second.get()))) return false;
      tinted_.erase(it);
      return true;
    });
  }
  // A one-element array, because placeholderItemIcon takes a span of colours.
  const std::string colors[] = {color};
  auto icon = placeholderItemIcon(item.Kind, colors);
  // On failure nothing is cached, so the next call for this key draws again.
  if (!icon) {
    if (err != nullptr) *err = icon.error();
    return nullptr;
  }
  tinted_[key] = *icon;
  tintedOrder_.push_back(key);
  return *icon;
}

void itemIconTable::clear() {
  // Rows and drop-downs may still hold an icon: each image is released here, once even
  // when two names share it.
  std::set<engine::Image*> released;
  // Both maps are walked; the set makes the rabbit and boar entries, which share one image,
  // dispose that image once.
  for (const auto* table : {&named_, &tinted_}) {
    for (const auto& [name, image] : *table) {
      // dispose frees the GPU image even while rows still hold the shared pointer, so those
      // holders keep a released image.
      if (image && released.insert(image.get()).second) image->dispose();
    }
  }
  named_.clear();
  tinted_.clear();
  tintedOrder_.clear();
}

// ---- tooltips ------------------------------------------------------------------------------

namespace {

// Kinds not listed get an empty description, which leaves a blank line in the tooltip.
std::string_view kindDescription(std::string_view kind) {
  if (kind == "rabbit-meat") return "Fresh meat collected from a rabbit.";
  if (kind == "rabbit-skin") return "A soft rabbit pelt.";
  if (kind == "boar-meat") return "Fresh meat collected from a defeated boar.";
  if (kind == "boar-skin") return "A tough boar hide.";
  if (kind == "blueberry") return "Dusty blue berries gathered from a woodland bush.";
  if (kind == "raspberry") return "Ripe red berries gathered from a woodland bush.";
  if (kind == "blackberry") return "Dark berries gathered from a woodland bramble.";
  return "";
}

// The bow's figures the tooltips quote: shortest and full-draw range in feet, full draw in
// seconds, damage.
constexpr double bowShortestFeet = 4, bowFullFeet = 40;
constexpr int bowDamage = 10;

}  // namespace

std::string inventoryActionHelp(const items::Item& item) {
  const std::string_view kind = item.Kind;
  const std::string_view name = items::Name(kind);
  // Garments come first, whatever other branch their kind might match; two default boots read
  // "Leather boots ×2", then "Brown · boots slot", then "Armor: +1 while equipped."
  if (auto garment = items::Clothing(kind)) {
    return fmt::format(
        "{} ×{}\n{} · {} slot\nArmor: +{} while equipped.\nRight-click the icon to equip or stow.\nNot currently "
        "bought by any vendor.",
        name, item.Count, items::ColorName(item.ClothingColor()), garment->Slot, garment->Armor);
  }
  if (kind == items::RodKind) {
    return "Fishing rod\nEquip or stow from this row.\nHold E near water, then release to cast farther. Press E when "
           "the float bites to catch a fish.\nMoving or changing equipment cancels the cast.";
  }
  if (kind == items::FishKind) return "Fish\nCaught with a fishing rod. Saved in your pack.\nNot currently bought by any vendor.";
  if (kind == items::BowKind) {
    // {:.0f} prints the range as 4–40, and {:.2f} prints the full draw as 1.25 seconds.
    return fmt::format(
        "Woodland bow\nEquip or stow from this row.\nHold left-click while standing; release early for a nearby shot "
        "or draw longer to shoot farther.\nRange: {:.0f}–{:.0f} feet. Full draw: {:.2f} seconds. Damage: {}.\nMoving "
        "cancels. Consumes one arrow per shot.",
        bowShortestFeet, bowFullFeet, items::BowMaxDraw, bowDamage);
  }
  if (kind == items::ArrowKind) {
    return fmt::format(
        "Arrows ×{}\nAmmunition for the woodland bow. Every released shot consumes one arrow, including short "
        "draws.\nNot currently bought by any vendor.",
        item.Count);
  }
  if (kind == items::SpearKind) {
    return "Woodland spear\nAsh shaft · Forged steel tip\nRight-click the icon to equip or stow.\nLeft-click while "
           "standing to aim a thrust. Move to cancel.\nApproach a creature within three feet to thrust "
           "automatically. Back away to cancel.\nOne hit downs a rabbit. Reach: 4 feet.";
  }
  // Berries go to the produce merchant; every other kind that reaches here, unknown ones included,
  // goes to the butcher-tanner.
  const std::string_view merchant = items::IsBerry(kind) ? items::Merchant("produce").Name()
                                                         : items::Merchant("butcher-tanner").Name();
  // For an unknown kind the name and the description are empty and the value is 0, which gives "
  // ×2", a blank line and "Sells for 0c each."
  return fmt::format("{} ×{}\n{}\nSells for {}c each.\nTrade at the {} near Lantern Green. Press E at the stand.", name,
                     item.Count, kindDescription(kind), item.UnitValueCopper(), merchant);
}

std::string inventoryTooltip(const items::Item& item) {
  std::string text = inventoryActionHelp(item);
  const items::KindInfo info = items::Define(item.Kind);
  // The Type line appears only for kinds the catalogue knows.
  if (info.Known) {
    text += "\nType: ";
    text += info.Category.Label();
  }
  if (!info.Tags.empty()) {
    text += "\nTags: ";
    // Tags are joined with a comma and a space, as in "leather, boots".
    for (std::size_t k = 0; k < info.Tags.size(); ++k) {
      if (k > 0) text += ", ";
      text += info.Tags[k];
    }
  }
  return text;
}

}  // namespace client
