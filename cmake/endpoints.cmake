# Outside addresses are fixed when the program is built; nothing at run time changes them.
# The loopback profile points every address at this machine for the end-to-end tests and trusts, besides
# nothing else, the test CA found at QV_LOOPBACK_CA_FILE (made by the test fake server at test time).
set(QV_ENDPOINTS_PROFILE "release" CACHE STRING "Endpoint profile: release or loopback")
set_property(CACHE QV_ENDPOINTS_PROFILE PROPERTY STRINGS release loopback)

# The fakes listen on this port and the next three. Kept below the system's range of ports for outgoing
# connections (32768-60999 on Linux): a client connection of an earlier test that was given one of them
# would hold it in TIME_WAIT for a minute and keep the next test's fake from listening there.
set(QV_LOOPBACK_PORT "27813" CACHE STRING "Port of the loopback fake community server (loopback profile)")
set(QV_LOOPBACK_CA_FILE "${CMAKE_BINARY_DIR}/loopback-ca/ca.pem" CACHE FILEPATH
    "Test CA that the loopback profile trusts (loopback profile only)")

if(QV_ENDPOINTS_PROFILE STREQUAL "release")
  set(QV_API_BASE "https://api.quorvane.kr" CACHE STRING "Community API server (https, no trailing slash)")
  set(QV_SITE_BASE "https://quorvane.kr" CACHE STRING "Community web site (https, no trailing slash)")
  set(QV_SESSION_SERVER_BASE "https://sessionserver.mojang.com" CACHE STRING "Mojang session server (https, no trailing slash)")
  set(QV_TEXTURES_BASE "https://textures.minecraft.net" CACHE STRING "Minecraft texture host (https, no trailing slash)")
  # Microsoft sign-in and the Minecraft identity (fixed by the outside services).
  set(QV_MSA_BASE "https://login.microsoftonline.com")
  set(QV_XBOX_USER_AUTH_BASE "https://user.auth.xboxlive.com")
  set(QV_XSTS_BASE "https://xsts.auth.xboxlive.com")
  set(QV_MINECRAFT_SERVICES_BASE "https://api.minecraftservices.com")
  set(QV_ENDPOINTS_CA_FILE "")
  set(QV_LAUNCHER_META_BASE "https://launchermeta.mojang.com" CACHE STRING "Mojang launcher meta (version manifest, Java runtimes)")
  set(QV_RESOURCES_BASE "https://resources.download.minecraft.net" CACHE STRING "Mojang asset objects")
  set(QV_LIBRARIES_BASE "https://libraries.minecraft.net" CACHE STRING "Mojang libraries")
  set(QV_FABRIC_META_BASE "https://meta.fabricmc.net" CACHE STRING "Fabric meta service (without /v2)")
  set(QV_FABRIC_MAVEN_BASE "https://maven.fabricmc.net" CACHE STRING "Fabric Maven repository")
  set(QV_GAME_SERVER "play.quorvane.kr" CACHE STRING "Community game server for Quick Play (host name, no port)")
elseif(QV_ENDPOINTS_PROFILE STREQUAL "loopback")
  # *.localhost always resolves to the loopback address inside libcurl, so the API host stays a
  # subdomain of the site host as in production.
  set(QV_API_BASE "https://api.localhost:${QV_LOOPBACK_PORT}")
  set(QV_SITE_BASE "https://localhost:${QV_LOOPBACK_PORT}")
  # The session server and texture host share one fake two ports above the community fake.
  math(EXPR _qv_skin_port "${QV_LOOPBACK_PORT} + 2")
  set(QV_SESSION_SERVER_BASE "https://session.localhost:${_qv_skin_port}")
  set(QV_TEXTURES_BASE "https://textures.localhost:${_qv_skin_port}")
  # The Microsoft sign-in fakes listen one port above; every service keeps a host name of its own so that
  # host rules stay testable.
  math(EXPR _qv_sign_in_port "${QV_LOOPBACK_PORT} + 1")
  set(QV_MSA_BASE "https://login.localhost:${_qv_sign_in_port}")
  set(QV_XBOX_USER_AUTH_BASE "https://user-auth.localhost:${_qv_sign_in_port}")
  set(QV_XSTS_BASE "https://xsts.localhost:${_qv_sign_in_port}")
  set(QV_MINECRAFT_SERVICES_BASE "https://mc-services.localhost:${_qv_sign_in_port}")
  set(QV_ENDPOINTS_CA_FILE "${QV_LOOPBACK_CA_FILE}")
  # The game-file hosts answer on a port of their own beside the community fake.
  math(EXPR _qv_game_port "${QV_LOOPBACK_PORT} + 3")
  set(QV_LAUNCHER_META_BASE "https://meta.localhost:${_qv_game_port}")
  set(QV_RESOURCES_BASE "https://resources.localhost:${_qv_game_port}")
  set(QV_LIBRARIES_BASE "https://libraries.localhost:${_qv_game_port}")
  set(QV_FABRIC_META_BASE "https://fabric-meta.localhost:${_qv_game_port}")
  set(QV_FABRIC_MAVEN_BASE "https://fabric-maven.localhost:${_qv_game_port}")
  set(QV_GAME_SERVER "localhost")
else()
  message(FATAL_ERROR "QV_ENDPOINTS_PROFILE must be release or loopback, not ${QV_ENDPOINTS_PROFILE}")
endif()

foreach(_qv_base IN ITEMS "${QV_API_BASE}" "${QV_SITE_BASE}" "${QV_LAUNCHER_META_BASE}" "${QV_RESOURCES_BASE}"
                          "${QV_LIBRARIES_BASE}" "${QV_FABRIC_META_BASE}" "${QV_FABRIC_MAVEN_BASE}"
                          "${QV_SESSION_SERVER_BASE}" "${QV_TEXTURES_BASE}" "${QV_MSA_BASE}"
                          "${QV_XBOX_USER_AUTH_BASE}" "${QV_XSTS_BASE}" "${QV_MINECRAFT_SERVICES_BASE}")
  if(NOT _qv_base MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "endpoint ${_qv_base} must be an https origin without a path or trailing slash")
  endif()
endforeach()

# The launcher's registration with the Microsoft identity platform (a public client: no secret).
set(QV_MS_CLIENT_ID "00000000-0000-0000-0000-000000000000" CACHE STRING
    "Application (client) id of the launcher's Microsoft identity platform registration")
string(REGEX REPLACE "[0-9a-fA-F]" "x" _qv_client_id_shape "${QV_MS_CLIENT_ID}")
if(NOT _qv_client_id_shape STREQUAL "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx")
  message(FATAL_ERROR "QV_MS_CLIENT_ID must be a GUID of 36 characters, not ${QV_MS_CLIENT_ID}")
endif()

# The three characters with which the community's sign-in broker begins every launcher token.
set(QV_LAUNCHER_TOKEN_PREFIX "qvl" CACHE STRING "Prefix of every launcher token issued by the community's sign-in broker")
string(LENGTH "${QV_LAUNCHER_TOKEN_PREFIX}" _qv_prefix_length)
if(NOT _qv_prefix_length EQUAL 3)
  message(FATAL_ERROR "QV_LAUNCHER_TOKEN_PREFIX must have three characters, not ${QV_LAUNCHER_TOKEN_PREFIX}")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/endpoints.hpp.in ${CMAKE_BINARY_DIR}/generated/qv_endpoints_config.hpp @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/endpoints_ca.hpp.in ${CMAKE_BINARY_DIR}/generated/qv_endpoints_ca.hpp @ONLY)
set(QV_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
