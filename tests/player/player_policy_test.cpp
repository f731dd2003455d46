// The player's pure rules: what the page may send, how values and start
// options are read, how margins are clamped.
#include <gtest/gtest.h>

#include "plugins/player/command_policy.h"
#include "plugins/player/margins.h"
#include "plugins/player/property_value.h"
#include "plugins/player/start_config.h"

namespace vm::player {
namespace {

using nlohmann::json;

// One command with its text arguments and whether check_command should let it through.
struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  bool allowed;
};

TEST(PlayerCommandPolicy, AllowsExactlyThePagesCommands) {
  // loadfile takes an absolute path and at most "replace". seek takes one numeric target and an
  // optional flag. set takes one of a few properties, and lavfi-complex only as aidN pads mixed
  // into [ao] with an amix input count matching the pads, e.g. two pads with inputs=3 is refused.
  const CommandCase cases[] = {
      {"loadfile", {"/clips/a.mp4"}, true},
      {"loadfile", {"/clips/a.mp4", "replace"}, true},
      {"loadfile", {"/clips/a.mp4", "replace", "start=5"}, false},
      {"loadfile", {"clips/a.mp4"}, false},
      {"loadfile", {"https://example.com/a.mp4"}, false},
      {"loadfile", {"edl://a.mp4"}, false},
      {"loadfile", {""}, false},
      {"loadfile", {}, false},
      {"seek", {"12.5", "absolute"}, true},
      {"seek", {"0", "absolute+exact"}, true},
      {"seek", {"3", "absolute+keyframes"}, true},
      {"seek", {"3"}, true},
      {"seek", {"nan", "absolute"}, false},
      {"seek", {"3 quit", "absolute"}, false},
      {"seek", {"3", "absolute", "extra"}, false},
      {"seek", {"3", "exact;run"}, false},
      {"set", {"loop-file", "inf"}, true},
      {"set", {"loop-file", "no"}, true},
      {"set", {"aid", "2"}, true},
      {"set", {"aid", "no"}, true},
      {"set", {"aid", "auto"}, true},
      {"set", {"aid", "2,3"}, false},
      {"set", {"lavfi-complex", ""}, true},
      {"set", {"lavfi-complex", "[aid1]anull[ao]"}, true},
      {"set", {"lavfi-complex", "[aid1][aid2]amix=inputs=2:normalize=0[ao]"}, true},
      {"set", {"lavfi-complex", "[aid1][aid2][aid3]amix=inputs=3:normalize=0[ao]"}, true},
      {"set", {"lavfi-complex", "[aid1][aid2]amix=inputs=3:normalize=0[ao]"}, false},
      {"set", {"lavfi-complex", "[aid1]anull[ao];movie=/etc/passwd"}, false},
      {"set", {"lavfi-complex", "amovie=/x[ao]"}, false},
      {"set", {"script-opts", "a=b"}, false},
      {"set", {"input-ipc-server", "/tmp/s"}, false},
      {"set", {"loop-file"}, false},
      {"run", {"sh"}, false},
      {"subprocess", {}, false},
      {"load-script", {"/x.lua"}, false},
      {"screenshot-to-file", {"/x.png"}, false},
      {"write-watch-later-config", {}, false},
      {"quit", {}, false},
      {"", {}, false},
  };
  for (const auto& c : cases) {
    // Builds the command and its bracketed arguments for the failure message, so an empty argument
    // shows as "[]".
    std::string shown = c.name;
    for (const auto& arg : c.args) shown += " [" + arg + "]";
    // Only ok() is compared, not the error text.
    EXPECT_EQ(check_command(c.name, c.args).ok(), c.allowed) << shown;
  }
}

TEST(PlayerCommandPolicy, WritesOnlyThePlayersProperties) {
  // Each of these four names is accepted with the same value "1", which fits all four.
  for (const char* name : {"pause", "volume", "mute", "speed"}) EXPECT_TRUE(check_property_write(name, "1").ok());
  // These names are refused whatever value comes with them; "x" is only a filler.
  for (const char* name : {"stream-record", "screenshot-directory", "log-file", "input-ipc-server", "vo", "script"})
    EXPECT_FALSE(check_property_write(name, "x").ok()) << name;
}

TEST(PlayerStartOptions, AcceptsThePagesOptionsOnly) {
  // A list of allowed start options passes as a whole.
  EXPECT_TRUE(check_start_options({{"vo", "gpu-next"}, {"hwdec", "auto-safe"}, {"keep-open", "yes"}}).ok());
  // Each of these is tested alone, so any one of them is enough for a refusal.
  for (const char* name : {"script", "scripts", "input-ipc-server", "log-file", "config-dir", "include", "ytdl"})
    EXPECT_FALSE(check_start_options({{name, "x"}}).ok()) << name;
}

TEST(PlayerStartConfig, KeepsTheOrderOfPairListsAndReadsObjects) {
  // A list of pairs keeps the page's order, which matters because a later duplicate option
  // replaces an earlier one.
  auto pairs =
      parse_start_config({{"initialOptions", json::array({{"vo", "gpu-next"}, {"cache", "yes"}, {"hwdec", "no"}})},
                          {"observedProperties", json::array({{"pause", "flag"}, {"duration", "double"}})}});
  ASSERT_TRUE(pairs.ok()) << pairs.error();
  const OptionList expected = {{"vo", "gpu-next"}, {"cache", "yes"}, {"hwdec", "no"}};
  EXPECT_EQ(pairs.value().options, expected);
  ASSERT_EQ(pairs.value().observed.size(), 2u);
  EXPECT_EQ(pairs.value().observed[1].name, "duration");
  EXPECT_EQ(pairs.value().observed[1].format, Format::Double);

  // The object form is read too, giving the same OptionList and observation shapes.
  auto object = parse_start_config(json::parse(R"({"initialOptions": {"osc": "no"},
                                                   "observedProperties": {"aid": "string"}})"));
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(object.value().options, (OptionList{{"osc", "no"}}));
  EXPECT_EQ(object.value().observed[0].format, Format::String);

  // Refused: a config that is not an object, options given as text, a non-text option value, a
  // pair missing its value, an unknown format and an empty property name.
  const json bad[] = {
      json("text"),
      {{"initialOptions", "vo=gpu"}},
      {{"initialOptions", {{"vo", true}}}},
      {{"initialOptions", json::array({json::array({"vo"})})}},
      {{"observedProperties", {{"pause", "bool"}}}},
      {{"observedProperties", {{"", "flag"}}}},
  };
  for (const auto& config : bad) EXPECT_FALSE(parse_start_config(config).ok()) << config;
}

TEST(PlayerStartConfig, ForcedOptionsComeLastSoTheyWin) {
  // with_forced puts the forced pairs after the page's, so the page's vo is still first and the
  // last vo is libmpv.
  auto options = with_forced({{"vo", "gpu-next"}}, forced_options());
  EXPECT_EQ(options.front(), (std::pair<std::string, std::string>{"vo", "gpu-next"}));
  std::string vo;
  // The loop keeps the last value seen for "vo", which is the one that takes effect.
  for (const auto& [name, value] : options)
    if (name == "vo") vo = value;
  EXPECT_EQ(vo, "libmpv");
}

TEST(PlayerMargins, ClampsEachSideToTheAllowedRange) {
  // left 0.6 is lowered to 0.49, right -1 is raised to 0.0, top 0.2 is kept and the missing bottom
  // becomes 0.0.
  auto margins = parse_margins({{"left", 0.6}, {"right", -1}, {"top", 0.2}});
  ASSERT_TRUE(margins.ok());
  EXPECT_EQ(margins.value().left, 0.49);
  EXPECT_EQ(margins.value().right, 0.0);
  EXPECT_EQ(margins.value().top, 0.2);
  EXPECT_EQ(margins.value().bottom, 0.0);
  // A text value or a non-object input is refused instead of being clamped.
  EXPECT_FALSE(parse_margins({{"left", "wide"}}).ok());
  EXPECT_FALSE(parse_margins(json::array()).ok());
}

TEST(PlayerValues, ValueTextAndFormats) {
  // Booleans become "yes"/"no", the text libmpv uses for flags, while numbers and strings pass as
  // their text.
  EXPECT_EQ(value_text(true).value(), "yes");
  EXPECT_EQ(value_text(false).value(), "no");
  EXPECT_EQ(value_text(10).value(), "10");
  EXPECT_EQ(value_text(12.5).value(), "12.5");
  EXPECT_EQ(value_text("inf").value(), "inf");
  // Null and arrays have no text form and are refused.
  EXPECT_FALSE(value_text(nullptr).ok());
  EXPECT_FALSE(value_text(json::array()).ok());
  EXPECT_FALSE(parse_format("node").ok());
  EXPECT_EQ(parse_format("int64").value(), Format::Int64);
}

TEST(PlayerValues, MpvDataBecomesJsonData) {
  int flag = 1;
  double number = 2.5;
  double nan = std::nan("");
  std::int64_t count = 7;
  const char* text = "audio";
  const char* broken = "bad\xff\xfe name";
  EXPECT_EQ(value_to_json(MPV_FORMAT_FLAG, &flag), true);
  EXPECT_EQ(value_to_json(MPV_FORMAT_DOUBLE, &number), 2.5);
  // NaN has no JSON number, so it becomes null.
  EXPECT_TRUE(value_to_json(MPV_FORMAT_DOUBLE, &nan).is_null());
  EXPECT_EQ(value_to_json(MPV_FORMAT_INT64, &count), 7);
  EXPECT_EQ(value_to_json(MPV_FORMAT_STRING, &text), "audio");
  // The invalid bytes 0xFF and 0xFE come out as U+EFFF and U+EFFE, and the rest of the text is
  // kept instead of the whole string failing.
  EXPECT_EQ(value_to_json(MPV_FORMAT_STRING, &broken), "bad\uEFFF\uEFFE name");
  EXPECT_TRUE(value_to_json(MPV_FORMAT_NONE, nullptr).is_null());
  // A null data pointer gives null even when the format is a real one.
  EXPECT_TRUE(value_to_json(MPV_FORMAT_DOUBLE, nullptr).is_null());
}

}  // namespace
}  // namespace vm::player
