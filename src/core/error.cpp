/*
 * Turns each error variant into its one-line Korean display text and wraps that text as JSON for
 * the interface. LauncherError nests the other two kinds: its Auth and Sync alternatives hold a
 * PairError or a ManifestError, whose own message() supplies the tail of the text. Each message()
 * visits its variant with a set of lambdas, one per alternative.
 */
#include "core/error.hpp"

#include <nlohmann/json.hpp>

namespace qv {
namespace {
// Merges several lambdas into one visitor type, so std::visit calls the lambda whose parameter
// matches the active alternative.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
// Deduction guide: lets overloaded{...} be written from braced lambdas without naming their types.
template <class... F>
overloaded(F...) -> overloaded<F...>;
}  // namespace

std::string PairError::message() const {
  // Fixed texts for the alternatives without data; Mismatch composes both UUIDs, and Message
  // passes its text through unchanged.
  return std::visit(
      overloaded{
          [](const NoLinkedMc&) -> std::string {
            return "Discord 계정에 연동된 MC 가 없습니다 — 계정 화면에서 연동을 진행해 주세요.";
          },
          [](const Mismatch& m) -> std::string {
            // The UUID of the account just signed in comes first, then the UUID linked on the
            // Discord side.
            return "계정 페어 불일치 — 내가 방금 로그인한 MC UUID " + m.actual + " ≠ Discord 에 연결된 MC UUID " +
                   m.expected;
          },
          [](const NotFound&) -> std::string {
            return "MC 계정 페어를 찾을 수 없습니다 — 다시 연동을 진행해 주세요.";
          },
          [](const Message& m) -> std::string { return m.text; },
      },
      v);
}

std::string ManifestError::message() const {
  return std::visit(
      overloaded{
          [](const Http& h) -> std::string { return "매니페스트 요청 실패: HTTP " + std::to_string(h.status); },
          [](const Parse& p) -> std::string { return "매니페스트 파싱 실패 (" + p.text + ")"; },
          [](const UnsupportedSchema& u) -> std::string {
            return "런처 업데이트 필요 — manifest schemaVersion " + std::to_string(u.version) + " 미지원";
          },
          [](const DownloadVerification& d) -> std::string { return "다운로드 검증 실패: " + d.text; },
          [](const TokenRefused& t) -> std::string { return "런처 토큰 거부됨 (401): " + t.text; },
          [](const Other& o) -> std::string { return o.text; },
      },
      v);
}

// Auth and Sync prefix the nested error's own message(), so the display text is composed on two
// levels.
std::string LauncherError::message() const {
  return std::visit(
      overloaded{
          [](const Auth& a) -> std::string { return "인증 실패: " + a.pair.message(); },
          [](const Sync& s) -> std::string { return "동기화 실패: " + s.manifest.message(); },
          [](const Launch& l) -> std::string { return "실행 실패: " + l.text; },
          [](const NotImplemented& n) -> std::string {
            return "아직 구현되지 않음 (Phase " + n.phase + "): " + n.subject;
          },
          [](const PriceChanged&) -> std::string {
            return "가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요.";
          },
          [](const Rejected& r) -> std::string { return r.text; },
          [](const Other& o) -> std::string { return o.text; },
      },
      v_);
}

std::string LauncherError::to_json() const {
  // Compact output with non-ASCII kept as UTF-8; invalid UTF-8 bytes are replaced rather than
  // raising an exception, so the result is always one quoted JSON string.
  return nlohmann::json(message()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv
