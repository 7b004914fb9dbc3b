// The outside addresses of the launcher. The process-wide table is fixed at build time; tests build their
// own table (loopback servers, a test CA) and hand it to the services context.
#pragma once

#include <string>

#include "qv_endpoints_config.hpp"

namespace qv {

struct Endpoints {
  // Community API server and web site: https origins without a trailing "/". The API host lies within
  // the web site's domain.
  std::string api_base;
  std::string site_base;
  // A CA bundle trusted instead of the system store; empty means the system store.
  std::string ca_file;
  // Mojang's and Fabric's public hosts for the game files: https origins without a trailing "/".
  // Version manifest and Java runtime index; asset objects; libraries; Fabric meta (its "/v2" API lies
  // under it); Fabric's Maven repository.
  std::string launcher_meta_base;
  std::string resources_base;
  std::string libraries_base;
  std::string fabric_meta_base;
  std::string fabric_maven_base;
  // Mojang's session server (player profiles) and the Minecraft texture host (skin files): https origins
  // without a trailing "/".
  std::string session_server_base;
  std::string textures_base;
  // The community game server that Quick Play joins: a host name without a port.
  std::string game_server;
  // Microsoft sign-in and the Minecraft identity: the Microsoft identity platform, Xbox Live user
  // authentication, XSTS and the Minecraft services; https origins without a trailing "/".
  std::string msa_base;
  std::string xbox_user_auth_base;
  std::string xsts_base;
  std::string minecraft_services_base;
};

// The table this build was configured with.
const Endpoints& endpoints();

// An origin with any trailing "/" removed.
std::string trim_base(std::string base);

// Application identifier: name of the application data folder and service of the credential store.
inline constexpr const char* kAppIdentifier = "com.quorvane.launcher";

}  // namespace qv
