#include "core/sync/state_index.hpp"

#include "core/files.hpp"

namespace qv::content {

LoadedIndex parse_state_index(std::optional<std::string_view> text) {
  if (!text) return {};
  auto index = json::read<StateIndex>(*text);
  if (!index) return {};
  return LoadedIndex{std::move(*index), true};
}

LoadedIndex load_state_index(const std::filesystem::path& game_folder) {
  auto bytes = read_file_bytes(game_folder / kStateFileName);
  if (!bytes) return {};
  return parse_state_index(*bytes);
}

Result<std::string> state_index_text(const StateIndex& index) {
  auto text = json::write(index, json::Style::pretty);
  if (!text) return Unexpected(sync_other("상태 인덱스 직렬화 실패: " + text.error().message()));
  return std::move(*text);
}

Result<void> write_state_index(const StateIndex& index, const std::filesystem::path& game_folder, bool new_files) {
  std::error_code ec;
  std::filesystem::create_directories(game_folder, ec);
  if (ec) return Unexpected(sync_other("인스턴스 디렉토리 생성 실패: " + ec.message()));
  auto text = state_index_text(index);
  if (!text) return Unexpected(std::move(text.error()));
  auto target = safe_join(game_folder, kStateFileName);
  if (!target) return Unexpected(std::move(target.error()));
  // The index vouches for the files it names: they reach the disk before it does (one flush of the file
  // system rather than one per file), or a power cut could leave an empty file that the index calls
  // complete and no later run checks again. An index lost instead only costs a full check.
  if (new_files) {
    if (auto flushed = sync_file_system(game_folder))
      return Unexpected(sync_other("디스크 동기화 실패: " + flushed.message()));
  }
  return write_atomic_blocking(*target, *text);
}

}  // namespace qv::content
