#pragma once
// Shared by the game-loop message fuzz target and its seed writer: the form of an input.
//
// An input is the server's reply to the hello, then what arrives after it:
//   [length, 2 bytes little-endian][reply: the JSON of one control frame]
//   then records [kind][length, 2 bytes little-endian][payload] until the input ends:
//     kind 0  a control message: its JSON, as one frame of the control connection carries it
//     kind 1  a snapshot: its binary form, as the datagram channel assembles it
//     kind 2  the player: the payload's bytes pick keys pressed in one tick each
// The game takes each record in a tick of its own.

#include <cstdint>
#include <string_view>
#include <vector>

namespace client::messagesfuzz {

enum recordKind : std::uint8_t { controlRecord = 0, snapshotRecord = 1, playerRecord = 2 };

inline void appendLength(std::vector<std::uint8_t>& out, std::size_t n) {
  out.push_back(static_cast<std::uint8_t>(n));
  out.push_back(static_cast<std::uint8_t>(n >> 8));
}

inline void appendReply(std::vector<std::uint8_t>& out, std::string_view json) {
  appendLength(out, json.size());
  out.insert(out.end(), json.begin(), json.end());
}

inline void appendRecord(std::vector<std::uint8_t>& out, recordKind kind, const std::vector<std::uint8_t>& payload) {
  out.push_back(kind);
  appendLength(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

inline void appendRecord(std::vector<std::uint8_t>& out, recordKind kind, std::string_view payload) {
  appendRecord(out, kind, std::vector<std::uint8_t>(payload.begin(), payload.end()));
}

// Reads one length-prefixed piece from the front of the input; false when it runs short
// (the rest is then taken whole).
inline bool takePiece(std::string_view& in, std::string_view& piece) {
  if (in.size() < 2) {
    piece = in;
    in = {};
    return !piece.empty();
  }
  const std::size_t n = static_cast<std::uint8_t>(in[0]) | std::size_t{static_cast<std::uint8_t>(in[1])} << 8;
  in.remove_prefix(2);
  piece = in.substr(0, n);
  in.remove_prefix(piece.size());
  return true;
}

}  // namespace client::messagesfuzz
