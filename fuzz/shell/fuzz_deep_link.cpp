// Bytes as the arguments of a second start (split at NUL bytes, as a command line arrives), through the link
// extraction to the event payload and the event batch the page receives. Every payload must be JSON that a
// strict reader takes (valid UTF-8), hold one text per link, keep each well-formed link as it was, and
// nothing on the way may throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/deep_link.hpp"
#include "util/json/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  const std::vector<std::string> schemes = {"ostrel-launcher"};
  const auto links = qv::shell::extract_deep_links(args, schemes);
  const std::string payload = qv::shell::deep_link_payload(links);
  auto strict = qv::json::parse(payload);
  if (!strict || !strict->is_array() || strict->size() != links.size()) std::abort();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const auto& text = strict->items()[i];
    if (!text.is_string()) std::abort();
    bool well_formed = true;
    try {
      (void)nlohmann::json(links[i]).dump();
    } catch (const nlohmann::json::exception&) {
      well_formed = false;
    }
    if (well_formed && text.as_string() != links[i]) std::abort();  // a well-formed link travels unchanged
  }
  // The event batch: the payload read back and written once more, as the shell hands it to the page.
  auto batch = nlohmann::ordered_json::array({"deep-link://new-url", nlohmann::ordered_json::parse(payload)});
  (void)batch.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return 0;
}
