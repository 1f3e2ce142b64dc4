/*
 * Checks which addresses UrlOpener takes, first through the static IsWebUrl and then through Open
 * on a headless engine. The second test follows one refused and one accepted address through the
 * return value, the warning, the opened count and the trace.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Log.h"
#include "platform/device/UrlOpener.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

TEST(UrlOpener, OnlyWebAddressesWithAHostAreAccepted) {
  struct Case {
    std::string url;
    bool ok;
  };
  // The refusals cover a wrong or absent scheme, an empty host even where a user or port is given,
  // and spaces, control characters or non-ASCII bytes anywhere. The last case is 20 characters of
  // prefix plus kMaxLength letters, so it is 20 over the limit.
  const Case cases[] = {
      {"https://example.com", true},
      {"http://example.com/page?x=1#top", true},
      {"HTTPS://Example.COM/", true},
      {"https://user@example.com:8443/a", true},
      {"", false},
      {"example.com", false},
      {"//example.com", false},
      {"ftp://example.com/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"httpx://example.com", false},
      {"https://", false},
      {"http:///path", false},
      {"https://user@/x", false},
      {"https://:443/x", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n--new-window", false},
      {"https://example.com/;$(rm -rf ~)\x01", false},
      {"https://ex\xc3\xa4mple.com", false},
      {"https://example.com/" + std::string(UrlOpener::kMaxLength, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlOpener::IsWebUrl(c.url), c.ok) << c.url;
}

TEST(UrlOpener, OtherSchemesAreRefusedWithAWarningAndNothingOpens) {
  Engine engine;
  engine.trace.Capture();
  auto& opener = engine.Get<UrlOpener>();
  LogCapture log;
  EXPECT_FALSE(opener.Open("file:///etc/passwd"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "only http and https"), 1);
  EXPECT_EQ(opener.OpenedCount(), 0);

  // Headless, an accepted address is recorded but no browser starts.
  EXPECT_TRUE(opener.Open("https://example.com/a"));
  EXPECT_EQ(opener.OpenedCount(), 1);
  const auto lines = engine.trace.RecordsOfType("open_url");
  // The refused address is traced too, with opened false, so there are two records in call order
  // although OpenedCount is 1.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].Has({{"opened", false}})) << lines[0];
  EXPECT_TRUE(lines[1].Has({{"url", "https://example.com/a"}, {"opened", true}})) << lines[1];
}

}  // namespace
}  // namespace sky
