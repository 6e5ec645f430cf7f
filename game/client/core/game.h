#pragma once
// The game object: the client's single owner of all state for the whole run (options,
// preferences, the session, the area and its entities, how they are shown, the screens'
// record, the audio and the chat log), and the `Update`, `Draw` and `Layout` the start-up
// screen forwards to it once the asset release is open (startup.h).
//
// Most client components are operations of this object, one file per concern:
//   game.cpp             construction (`New`) and teardown (`Close`)
//   tick.cpp             `Update`: the tick's fixed steps and the server messages by type
//   displayed.cpp        displayed positions and gaits of every entity, once per tick
//   draw.cpp             `Draw`, `Layout`, the name plate and the screenshot
//   chat.cpp             the chat log and `sendChat`
//   area_change.cpp      loading a pending area change and its notice
//   preferences.cpp      the preference setters the preferences window calls
//   keybinds.cpp         control queries, labels and the capture of a new binding
//   hints.cpp            control hints, panel shortcuts, walk and crouch input
//   login_background.cpp the woodland picture behind the login window
//   ../net/login.cpp, login_state.cpp, disconnect.cpp   the login flow and the session
//
// The login window's connect button (or, with `Dev`, start-up) calls `startLogin`, which
// runs one login attempt on its own task: the task loads the start area, runs `connect`
// and hands the outcome to the loop through the unbuffered `results`, tagged with the
// attempt number so that a stale result is told from the current one. Each tick reports a
// failed session (`connectionLost`), takes at most one login result and up to 128 inbound
// messages, runs the toolkit's input step, turns the controls into movement, runs the
// offline rules (the preview) or the prediction (online), derives how every entity is
// shown and places the camera. The player's name is remembered in `login.json`
// (login_state.h).
//
// The screens' windows and items live in `ui` (screens/ui.h), built once by `makeUI`.
//
// Threads: everything here runs on the game loop except the login task, which shares only
// its captured arguments and `results` with it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/types.h"
#include "game/appearance/appearance.h"
#include "game/client/characters/animation.h"
#include "game/client/characters/rod_point.h"
#include "game/client/core/defeat.h"
#include "game/client/core/frame_stats.h"
#include "game/client/core/keybinds.h"
#include "game/client/core/options.h"
#include "game/client/core/preferences.h"
#include "game/client/core/sound_scene.h"
#include "game/client/net/movement.h"
#include "game/client/net/session.h"
#include "game/client/render/artwork_resize.h"
#include "game/client/render/render_scale.h"
#include "game/client/screens/panels.h"
#include "game/client/screens/ui.h"
#include "game/client/screens/vendor.h"
#include "game/fishing/fishing.h"
#include "game/fishing/view.h"
#include "game/forage/forage.h"
#include "game/health/health.h"
#include "game/items/inventory.h"
#include "game/npc/boar.h"
#include "game/npc/population.h"
#include "game/progression/progression.h"
#include "game/protocol/protocol.h"
#include "game/remains/remains.h"
#include "game/skills/skills.h"
#include "game/world/geometry.h"
#include "internal/base/channels.h"
#include "internal/base/error.h"
#include "vorn/model.h"

namespace world {
class Map;        // one loaded area
struct Object;    // one placed object of an area
struct Portal;    // a doorway to another area
struct Resident;  // a talking character standing in an area
}  // namespace world

namespace client {

class mobile3DRenderer;  // the 3D character renderer (characters/mobile3d.h)
class terrainRenderer;
struct drawEntity;
struct gameAudio;  // the sound banks, the voices and the wind (audio.h)
struct entitySpriteResult;
struct rodGeometryResult;

// The area the login task loads before it dials, when the option names none.
inline constexpr std::string_view defaultLoginArea = "lantern-woodlands";

// Loads an area for the login task (its identifier and asset version).
using areaLoader = std::function<base::Result<loginArea>(std::string_view id)>;
// The release's area loader.
areaLoader releaseAreaLoader();

// One login outcome handed to the loop.
struct connectResult {
  std::uint64_t attempt = 0;       // the attempt it answers
  std::shared_ptr<session> s;      // the session, absent on failure
  std::optional<base::Error> err;  // the error, absent on success
};

// A cancellable context below the game's: cancelled by `cancel` or when the game's is.
class loginContext {
 public:
  explicit loginContext(std::stop_token parent) : link_(std::move(parent), [this] { source_.request_stop(); }) {}
  void cancel() { source_.request_stop(); }
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::stop_callback<std::function<void()>> link_;
};

// One row of the panel shortcuts (hints.cpp): the tab's title, the key code of the
// action's first binding (none when that slot is empty), the window it toggles, whether it
// is a world panel (closed to the keys while the login window is open) and its control.
struct panelShortcut {
  std::string title;
  std::optional<engine::Key> key;
  vorn::WindowRef window;
  bool worldPanel = false;
  std::string_view action;
};

// A speech bubble over a speaking player or resident (screens/speech.cpp).
struct speechBubble {
  std::uint64_t player = 0;  // the speaking player entity; 0 for a resident
  std::string resident;      // the speaking resident; empty for a player
  std::string value;         // what is said: trimmed, at most 512 code points
  double remaining = 0;      // seconds left before the bubble goes
  std::string lines;         // the text wrapped for drawing; empty until first drawn
  double width = 0, height = 0;  // the body's on-screen size for `lines`
  double uiScale = 0;            // the UI scale `lines`, `width` and `height` are for
};
// The most speech bubbles kept, and the most code points one shows.
inline constexpr std::size_t maxSpeechBubbles = 32;
inline constexpr std::size_t maxSpeechCodePoints = 512;

// The chat log's length.
inline constexpr std::size_t maxChatLines = 200;
// The most inbound messages one tick handles.
inline constexpr int messagesPerTick = 128;
// The spear practice a "skills" message can raise the local value to.
inline constexpr std::uint32_t spearPracticeCap = 3000;
// The offline preview boar's identity, and how long its corpse stays listed.
inline constexpr std::uint64_t previewBoarID = std::uint64_t{1} << 63;
// The own entity's collider radius in the offline rules.
inline constexpr double ownBodyRadius = 18;
// The screenshot waits for this many ticks (the preview boar's for the second).
inline constexpr std::uint64_t screenshotTicks = 5;
inline constexpr std::uint64_t boarScreenshotTicks = 50;
// The minimap is redrawn every this many ticks.
inline constexpr std::uint64_t minimapTicks = 6;

// The facing 0..7 toward a world offset: 0 south (+y), 2 east (+x).
int attackFacing(double dx, double dy);
// Whether a reported spear thrust of an entity is shown: not automatic, not the own
// entity, standing still, or around its blow.
bool showServerThrust(const protocol::Entity& e, bool self, double moved);
// The fishing view shown `age` seconds on: a reel or miss marker only until 0.9 s.
std::optional<fishing::View> displayFishing(const std::optional<fishing::View>& view, double age);
// The process-wide pseudo-random source: uniform in [0, 1).
double randomSource();

// The colour every frame is cleared to (and the area-change notice's background).
inline constexpr engine::Color backgroundColor{17, 22, 22, 255};

// ---- The game's state records ----
// State that ends together lives in one record, and where its life ends the record is
// replaced by a fresh one, so that no field is left behind by a hand-kept list.

// The local player's fishing input (screens/fishing_input.cpp): the preview's own line, a
// request on its way, the newest reply and a cast being charged. `resetFishing` starts it
// afresh.
struct fishingInputState {
  ::fishing::State fishing;                   // the preview's own line
  bool fishingPending = false;                // a "fish" request waits for its reply
  bool fishingHide = false;                   // the own fishing view is hidden until the next cast
  bool fishingAvailable = false;              // fishing water lies ahead of the rod
  std::optional<::fishing::View> fishingAck;  // the view of the newest reply
  std::uint64_t fishingReplyTick = 0;         // and its server tick
  double fishingReplyAge = 0;                 // seconds since that reply
  double fishingCheck = 0;                    // seconds until the next water test
  bool fishingCharging = false;               // a cast is being charged
  double fishingCharge = 0;                   // seconds of charge, 0..1.2

  friend bool operator==(const fishingInputState&, const fishingInputState&) = default;
};

// A trade at a vendor's stand (screens/vendor.cpp). It ends with the area and at the login
// screen; closing the window forgets only the stand and the reviewed offer, since a request
// on its way still awaits its reply.
struct vendorTrade {
  std::string vendorID;                            // the stand whose window is open
  std::string nearbyVendorID;                      // the stand in reach, empty when none
  bool salePending = false;                        // a trade request waits for its reply
  std::vector<items::SaleStack> saleConfirmation;  // the reviewed sell-all offer

  friend bool operator==(const vendorTrade&, const vendorTrade&) = default;
};

// The recovery of a fallen body (core/defeat.cpp); `resetBodyRecovery` ends it.
struct bodyRecovery {
  bool recoveryPending = false;               // a "recover" request awaits its reply
  std::optional<remains::View> recoveryBody;  // the body that request named

  friend bool operator==(const bodyRecovery&, const bodyRecovery&) = default;
};

// The return of a fallen player (core/defeat.cpp): asked for once, then requested. It ends
// with a session, at the login screen and at the preview's start.
struct returnRequest {
  bool returnConfirm = false;  // the return was asked for once
  bool returnPending = false;  // a "return" request awaits its reply

  friend bool operator==(const returnRequest&, const returnRequest&) = default;
};

// How the listed entities are shown (core/displayed.cpp). It starts afresh with every new
// list: an area change, a login, a lost connection, the preview's start.
struct shownEntities {
  std::unordered_map<std::uint64_t, position> positions;       // displayed positions
  std::unordered_map<std::uint64_t, characterMotion> motions;  // displayed gaits
  wildlifeAppearances appearances;                             // the animals' fade-in clocks

  friend bool operator==(const shownEntities&, const shownEntities&) = default;
};

// The requests and reach of the area the player is in. They end with it, with a session,
// at the login screen and at the preview's start.
struct areaRequests {
  bool portalPending = false;   // a "portal" request awaits its reply
  bool harvestPending = false;  // a "harvest" request awaits its reply
  std::string nearbyPlantID;    // the berry plant in reach, empty when none

  friend bool operator==(const areaRequests&, const areaRequests&) = default;
};

// An area change on its way (core/area_change.cpp): the "area" message waiting to be
// loaded and whether its notice was drawn. Loading it, or the login screen, ends it.
struct areaChangeState {
  std::optional<protocol::Message> pendingArea;  // the change waiting to be loaded
  bool areaNoticeDrawn = false;                  // its notice has been drawn once
};

class Game {
 public:
  // The bare record: options, the login window's first texts and the release's area
  // loader. `New` builds the whole object.
  explicit Game(Options options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Builds the game object once the asset release is installed, in a fixed order: the
  // toolkit and its palette, the logical size, the area named by `Area` (from AreaFiles),
  // the preferences with the launch overrides (a read failure is logged as "Read
  // preferences: %v" and the defaults used), V-sync, the record, the debug layer, the
  // screens and the remembered name, then the offline preview or, with `Dev`, the
  // development login. An error of any step is returned and what was built is released.
  static base::Result<std::unique_ptr<Game>> New(Options options);

  // Tears everything down in order: the sound state and the audio, the game's token
  // (cancelling login attempts), the session, the screens, the login picture. Safe to
  // call twice.
  void Close();

  // One tick (60 a second), tick.cpp. Returns a stored draw error, the loop's regular
  // termination after a written screenshot, or the error of a step.
  base::Status Update(const engine::Input& input);
  // One displayed frame (draw.cpp): the area-change notice alone, or the world or the login
  // picture, then the windows, then the screenshot when one is due.
  void Draw(engine::Image& screen);
  // The logical size for an outside size: at least 1280 by 800 (the option size in a
  // screenshot run). A change makes an artwork resize due 500 ms later.
  engine::Size Layout(int outsideWidth, int outsideHeight);

  // Steps 10 and 11 of the tick: one login result, then up to 128 inbound messages (an
  // area change that becomes pending ends them), then a failure found meanwhile. Returns
  // whether the tick ends here.
  bool updateSession();
  // One server message by its type; true when it ends the tick (an area change became
  // pending). An accepted snapshot's entity and body records are taken, and the message is
  // left holding the previous ones for the session to decode into again.
  bool handleMessage(protocol::Message& message);

  // ---- Displayed entities (displayed.cpp) ----
  // Displayed positions and gaits of every listed entity, the focus, the snapshot age and
  // the forgetting of entities no longer listed.
  void updateDisplayedEntities(double dt);

  // ---- Sounds (sounds.cpp) ----
  // The tick's sounds after the camera is placed: the wind, voices following their
  // entities, volumes for the focus, then what the visible entities did. Nothing without
  // audio.
  void updateSounds(double dt);
  // The sound events of this tick's entities (the scene remembers them for the next tick).
  const std::vector<soundEvent>& collectSounds(double dt);
  // Forgets the sound scene and silences the audio (area changes, logins, the login screen,
  // the preview's start, closing).
  void resetSounds();
  // The footstep stride of an entity in world units.
  double soundStride(const protocol::Entity& e);

  // ---- Portals and area changes (portals.cpp, area_change.cpp) ----
  // Uses the portal in reach of the local player (`nearbyPortal`); false when there is none.
  bool useNearbyPortal();
  // Asks to go through a portal: online a "portal" request, offline in the preview an area
  // change built here (or the dialog "Unable to enter"). True when handled, sent, refused or
  // already pending; false only while the player is down.
  bool usePortal(const world::Portal& portal);
  // Loads the pending change once its notice was drawn; its error ends the program.
  base::Status loadPendingArea();
  // The whole frame while an area change is pending.
  void drawAreaNotice(engine::Image& screen);
  // The preview's areas left behind live on: their berry plants regrow and their wildlife
  // moves, with nobody there.
  void advanceOtherPreviewAreas(double dt);

  // ---- Low-memory artwork (render/artwork_sources.cpp) ----
  // With low memory on and no artwork work under way, drops every CPU master of the world
  // renderer (the textures stay). Called at the end of every drawn frame.
  void trimArtworkSources();
  // True when the masters are present; otherwise starts or polls their reload from the
  // release and returns false. A failed reload is stored in `renderErr`.
  bool restoreArtworkSources();
  // What a reload has to do, in order: animations, terrain, sprites, ground patches.
  base::Result<std::vector<artworkLoad>> artworkSourceLoads();
  // Cancels a running reload and forgets it; its result is never installed.
  void stopArtworkSourceReload();

  // ---- Character variants (render/variant_loading.cpp) ----
  // One frame of the variant loader: advances a running raster build (a finished set joins
  // the renderer's variants, unused portraits are released, and a set built for another
  // scale makes a full resize due now), takes a finished load (its error becomes
  // `renderErr`), or starts the next load the world asks for. Does nothing without a world
  // renderer.
  void updateVariantAnimations(artworkClock::time_point now);

  // ---- Chat (chat.cpp) ----
  // Sends or shows the chat input's text, then collapses the expanded chat.
  void sendChat();
  // Empties the chat input.
  void clearChatInput();
  // Adds a line to the log with the icons drawn beside it (at most 200 lines kept).
  void appendChatLine(std::string_view text, std::vector<vorn::ImageRef> icons = {});
  // A line with no icons (the callers use `appendChatLine` directly).
  void addLine(std::string_view text) { appendChatLine(text); }

  // ---- Drawing helpers (draw.cpp) ----
  // The stand-in world, drawn while no world renderer exists: the ground and a disc per
  // listed entity.
  void drawStandInWorld(engine::Image& screen);
  // A name label centred on screen point (x, y).
  void nameplate(engine::Image& screen, std::string_view text, double x, double y);
  // Writes the screen as PNG (read back, mode 0666 before the umask).
  static base::Status saveScreenshot(const engine::Image& screen, const std::string& path);

  // ---- The local player ----
  // Whether the identity is the local player: the session's player online, identity 1 in
  // the offline preview.
  bool isSelf(std::uint64_t id) const;
  // The preview's own entity (the first of the list, identity 1), or none.
  protocol::Entity* ownEntity();
  // The player is down (health known and at or below 0).
  bool playerDown() const { return online.health.Defeated(); }
  // The render scale of the current scene size.
  double renderScale() const { return viewportScale(sceneWidth, sceneHeight); }

  // ---- Login (login.cpp) ----
  // Starts one login attempt: "login", "register" or "dev".
  void startLogin(std::string_view action);
  // The connect button: logs out, or starts a login (a registration while registering).
  void toggleConnection();

  // ---- Remembered name (login_state.cpp) ----
  void restoreLoginName();
  void rememberLoginName(const session& s);

  // ---- Failed session (disconnect.cpp) ----
  void connectionLost(const base::Error& err);

  // ---- Preferences (preferences.cpp) ----
  // Each stores its value, ticks its check box, applies its effect and saves the
  // preferences ("Could not save preferences" on a failed save; the value stays in use).
  void setTreeMovement(bool on);
  void setMobileAntialiasing(bool on);
  void setVSync(bool on);
  void setToggleWalk(bool on);
  void setToggleCrouch(bool on);
  void setLowMemory(bool on);
  void setTextureCompression(bool on);
  void setLightSpeechBubbles(bool on);
  // Reads the preferences of `preferencesPath` (a failure is logged and the defaults
  // used) and applies the launch overrides.
  void readPreferences();
  // Writes the preferences in use, launch overrides included, to `preferencesPath`.
  base::Status writePreferences();

  // ---- Key bindings (keybinds.cpp) ----
  // Whether a binding of the action is down now / went down in this tick (a mouse press
  // counts only when the toolkit did not take it).
  bool controlHeld(std::string_view action) const;
  bool controlPressed(std::string_view action) const;
  // The label of the action's first non-empty binding; "Unbound" when both are empty.
  std::string controlLabel(std::string_view action) const;
  // The text with "Press E", "press E", "Hold E" and "release E" naming the interact key.
  std::string controlHelp(std::string_view text) const;
  // Starts capturing a new binding for a slot (0 or 1) of an action.
  void beginKeybindCapture(std::string_view action, int slot);
  // One tick of a capture; true while the capture (or a key still held after it) takes
  // this tick's input.
  bool updateKeybindCapture();
  // After a change of bindings: resets the walk and crouch toggles and the interact state,
  // relabels the controls and saves ("Could not save keybinds" on failure).
  void saveKeybinds();
  // Rewrites every caption that names a key: the chat prompt and tab, the panel tabs.
  void refreshControlLabels();

  // ---- Hints and panels (hints.cpp) ----
  std::string movementHint() const;
  std::string crouchHint() const;
  std::vector<panelShortcut> panelShortcuts();
  // Toggles the panel whose binding the key is; false when it toggled none.
  bool handlePanelKey(engine::Key key);
  void togglePanel(const vorn::WindowRef& window);
  // Whether the player walks / crouches this tick, in hold or toggle mode.
  bool walkInput(bool held, bool blocked);
  bool crouchInput(bool held, bool blocked);

  // ---- Login picture (login_background.cpp) ----
  base::Result<engine::Image> loadLoginBackground();
  // Draws the picture covering the screen, loading it on first use (a load error is
  // stored in `renderErr`).
  void drawLoginBackground(engine::Image& screen);
  void releaseLoginBackground();

  // ---- The world frame (render/world_frame.cpp) ----
  // Draws the current area into the screen: terrain or an interior's fill, ground patches,
  // flat ground artwork, the sorted items with their shadows, a nearby portal's nameplate.
  void drawWorld(engine::Image& screen);
  void drawTerrain(engine::Image& screen);
  // Draws one object of the layer "ground" flat on the ground.
  void drawGroundArtwork(const world::Object& object);
  // Sorts the frame's items back to front and draws them with their ground shadows.
  void drawWorldEntities(std::vector<drawEntity>& items);
  // The static shadows of the items' scenery, into the ground-shadow target.
  void drawStaticShadows(std::span<const drawEntity> items);
  // Draws a swaying tree's body or shadow; false when trees do not sway or the item is no
  // tree (the caller then draws it plainly).
  bool drawTreeBreeze(bool shadow, const drawEntity& item);
  // Where ground passes draw: the view, or in an interior with a floor rectangle the part
  // of the view over the floor (render/mobile_shadows.cpp).
  engine::Image& groundShadowView();
  // Where the local player stands for interaction: the predicted position online, the first
  // entity in the offline preview; none otherwise.
  std::optional<position> interactionPosition() const;
  std::optional<world::Resident> nearbyResident() const;
  std::optional<world::Portal> nearbyPortal() const;

  // ---- Interaction and berries (core/interaction.cpp) ----
  // The interact key's action: the first of portal, own body, vendor, resident, fishing
  // cast and berry picking that applies here.
  void interact();
  // The berry plant within reach (any plant for an empty identity), or none.
  world::Object* nearbyPlant(std::string_view forageID = {});
  // The tick's berry step: fades, offline regrowth and the plant in reach.
  void updateForage(double dt);
  // Arms the crossfade of a picked plant, runs the crossfades of the plants that ripened,
  // and stops them all.
  void trackForageFade(const world::Object& plant);
  void advanceForageFades(double dt);
  void resetForageFades();
  // Talks to the resident in reach; false when there is none.
  bool talkToResident();

  // ---- Defeat, return and bodies (core/defeat.cpp) ----
  // Stops every action of a player who went down (offline the own entity lies down too).
  void stopWhileDown();
  // The down panel's return button: asks first, then returns for the cost.
  void requestReturn();
  // The down panel's stay button: withdraws the question.
  void stayDown();
  // The replies to "return" and "recover".
  void acceptRecovery(const protocol::Message& m);
  // Recovers the own body in reach; false when none is.
  bool recoverNearbyBody();
  void fadeRecoveredBody(const remains::View& body);
  void advanceBodyFades(double dt);
  void resetBodyFades() { bodyFades.clear(); }
  // Ends a pending recovery; the body fades when the items came back.
  void finishBodyRecovery(bool recovered);
  // No recovery pending, no body awaiting one (area changes).
  void resetBodyRecovery();
  // The bodies to draw this frame, then the recovered ones fading out.
  std::vector<drawEntity>& appendBodyDrawItems(std::vector<drawEntity>& items) const;
  // The opacity of a wildlife entity: its fade-in times its fade-out.
  double wildlifeOpacity(std::uint64_t id) const;
  // Where the player stands for the bodies: the predicted position online, else the first
  // entity's, else the focus.
  position playerPosition() const;

  // ---- Character shadows, reflections and effects (render/soft_shadows.cpp,
  //      mobile_shadows.cpp, reflection_pass.cpp, world_effects.cpp) ----
  // Draws the item's soft shadow pose into the ground-shadow target; false when its
  // animation has none (nothing drawn), true when drawn, culled or without a usable pose.
  bool drawSoftMobileShadow(float opacity, const drawEntity& item);
  // The characters' and animals' shadows: soft poses, else projected silhouettes.
  void drawMobileShadows(std::span<const drawEntity> items);
  // The reflections of upright people on an interior's polished floor.
  void drawFloorReflections(std::span<const drawEntity> items);
  // The area's ambient fish, onto the view.
  void drawAmbientFish();
  // Ages every level-up glow by dt (negative counts as 0), up to its end.
  void advanceLevelUps(double dt);
  // One pass of a player's level-up glow at the foot point on screen: 0 the ground ring,
  // 1 behind the body, 2 in front of it.
  void drawLevelUp(std::uint64_t id, double x, double y, float pass);
  // Marks the player's fallen bodies on the map picture.
  void drawBodyMap(engine::Image& map);

  // ---- The screens: windows, layout and tabs (screens/ui.cpp) ----
  // Builds every window and the screens' record once, in fifteen steps.
  void makeUI();
  // Tears the screens down: the dialog, the focus, the windows, the images.
  void closeUI();
  // Lights the tab-bar buttons of the open panels; repaints only on a change.
  void refreshPanelTabs();
  // The window set of a player who has just entered the world.
  void openWorldWindows();
  // The default layout of every window for the screen size.
  void resetWindowLayout();
  // Places the tab bar, the HUD bar, the chat and the minimap.
  void layoutWorldOverlays();
  // Whether a text input holds the keyboard focus (a toolkit input or a login field).
  bool textInputFocused();
  // The inventory, equipment and vendor windows (inventory.cpp, equipment.cpp,
  // vendor_window.cpp): each builds its window into the record.
  void makeInventoryUI();
  void makeEquipmentUI();
  void makeVendorUI();

  // ---- The HUD bar (screens/hud.cpp) ----
  void makeHUD();
  // Rewrites the health label, the health bars and the down/return panel.
  void refreshHealth();
  // Rewrites the experience label and bar.
  void refreshXP();
  // Raises the total experience (never lowers it); announce adds the level-up line.
  void acceptProgression(std::uint64_t totalXP, bool announce);

  // ---- The error dialog (screens/error_dialog.cpp) ----
  // Opens the modal error dialog, replacing one that is open.
  void showErrorDialog(std::string_view title, const base::Error& err);
  void dismissErrorDialog();

  // ---- The chat window and reward lines (screens/chat_window.cpp) ----
  void makeChatUI();
  void layoutChat();
  void positionChat();
  // Expands the chat and gives its input the keyboard focus (in the world only).
  void openChat();
  void setChatExpanded(bool expanded);
  // Rebuilds the list from the chat log; follow scrolls the next expanded form to its end.
  void refreshChat(bool follow);
  // Enter and Escape of the world screens, once per tick.
  void handleChatKeys(bool enter, bool escape);
  // A chat line with the icons of the item kinds (kinds without an icon are skipped).
  void addItemLine(std::string_view text, const std::vector<std::string_view>& kinds);
  // A chat line for a reply that may carry a new inventory: the icons of what it gained.
  void addInventoryLine(std::string_view text, const std::optional<items::Inventory>& inv);

  // ---- Speech bubbles (screens/speech.cpp) ----
  // Adds or replaces the bubble of a speaker (player or resident).
  void addSpeech(speechBubble bubble);
  void sayPlayer(std::uint64_t id, std::string_view text);
  void sayResident(std::string_view id, std::string_view text);
  // Ages the bubbles; those run out are removed.
  void advanceSpeech(double dt);
  // The speaker's world position, when known.
  std::optional<position> speechPosition(const speechBubble& bubble) const;
  // Draws every bubble over the world view.
  void drawSpeech(engine::Image& view);

  // ---- The player's health (screens/health.cpp) ----
  // Takes the server's report: clamped to 0..100, maximum 100; no maximum counts as whole.
  void acceptHealth(const health::State& state);
  // The preview's health step: blows of the boars, being down, regeneration.
  void updateOfflineHealth(double dt);
  // A boar's blow in the preview: after armour, at most the health left; fishing stops.
  void offlineBlow(std::int64_t amount);
  // The bar over one hurt creature whose anchor lies at screen point (x, y).
  void drawEntityHealth(double x, double y, const drawEntity& item);

  // ---- The entity pass (render/entity_pass.cpp) ----
  // The sprite frame an item is drawn with and its height on screen: a 3D render, a
  // painted sprite, an animation's frame or a class portrait.
  entitySpriteResult entitySprite(const drawEntity& item);
  // The 3D render of an item (not drawable off screen or on an error, stored in renderErr).
  entitySpriteResult mobile3DSprite(const drawEntity& item);
  // The gait that poses an item.
  characterMotion entityMotion(const drawEntity& item);
  // The animation set an item is posed with, or null; asks for missing variants.
  characterAnimation* animationFor(const drawEntity& item);
  // A ripening berry plant's ripe picture crossfaded over its picked one; false (nothing
  // drawn) when there is no picked picture or shader to fade from.
  bool drawForageCrossfade(const engine::DrawImageOptions& options, const scenery& ripe, const drawEntity& item);

  // ---- The fishing rod (render/fishing_rod.cpp) ----
  // The rod of an item: from its 3D figure's right hand or its animation's hand track.
  rodGeometryResult rodGeometry(const drawEntity& item);
  // The world projection of a point with its height, with the current camera and scale.
  engine::Point projectRod(double x, double y, double z) const;
  // The back (front false) or front half of an item's rod, and its line.
  void drawFishingRod(bool front, const drawEntity& item);
  void drawFishingLine(const ::fishing::View& view, double s, const drawEntity& item,
                       const std::array<rodPoint, rodPointCount>& points);
  // The float's screen point for the rod's tip.
  engine::Point fishingFloat(const rodPoint& tip, const drawEntity& item);
  // The rods' shadows, the floats and their ripples, for every item.
  void drawFishingGround(std::span<const drawEntity> items);
  // The cast-charge bar at a label point.
  void drawFishingCharge(double x, double y);

  // ---- Login window and character creation (screens/login.cpp, creation.cpp) ----
  // Makes the login form's items from the options; the constructor calls it.
  void makeLoginItems();
  // Builds the login window around its items (not opened) and refreshes it.
  void makeLoginUI();
  // Brings every login item in line with the mode (registering, connected, connecting,
  // developer); moves the window only when the creation panel shows or hides.
  void refreshLogin(std::string_view reason = {});
  // Leaves registration, blanks and unfocuses both password fields, then refreshes.
  void resetLogin();
  // The register button: toggles account creation.
  void registerAccount();
  // A failed login attempt: the status line and the "Unable to connect" dialog.
  void showLoginError(const base::Error& err);
  // Back to the login screen after a logout or a lost connection.
  void showLogin();
  // The login window's close handler: drops the field focus, cancels a running attempt
  // (its late result is then dropped) and leaves registration.
  void loginClosed();
  // Releases what the login window holds beside its window: the focus of its fields, the
  // creation portrait's image and the class portraits it was painted from.
  void closeLoginUI();
  bool loginOpen() const;
  vorn::ItemRef makeCreationColors();
  void refreshCreationColors();
  vorn::ItemRef makeCreationPortrait();
  // The arrow buttons: the next or previous model.
  void cycleCreationAppearance(int delta);
  // Each tick after the toolkit's input step: the left button's state and the cursor x.
  void updateCreationPortraitDrag(bool pressed, double x);
  // Each draw before the toolkit: repaints the creation portrait when what it shows changed.
  void drawCreationPortrait();
  // Paints one character into a 192 by 224 image; an artwork error becomes `renderErr`.
  void drawSmallCharacterPortrait(engine::Image& image, std::uint8_t model, std::uint8_t skin, std::uint8_t hair,
                                  int direction, const items::Outfit& outfit);
  // The cached portrait of a character class.
  base::Result<characterPortrait*> portraitOf(std::string_view cls);
  // Releases the class portraits nothing shows any more.
  void releaseUnusedPortraits();
  // The text of a login field (a password's hidden text), and setting it.
  static std::string fieldText(const vorn::ItemRef& item);
  static void setFieldText(const vorn::ItemRef& item, std::string_view text);
  // The status line's text.
  void setStatus(std::string_view text);
  std::string statusText() const;

  // ---- The offline preview's start (screens/preview.cpp) ----
  // Starts the offline preview: the own entity at the preview position, the area's
  // wildlife, with `preview-boar` the boar.
  void enterPreview();

  // ---- Utility windows (screens/preferences_window.cpp, keybinds_window.cpp, notes.cpp,
  // stats.cpp, players.cpp, minimap.cpp) ----
  void makePreferencesUI();
  // Ticks a preference check box.
  static void checkPreference(const vorn::ItemRef& box, bool on);
  void makeKeybindsUI();
  void openKeybinds();
  // Rewrites the 16 binding rows for the window's width and the capture.
  void refreshKeybinds();
  void makeChangelogUI();
  void openChangelog();
  // One entry older (-1) or newer (+1); nothing past either end.
  void moveChangelog(int step);
  void refreshChangelog();
  void makeStatsUI();
  void refreshStats();
  void makePlayersUI();
  // The own identity of the players list: the session's player, 1 in the preview, else 0.
  std::uint64_t playerListSelf() const;
  // Rebuilds the players list when its players changed (always when forced).
  void refreshPlayers(bool force);
  void makeMapUI();
  // Redraws the minimap while its window is open.
  void refreshMap();
  // The login and utility windows and their state.
  panelsUI panels;

  // ---- Combat (screens/combat.cpp) ----
  // The shared guard of spear and bow input: in the world, no text field focused, the
  // login window closed, the pointer not taken by a window this tick.
  bool canThrust();
  // Attack input for one tick: axes of this tick's movement and the body that stopped the
  // preview movement (zero online).
  void updateAttack(double dt, int dx, int dy, const world::Body& blocker);
  // Bow input for one tick (from updateAttack while the bow is held).
  void updateBow(double dt, int dx, int dy);
  // Advances the thrust and, in the preview, resolves its blow at the hit moment; the
  // identity hit or 0.
  std::uint64_t advanceAttack(double dt, bool cancel);
  std::uint64_t advanceAttackWithRoll(double dt, bool cancel, double roll);
  // Whether a preview spear blow on a target of the level lands (practice grows either way).
  bool allowSpearHit(std::uint32_t targetLevel, double roll);
  // The preview's experience and loot for a boar killed, with its chat line.
  void rewardBoarDefeat(std::uint32_t level);
  // The preview's experience and loot for a rabbit taken, with its chat line.
  void rewardRabbit(std::uint32_t level);
  // Resolves a released preview arrow; the identity hit or 0.
  std::uint64_t resolveOfflineBowShot();
  // One preview movement step of the own entity; returns the body that blocked it.
  world::Body moveOffline(bool walk, bool crouch, double dt, int dx, int dy);
  // The world offset from a reference point to the mouse cursor.
  world::Point cursorOffset(position from) const;
  // The local thrust's displayed clock for the own entity.
  double localThrustTime(const protocol::Entity& e) const;
  // Online: the prediction's automatic wind-up is under way before its hit moment.
  bool predictedAutomaticThrust() const;
  // Online: the server reports an automatic thrust of the own entity.
  bool serverAutomaticAttack() const;
  // Places the preview boar on the first walkable ring point around (x, y).
  void startBoarPreview(double x, double y);
  world::Body boarBody() const;
  protocol::Entity boarEntity() const;
  // Takes the spear practice of a "skills" message: it only rises, up to 3000.
  void acceptSkills(const protocol::Message& m);
  // Loads the spear sprite animation into the area renderer once.
  void ensureSpearAnimation();

  // ---- Fishing input (screens/fishing_input.cpp) ----
  // Clears every part of the client's fishing state.
  void resetFishing();
  // Where the player fishes from: the predicted position online, else the first entity,
  // else the camera focus.
  position fishingPosition() const;
  // The own entity's facing 0..7 (its displayed gait direction when it has one); 0 when
  // it is not listed.
  int fishingFacing() const;
  // The fishing view to show for an entity, and for the own entity.
  std::optional<::fishing::View> entityFishing(const protocol::Entity& e) const;
  std::optional<::fishing::View> currentFishing() const;
  // The interact action with the rod: reels a shown line at once, else starts a charge.
  void beginFishingCharge();
  // Casts (with a charge 0..1) or reels.
  void interactFishing() { interactFishingPower(0); }
  void interactFishingPower(double power);
  // Once per tick in the input phase: the interact press, the charge and its release.
  void handleFishingInput(bool pressed, bool released, bool blocked, bool moving, bool escape, double dt);
  // Once per tick after movement and attacks: the preview's line, the online cancel when
  // walking away, and the water test every 0.15 s.
  void updateFishing(double dt, int dx, int dy);
  // A "fishing" reply.
  void acceptFishing(const protocol::Message& m);

  fishingInputState fishingInput;  // the fishing input of the local player

  // ---- Vendors and the outfitter (screens/vendor.cpp) ----
  // The stand within reach of the own player (restricted to the identity when not empty):
  // the predicted position online once prediction runs, the own entity in the preview.
  std::optional<world::Object> nearbyVendor(std::string_view vendorID = {}) const;
  // The interact action at a stand: closes the open vendor window, or opens the nearest.
  void toggleVendor();
  // Once per tick: the stand in reach, and closing the window out of reach.
  void updateVendor();
  // Rewrites the vendor window's content from the state (also its open and resize
  // callback); refreshOutfitter is the outfitter's variant.
  void refreshVendor();
  void refreshOutfitter(const items::Merchant& merchant);
  // The trade actions of the window's buttons.
  void sellToVendor(std::string_view kind);
  void sellAllAtVendor();
  void cancelSaleReview();
  void buyFromVendor(std::string_view kind);
  // The "sale" and "purchase" replies.
  void acceptSale(const protocol::Message& m);
  void acceptPurchase(const protocol::Message& m);
  // The first stack of the kind, in pack order.
  std::optional<items::Item> saleStack(std::string_view kind) const;
  // The coin sound at the focus.
  void playSaleSound();
  // Whether the vendor window is open; opening and closing it (closing runs the window's
  // close callback, which forgets the stand and the review).
  bool vendorOpen() const { return isOpen(ui.vendorWindow); }
  void openVendorWindow();
  void closeVendorWindow();
  void vendorClosed();

  vendorTrade trade;        // the trade at a stand
  vendorScreen vendorView;                         // what the vendor window shows
  // Copies the vendor view into the window's items; nothing when it is what they show.
  void showVendorView();
  std::optional<vendorScreen> shownVendor;  // the view the items show, none before the first

  items::BowAttack bow;      // the local bow attack

  // ---- Inventory and equipment (screens/equipping.cpp, inventory.cpp, equipment.cpp) ----
  // Installs a whole inventory: the pending equip request, the attack state and the own
  // entity's shown weapon and outfit follow it; the windows are refreshed.
  void setInventory(const items::Inventory& inv);
  // Stores an inventory that came with loot, a trade, a catch or a harvest; nothing else
  // changes but the windows.
  void acceptLoot(const items::Inventory& inv);
  // Equips or takes off the first stack of a kind / the stack of an identity (nothing while
  // down or while an equip request is pending).
  void toggleEquipment(std::string_view kind);
  void toggleEquipmentID(std::uint64_t id);
  // Puts the stack of an identity into a slot, or with 0 empties the slot: online an
  // "equip" request, in the offline preview at once; nothing when it would change nothing.
  void equipItemInSlot(std::uint64_t id, std::string_view slot);
  // The inventory window's three Equip buttons.
  void toggleSpear();
  void toggleRod();
  void toggleBow();
  // Ends the thrust, clears the prediction's attack flags and idles the bow.
  void resetAttackState();
  // Rebuilds the inventory window from the pack (then the equipment and vendor windows).
  void refreshInventory();
  // The copper label's and the three Equip buttons' tooltips with the current interact key.
  void refreshInventoryLabels();
  // The icon of a stack: a garment's tinted icon, else its kind's; none when it has none.
  vorn::ImageRef inventoryItemIcon(const items::Item& item);
  // Rebuilds the equipment window's sheet and slot rows.
  void refreshEquipment();
  // The sheet's armour, level and spear-skill labels.
  void refreshSheetLabels();
  // The first listed entity that is the local player, or none.
  const protocol::Entity* equipmentOwnEntity() const;
  // Whether the equipment portrait can be turned.
  bool equipmentPortraitRotatable() const;
  // One tick of the portrait's drag: the left button held, the pointer's x in pixels.
  void updateEquipmentPortraitDrag(bool held, double x);
  // Redraws the equipment portrait while its window is open, when what it shows changed.
  void drawEquipmentPortrait();

  // ---- State ----
  std::unique_ptr<mobile3DRenderer> mobile3D;  // the 3D character renderer (every running game has one)
  Options options;
  std::stop_source ctx;  // the game's lifetime
  std::shared_ptr<session> connection;
  base::Handoff<connectResult> results;
  std::uint64_t loginAttempt = 0;
  std::shared_ptr<loginContext> loginCancel;
  bool connecting = false;
  bool registeringAccount = false;
  appearance::State creationAppearance;
  areaLoader loadArea;   // the login task's area loader
  sessionLimits limits;  // dialling and session limits (tests shorten them)

  // The login window's items (made by the constructor, placed by `makeLoginUI`) and the
  // chat input.
  vorn::ItemRef name, username, password, confirmPassword, address, status, connectButton, registerButton;
  vorn::ItemRef previewButton;  // "Explore offline", only with `Dev`
  vorn::ItemRef creationColors, skinColorLabel, hairColorLabel;
  std::vector<vorn::ItemRef> skinSwatches, hairSwatches;  // eight each, in colour-index order
  vorn::ItemRef chat;  // the chat input (made by `makeUI`)
  // Opens the download page for the error dialog of a newer server (none: the system's
  // browser launcher; tests put their own here).
  std::function<base::Status()> downloadOpener;

  // The chat log: `lines` and `lineIcons` always have the same length, at most 200.
  std::vector<std::string> lines;
  std::vector<std::vector<vorn::ImageRef>> lineIcons;
  std::vector<speechBubble> speech;

  // What the welcome gives the world. The entities, snapshots, prediction, arrows and
  // the player's health live in `online` (also in the offline preview).
  items::Inventory inventory;
  bool equipPending = false;  // an equip request awaits its reply
  progression::State progression;
  skills::State skills;
  std::vector<std::uint8_t> bodyMap;
  onlineState online;
  health::Player& health = online.health;  // the player's health (shared with the online state)

  // The area and how it is shown.
  std::shared_ptr<world::Map>& area = online.area;  // the current area (shared with the online state)
  areaChangeState areaChange;  // an area change waiting to be loaded
  areaRequests requests;       // the requests and reach of the current area
  // An area the preview visited, kept with its live berry plants and wildlife.
  struct previewArea {
    std::shared_ptr<world::Map> area;
    std::optional<forage::Garden> garden;
    std::optional<npc::Population> wildlife;
  };
  std::map<std::string, previewArea, std::less<>> previewAreas;  // by area identity
  // A running reload of the artwork masters (low memory): its cancellation and the
  // unbuffered queue of its one result.
  struct artworkSourceResult {
    std::vector<artworkInstall> install;  // in load order
    std::optional<base::Error> err;
  };
  struct artworkSourceTask {
    std::stop_source cancel;
    std::shared_ptr<base::Handoff<artworkSourceResult>> results;
    std::jthread task;
  };
  std::unique_ptr<artworkSourceTask> artworkSourceReload;
  shownEntities shown;                                         // how the listed entities are shown
  std::optional<npc::Population> wildlife;                     // the preview's wildlife
  std::optional<npc::Boar> boar;                               // the preview boar
  std::unique_ptr<terrainRenderer> terrain;                    // the area's world renderer
  int width = 1280, height = 800;                              // the logical size
  double sceneWidth = 1280, sceneHeight = 800;
  position camera, focus;
  int debugLayer = 0;  // terrain debug view (maskDebugLayer)
  std::uint64_t tick = 0;
  engine::Input input;  // this tick's input
  double downSeconds = 0;
  world::Point spearMovementStart;
  double spearMovementSeconds = 0;

  // Interaction and berries (core/interaction.cpp). The crossfades run in
  // `online.forageFades`, which the snapshot reader also arms.
  std::optional<forage::Garden> garden;  // the current area's berry plants offline

  // Defeat, return and bodies (core/defeat.cpp). The bodies near the player are
  // `online.bodies`, the body map `bodyMap`.
  returnRequest returning;                   // the return of the fallen player
  bodyRecovery recovery;                     // the recovery of a body in reach
  remains::State remains;                    // the offline bodies
  std::vector<bodyFade> bodyFades;           // recovered bodies fading out, oldest first

  // Frame statistics: intervals between drawn frames and durations of the draw.
  client::frameStats frameStats;
  client::frameStats renderStats;

  // Preferences in use (launch overrides applied; preferences.h).
  clientPreferences preferences;

  // Controls.
  bool walkToggled = false, walkShiftHeld = false, crouchToggled = false, crouchHeld = false;
  bool interactHeld = false;
  std::optional<bindingCapture> keybindCapture;
  std::string keybindSuppress;  // a binding name whose key must be released first
  bool inputCaptured = false;
  bool worldInputBlocked = false;

  // The screens' record (screens/ui.h), filled by `makeUI`.
  gameUI ui;

  engine::Image loginBackground;         // the login picture, loaded on first use
  std::unique_ptr<gameAudio> audio;      // none when silent
  soundScene sounds;                     // what each entity was last tick, for its sounds
  artworkResizeState artworkResize;      // background resizing of the world's artwork
  std::optional<base::Error> renderErr;  // a draw error; the next tick returns it
  bool screenshotDone = false;

 private:
  void takeSessionError();
  void takeLoginResult();
  bool screenshotDue() const;

  std::unordered_set<std::uint64_t> seen_;  // scratch of the displayed step
  std::vector<soundEvent> soundEvents_;      // scratch of the sound step
  std::unordered_set<std::uint64_t> soundSeen_;
  characterMotion restingMotion_;  // the gait of an entity with none displayed

  // One login task and whether it has ended.
  struct loginTask {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::vector<loginTask> loginTasks_;
  bool closed_ = false;
};

}  // namespace client
