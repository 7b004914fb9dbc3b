# The update-signing key the programs trust, and the build mark that records it with the endpoint profile.

# Public half of the update-signing minisign key (the key file as base64 text). The secret half is never
# part of the repository. The default is none: such a launcher never asks for updates and refuses every
# package. A release sets the key of its own pair (see "Making a release" in README.md).
set(QV_UPDATE_PUBKEY "" CACHE STRING "Update-signing minisign public key (base64 of the .pub file, 152 characters)")
# The repository's test key pair (tests/update/keys, made with `minisign -G`) signs the packages of the
# update tests: base64 of tests/update/keys/test.pub. Only the loopback build trusts it, and it trusts
# nothing else; a release build refuses to update with it.
set(QV_UPDATE_TEST_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjk1REI1NEM4MzJGRDdFMApSV1RnMXkrRFRMVmRLWEw5Q2ErQ1B6ZUNOaUw2Q25HazFTSkRRTkNpRWcrNUNieTdLTmRTcHRiSQo=")
if(QV_ENDPOINTS_PROFILE STREQUAL "loopback")
  set(QV_UPDATE_PUBKEY "${QV_UPDATE_TEST_PUBKEY}")
  set(QV_UPDATE_TEST_KEY_ALLOWED true)
else()
  set(QV_UPDATE_TEST_KEY_ALLOWED false)
endif()

# The build mark: one text compiled into each program (the launcher and the game keeper) that says which
# endpoint profile and update key it was built with. scripts/package reads it from the programs themselves
# and compares it with CMakeCache.txt, which a folder configured again but not built again no longer
# matches.
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_mark.hpp.in ${CMAKE_BINARY_DIR}/generated/qv_build_mark.hpp @ONLY)
