/*
 * Tests the launcher settings record in three ways: parse_settings on raw text, save_settings and
 * load_settings on a file under the test services' app_data folder, and the command argument
 * reader. SetUp builds new test services before each SettingsFile test, and file() always names
 * settings.json inside their app_data folder. Saving writes a fixed form indented by two spaces
 * and leaves no temporary file behind. Loading falls back to the defaults on any bad file and
 * leaves that file unchanged. Failures of the folder lookup, folder creation or write come back as
 * errors whose text names that step.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/settings.hpp"
#include "core/folders.hpp"
#include "support/recording_app.hpp"
#include "core/files.hpp"
#include "support/test_services.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// An unreadable or missing file reads as empty text, so a byte comparison fails instead of
// throwing on an empty result.
std::string read_file(const fs::path& p) { return read_file_bytes(p).value_or(""); }

// The default record; the second save in SavesTheExactBytesAndReadsThemBack shows it as 4096 MB,
// no Java path, no game folder, language ko and auto-join on.
const LauncherSettings kDefaults{};

TEST(SettingsReader, AcceptsTheRecordFormsAndRefusesTheRest) {
  struct Ok {
    const char* text;
    LauncherSettings want;
  };
  // Fields are in the order ramMb, javaPath, gameDir, language, autoJoinServer. A missing
  // autoJoinServer reads as true, null reads as no value, an empty string stays an empty string,
  // unknown keys are skipped, and ramMb accepts 0 up to 4294967295. The array form takes four or
  // five items in that same order.
  const Ok ok[] = {
      {R"({"ramMb":2048,"language":"en"})", {2048, std::nullopt, std::nullopt, "en", true}},
      {R"( {"ramMb":0,"javaPath":"/j/java","gameDir":"","language":"ko","autoJoinServer":false,"x":{"y":1}} )",
       {0, "/j/java", "", "ko", false}},
      {R"({"ramMb":4294967295,"javaPath":null,"language":"한국어"})",
       {4294967295u, std::nullopt, std::nullopt, "한국어", true}},
      {"[1024,null,\"D:\\\\Games\\\\mc\",\"en\"]", {1024, std::nullopt, "D:\\Games\\mc", "en", true}},
      {R"([1024,"/j",null,"en",false])", {1024, "/j", std::nullopt, "en", false}},
      {"\t\r\n{\"ramMb\":1,\"language\":\"ko\"}\n", {1, std::nullopt, std::nullopt, "ko", true}},
  };
  for (const auto& c : ok) {
    auto r = parse_settings(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.text;
  }
  // Refused here: a missing required key, ramMb that is negative, fractional, 4294967296, quoted
  // or written as 1e3, a non-string language, a null flag, a repeated key (even inside a skipped
  // nested object), text after the record, a leading byte order mark, an array of three or six
  // items, empty text and a bare null.
  for (const char* bad :
       {R"({"language":"ko"})", R"({"ramMb":2048})", R"({"ramMb":-1,"language":"ko"})",
        R"({"ramMb":2048.5,"language":"ko"})", R"({"ramMb":4294967296,"language":"ko"})",
        R"({"ramMb":"4096","language":"ko"})", R"({"ramMb":1,"language":5})",
        R"({"ramMb":1,"language":"ko","autoJoinServer":null})", R"({"ramMb":1,"language":"ko","ramMb":2})",
        R"({"ramMb":1,"language":"ko","x":{"a":1,"a":2}})", R"({"ramMb":1,"language":"ko"} x)",
        R"({"ramMb":1,"language":"ko"}{})", "\xEF\xBB\xBF{\"ramMb\":1,\"language\":\"ko\"}", R"([1,null,null])",
        R"([1,null,null,"ko",true,1])", "", "null", R"({"ramMb":1e3,"language":"ko"})"}) {
    EXPECT_FALSE(parse_settings(bad)) << bad;
  }
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { t_ = test::make_test_services("https://api.localhost:1", "https://localhost:1"); }
  fs::path file() { return t_->app_data / "settings.json"; }
  void write(const std::string& text) {
    fs::create_directories(t_->app_data);
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::unique_ptr<test::TestServices> t_;
};

// Quotes and backslashes in gameDir are escaped but the slash is not, unset options are written as
// null, and the file ends without a newline.
TEST_F(SettingsFile, SavesTheExactBytesAndReadsThemBack) {
  fs::remove_all(t_->app_data);  // the folder does not exist yet
  LauncherSettings s{3072, std::nullopt, "D:\\Games\\\"mc\"/x", "ko", false};
  ASSERT_TRUE(save_settings(s, t_->services));
  EXPECT_EQ(read_file(file()),
            "{\n  \"ramMb\": 3072,\n  \"javaPath\": null,\n  \"gameDir\": \"D:\\\\Games\\\\\\\"mc\\\"/x\",\n"
            "  \"language\": \"ko\",\n  \"autoJoinServer\": false\n}");
  EXPECT_EQ(*load_settings(t_->services), s);
  ASSERT_TRUE(save_settings(kDefaults, t_->services));
  EXPECT_EQ(read_file(file()),
            "{\n  \"ramMb\": 4096,\n  \"javaPath\": null,\n  \"gameDir\": null,\n  \"language\": \"ko\",\n"
            "  \"autoJoinServer\": true\n}");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(t_->app_data)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});  // no temporary file left
}

// Bad content never makes loading fail; it only gives the defaults. Each bad text is checked again
// afterwards to prove loading did not rewrite or remove it.
TEST_F(SettingsFile, AnyProblemWithTheFileGivesTheDefaultsAndLeavesItAlone) {
  EXPECT_EQ(*load_settings(t_->services), kDefaults);
  EXPECT_FALSE(fs::exists(file()));  // reading creates nothing
  for (const char* text : {R"({"ramMb":2048})", R"({"ramMb":2048,"language":"en"} trailing)", "{\"ramMb\":", "\xff\xfe",
                           R"({"ramMb":1,"language":"ko","language":"en"})"}) {
    write(text);
    EXPECT_EQ(*load_settings(t_->services), kDefaults) << text;
    EXPECT_EQ(read_file(file()), text);
  }
  fs::remove(file());
  // A folder standing where the file should be also counts as a bad file, not as an error.
  fs::create_directories(file());  // a folder where the file should be
  EXPECT_EQ(*load_settings(t_->services), kDefaults);
}

// Only the five known fields are written on save, so an unknown key read from the file is lost at
// the next save.
TEST_F(SettingsFile, ExtraKeysAreReadAndDroppedByTheNextSave) {
  write(R"({"ramMb":2048,"language":"en","theme":"dark"})");
  auto s = load_settings(t_->services);
  EXPECT_EQ(*s, (LauncherSettings{2048, std::nullopt, std::nullopt, "en", true}));
  ASSERT_TRUE(save_settings(*s, t_->services));
  EXPECT_EQ(read_file(file()).find("theme"), std::string::npos);
}

// Three steps are made to fail in turn: the folder lookup (its message follows the prefix), folder
// creation under an existing regular file, and replacing a settings.json that is a non-empty
// folder.
TEST_F(SettingsFile, FailuresNameTheirStep) {
  t_->services.app_data = []() -> qv::expected<fs::path, std::string> {
    return qv::unexpected(std::string("no HOME"));
  };
  EXPECT_EQ(load_settings(t_->services).error().message(), "config 디렉토리 조회 실패: no HOME");
  EXPECT_EQ(save_settings(kDefaults, t_->services).error().message(), "config 디렉토리 조회 실패: no HOME");

  fs::path blocked = t_->app_data / "file";
  std::ofstream(blocked) << "x";
  t_->services.app_data = [blocked]() -> qv::expected<fs::path, std::string> { return blocked / "app"; };
  EXPECT_TRUE(save_settings(kDefaults, t_->services).error().message().starts_with("config 디렉토리 생성 실패: "));

  fs::path dir = t_->app_data / "app2";
  fs::create_directories(dir / "settings.json" / "x");  // cannot be replaced
  t_->services.app_data = [dir]() -> qv::expected<fs::path, std::string> { return dir; };
  EXPECT_TRUE(save_settings(kDefaults, t_->services).error().message().starts_with("설정 저장 실패: "));
}

// The argument is already parsed JSON, so only the record rules apply; a string or null is refused
// like a bad record.
TEST(SettingsArgument, IsReadByTheFileRules) {
  auto ok = commands::read_settings_arg(nlohmann::json::parse(R"({"ramMb":0,"gameDir":"","language":"ko"})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (LauncherSettings{0, std::nullopt, "", "ko", true}));
  for (const char* bad : {R"({"ramMb":1})", R"({"ramMb":1.5,"language":"ko"})", R"("x")", "null"}) {
    EXPECT_FALSE(commands::read_settings_arg(nlohmann::json::parse(bad))) << bad;
  }
}

}  // namespace
}  // namespace qv
