/*
 * Exercises the base library's error wrapping, string quoting, UTF-8 decoding and encoding,
 * Unicode space test, hypotenuse and distance, and its JSON parser, field reader and writer,
 * mostly through tables of cases. Each test loops over its cases, runs the function under test and
 * reports failures with the input passed through quote, so invisible bytes show as escapes. JSON
 * tests parse with json::parse, bind members through a json::ObjectReader with chained field
 * calls, and read any binding error from finish afterwards. One test runs the parser on a thread
 * with a 256 KiB stack to bound its stack use. The tests share no state.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <limits>

#include "internal/base/distance.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/base/text.h"

namespace base {
namespace {

// systemError joins the operation, the path and the C library's message for the errno. wrap
// prefixes a context and a colon, and is() still sees the cause's kind through the wrap. An errorf
// error carries no kind, so it matches NotExist as false.
TEST(Error, WrapKeepsCauseAndKind) {
  Error missing = systemError("open", "/nowhere/file", ENOENT);
  EXPECT_EQ(missing.text(), "open /nowhere/file: No such file or directory");
  Error wrapped = Error::wrap("read catalog", missing);
  EXPECT_EQ(wrapped.text(), "read catalog: open /nowhere/file: No such file or directory");
  EXPECT_TRUE(wrapped.is(ErrorKind::NotExist));
  EXPECT_FALSE(errorf("x {}", 1).is(ErrorKind::NotExist));
}

TEST(Quote, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nnext\ttab\r", R"("line\nnext\ttab\r")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"bad\xff", R"("bad\xff")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xe2\x80", R"("\xe2\x80")"},
      {"bell\a\b\f\v\x7f", R"("bell\a\b\f\v\x7f")"},
      // Letters, marks, numbers, punctuation and symbols stay; other code points are escaped.
      {"e\xcc\x81 \xe2\x80\x94 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd", "\"e\xcc\x81 \xe2\x80\x94 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      {"a\xc2\xa0" "b", R"("a\u00a0b")"},  // no-break space
      {"\xc2\x85", R"("\u0085")"},                       // next line, a C1 control
      {"\xe2\x80\x8b\xef\xbb\xbf", R"("\u200b\ufeff")"},  // format characters
      {"\xe2\x80\xa8", R"("\u2028")"},                  // line separator
      {"\xee\x80\x80", R"("\ue000")"},                  // private use
      {"\xcd\xb8", R"("\u0378")"},                       // unassigned
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},         // a tag character
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},         // private use above U+FFFF
  };
  // The raw input is streamed on failure; the expected text already shows it quoted.
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
}

// Invalid input decodes to runeError with length 1, so a caller steps one byte. Empty input gives
// length 0. An encoded U+FFFD gives runeError with length 3, which the table separates from errors
// by its length.
TEST(Text, DecodeRune) {
  struct Case {
    std::string in;
    char32_t rune;
    std::size_t len;
  } cases[] = {
      {"", runeError, 0},
      {"a", 'a', 1},
      {"\xc3\xa9x", 0xE9, 2},
      {"\xe2\x80\xa8", 0x2028, 3},
      {"\xef\xbf\xbd", runeError, 3},  // an encoded U+FFFD is no error
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\x80", runeError, 1},              // stray continuation byte
      {"\xc0\xaf", runeError, 1},          // overlong
      {"\xe0\x80\xaf", runeError, 1},      // overlong
      {"\xed\xa0\x80", runeError, 1},      // surrogate
      {"\xf4\x90\x80\x80", runeError, 1},  // past U+10FFFF
      {"\xe2\x80", runeError, 1},          // cut short
      {"\xc3(", runeError, 1},             // missing continuation byte
  };
  for (const auto& c : cases) {
    // Starting at 99 catches a decoder that returns without setting the length.
    std::size_t len = 99;
    EXPECT_EQ(decodeRune(c.in, len), c.rune) << quote(c.in);
    EXPECT_EQ(len, c.len) << quote(c.in);
    if (!c.in.empty()) {
      // utf8SequenceLength returns 0 for an invalid start, so error rows (runeError with length 1)
      // expect 0. Every other row expects its decoded length, including 3 for the encoded U+FFFD.
      EXPECT_EQ(utf8SequenceLength(c.in, 0), c.rune == runeError && c.len == 1 ? 0 : c.len) << quote(c.in);
    }
    // Round trip for valid rows only. For example, "\xc3\xa9x" decodes to 0xE9 with length 2, and
    // encoding 0xE9 must give substr(0, 2), the first two bytes. The empty row and error rows are
    // skipped.
    if (c.len > 1 || (c.len == 1 && c.rune != runeError)) {
      std::string encoded;
      appendUTF8(encoded, c.rune);
      EXPECT_EQ(encoded, c.in.substr(0, c.len)) << "encoding " << quote(c.in);
    }
  }
  // Values that UTF-8 cannot carry are appended as U+FFFD, three bytes each, so two bad values
  // give six bytes.
  std::string bad;
  appendUTF8(bad, 0xD800);
  appendUTF8(bad, 0x110000);
  EXPECT_EQ(bad, "\xef\xbf\xbd\xef\xbf\xbd") << "surrogates and values past U+10FFFF encode as U+FFFD";
}

TEST(Text, UnicodeSpace) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a',
                     U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(isUnicodeSpace(c)) << std::uint32_t(c);
  }
  // Zero-width and format characters, runeError and the out-of-range char32_t(-1) all fall outside
  // the space set.
  for (char32_t c : {U'\0', U'a', U'\u001c', U'\u180e', U'\u200b', U'\u2060', U'\ufeff', runeError, char32_t(-1)}) {
    EXPECT_FALSE(isUnicodeSpace(c)) << std::uint32_t(c);
  }
}

// Any infinite argument gives +inf even when the other is NaN, while NaN with a finite value stays
// NaN. 1e300 squared would overflow, yet the result is about 1.414e300, so the squares are never
// formed directly. At 1.5e308 the true result passes the largest double and becomes inf.
TEST(Distance, ComputedAsTheServerDoes) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    double p, q, want;
  } cases[] = {
      {3, 4, 5},
      {-4, 3, 5},
      {0, 0, 0},
      {-0.0, 0, 0},
      {inf, nan, inf},
      {nan, -inf, inf},
      {nan, 1, nan},
      {1e300, 1e300, 1.4142135623730952e300},
      {1.5e308, 1.5e308, inf},
      // p·√(1 + (q/p)²) rounds these differently from std::hypot.
      {-130.04483345192074, 103.92003859619444, 166.46631229582866},
      {125.72030410805405, -434.4711407601869, 452.294999992792},
      {378.8666603380416, -402.5456902691228, 552.7956033381104},
  };
  for (const auto& c : cases) {
    const double got = hypot(c.p, c.q);
    // NaN never compares equal, so EXPECT_EQ cannot check these rows.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << c.p << ", " << c.q;
    } else {
      // Exact equality: the last three rows pin individual rounding bits.
      EXPECT_EQ(got, c.want) << c.p << ", " << c.q;
      EXPECT_EQ(hypot(c.q, c.p), c.want) << "the order of the arguments does not matter";
    }
  }
  // Both point pairs differ by the same offsets as the first rounding row of the table, so both
  // must give its exact result.
  EXPECT_EQ(distance(0, 0, -130.04483345192074, 103.92003859619444), 166.46631229582866);
  EXPECT_EQ(distance(130.04483345192074, 0, 0, 103.92003859619444), 166.46631229582866);
}

// Each row starts from release 0, text "keep" and list {9}, so the expected values show which
// members changed a field. Keys match regardless of case. Members apply in order, so a later
// duplicate overrides. Null leaves a scalar as it was but empties a list.
TEST(Json, LenientReadingRules) {
  struct Case {
    const char* name;
    std::string doc;
    std::uint64_t release;
    std::string text;
    std::vector<std::uint64_t> list;
  } cases[] = {
      {"the last member wins", R"({"Release": 1, "release": 7})", 7, "keep", {9}},
      {"matched without regard to case", R"({"NAME": "a", "RELEASE": 2})", 2, "a", {9}},
      {"unknown keys are ignored", R"({"extra": [1], "release": 3})", 3, "keep", {9}},
      {"null leaves a plain field", R"({"release": 8, "name": "b", "release": null, "name": null})", 8, "b", {9}},
      {"null empties a list", R"({"list": [1, 2], "list": null})", 0, "keep", {}},
      {"members apply in document order", R"({"list": null, "list": [4], "release": null, "release": 5})", 5,
       "keep", {4}},
      // Keys match under Unicode simple case folding: U+017F (long s) is an "s", while a
      // dotless i is not an "i".
      {"long s", "{\"relea\xc5\xbf" "e\": 6}", 6, "keep", {9}},
      {"dotless i", "{\"na\xc4\xb1me\": \"x\"}", 0, "keep", {9}},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.doc);
    ASSERT_TRUE(v) << c.name << ": " << v.error().text();
    std::uint64_t release = 0;
    std::string text = "keep";
    std::vector<std::uint64_t> list{9};
    // The third argument names the object in error messages, as "in area" and "in x.v" show below.
    json::ObjectReader r(*v, json::Mode::Lenient, "Catalog");
    r.field("release", release).field("name", text).field("list", list);
    ASSERT_TRUE(r.finish()) << c.name;
    EXPECT_EQ(release, c.release) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(list, c.list) << c.name;
  }
  // A multi-byte key can fold to an ASCII letter, while a dotless i stays apart from "i". Strings
  // of different lengths never match here.
  EXPECT_TRUE(json::equalFold("\xe2\x84\xaa", "k"));
  EXPECT_FALSE(json::equalFold("\xc4\xb1", "i"));
  EXPECT_FALSE(json::equalFold("ab", "abc"));
}

// In Strict mode a member differing from a field only by case counts as unknown, and finish
// reports it with the object's name.
TEST(Json, StrictReadingRules) {
  auto v = json::parse(R"({"id": 1, "Id": 2})");
  ASSERT_TRUE(v);
  int id = 0;
  json::ObjectReader r(*v, json::Mode::Strict, "area");
  r.field("id", id);
  auto s = r.finish();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "json: unknown field \"Id\" in area");
}

// A uint8 field rejects a string, a fraction, a negative, 300 and 1e400.
TEST(Json, WrongKindsAreErrors) {
  struct Case {
    const char* doc;
  } cases[] = {{R"({"v": "1"})"}, {R"({"v": 1.5})"}, {R"({"v": -1})"}, {R"({"v": 300})"}, {R"({"v": 1e400})"}};
  for (const auto& c : cases) {
    auto v = json::parse(c.doc);
    // A document the parser rejects outright is skipped, since there is nothing to bind.
    if (!v) continue;  // an unparsable number is an error too
    std::uint8_t out = 0;
    json::ObjectReader r(*v, json::Mode::Lenient, "x");
    r.field("v", out);
    EXPECT_FALSE(r.finish()) << c.doc;
  }
  // The ends of the 64-bit ranges must bind exactly, with no rounding through double.
  auto big = json::parse(R"({"v": 18446744073709551615, "w": -9223372036854775808})");
  ASSERT_TRUE(big);
  std::uint64_t u = 0;
  std::int64_t i = 0;
  json::ObjectReader r(*big, json::Mode::Lenient, "x");
  r.field("v", u).field("w", i);
  ASSERT_TRUE(r.finish());
  EXPECT_EQ(u, UINT64_MAX);
  EXPECT_EQ(i, INT64_MIN);
}

// Invalid UTF-8 bytes and unpaired surrogate escapes read as U+FFFD instead of failing, and a
// surrogate pair joins into one 4-byte sequence. The cut-short row gives one replacement per byte.
// valid accepts all these rows.
TEST(Json, InvalidTextInStringsReadsAsReplacement) {
  struct Case {
    std::string doc, want;
  } cases[] = {
      {"[\"a\xff"
       "b\"]",
       "a\xEF\xBF\xBD"
       "b"},
      {R"(["\ud800x"])", "\xEF\xBF\xBDx"},
      {R"(["\udc00"])", "\xEF\xBF\xBD"},
      {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
      {R"(["\\ud800"])", "\\ud800"},  // an escaped backslash, not an escape
      {"[\"\xe2\x80\"]", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.doc);
    ASSERT_TRUE(v) << c.doc << ": " << v.error().text();
    ASSERT_EQ(v->items.size(), 1u);
    EXPECT_EQ(v->items[0].str, c.want) << c.doc;
    EXPECT_TRUE(json::valid(c.doc)) << c.doc;
  }
  EXPECT_FALSE(json::valid("[\"a\"\xff]"));  // outside a string it is still an error
}

// Exactly one top-level value is allowed, surrounded only by space, tab, CR or LF; form feed and a
// byte order mark are rejected. The s suffix keeps embedded NUL bytes in the literals. Nesting of
// 10,000 arrays passes and 10,001 fails.
TEST(Json, ADocumentIsOneValueWithWhiteSpaceAround) {
  using namespace std::string_literals;
  struct Case {
    std::string doc;
    bool ok;
    std::string error;  // the parse error, when one is pinned
  } cases[] = {
      {"  {\"a\":1}\n", true, ""},
      {" \t\r\n[1, 2] ", true, ""},
      {"1e400", true, ""},  // valid syntax; only binding it to a number fails
      {"-1.5E-400", true, ""},
      {"", false, "json: unexpected end of JSON input"},
      {"  ", false, "json: unexpected end of JSON input"},
      {"[1, 2", false, "json: unexpected end of JSON input"},
      {"{\"a\":1} x", false, "json: invalid character 'x' after top-level value"},
      {"{\"a\":1}{}", false, "json: invalid character '{' after top-level value"},
      {"\xef\xbb\xbf{\"a\":1}", false, "json: invalid character '\xc3\xaf' looking for beginning of value"},
      {"{\"a\":1}\0junk"s, false, "json: invalid character '\\x00' after top-level value"},
      {"{\"a\":1}\0"s, false, "json: invalid character '\\x00' after top-level value"},
      {"\0{}"s, false, "json: invalid character '\\x00' looking for beginning of value"},
      {"[\"a\0\"]"s, false, "json: invalid character '\\x00' in string literal"},
      {"\f{}", false, "json: invalid character '\\f' looking for beginning of value"},
      {"01", false, "json: invalid character '1' after top-level value"},
      {"1.", false, "json: unexpected end of JSON input"},
      {"[1.e5]", false, "json: invalid character 'e' after decimal point in numeric literal"},
      {"[-]", false, "json: invalid character ']' in numeric literal"},
      {"[1e+]", false, "json: invalid character ']' in exponent of numeric literal"},
      {"[tru]", false, "json: invalid character ']' in literal true (expecting 'e')"},
      {"{\"a\" 1}", false, "json: invalid character '1' after object key"},
      {"{\"a\":1,}", false, "json: invalid character '}' looking for beginning of object key string"},
      {"[1,]", false, "json: invalid character ']' looking for beginning of value"},
      {"[1 2]", false, "json: invalid character '2' after array element"},
      {"[\"\\x\"]", false, "json: invalid character 'x' in string escape code"},
      {"[\"\\u12G4\"]", false, "json: invalid character 'G' in \\u hexadecimal character escape"},
      {std::string(10000, '[') + std::string(10000, ']'), true, ""},
      {std::string(10001, '[') + std::string(10001, ']'), false, "json: exceeded max depth"},
  };
  for (const auto& c : cases) {
    // Deep-nesting rows are 20,000 bytes long, so messages show only the first 40.
    const std::string shown = c.doc.size() > 40 ? c.doc.substr(0, 40) + "..." : c.doc;
    auto v = json::parse(c.doc);
    EXPECT_EQ(v.has_value(), c.ok) << quote(shown);
    // parse and valid must agree on every row.
    EXPECT_EQ(json::valid(c.doc), c.ok) << quote(shown);
    if (!v && !c.error.empty()) {
      EXPECT_EQ(v.error().text(), c.error) << quote(shown);
    }
  }
}

// Each row binds "v" as double, int32 and uint64, and got keeps the first error in that order. For
// example, 4294967296 fits a double but not an int32, so the int32 message shows. -2 passes the
// first two bindings, so the uint64 error shows. 7 gives no error.
TEST(Json, NumbersBindToTheirFields) {
  struct Case {
    std::string doc;
    std::string error;  // binding "v" to a double, an int32 and a uint64; empty when all succeed
  } cases[] = {
      {R"({"v": 1e400})", "json: number 1e400 out of range for double in x.v"},
      {R"({"v": -1e400})", "json: number -1e400 out of range for double in x.v"},
      {R"({"v": 4294967296})", "json: number 4294967296 out of range for signed integer in x.v"},
      {R"({"v": 18446744073709551616})", "json: cannot read number 18446744073709551616 as signed integer in x.v"},
      {R"({"v": 1.5})", "json: cannot read number 1.5 as signed integer in x.v"},
      {R"({"v": 1e-400})", "json: cannot read number 1e-400 as signed integer in x.v"},
      {R"({"v": -2})", "json: number -2 out of range for unsigned integer in x.v"},
      {R"({"v": 7})", ""},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.doc);
    ASSERT_TRUE(v) << c.doc;
    double d = 0;
    std::int32_t i = 0;
    std::uint64_t u = 0;
    json::ObjectReader r1(*v, json::Mode::Lenient, "x"), r2(*v, json::Mode::Lenient, "x"),
        r3(*v, json::Mode::Lenient, "x");
    r1.field("v", d);
    r2.field("v", i);
    r3.field("v", u);
    std::string got;
    for (auto* r : {&r1, &r2, &r3}) {
      if (auto s = r->finish(); !s && got.empty()) got = s.error().text();
    }
    EXPECT_EQ(got, c.error) << c.doc;
  }
  // Underflow to zero is accepted for doubles, -0.0 keeps its sign (checked with signbit), and the
  // smallest subnormal survives.
  auto tiny = json::parse("[1e-400, -0.0, 5e-324]");
  ASSERT_TRUE(tiny);
  std::vector<double> values;
  ASSERT_TRUE(json::readValue(*tiny, values, "x"));
  EXPECT_EQ(values, (std::vector<double>{0, 0, 5e-324}));
  EXPECT_TRUE(std::signbit(values[1]));
}

// The thread sets done only after parse, copy, assignment and valid all succeed, and the inner
// block destroys the values before that, so destruction is covered too. A stack overflow would
// crash the test rather than fail it.
TEST(Json, DeepDocumentsOnASmallStack) {
  // A 60,002-byte control frame nests 9,999 arrays deep: parsing, copying, checking and
  // destroying it must fit the 256 KiB stack of a secondary thread.
  const std::string deep = "{\"type\":" + std::string(9999, '[') + std::string(9999, ']') + "}";
  bool done = false;
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  struct work {
    const std::string* text;
    bool* done;
  } w{&deep, &done};
  pthread_t thread;
  // A capture-free lambda converts to the plain function pointer pthread_create needs.
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* w = static_cast<work*>(p);
                  {
                    auto v = json::parse(*w->text);
                    if (!v) return nullptr;
                    json::Value copy = *v;
                    json::Value assigned;
                    assigned = copy;
                    if (!json::valid(*w->text)) return nullptr;
                  }
                  *w->done = true;
                  return nullptr;
                },
                &w),
            0);
  // Joining comes before reading done, and also before deep and done, which live on this stack, go
  // out of scope.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(done);
}

// Integers print without a fraction up to 1e20, and 1e21 switches to an exponent. Small values
// print plainly down to 0.000001, and 1e-7 switches. The exponent keeps its sign but has no
// leading zero.
TEST(Json, WriterFormsFloatsAndStrings) {
  struct Case {
    double d;
    const char* want;
  } cases[] = {{0, "0"},
               {1, "1"},
               {0.1, "0.1"},
               {-2.5, "-2.5"},
               {1e21, "1e+21"},
               {1e20, "100000000000000000000"},
               {0.000001, "0.000001"},
               {1e-7, "1e-7"},
               {123456.789, "123456.789"}};
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(json::appendDouble(out, c.d));
    EXPECT_EQ(out, c.want);
  }
  std::string f;
  // A float prints with float precision, so 0.1f gives "0.1" rather than its longer double
  // widening.
  json::appendFloat(f, 0.1f);
  EXPECT_EQ(f, "0.1");

  json::Writer w;
  w.beginObject()
      .key("type")
      .value("chat")
      .key("text")
      .value("a<b>&\"\n")
      .key("list")
      .beginArray()
      .value(1)
      .value(true)
      .endArray()
      .endObject();
  EXPECT_EQ(w.str(), R"({"type":"chat","text":"a\u003cb\u003e\u0026\"\n","list":[1,true]})");
  // Valid sequences stay, U+2028 and U+2029 are escaped, and every byte of a broken
  // sequence becomes U+FFFD.
  std::string text;
  json::appendString(text, "caf\xc3\xa9 \xe2\x80\xa8\xe2\x80\xa9 \xf0\x9f\x98\x80 \xff \xe2\x80 \xed\xa0\x80 \xc3");
  EXPECT_EQ(text,
            "\"caf\xc3\xa9 \\u2028\\u2029 \xf0\x9f\x98\x80 \\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd \\ufffd\"");
  // JSON has no NaN, so the writer records an error instead of writing one.
  json::Writer bad;
  bad.value(std::nan(""));
  EXPECT_TRUE(bad.error().has_value());
}

}  // namespace
}  // namespace base
