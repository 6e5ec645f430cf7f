// The chat log and the chat input's send.

#include <algorithm>

#include "game/client/core/game.h"
#include "internal/base/text.h"
#include "vorn/vorn.h"

namespace client {


void Game::appendChatLine(std::string_view text, std::vector<vorn::ImageRef> icons) {
  const bool atBottom = !ui.chatList || vorn::ScrollAtBottom(ui.chatList.get());
  lines.emplace_back(text);
  lineIcons.push_back(std::move(icons));
  if (lines.size() > maxChatLines) {
    const auto drop = static_cast<std::ptrdiff_t>(lines.size() - maxChatLines);
    lines.erase(lines.begin(), lines.begin() + drop);
    lineIcons.erase(lineIcons.begin(), lineIcons.begin() + drop);
  }
  refreshChat(atBottom);
}

void Game::clearChatInput() {
  // One undoable edit: Ctrl+Z brings the sent line back.
  if (chat) chat->ReplaceText("");
}

void Game::sendChat() {
  const std::string text(base::trimSpace(chat ? chat->Text : std::string()));
  if (!text.empty()) {
    if (connection) {
      protocol::Message m;
      m.Type = "chat";
      m.Text = text;
      (void)connection->send(std::move(m));  // a refusal or a full outbox is the session's to report
      clearChatInput();
      refreshChat(true);
    } else if (protocol::Entity* own = options.Preview ? ownEntity() : nullptr) {
      const std::uint64_t id = own->ID;
      appendChatLine(own->Name + ": " + text);
      sayPlayer(id, text);
      clearChatInput();
    } else {
      appendChatLine("World: Connect to a server to chat.");
    }
  }
  setChatExpanded(false);
}

}  // namespace client
