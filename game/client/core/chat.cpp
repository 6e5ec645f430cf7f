// The chat log, the chat input's send and speech bubbles.

#include <algorithm>

#include "game/client/core/game.h"
#include "internal/base/text.h"

namespace client {

void Game::appendChatLine(std::string_view text, std::vector<const engine::Image*> icons) {
  const bool atBottom = ui.chatAtBottom;
  lines.emplace_back(text);
  lineIcons.push_back(std::move(icons));
  if (lines.size() > maxChatLines) {
    const auto drop = static_cast<std::ptrdiff_t>(lines.size() - maxChatLines);
    lines.erase(lines.begin(), lines.begin() + drop);
    lineIcons.erase(lineIcons.begin(), lineIcons.begin() + drop);
  }
  refreshChat(atBottom);
}

void Game::sendChat() {
  const std::string text(base::trimSpace(chat.Text));
  if (!text.empty()) {
    if (connection) {
      protocol::Message m;
      m.Type = "chat";
      m.Text = text;
      (void)connection->send(std::move(m));  // a refusal or a full outbox is the session's to report
      chat.Text.clear();
      chat.Dirty = true;
      refreshChat(true);
    } else if (protocol::Entity* own = options.Preview ? ownEntity() : nullptr) {
      const std::uint64_t id = own->ID;
      appendChatLine(own->Name + ": " + text);
      addSpeech(id, text);
      chat.Text.clear();
      chat.Dirty = true;
    } else {
      appendChatLine("World: Connect to a server to chat.");
    }
  }
  setChatExpanded(false);
}

void Game::addSpeech(std::uint64_t speaker, std::string_view text) {
  auto same = std::ranges::find(speech, speaker, &speechBubble::speaker);
  if (same != speech.end()) speech.erase(same);
  if (speech.size() >= maxSpeechBubbles) speech.erase(speech.begin());
  speech.push_back(speechBubble{speaker, std::string(text), speechSeconds});
}

}  // namespace client
