#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "internal/subprocess/subprocess.h"
#include "tools/testserver/server.h"

namespace testserver {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// testserver as a newcomer starts it (on a free port, so that tests can run side by side),
// then the netprobe command line it prints, with only -seconds added: the development
// login over TLS trusting the server's own authority, or over plain TCP.
TEST(TestServer, PrintsANetprobeCommandThatLogsIn) {
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "TLS");
    std::vector<std::string> args = {TESTSERVER_PROGRAM, "-port", "0"};
    if (plain) args.push_back("-plain");
    auto server = subprocess::Child::start(args);
    ASSERT_TRUE(server) << server.error().text();
    std::string command;
    while (auto line = server->readLine(10s)) {
      if (line->starts_with("try it with: ")) {
        command = line->substr(13);
        break;
      }
    }
    ASSERT_FALSE(command.empty()) << "no netprobe line";
    EXPECT_TRUE(command.starts_with(std::string(NETPROBE_PROGRAM) + " -server 127.0.0.1:")) << command;
    EXPECT_EQ(command.find(" -tls-ca ") != std::string::npos, !plain) << command;

    auto probe = subprocess::run({"sh", "-c", command + " -seconds 1"}, 20s);
    ASSERT_TRUE(probe) << probe.error().text();
    EXPECT_EQ(probe->status, 0) << probe->err;
    const auto got = lines(probe->out);
    ASSERT_FALSE(got.empty()) << probe->err;
    EXPECT_NE(got[0].find(R"("type":"welcome")"), std::string::npos) << got[0];
    EXPECT_EQ(got[0].find("udp_key"), std::string::npos) << "the datagram key stays private: " << got[0];
    int snapshots = 0;
    for (const auto& l : got) snapshots += l.find(R"("type":"snapshot")") != std::string::npos;
    EXPECT_GE(snapshots, 5) << probe->out;
    if (!plain) {
      // Without the authority the handshake fails, and netprobe says what to give it.
      const std::string withoutCA = command.substr(0, command.find(" -tls-ca "));
      auto untrusted = subprocess::run({"sh", "-c", withoutCA + " -seconds 1"}, 20s);
      ASSERT_TRUE(untrusted) << untrusted.error().text();
      EXPECT_EQ(untrusted->status, 1);
      EXPECT_TRUE(untrusted->err.starts_with("netprobe: tls handshake: certificate verify failed")) << untrusted->err;
      EXPECT_NE(untrusted->err.find("give its PEM file with -tls-ca"), std::string::npos) << untrusted->err;
    }
    EXPECT_EQ(server->stop(), 0);
  }
}

TEST(TestServer, RefusesOptionsItCannotRun) {
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the start of the error
  } cases[] = {
      {{"-reply", "notjson"}, "-reply: "},
      {{"-reply", "[1]"}, "-reply: not a JSON object"},
      {{"-loss", "101"}, "-loss must be 0 to 100"},
      {{"-duplicate=-1"}, "-duplicate must be 0 to 100"},
      {{"-fec-mode", "sometimes"}, "invalid recovery policy -fec-mode sometimes -fec-parity 2 -fec-percent 0"},
      {{"-fec-parity", "9"}, "invalid recovery policy -fec-mode full -fec-parity 9"},
      {{"-fec-parity", "0"}, "invalid recovery policy -fec-mode full -fec-parity 0 -fec-percent 0"},
      {{"-fec-mode", "off", "-fec-parity", "1"}, "invalid recovery policy -fec-mode off -fec-parity 1"},
      {{"-fec-percent", "101"}, "invalid recovery policy -fec-mode full -fec-parity 0 -fec-percent 101"},
      {{"-close-after", "-2"}, "-close-after must not be negative"},
      {{"-copper", "-1"}, "-copper must not be negative (got -1)"},
      {{"-defeat-after", "-1"}, "-defeat-after must not be negative"},
      {{"-port", "65536"}, "-port must be 0 to 65535 (got 65536)"},
      {{"-port", "x"}, "invalid value \"x\" for flag -port: parse error"},
      {{"--frob"}, "flag provided but not defined: -frob"},
      {{"extra"}, "unexpected argument extra"},
  };
  for (const auto& c : cases) {
    bool help = false;
    auto o = ParseOptions(c.args, help);
    ASSERT_FALSE(o) << c.args[0];
    EXPECT_TRUE(o.error().text().starts_with(c.want)) << o.error().text();
  }
  // A policy given in part: "off" alone, or a percentage alone, clears the parity count.
  bool help = false;
  for (const auto& args : {std::vector<std::string>{"-fec-mode", "off"}, {"-fec-mode=multi-packet", "-fec-percent=20"}}) {
    auto o = ParseOptions(args, help);
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_EQ(o->fecParity, 0);
  }
  auto purse = ParseOptions({"-copper", "40"}, help);
  ASSERT_TRUE(purse) << purse.error().text();
  EXPECT_EQ(purse->copper, 40u);
  // The library refuses the same.
  auto started = Server::Start({.port = 0, .plain = true, .loss = 150});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text(), "-loss must be 0 to 100 (got 150)");
}

// The help reads as filled paragraphs: no line is wider than 92 columns, and every line of
// a paragraph (prose, or an option's description and the lines under it) but the last runs
// to at least 80, so no sentence breaks off in the middle of the text.
TEST(TestServer, HelpParagraphsAreFilled) {
  const std::vector<std::string> help = lines(Usage());
  // The column where a line's text starts: 0 for prose; for an option, its description.
  const auto textColumn = [](const std::string& line) -> std::size_t {
    if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ') return line.find_first_not_of(' ');
    const std::size_t gap = line.find("  ", 2);
    return gap == std::string::npos ? 2 : line.find_first_not_of(' ', gap);
  };
  int checked = 0;
  for (std::size_t i = 0; i < help.size(); ++i) {
    const std::string& line = help[i];
    EXPECT_LE(line.size(), 92u) << line;
    if (line.empty() || i + 1 == help.size() || help[i + 1].empty()) continue;
    const std::size_t next = help[i + 1].find_first_not_of(' ');
    const std::size_t column = textColumn(line);
    const bool continues = column == 0 ? next == 0 : next == column && column > 2;
    if (!continues) continue;
    ++checked;
    EXPECT_GE(line.size(), 80u) << "a paragraph breaks early after \"" << line << "\"";
  }
  EXPECT_GT(checked, 10);
}

TEST(Netprobe, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // the start of standard output and of standard error
  } cases[] = {
      {{"--frob"}, 2, "", "netprobe: flag provided but not defined: -frob\n"},
      {{"-seconds"}, 2, "", "netprobe: flag needs an argument: -seconds\n"},
      {{"-seconds", "-1"}, 2, "", "netprobe: -seconds must not be negative\n"},
      {{"-h"}, 0, "usage: netprobe [options]\n", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {NETPROBE_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = subprocess::run(args, 10s);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, c.status) << c.args[0];
    EXPECT_TRUE(r->out.starts_with(c.out)) << r->out;
    EXPECT_TRUE(r->err.starts_with(c.err)) << r->err;
    if (c.status == 0) {
      EXPECT_NE(r->out.find("switches TLS on"), std::string::npos) << "-tls-ca's effect is told";
    }
  }
}

}  // namespace
}  // namespace testserver
