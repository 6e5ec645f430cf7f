// The editor's scroll bars and colour swatches as the input step asks for them, until
// they arrive with the editor's drawing: no scroll bar and no swatch under the pointer.
// (Remove each one when its real definition lands.)

#include "vorn/edit.h"

namespace vorn {

dragType editScrollbarAt(itemData*, point) { return PartNone; }
void pressEditScrollbar(itemData*, dragType, point) {}
void dragEditScrollbar(itemData*, point) {}
std::optional<TextColorSpan> textSwatchAt(itemData*, point) { return std::nullopt; }

}  // namespace vorn
