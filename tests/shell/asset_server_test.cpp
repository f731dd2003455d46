// app:// serving rules: "/", "" and "/index" give the entry page, the ".html"
// and "/index.html" retries, the last resort, the empty splash page, escapes.
#include <gtest/gtest.h>

#include <string>

#include "shell/assets/asset_server.h"

namespace vm::shell::assets {
const AssetTable& fixture_assets();
}

namespace {

using namespace vm::shell::assets;

struct ServeCase {
  const char* request;
  const char* served;
  const char* mime;
};

TEST(AssetServer, ResolvesRequestsWithTheFallbackRules) {
  // "/about/" loses its trailing slash and gains ".html". "/docs" resolves to "/docs/index.html",
  // and an unknown page falls back to the entry page. Escapes are decoded once: "%2541" becomes
  // "%41", not "A", and a request with raw spaces and "%2541" decodes to the same path.
  const ServeCase cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/about/", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/no/such/page", "/index.html", "text/html"},
      {"/style.css", "/style.css", "text/css"},
      {"style.css", "/style.css", "text/css"},
      {"/odd%20name%20%2541.json", "/odd name %41.json", "application/json"},
      {"/odd name %2541.json", "/odd name %41.json", "application/json"},
      {"/splashscreen.html", "/splashscreen.html", "text/html"},
  };
  for (const ServeCase& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = serve_asset(fixture_assets(), c.request);
    ASSERT_TRUE(served.ok()) << served.error().message;
    EXPECT_EQ(served.value().path, c.served);
    EXPECT_EQ(served.value().mime, c.mime);
  }
}

TEST(AssetServer, TheSplashPageIsEmptyAndTheEntryPageIsNot) {
  // The splash page is a real asset with an empty body, not a miss turned into the entry page.
  EXPECT_EQ(serve_asset(fixture_assets(), "/splashscreen.html").value().body, "");
  EXPECT_EQ(serve_asset(fixture_assets(), "/").value().body, "<!doctype html><title>entry</title>\n");
}

TEST(AssetServer, RefusesNulAndMalformedEscapes) {
  // "%00" decodes to NUL, "%0" and "%" end before two hex digits, and "%zz" is not hex; each is
  // refused with status 400.
  for (const char* request : {"/index.html%00", "/%00", "/a%0", "/a%zz", "/%"}) {
    SCOPED_TRACE(request);
    auto served = serve_asset(fixture_assets(), request);
    ASSERT_FALSE(served.ok());
    EXPECT_EQ(served.error().status, 400);
  }
  // A raw NUL needs the length-13 constructor, since a C string would end at it.
  auto nul = serve_asset(fixture_assets(), std::string("/index.html\0x", 13));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().status, 400);
}

TEST(AssetServer, MimeTypesByExtension) {
  // Extensions match regardless of case (".ICO"), and unknown or missing ones get
  // application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/a.js", "text/javascript"},
      {"/a.css", "text/css"},
      {"/a.svg", "image/svg+xml"},
      {"/a.woff2", "font/woff2"},
      {"/a.ICO", "image/x-icon"},
      {"/site.webmanifest", "application/manifest+json"},
      {"/a.bin", "application/octet-stream"},
      {"/noext", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

}  // namespace
