#pragma once
// The login window's rules that do not need the toolkit: which items show in each mode of
// the account link, the window's title and button captions, and the steps of the
// character-creation portrait (model cycling, the rotating drag).
//
// Modes: R registering an account, C connected, K connecting, D the developer option.

#include <cstdint>
#include <string_view>

#include "game/appearance/appearance.h"

namespace client {

// What the login window shows in one mode.
struct loginView {
  bool characterName = false;   // the character-name field
  bool playerName = false;      // player name and password
  bool server = false;          // the server field
  bool creation = false;        // confirmation, colour rows, creation panel
  bool registerButton = false;  // "Create account" / "Back to login"
  bool locked = false;          // every field and button disabled (connecting)
  bool arrowsDisabled = false;  // the model arrows
  bool previewDisabled = false; // "Explore offline"
  std::string_view title, connect, registerCaption;
};

loginView loginViewFor(bool registering, bool connected, bool connecting, bool developer);

// The model after an arrow press: (model + delta mod 3 + 3) mod 3.
std::uint8_t cycledModel(std::uint8_t model, int delta);

// The creation portrait's rotation by dragging: unscaled pixels become facing steps of one
// eighth of a turn per 24 pixels; what is left over is kept with its sign.
struct creationDrag {
  bool dragging = false;
  int x = 0;             // cursor x in pixels where the last step was taken
  double remainder = 0;  // unscaled pixels not yet turned into a step
  int direction = 1;     // facing shown, 0..7 (0 south, 1 south-east, ... 7 south-west)

  // Starts a drag at cursor x.
  void start(int cursorX) {
    dragging = true;
    x = cursorX;
    remainder = 0;
  }
  // One tick of a drag to cursor x at a UI scale.
  void move(int cursorX, double scale);
};

// The pixels a portrait drag turns into one facing step.
inline constexpr double creationDragStep = 24;

// The appearance the creation refresh keeps: the given one when valid, else all zero.
appearance::State validCreationAppearance(appearance::State look);

}  // namespace client
