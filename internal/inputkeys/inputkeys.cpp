/*
 * Reads this tick's held modifiers and adds the platform's Meta-as-shortcut setting.
 */
#include "internal/inputkeys/inputkeys.h"

namespace inputkeys {

Modifiers Current(const engine::Input& input) {
  const engine::Modifiers m = input.modifiers();
  return Modifiers{m.control, m.alt, m.meta, metaIsShortcut};
}

}  // namespace inputkeys
