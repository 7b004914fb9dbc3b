/*
 * Turns JSON trees into text, strict-parses text into nlohmann values, and rewrites JSON text so
 * that no string literal keeps an unpaired UTF-16 surrogate escape. dump returns an error value
 * where nlohmann's serialiser throws, while text never fails because it replaces bad bytes.
 * parse_json and parse_ordered_json first build a Value with the strict parse and then convert it,
 * so either step can end in an Error.
 */
#include "util/json/record.hpp"
#include "util/json/text.hpp"

namespace qv::json {

namespace {

template <class J>
Expected<std::string> dump_text(const J& j, Style style) {
  try {
    return style == Style::pretty ? j.dump(2) : j.dump();
  } catch (const nlohmann::json::exception&) {  // type_error 316: a text that is not valid UTF-8
    return fail("text is not valid UTF-8");
  }
}

// The value of four hexadecimal digits at s[i], or -1.
long hex4(std::string_view s, std::size_t i) {
  // Returns -1 when fewer than four characters remain. For example, "00e9" gives 233 and "00g9"
  // gives -1.
  if (i + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The \u escape at s[i] ("\uXXXX"), or -1.
long escape_at(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  return hex4(s, i + 2);
}

}  // namespace

std::string without_lone_surrogates(std::string_view s) {
  if (s.find("\\u") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // Text outside string literals is copied as it is. Every quote reached here opens a literal,
    // because the inner loop consumes up to and including the closing quote.
    if (s[i] != '"') {
      out += s[i++];
      continue;
    }
    // One string literal: copy it, with each lone surrogate escape as U+FFFD.
    std::string literal = "\"";
    bool lone = false;
    std::size_t k = i + 1;
    while (k < s.size() && s[k] != '"') {
      if (s[k] != '\\') {
        literal += s[k++];
        continue;
      }
      const long u = escape_at(s, k);
      if (u >= 0xD800 && u <= 0xDBFF) {
        const long next = escape_at(s, k + 6);
        // A high surrogate followed directly by a low one is a valid pair and is copied as its
        // twelve characters.
        if (next >= 0xDC00 && next <= 0xDFFF) {
          literal.append(s.substr(k, 12));
          k += 12;
          continue;
        }
      }
      if (u >= 0xD800 && u <= 0xDFFF) {
        lone = true;
        literal += "\\ufffd";
        k += 6;
        continue;
      }
      // Copying two characters stops an escaped quote from ending the literal; the min covers a
      // backslash at the very end of the text.
      literal.append(s.substr(k, std::min<std::size_t>(2, s.size() - k)));  // any other escape
      k += 2;
    }
    // A literal left unterminated at the end of the text gets no closing quote.
    if (k < s.size()) literal += '"';
    i = std::min(k + 1, s.size());
    if (!lone) {
      out += literal;
      continue;
    }
    // The literal is kept, with U+FFFD, only as an object key (the next non-blank character is a
    // colon); as a value the whole string becomes {}.
    std::size_t after = i;
    while (after < s.size() && (s[after] == ' ' || s[after] == '\t' || s[after] == '\n' || s[after] == '\r')) ++after;
    const bool is_key = after < s.size() && s[after] == ':';
    out += is_key ? literal : std::string("{}");
  }
  return out;
}

Expected<std::string> dump(const nlohmann::ordered_json& j, Style style) { return dump_text(j, style); }
Expected<std::string> dump(const nlohmann::json& j, Style style) { return dump_text(j, style); }

std::string text(const nlohmann::ordered_json& j) {
  // The replace handler writes U+FFFD for invalid UTF-8 instead of throwing; indent -1 gives
  // compact text, and ensure_ascii false keeps non-ASCII characters as they are.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
std::string text(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

Expected<nlohmann::json> parse_json(std::string_view text) {
  Expected<Value> v = parse(text);
  if (!v) return qv::unexpected(std::move(v).error());
  return to_json(*v);
}

Expected<nlohmann::ordered_json> parse_ordered_json(std::string_view text) {
  Expected<Value> v = parse(text);
  if (!v) return qv::unexpected(std::move(v).error());
  return to_ordered_json(*v);
}

}  // namespace qv::json
