/*
 * Checks which links a game may open and what reaches the system when it does. Web addresses are
 * judged by their text alone; Open records its outcome in the engine's trace, warns on a refusal
 * and passes an accepted link on. Pages installed with the game must also resolve to a proper
 * place on disk, so the last test builds a small data directory and puts in a recording backend to
 * see the exact address.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/device/UrlOpener.h"
#include "platform/scene/Engine.h"
#include "support/TempDir.h"

namespace sky {
namespace {

TEST(UrlOpener, OnlyWebAddressesWithAHostAreAccepted) {
  struct Case {
    std::string url;
    bool ok;
  };
  // A host must remain once user and port are set aside, so a user or a port alone fails. The last
  // entry is 20 characters longer than kMaxLength, which is why url is a std::string and not a
  // literal.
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
  // Capture has to start before the first Open, since both attempts are expected as open_url
  // records, the refused one included.
  engine.trace.Capture();
  auto& opener = engine.Get<UrlOpener>();
  LogCapture log;
  EXPECT_FALSE(opener.Open("file:///etc/passwd"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "only http and https addresses and the game's own pages"), 1);
  EXPECT_EQ(opener.OpenedCount(), 0);

  // Headless, an accepted address is recorded but no browser starts.
  EXPECT_TRUE(opener.Open("https://example.com/a"));
  EXPECT_EQ(opener.OpenedCount(), 1);
  const auto lines = engine.trace.RecordsOfType("open_url");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].Has({{"opened", false}})) << lines[0];
  EXPECT_TRUE(lines[1].Has({{"url", "https://example.com/a"}, {"opened", true}})) << lines[1];
}

/// What a windowed game hands to the system.
class RecordingBackend final : public UrlOpener::Backend {
 public:
  explicit RecordingBackend(std::vector<std::string>& out) : _out(out) {}
  bool Open(const std::string& url, std::string&) override {
    _out.push_back(url);
    return true;
  }

 private:
  // A reference, because the engine takes ownership of the backend while the test goes on reading
  // the list.
  std::vector<std::string>& _out;
};

// The game's own pages open as the installed files; nothing else of the disk can be reached
// through a link, whatever a deployment or a data dir puts in it.
TEST(UrlOpener, OnlyPagesInstalledInTheDataDirsLegalFolderOpenAsFiles) {
  test::TempDir dir;
  const std::string data = dir.File("the data");  // a space, escaped in the address
  // A directory with a page's name: it is not enough for the path to exist. The call also creates
  // the parent folders that the files below need.
  std::filesystem::create_directories(data + "/legal/folder.html");
  std::ofstream(data + "/legal/terms.html") << "<title>terms</title>";
  std::ofstream(data + "/config.json") << "{}";
  std::filesystem::create_symlink("/etc/passwd", data + "/legal/elsewhere.html");
  // This target lies inside the data dir but outside legal, so staying within the data dir does
  // not suffice.
  std::filesystem::create_symlink(data + "/config.json", data + "/legal/config.html");
  Engine engine;
  engine.dataDir = data;
  engine.headless = false;
  engine.trace.Capture();
  std::vector<std::string> handed;
  engine.Get<UrlOpener>().UsePlatformBackend(std::make_unique<RecordingBackend>(handed));
  struct Case {
    const char* link;
    const char* why;  // "" when it opens
  };
  // A link of the wrong form gets the general warning: a step upwards, a fragment or FILE in
  // capitals is not taken as a game page, though HTTPS in capitals passes as a web address.
  const Case cases[] = {
      {"file:legal/terms.html", ""},
      {"file:legal/missing.html", "legal/missing.html is not installed"},
      {"file:legal/folder.html", "legal/folder.html is not installed"},
      {"file:legal/elsewhere.html", "resolves outside the data dir's legal folder"},
      {"file:legal/config.html", "resolves outside the data dir's legal folder"},
      {"file:legal/../config.json", "only http and https addresses and the game's own pages"},
      {"file:legal/terms.html#top", "only http and https addresses and the game's own pages"},
      {"file:///etc/passwd", "only http and https addresses and the game's own pages"},
      {"FILE:legal/terms.html", "only http and https addresses and the game's own pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    handed.clear();
    LogCapture log;
    const bool opens = *c.why == '\0';
    EXPECT_EQ(engine.Get<UrlOpener>().Open(c.link), opens);
    if (opens) {
      ASSERT_EQ(handed.size(), 1u);
      EXPECT_EQ(handed[0], "file://" + dir.Path() + "/the%20data/legal/terms.html");
    } else {
      EXPECT_TRUE(handed.empty());
      EXPECT_EQ(log.Count(LogLevel::Warning, c.why), 1);
    }
  }
}

}  // namespace
}  // namespace sky
