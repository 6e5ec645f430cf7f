#include "game/protocol/inputs.h"

#include <gtest/gtest.h>

#include "game/protocol/testing/protocol_testing.h"
#include "internal/base/text.h"

namespace protocol {
namespace {

using netcode::Input;

Input make(std::uint64_t seq, std::int8_t dx, std::int8_t dy, bool walk, bool attack, bool crouch, std::uint8_t facing,
           std::uint64_t epoch) {
  Input in;
  in.Seq = seq;
  in.DX = dx;
  in.DY = dy;
  in.Walk = walk;
  in.Attack = attack;
  in.Crouch = crouch;
  in.Facing = facing;
  in.Epoch = epoch;
  return in;
}

std::string hex(const std::vector<std::uint8_t>& b) { return base::hexLower(b); }

TEST(InputCode, BitsFollowTheLayout) {
  // DX -1 -> 0, DY 1 -> 2 (bits 2..3), walk bit 4, crouch bit 6, facing 5 in bits 7..9.
  EXPECT_EQ(inputCode(make(1, -1, 1, true, false, true, 5, 0)), 0x2D8);
}

// Known answers computed with a throwaway Python script that packs the codes exactly as the
// format describes (first sequence and epoch big-endian, run words little-endian, codes
// bit-packed from the least significant bit of the first body byte).
TEST(EncodeInputs, KnownBatches) {
  // A: DX 1, facing 2 (code 0x106); B: DY -1, attack, facing 4 (code 0x221).
  std::vector<Input> aab = {make(5, 1, 0, false, false, false, 2, 9), make(6, 1, 0, false, false, false, 2, 9),
                            make(7, 0, -1, false, true, false, 4, 9)};
  auto batch = EncodeInputs(aab);
  ASSERT_TRUE(batch);
  // Two runs would take 4 bytes, not fewer than the 4 packed bytes: bit-packed, 21 bytes.
  EXPECT_EQ(hex(*batch), "000000000000000503000000000000000906191422");

  std::vector<Input> same;
  for (std::uint64_t k = 0; k < 12; ++k) same.push_back(make(100 + k, 1, 0, false, false, false, 2, 3));
  batch = EncodeInputs(same);
  ASSERT_TRUE(batch);
  // One run of twelve: the word 0x2d06 (code 0x106, length less one 11), 19 bytes.
  EXPECT_EQ(hex(*batch), "00000000000000648c0000000000000003062d");

  std::vector<Input> differ;
  for (int i = 0; i < 12; ++i) {
    differ.push_back(make(0x0102030405060708ull + static_cast<std::uint64_t>(i), static_cast<std::int8_t>(i % 3 - 1),
                          static_cast<std::int8_t>((i / 3) % 3 - 1), i & 1, (i >> 1) & 1, (i >> 2) & 1,
                          static_cast<std::uint8_t>(i % 8), 0xA0B0C0D0E0F00010ull));
  }
  batch = EncodeInputs(differ);
  ASSERT_TRUE(batch);
  // Twelve runs (24 bytes) against 15 packed bytes: bit-packed, 32 bytes.
  EXPECT_EQ(hex(*batch), "01020304050607080ca0b0c0d0e0f00010004422126d455a8b76fe0a4012926c");

  batch = EncodeInputs({});
  ASSERT_TRUE(batch);
  EXPECT_EQ(hex(*batch), "0000000000000000000000000000000000");
}

TEST(EncodeInputs, RejectsBrokenBatches) {
  const auto ok = [](std::uint64_t seq) { return make(seq, 0, 0, false, false, false, 0, 1); };
  struct Case {
    const char* name;
    std::vector<Input> inputs;
  };
  std::vector<Case> cases = {
      {"first sequence 0", {ok(0), ok(1)}},
      {"gap in the sequence", {ok(5), ok(6), ok(8)}},
      {"sequence would overflow", {ok(UINT64_MAX), ok(0)}},
      {"two epochs", {ok(5), make(6, 0, 0, false, false, false, 0, 2)}},
      {"DX 2", {make(1, 2, 0, false, false, false, 0, 1)}},
      {"DY -2", {make(1, 0, -2, false, false, false, 0, 1)}},
      {"facing 8", {make(1, 0, 0, false, false, false, 8, 1)}},
  };
  std::vector<Input> thirteen;
  for (std::uint64_t k = 1; k <= 13; ++k) thirteen.push_back(ok(k));
  cases.push_back({"thirteen inputs", thirteen});
  for (const auto& c : cases) {
    auto batch = EncodeInputs(c.inputs);
    ASSERT_FALSE(batch) << c.name;
    EXPECT_EQ(batch.error().text(), "invalid input batch") << c.name;
  }
  // The last representable sequence on its own is fine.
  EXPECT_TRUE(EncodeInputs(std::vector<Input>{ok(UINT64_MAX)}));
}

TEST(EncodeInputs, RoundTripsThroughTheServerDecoder) {
  std::vector<Input> inputs;
  for (int i = 0; i < 12; ++i) {
    inputs.push_back(make(77 + static_cast<std::uint64_t>(i), static_cast<std::int8_t>(i / 4 - 1), 1, i > 6, i == 3,
                          false, static_cast<std::uint8_t>(7 - i % 8), 4));
    auto batch = EncodeInputs(inputs);
    ASSERT_TRUE(batch);
    auto back = testsupport::DecodeInputs(*batch);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, inputs);
  }
}

}  // namespace
}  // namespace protocol
