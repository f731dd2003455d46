// The call vocabulary: the one argument reader with its one error text, the
// one JSON writer, and answering a call from a result.
#include <gtest/gtest.h>

#include <string>

#include "core/answer.h"
#include "core/call_args.h"
#include "core/json_text.h"
#include "core/utf8.h"

namespace vm {
namespace {

using nlohmann::json;

// What the recording responder saw: whether the call succeeded and the JSON text it was answered
// with.
struct Answered {
  bool ok = false;
  std::string json;
};

Responder recorder(Answered& answered) {
  // Captures answered by reference, so the Answered must outlive every Responder built from it.
  return Responder([&answered](bool ok, std::string text) {
    answered.ok = ok;
    answered.json = std::move(text);
  });
}

TEST(CallArgs, ReadsEachKindAndNamesTheKeyAndTheCommandWhenItCannot) {
  const json args = {{"s", "a\"b"},
                     {"empty", ""},
                     {"nul", std::string("a\0b", 3)},
                     {"n", 5},
                     {"neg", -3},
                     {"f", 1.5},
                     {"whole", 2.0},
                     {"t", true},
                     {"z", nullptr},
                     {"list", {"a", "b"}},
                     {"mixed", {"a", 1}},
                     {"o", json::object()},
                     {"big", 4294967296ULL}};
  // The second argument is the command name that every error text repeats.
  const CallArgs in(args, "plugin:fs|stat");
  EXPECT_EQ(in.text("s").value(), "a\"b");
  EXPECT_EQ(in.path("s").value(), "a\"b");
  // A null value counts as absent for optional_text, and also for flag, which then gives its
  // default: "z" with default true gives true.
  EXPECT_EQ(in.optional_text("z").value(), std::nullopt);
  EXPECT_EQ(in.optional_text("absent").value(), std::nullopt);
  EXPECT_EQ(in.optional_text("s").value(), "a\"b");
  EXPECT_EQ(in.flag("t", false).value(), true);
  EXPECT_EQ(in.flag("absent", true).value(), true);
  EXPECT_EQ(in.flag("z", true).value(), true);
  // A resource id is read from a non-negative integer; both -3 and 4294967296 (2^32) are refused
  // below.
  EXPECT_EQ(in.rid("n").value(), 5u);
  EXPECT_EQ(in.texts("list").value(), (std::vector<std::string>{"a", "b"}));
  // A missing list reads as empty, not as an error.
  EXPECT_TRUE(in.texts("absent").value().empty());

  const std::string head = "invalid args `";
  const auto text_of = [](const auto& result) { return describe(result.error()); };
  // A missing key names the key and the command twice, once in the prefix and once in the reason.
  EXPECT_EQ(text_of(in.text("absent")),
            "invalid args `absent` for command `plugin:fs|stat`: command plugin:fs|stat missing required key absent");
  // Each wrong type is described by its kind and, for scalars, its value. 2.0 keeps its decimal
  // point, so it is told apart from an integer. path also refuses an empty text and one that holds
  // a NUL.
  const std::pair<std::string, std::string> wrong[] = {
      {text_of(in.text("n")), "invalid type: integer `5`, expected a string"},
      {text_of(in.text("neg")), "invalid type: integer `-3`, expected a string"},
      {text_of(in.text("f")), "invalid type: floating point `1.5`, expected a string"},
      {text_of(in.text("whole")), "invalid type: floating point `2.0`, expected a string"},
      {text_of(in.text("t")), "invalid type: boolean `true`, expected a string"},
      {text_of(in.text("z")), "invalid type: null, expected a string"},
      {text_of(in.text("list")), "invalid type: sequence, expected a string"},
      {text_of(in.text("o")), "invalid type: map, expected a string"},
      {text_of(in.flag("s", false)), "invalid type: string \"a\\\"b\", expected a boolean"},
      {text_of(in.rid("neg")), "invalid type: integer `-3`, expected a resource id"},
      {text_of(in.rid("big")), "invalid type: integer `4294967296`, expected a resource id"},
      {text_of(in.texts("mixed")), "invalid type: sequence, expected a list of strings"},
      {text_of(in.path("empty")), "the path is empty"},
      {text_of(in.path("nul")), "the path contains a NUL character"},
  };
  for (const auto& [text, reason] : wrong) {
    // Every error text starts with the invalid args prefix and ends with ": " and its reason.
    EXPECT_TRUE(text.starts_with(head)) << text;
    EXPECT_TRUE(text.ends_with(": " + reason)) << text;
  }
  // Arguments that are not an object hold no key.
  const json not_object = json::array({"s"});
  EXPECT_EQ(describe(CallArgs(not_object, "stat_dir").text("path").error()),
            "invalid args `path` for command `stat_dir`: command stat_dir missing required key path");
}

// A path or name comes as the page's text of it and is read as the bytes that
// text stands for; plain text is its own bytes.
TEST(CallArgs, PathsAndNamesAreReadAsTheBytesTheirTextStandsFor) {
  // U+EFE9 stands for the byte 0xE9; U+00E9, U+FFFD and U+EF7F are plain text and become their own
  // UTF-8 bytes.
  const json args = {{"escaped", "/clips/caf\uEFE9.mp4"},
                     {"plain", "/clips/caf\u00E9 \uFFFD \uEF7F.mp4"},
                     {"escapedChar", "/clips/\uEFEE\uEFBF\uEFA9"},
                     {"list", {"/a/\uEFE8", "/b/\u00E8"}}};
  const CallArgs in(args, "stat_dir");
  EXPECT_EQ(in.path("escaped").value(), "/clips/caf\xE9.mp4");
  EXPECT_EQ(in.name("escaped").value(), "/clips/caf\xE9.mp4");
  EXPECT_EQ(in.path("plain").value(), "/clips/caf\u00E9 \uFFFD \uEF7F.mp4");
  EXPECT_EQ(in.name("plain").value(), "/clips/caf\u00E9 \uFFFD \uEF7F.mp4");
  // Three escape characters give the bytes EE BF A9, which are themselves the UTF-8 of U+EFE9.
  EXPECT_EQ(in.path("escapedChar").value(), "/clips/\uEFE9") << "a name holding an escape character itself";
  // paths applies the same reading to each element of a list.
  EXPECT_EQ(in.paths("list").value(), (std::vector<std::string>{"/a/\xE8", "/b/\u00E8"}));
  // text leaves escape characters as they are.
  EXPECT_EQ(in.text("escaped").value(), "/clips/caf\uEFE9.mp4") << "other texts are taken as they come";
  EXPECT_EQ(describe(in.name("none").error()),
            "invalid args `none` for command `stat_dir`: command stat_dir missing required key none");
}

TEST(JsonText, WritesInvalidTextAsEscapesCompactOrIndented) {
  const std::string bad = "a\xFF\xC3(b\xE2\x82";  // a lone byte, a cut 2-byte and a cut 3-byte sequence
  // Each byte of an ill-formed sequence is written as its escape character,
  // so a path quoted in a text reads as the page's text of that path.
  const std::string escaped = "a\uEFFF\uEFC3(b\uEFE2\uEF82";
  // json_string writes the three ill-formed parts byte by byte as escape characters, and
  // name_bytes reads them back to the same bytes.
  EXPECT_EQ(json_string(bad), "\"" + escaped + "\"");
  EXPECT_EQ(name_bytes(json::parse(json_string(bad)).get<std::string>()), bad);
  // Valid text, U+FFFD and characters in the escapes' range included, is written as it is.
  EXPECT_EQ(json_string("\xEF\xBF\xBD \uEFE9 \u00E9"), "\"\xEF\xBF\xBD \uEFE9 \u00E9\"");
  const json value = {
      {"name", bad}, {"n", 1.5}, {"list", {1, nullptr, true}}, {"empty", json::object()}, {"none", json::array()}};
  // nlohmann::json keeps its keys sorted, so they come out in alphabetical order, with no spaces.
  EXPECT_EQ(json_text(value),
            "{\"empty\":{},\"list\":[1,null,true],\"n\":1.5,\"name\":\"" + escaped + "\",\"none\":[]}");
  EXPECT_TRUE(json::accept(json_text(value)));

  nlohmann::ordered_json ordered;
  ordered["z"] = "x";
  ordered["a"] = {{"k", {1, 2}}, {"e", json::object()}};
  // ordered_json keeps insertion order, and an indent of 2 gives the same text as the library's
  // dump(2).
  const std::string pretty = json_text(ordered, 2);
  EXPECT_EQ(pretty, "{\n  \"z\": \"x\",\n  \"a\": {\n    \"k\": [\n      1,\n      2\n    ],\n    \"e\": {}\n  }\n}");
  EXPECT_EQ(pretty, ordered.dump(2)) << "valid text is written as the library writes it";
  EXPECT_EQ(json_text(json("\x7f\x01\u2028")), "\"\x7f\\u0001\u2028\"");
}

TEST(Answer, OneAnswerFromAResult) {
  Answered a;
  {
    Responder reply = recorder(a);
    // A string result is answered as a JSON string, with its byte 0xFF written as U+EFFF.
    answer(reply, Result<std::string>(std::string("/new\xFF")));
  }
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "\"/new\uEFFF\"");
  {
    Responder reply = recorder(a);
    // answer_json sends the text as JSON that is already written, without quoting it again.
    answer_json(reply, Result<std::string>(std::string("[1,2]")));
  }
  EXPECT_EQ(a.json, "[1,2]");
  {
    Responder reply = recorder(a);
    // A void success is answered with null.
    answer(reply, Result<void>());
  }
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
  {
    Responder reply = recorder(a);
    // A failure is answered with ok false and its message as a JSON string, with escapes applied.
    answer(reply, Result<int>(fail("it failed \xFF")));
  }
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"it failed \uEFFF\"");
  {
    Responder reply = recorder(a);
    // reject answers with the text that describe gives for an argument error.
    reject(reply, CallArgs(json::object(), "rename_file").text("newName").error());
  }
  EXPECT_EQ(json::parse(a.json),
            "invalid args `newName` for command `rename_file`: command rename_file missing required key newName");
}

}  // namespace
}  // namespace vm
