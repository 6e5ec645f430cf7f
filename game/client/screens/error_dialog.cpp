// The modal error dialog. At most one exists; while it is open the frame update treats it
// as modal (no world input, no panel keys) and Enter or Escape close it.
//
// For a server newer than the client, any link in the text opens the download page: the
// compiled-in address, handed to the system's browser launcher as one argument without a
// shell. The address is never taken from the text the server sent.

#include <fmt/format.h>

#include "game/client/core/game.h"
#include "game/protocol/compatibility.h"
#include "vorn/vorn.h"

namespace client {

namespace {

constexpr float dialogWidth = 360;

}  // namespace

void Game::showErrorDialog(std::string_view title, const base::Error& err) {
  dismissErrorDialog();
  if (auto focused = vorn::FocusedTextInput()) vorn::ClearFocus(focused);

  auto text = vorn::NewWrappedLabel(err.text(), dialogWidth);
  text->SelectableText = true;
  const auto* mismatch = err.find<protocol::CompatibilityError>();
  if (mismatch != nullptr && mismatch->ServerNewer) {
    // Whatever link was clicked, the compiled-in page opens.
    text->OnURLClick = [this](const std::string&) {
      const auto open = downloadOpener ? downloadOpener : protocol::openDownloadSite;
      if (auto opened = open(); !opened) {
        showErrorDialog("Could not open browser",
                        base::Error(fmt::format("Visit this address in your browser:\n{}", protocol::DownloadPage)));
      }
    };
  }

  auto w = vorn::NewWindow();
  w->Title = std::string(title);
  w->AutoSize = true;
  w->Closable = w->Movable = true;
  w->Resizable = false;
  w->Padding = 14;
  w->SetZone(vorn::HZone{3}, vorn::VZone{3});
  auto ok = vorn::NewActionButton("OK", [weak = std::weak_ptr<vorn::windowData>(w)] {
    if (auto live = weak.lock()) live->Close();
  });
  ok->Size = {dialogWidth, 28};
  w->DefaultButton = ok;
  w->AddItem(vorn::NewColumn({text, ok}));
  w->OnClose = [this, weak = std::weak_ptr<vorn::windowData>(w)] {
    auto live = weak.lock();
    if (!live) return;
    live->RemoveWindow();
    if (ui.errorWindow == live) {
      ui.errorWindow.reset();
      ui.errorText.reset();
    }
  };

  ui.errorWindow = w;
  ui.errorText = text;
  w->AddWindow();
  w->MarkOpen();
}

void Game::dismissErrorDialog() {
  if (ui.errorWindow) ui.errorWindow->Close();
}

}  // namespace client
