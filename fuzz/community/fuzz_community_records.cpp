// Any bytes: the pass-through writer and every typed community record must answer a text or an error,
// never crash; what they write must read back to the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/community/records.hpp"

namespace {

using namespace qv::community;
namespace json = qv::json;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
void typed(const json::Value& v) {
  json::Expected<T> r = json::decode<T>(v);
  if (!r) {
    check(!r.error().message().empty());
    return;
  }
  const std::string text = compact_text(json::encode(*r));
  json::Expected<std::string> again = typed_text<T>(text);
  check(again.has_value() && *again == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json::Expected<json::Value> v = json::parse(text);
  if (!v) {
    check(!v.error().message().empty());
    return 0;
  }
  const std::string canonical_text = compact_text(canonical(*v));
  json::Expected<std::string> again = pass_through_text(canonical_text);
  check(again.has_value() && *again == canonical_text);

  typed<AuctionListResponse>(*v);
  typed<AuctionDetail>(*v);
  typed<AuctionListing>(*v);
  typed<McWallet>(*v);
  typed<std::vector<GachaPool>>(*v);
  typed<GachaPullResponse>(*v);
  typed<EconomyHealth>(*v);
  typed<DungeonListResponse>(*v);
  typed<std::vector<DungeonRankingRow>>(*v);
  typed<DungeonMyClearsResponse>(*v);
  typed<RpgPanelResponse>(*v);
  typed<RpgCatalog>(*v);
  typed<QuestPanelResponse>(*v);
  return 0;
}
