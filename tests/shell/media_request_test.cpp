// The media server's pure rules: ranges, pacing, the token and the file path.
#include <gtest/gtest.h>

#include "shell/media/media_request.h"

namespace {

using namespace vm::shell::media;

TEST(MediaRequest, RangeHeaders) {
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t size;
    RangeAnswer answer;
    std::uint64_t first, last;
  };
  const Case cases[] = {
      {std::nullopt, 100, RangeAnswer::Whole, 0, 99},
      {"bytes=0-", 100, RangeAnswer::Partial, 0, 99},
      {"bytes=2-5", 100, RangeAnswer::Partial, 2, 5},
      {"bytes=90-200", 100, RangeAnswer::Partial, 90, 99},
      {"bytes=-10", 100, RangeAnswer::Partial, 90, 99},
      {"bytes=-500", 100, RangeAnswer::Partial, 0, 99},
      {"bytes=99-99", 100, RangeAnswer::Partial, 99, 99},
      {"bytes=100-", 100, RangeAnswer::Unsatisfiable, 0, 0},
      {"bytes=1000-2000", 100, RangeAnswer::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, RangeAnswer::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeAnswer::Unsatisfiable, 0, 0},
      {"bytes=5-2", 100, RangeAnswer::Whole, 0, 99},
      {"bytes=0-1,5-6", 100, RangeAnswer::Whole, 0, 99},
      {"items=0-1", 100, RangeAnswer::Whole, 0, 99},
      {"bytes=a-b", 100, RangeAnswer::Whole, 0, 99},
      {"bytes=18446744073709551616-", 100, RangeAnswer::Whole, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header ? std::string(*c.header) : "none");
    const RangeResult result = parse_range(c.header, c.size);
    EXPECT_EQ(result.answer, c.answer);
    if (c.answer != RangeAnswer::Unsatisfiable) {
      EXPECT_EQ(result.range.first, c.first);
      EXPECT_EQ(result.range.last, c.last);
    }
  }
}

TEST(MediaRequest, PaceDelays) {
  const Pace pace{1000, 500};  // 1000 bytes at once, then 500 a second
  struct Case {
    std::uint64_t sent, elapsed_us, delay_ms;
  };
  const Case cases[] = {
      {0, 0, 0},                          // the burst goes out at once
      {999, 0, 0},                        //
      {1000, 0, 0},                       // the burst used up: the next bytes are due now
      {1001, 0, 2},                       // one byte beyond is due after 2 ms
      {1500, 0, 1000},                    // half a second's worth beyond, at the start
      {1500, 400'000, 600},               // ... 400 ms later
      {1500, 1'000'000, 0},               // ... once due
      {1500, 999'999, 1},                 // rounded up to a whole millisecond
      {1000 + 500 * 3600, 0, 3'600'000},  // an hour's worth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sent " << c.sent << " after " << c.elapsed_us << " us");
    EXPECT_EQ(pace_delay_ms(pace, c.sent, c.elapsed_us), c.delay_ms);
  }
  EXPECT_EQ(pace_delay_ms(Pace{0, 0}, 1'000'000, 0), 0u) << "no rate: never waits";
}

TEST(MediaRequest, PaceDelaysWithAPause) {
  const Pace pace{1000, 500, 400'000};  // 1000 bytes at once, nothing more until 400 ms, then 500 a second
  struct Case {
    std::uint64_t sent, elapsed_us, delay_ms;
  };
  const Case cases[] = {
      {999, 0, 0},            // the burst goes out at once
      {1000, 0, 400},         // then nothing until the pause is over
      {1000, 399'500, 1},     // rounded up to a whole millisecond
      {1000, 400'000, 0},     // the pause over: the next bytes are due
      {1500, 400'000, 1000},  // the rate counts from the end of the pause
      {1500, 1'400'000, 0},   //
      {1500, 5'000'000, 0},   // a late reader is never held
      {1'000'000, 0, 400},    // however much was sent, nothing beyond the burst in the pause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sent " << c.sent << " after " << c.elapsed_us << " us");
    EXPECT_EQ(pace_delay_ms(pace, c.sent, c.elapsed_us), c.delay_ms);
  }
}

TEST(MediaRequest, ReaderNamedByTheQuery) {
  struct Case {
    std::string_view query;
    Reader reader;
  };
  const Case cases[] = {
      {"", Reader::Player},          // no query: a player
      {"still", Reader::Still},      // a grab
      {"still=1", Reader::Still},    //
      {"a=1&still", Reader::Still},  // among other parameters
      {"stills", Reader::Player},    // only the parameter's own name counts
      {"x=still", Reader::Player},   //
      {"&", Reader::Player},         //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "query \"" << c.query << "\"");
    EXPECT_EQ(reader_for_query(c.query), c.reader);
  }
}

TEST(MediaRequest, WhichResponsesTellTheirLength) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  struct Case {
    RangeAnswer answer;
    std::uint64_t size;
    std::string_view type;
    bool index_after_media;
    bool announced;
  };
  const Case cases[] = {
      {RangeAnswer::Whole, 3 * MiB, "video/mp4", true, false},        // a small clip read through: chunked
      {RangeAnswer::Whole, 4 * MiB, "video/quicktime", true, false},  // ... up to 4 MiB
      {RangeAnswer::Whole, 3 * MiB, "video/mp4", false, true},        // its index first: it will seek at once
      {RangeAnswer::Whole, 3 * MiB, "video/webm", false, true},       // not an MP4
      {RangeAnswer::Whole, 4 * MiB + 1, "video/mp4", true, true},     // a larger clip
      {RangeAnswer::Partial, 3 * MiB, "video/mp4", true, true},       // a range of a small clip
      {RangeAnswer::Whole, 3 * MiB, "audio/mp4", true, true},         // not a video
      {RangeAnswer::Whole, 0, "video/mp4", false, true},              // an empty file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes of " << c.type << (c.index_after_media ? ", index last" : ""));
    EXPECT_EQ(announces_length(c.answer, c.size, c.type, c.index_after_media), c.announced);
  }
}

TEST(MediaRequest, PaceOfAResponse) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  struct Case {
    std::uint64_t first, size;
    bool index_after_media;
    Reader reader;
    std::uint64_t burst, pause_us;
  };
  const Case cases[] = {
      {0, 0, false, Reader::Player, 2 * MiB, 0},                   // an empty file: nothing goes out
      {0, 4 * MiB - 1, true, Reader::Player, 4 * MiB - 1, 0},      // a small file read through: whole at once
      {0, 4 * MiB, true, Reader::Player, 4 * MiB, 0},              // ... up to 4 MiB
      {0, 3 * MiB, false, Reader::Player, 2 * MiB, 0},             // its index first: paced
      {0, 4 * MiB + 1, true, Reader::Player, 2 * MiB, 0},          // a larger one: 2 MiB, then paced
      {0, 1000 * MiB, false, Reader::Player, 2 * MiB, 0},          //
      {1, 3 * MiB, true, Reader::Player, 2 * MiB, 0},              // a read from further in, in a small file too
      {500 * MiB, 1000 * MiB, false, Reader::Player, 2 * MiB, 0},  //
      {0, 4 * MiB, true, Reader::Still, 4 * MiB, 0},               // a grab reads a small file through as a player does
      {0, 3 * MiB, false, Reader::Still, MiB, 400'000},            // its index first: 1 MiB, then a wait
      {1, 3 * MiB, true, Reader::Still, MiB, 400'000},             // from further in: 1 MiB, then a wait
      {4 * MiB - 1, 4 * MiB, true, Reader::Still, MiB, 400'000},   //
      {0, 4 * MiB + 1, true, Reader::Still, 2 * MiB, 400'000},     // a larger file: 2 MiB, then a wait
      {500 * MiB, 1000 * MiB, false, Reader::Still, 2 * MiB, 400'000},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.first << " of " << c.size
                                    << (c.index_after_media ? ", index last" : "")
                                    << (c.reader == Reader::Still ? " for a still" : " for a player"));
    const Pace pace = pace_for(c.first, c.size, c.reader, c.index_after_media);
    EXPECT_EQ(pace.burst, c.burst);
    EXPECT_EQ(pace.bytes_per_second, 16 * MiB);
    EXPECT_EQ(pace.pause_us, c.pause_us);
  }
}

TEST(MediaRequest, TokenAndPath) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string path;
    int status;  // 0: admitted
    std::string file;
  };
  const Case cases[] = {
      {"/" + token + "/home/a/clip.mp4", 0, "/home/a/clip.mp4"},
      {"/" + token + "/home/a%20b/%E2%80%A8.mp4", 0, "/home/a b/\u2028.mp4"},
      {"/" + token + "/home/a%2Fb", 0, "/home/a/b"},
      // The page's text of a Latin-1 name, "caf" + U+EFE9 (encodeURIComponent): its bytes.
      {"/" + token + "/old/caf%EE%BF%A9.mp4", 0, "/old/caf\xE9.mp4"},
      {"/" + token + "/old/caf%C3%A9%EF%BF%BD.mp4", 0, "/old/caf\u00E9\uFFFD.mp4"},
      {"/" + token + "/bad%00name", 400, ""},
      {"/" + token + "/bad%zz", 400, ""},
      {"/" + token, 403, ""},
      {"/" + token.substr(1) + "x/home/a", 403, ""},
      {"/" + token + "0/home/a", 403, ""},
      {"/home/a", 403, ""},
      {"", 403, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = file_path_for(c.path, token);
    if (c.status == 0) {
      ASSERT_TRUE(result.ok()) << result.error().reason;
      EXPECT_EQ(result.value(), c.file);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().status, c.status);
    }
  }
}

TEST(MediaRequest, SameSecret) {
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  EXPECT_FALSE(same_secret("abc", "ab"));
  EXPECT_FALSE(same_secret("", "a"));
}

}  // namespace
