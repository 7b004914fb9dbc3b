// The game fixture for the game look's tests: a shared game-files folder written by
// make_game_fixture.py (the CTest fixture "look_fixture"), copied into a fresh temporary folder for each
// test that changes it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace qv::test {

inline std::filesystem::path fresh_temp_dir(const char* stem) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
  return tmpl;
}

// The fixture as written once for the test run (made here when it is missing).
inline const std::filesystem::path& game_fixture() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = QV_LOOK_FIXTURE_DIR;
    if (!std::filesystem::exists(d / "game-assets.json")) {
      std::string cmd = std::string(QV_PYTHON) + " " + QV_LOOK_FIXTURE_SCRIPT + " " + d.string();
      if (std::system(cmd.c_str()) != 0) throw std::runtime_error("the game fixture could not be written");
    }
    return d;
  }();
  return dir;
}

// A private copy of the fixture (mtimes kept), removed with the object.
struct GameFolder {
  std::filesystem::path root = fresh_temp_dir("qv-look");
  std::filesystem::path shared = root / "shared";
  GameFolder() {
    std::filesystem::copy(game_fixture(), shared, std::filesystem::copy_options::recursive);
    for (auto& e : std::filesystem::recursive_directory_iterator(game_fixture())) {
      std::filesystem::last_write_time(shared / std::filesystem::relative(e.path(), game_fixture()),
                                       std::filesystem::last_write_time(e.path()));
    }
  }
  ~GameFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace qv::test
