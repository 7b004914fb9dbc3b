/*
 * Checks how required packs are picked from a manifest and how the game's options text is
 * rewritten before launch. The rewrite cases set the contract: resourcePacks becomes a JSON array
 * with "vanilla" first, then the player's packs in their order without duplicates, then each
 * missing required pack as "file/<name>". A value that is not an array of strings is left as it
 * is. tutorialStep comes out as none in every case, CRLF becomes LF, and lines that are absent are
 * appended at the end.
 */
#include "core/launch/options_file.hpp"

#include <gtest/gtest.h>

namespace qv::launch {
namespace {

// Only entries whose flag is true survive, and their relative order is kept, so the result is A
// then C.
TEST(OptionsFile, RequiredPacksInManifestOrder) {
  const std::vector<ResourcePackEntry> packs{{"A.zip", true}, {"B.zip", false}, {"C.zip", true}};
  EXPECT_EQ(required_resource_packs(packs), (std::vector<std::string>{"A.zip", "C.zip"}));
}

TEST(OptionsFile, Rewrites) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> required;
    std::string out;
  };
  // An empty input acts like a missing options file, so the first two cases build both lines from
  // nothing and only differ in the appended "file/" entries.
  const Case cases[] = {
      {"missing file", "", {}, "resourcePacks:[\"vanilla\"]\ntutorialStep:none\n"},
      {"missing file, packs", "", {"X", "Y"}, "resourcePacks:[\"vanilla\",\"file/X\",\"file/Y\"]\ntutorialStep:none\n"},
      {"player's packs kept, required last",
       "resourcePacks:[\"file/A.zip\",\"vanilla\",\"file/B.zip\"]\ntutorialStep:none\n",
       {"B.zip"},
       "resourcePacks:[\"vanilla\",\"file/A.zip\",\"file/B.zip\"]\ntutorialStep:none\n"},
      {"empty array",
       "resourcePacks:[]\n",
       {"X", "Y"},
       "resourcePacks:[\"vanilla\",\"file/X\",\"file/Y\"]\ntutorialStep:none\n"},
      {"JSON white space and duplicates",
       "resourcePacks: [ \"file/A\" , \"file/A\", \"vanilla\" ]\n",
       {},
       "resourcePacks:[\"vanilla\",\"file/A\"]\ntutorialStep:none\n"},
      {"not an array stays, no second line",
       "resourcePacks:nope\nfov:0.5\n",
       {"X"},
       "resourcePacks:nope\nfov:0.5\ntutorialStep:none\n"},
      {"empty value stays", "resourcePacks:\n", {"X"}, "resourcePacks:\ntutorialStep:none\n"},
      {"array of non-texts stays", "resourcePacks:[1]\n", {}, "resourcePacks:[1]\ntutorialStep:none\n"},
      {"tutorial step forced",
       "tutorialStep:movement\nresourcePacks:[]\n",
       {},
       "tutorialStep:none\nresourcePacks:[\"vanilla\"]\n"},
      {"CRLF becomes LF, order kept, last line without end",
       "a:1\r\nincompatibleResourcePacks:[]\r\n resourcePacks:[]\r\nb:2",
       {},
       "a:1\nincompatibleResourcePacks:[]\n resourcePacks:[]\nb:2\nresourcePacks:[\"vanilla\"]\ntutorialStep:none\n"},
      {"pack no longer required stays enabled",
       "resourcePacks:[\"vanilla\",\"file/Old.zip\"]\n",
       {"New.zip"},
       "resourcePacks:[\"vanilla\",\"file/Old.zip\",\"file/New.zip\"]\ntutorialStep:none\n"},
      {"escaping", "", {"a\"b.zip"}, "resourcePacks:[\"vanilla\",\"file/a\\\"b.zip\"]\ntutorialStep:none\n"},
  };
  // The case name is streamed into the failure message so a failing row can be told apart from the
  // others.
  for (const auto& c : cases) EXPECT_EQ(rewrite_options_txt(c.in, c.required), c.out) << c.name;
}

}  // namespace
}  // namespace qv::launch
