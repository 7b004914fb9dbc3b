/*
 * Tests finding deep links among command-line arguments and building the desktop entry text that
 * registers the program as handler of the schemes in kSchemes.
 */
#include "shell/deep_link.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::shell {
namespace {

const std::vector<std::string> kSchemes = {"ostrel-launcher"};

TEST(DeepLink, ExtractedFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--automation"}, {}},
      {{"ostrel-launcher://test"}, {"ostrel-launcher://test"}},
      {{"--automation", "ostrel-launcher://a?state=1", "OSTREL-LAUNCHER://b"},
       {"ostrel-launcher://a?state=1", "OSTREL-LAUNCHER://b"}},
      {{"ostrel-launcher"}, {}},
      {{"ostrel-launcherx://a", "xostrel-launcher://a", "https://ostrel-launcher/"}, {}},
  };
  // An argument counts only when it starts with the scheme and "://", with the scheme compared
  // regardless of case. Links keep their text and order, while a bare scheme name, a longer or
  // shorter scheme, or the scheme inside another address do not count.
  for (const auto& c : cases) EXPECT_EQ(extract_deep_links(c.args, kSchemes), c.links);
}

TEST(DeepLink, DesktopEntryText) {
  auto text = desktop_file_text("/opt/quorvane/quorvane-launcher", kSchemes);
  ASSERT_TRUE(text) << text.error();
  // One MimeType entry ends with a semicolon for each scheme, and %u tells the desktop to pass the
  // opened link as one argument.
  EXPECT_EQ(*text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quorvane 런처\n"
            "Exec=\"/opt/quorvane/quorvane-launcher\" %u\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=x-scheme-handler/ostrel-launcher;\n");
}

TEST(DeepLink, ProgramPathIsQuotedForTheExecKey) {
  // Inside the quotes '"', '`', '$' and '\' take a backslash, '%' doubles, and the key file's own escaping
  // then doubles each backslash.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/a b/launcher", "Exec=\"/home/a b/launcher\" %u\n"},
      {"/x/\"q\"/l", "Exec=\"/x/\\\\\"q\\\\\"/l\" %u\n"},
      {"/x/$HOME`id`/l", "Exec=\"/x/\\\\$HOME\\\\`id\\\\`/l\" %u\n"},
      {"/x/back\\slash/l", "Exec=\"/x/back\\\\\\\\slash/l\" %u\n"},
      {"/x/100%/l", "Exec=\"/x/100%%/l\" %u\n"},
  };
  // For example, "/x/100%/l" must give Exec="/x/100%%/l" %u, since a lone percent sign would be
  // read as a field code.
  for (const auto& [path, line] : cases) {
    auto text = desktop_file_text(path, kSchemes);
    ASSERT_TRUE(text) << path;
    EXPECT_NE(text->find(line), std::string::npos) << path << "\n" << *text;
  }
  // A relative path or one holding a line break yields an error rather than an entry, since
  // neither can be written as a valid Exec line.
  EXPECT_FALSE(desktop_file_text("relative/launcher", kSchemes));
  EXPECT_FALSE(desktop_file_text("/x/line\nbreak", kSchemes));
}

}  // namespace
}  // namespace qv::shell
