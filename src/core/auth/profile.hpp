// The signed-in player's Minecraft profile and the own-skin record it leaves behind: in memory for the
// game-look services, on disk as own.json in the skins folder.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/json/record.hpp"

namespace qv {

struct McSkin {
  std::string state;
  std::string url;
  std::optional<std::string> variant;
  static auto json_record() {
    using json::field;
    return json::record(field("state", &McSkin::state), field("url", &McSkin::url), field("variant", &McSkin::variant))
        .with_array_form();
  }
};

struct McProfile {
  std::string id;
  std::string name;
  std::vector<McSkin> skins;
  static auto json_record() {
    using json::field;
    return json::record(field("id", &McProfile::id), field("name", &McProfile::name),
                        field("skins", &McProfile::skins).defaulted())
        .with_array_form();
  }
};

enum class SkinVariant { Classic, Slim };
constexpr auto json_enum_texts(SkinVariant) {
  return std::array{std::pair{SkinVariant::Classic, "classic"}, std::pair{SkinVariant::Slim, "slim"}};
}

struct SkinRef {
  std::string hash;
  SkinVariant variant = SkinVariant::Classic;
  bool operator==(const SkinRef&) const = default;
  static auto json_record() {
    using json::field;
    return json::record(field("hash", &SkinRef::hash), field("variant", &SkinRef::variant));
  }
};

struct OwnSkin {
  std::string uuid;  // 32 lower-case hexadecimal digits
  std::optional<SkinRef> skin;
  bool operator==(const OwnSkin&) const = default;
  static auto json_record() {
    using json::field;
    return json::record(field("uuid", &OwnSkin::uuid), field("skin", &OwnSkin::skin));
  }
};

// The own-skin record of the process and where its file lives. The record is replaced whole under its
// lock; the file is written outside it, one writer at a time, always with the latest record.
class OwnSkinStore {
 public:
  std::optional<OwnSkin> get();
  // The record read from own.json at start-up (the file already holds it).
  void loaded(OwnSkin record);
  // Replaces the record; true when it differs from the one held (an empty holder always differs).
  bool replace(OwnSkin record);
  // Writes own.json with the record held now, unless the file already holds it.
  Result<void> write_file(const std::filesystem::path& skins_dir);

 private:
  std::mutex mu_;
  std::optional<OwnSkin> record_;
  std::mutex file_mu_;
  std::optional<OwnSkin> written_;
};

// The process-wide record, read by the game-look services.
OwnSkinStore& own_skin_record();

// The texture hash of a skin address on the texture host `texture_host`; none for any other address.
std::optional<std::string> skin_hash_from_url(std::string_view url, std::string_view texture_host);
// The compact own.json text of a record.
std::string own_skin_json(const OwnSkin& record);
// Reads own.json of the skins folder; none for a missing, unreadable or invalid file.
std::optional<OwnSkin> load_own_skin(const std::filesystem::path& skins_dir);
// The own-skin record of a profile; none when the profile id is not a player id.
std::optional<OwnSkin> own_skin_of(const McProfile& profile, std::string_view texture_host);

struct ProfileEnv {
  Services services;
  OwnSkinStore* own_skin = nullptr;
  // The skins folder once the setup hook has recorded it.
  std::function<std::optional<std::filesystem::path>()> skins_dir;
  std::chrono::milliseconds request_limit{30000};
};

// A request of the sign-in chain that carries a credential: sent to exactly its address, so that no
// redirect takes the ticket or token elsewhere. A 3xx answer is then a refusal, like an error status.
http::Request credential_request(http::Request r, std::chrono::milliseconds limit);
bool credential_refused(long status);

// GET the Minecraft profile with the access token; records the own skin on success.
async::Task<Result<McProfile>> fetch_mc_profile(ProfileEnv env, std::string access_token);
// Replaces the own-skin record and writes own.json when it changed; a write failure is only reported.
void record_own_skin(const ProfileEnv& env, const McProfile& profile);

}  // namespace qv
