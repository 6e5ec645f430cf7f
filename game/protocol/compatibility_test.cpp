/*
 * Tests the login compatibility check in three parts: `CheckCompatibility` against a table of
 * server records that each differ from the client, `compatibilityRejection` against error replies
 * in the legacy text form and the coded form, and the detached launcher behind `openDownloadSite`.
 * Every case starts from one client record and a reply copied from it, so each case changes only
 * the fields it is about. Expected texts are compared in full, so any change to the wording of a
 * message must also be made here.
 */
#include "game/protocol/compatibility.h"

#include <gtest/gtest.h>

namespace protocol {
namespace {

// The client's build number; the "no release" and "newer build" texts show it as "client: 8".
constexpr std::int64_t build = 8;
// A `std::string` copy of the page, so the expected texts of newer-server cases can be built as
// "...\n" + page.
const std::string page(DownloadPage);

// The client's record; the expected texts below take `ProtocolVersion` to be 41, so they change
// with it.
Message local() {
  Message m;
  m.Version = ProtocolVersion;
  m.Release = build;
  m.World = "lantern-woodlands";
  m.AssetVersion = 4;
  return m;
}

// Starts as an exact copy of `local()`, so a default reply matches in every compared field and
// yields no error.
Message reply(std::string type = "welcome") {
  Message m = local();
  m.Type = std::move(type);
  return m;
}

TEST(CheckCompatibility, Mismatches) {
  // A `text` of `nullopt` means no mismatch is expected; `newer` is the expected `ServerNewer`
  // flag.
  struct Case {
    const char* name;
    Message local, server;
    std::optional<std::string> text;
    bool newer;
  };
  std::vector<Case> cases;
  cases.push_back({"everything matches", local(), reply(), std::nullopt, false});
  {
    // Server assets 3 against client 4: the server is behind, so `ServerNewer` is false and the
    // text carries no download page.
    Message s = reply();
    s.AssetVersion = 3;
    cases.push_back({"older server assets", local(), s,
                     "Your installed area assets are newer than this server supports (client: 4; server: 3). The "
                     "server needs updating, or use a client and asset release matching the server. Automatic patches "
                     "and downloads do not downgrade assets to match a server.",
                     false});
  }
  {
    // Server assets 5 against client 4: the client must update, so the flag is set and the text
    // ends with "\n" and the page.
    Message s = reply();
    s.AssetVersion = 5;
    cases.push_back({"newer server assets", local(), s,
                     "Newer area assets are required (client: 4; server: 5), but are not available in this client's "
                     "installed asset release. Automatic patches and downloads only fetch assets matching this "
                     "client's build. Update brackwold and its matching assets to connect.\n" +
                         page,
                     true});
  }
  {
    // A server release of 0 counts as neither newer nor older; it gets its own text and no
    // download offer.
    Message s = reply();
    s.Release = 0;
    cases.push_back(
        {"no release", local(), s, "The build number could not be compared (client: 8; server: 0).", false});
  }
  {
    Message s = reply();
    s.Release = 9;
    cases.push_back(
        {"newer build", local(), s,
         "The server requires a newer build number (client: 8; server: 9). Update brackwold to connect.\n" + page,
         true});
  }
  {
    // Two fields differ, but only the protocol mismatch is reported because the protocol version
    // is compared first.
    Message s = reply();
    s.Version = 40;
    s.World = "elsewhere";
    cases.push_back({"older protocol and another area: only the protocol", local(), s,
                     "The client has a newer protocol version (client: 41; server: 40). The server needs updating "
                     "before you can connect.",
                     false});
  }
  {
    Message s = reply();
    s.World = "elsewhere";
    cases.push_back({"another area", local(), s,
                     "This server uses a different area. Select the same area on the client and server (client: "
                     "lantern-woodlands; server: elsewhere).",
                     false});
  }
  {
    // Two empty areas still count as a mismatch, even though the strings are equal; the text shows
    // the empty values.
    Message l = local(), s = reply();
    l.World.clear();
    s.World.clear();
    cases.push_back({"both areas empty", l, s,
                     "This server uses a different area. Select the same area on the client and server (client: ; "
                     "server: ).",
                     false});
  }
  for (const auto& c : cases) {
    auto e = CheckCompatibility(c.local, c.server);
    // Uses ASSERT so a case whose presence differs stops before `*c.text` is dereferenced on
    // `nullopt`.
    ASSERT_EQ(e.has_value(), c.text.has_value()) << c.name;
    if (!e) continue;
    EXPECT_EQ(e->Error(), *c.text) << c.name;
    EXPECT_EQ(e->ServerNewer, c.newer) << c.name;
  }
}

// A reply with only the legacy text "Expected protocol v40 account hello." is read as a server on
// protocol 40; against the client's 41 the client is newer.
TEST(CompatibilityRejection, ErrorReplies) {
  Message legacy;
  legacy.Type = "error";
  legacy.Text = "Expected protocol v40 account hello.";
  auto e = compatibilityRejection("lantern-woodlands", 4, legacy, build);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text(),
            "The client has a newer protocol version (client: 41; server: 40). The server needs updating before you "
            "can connect.");
  // The detail is reached through the error, and its flag is false because the client is the newer
  // side.
  const auto* detail = e->find<CompatibilityError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_FALSE(detail->ServerNewer);

  // Only the exact pattern counts.
  for (const char* text : {"Expected protocol v040 account hello.", "Expected protocol v40 account hello. ",
                           "Expected protocol v+40 account hello.", "Expected protocol v account hello.",
                           "Expected protocol vx account hello.", "Server full."}) {
    // A leading zero, a trailing space, a sign, a missing or non-digit number, or unrelated text
    // all give `nullopt`, and the handshake then shows the reply's own text.
    legacy.Text = text;
    EXPECT_FALSE(compatibilityRejection("lantern-woodlands", 4, legacy, build)) << text;
  }

  // A coded refusal whose numbers all match is still an incompatibility.
  Message coded = reply("error");
  // The code "incompatible_version" on a reply whose numbers all match gives the generic text and
  // no `CompatibilityError` detail, so the dialog makes no download offer.
  coded.Code = "incompatible_version";
  e = compatibilityRejection("lantern-woodlands", 4, coded, build);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text(), "This client and server are not compatible.");
  EXPECT_EQ(e->find<CompatibilityError>(), nullptr);

  // A newer server found through a wrapped error keeps its flag.
  coded.Version = 42;
  // Protocol 42 against 41 makes the server newer. After wrapping under "login", `find` still
  // reaches the detail, and the wrapped text still ends with the page.
  e = compatibilityRejection("lantern-woodlands", 4, coded, build);
  ASSERT_TRUE(e);
  const base::Error wrapped = base::Error::wrap("login", *e);
  detail = wrapped.find<CompatibilityError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->ServerNewer);
  EXPECT_EQ(detail->Error(), e->text());
  EXPECT_TRUE(wrapped.text().ends_with("\n" + page));
}

TEST(OpenDownloadSite, StartsWithoutAShell) {
  // The launcher takes the address as one argument: a program given shell syntax as its
  // argument just receives it.
  EXPECT_TRUE(startDetached("true", {"https://example.invalid/a b;$(false)"}));
  // A program that cannot be started makes `startDetached` fail, and the error text names that
  // program.
  auto s = startDetached("brackwold-no-such-program", {});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("brackwold-no-such-program"), std::string::npos);
}

}  // namespace
}  // namespace protocol
