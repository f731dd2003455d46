/*
 * Writes JSON text through one string writer. append_json_string escapes quotes, backslashes and
 * control characters, keeps valid UTF-8 as it is, and passes each byte of an invalid sequence to
 * append_name_escape. json_text walks nlohmann values of either object flavour, sending every
 * string and key through that writer and letting nlohmann dump the rest, with optional
 * indentation. json_nested_deeper_than scans raw text for bracket depth without parsing it.
 */
#include "core/json_text.h"

#include "core/utf8.h"

namespace vm {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Bytes from 0x20 up to 0x7F, other than quote and backslash, need no escape, so the whole run
    // is copied at once.
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      // Copy a run of plain ASCII in one go.
      std::size_t end = at + 1;
      while (end < text.size()) {
        const unsigned char d = static_cast<unsigned char>(text[end]);
        if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
        ++end;
      }
      out.append(text.data() + at, end - at);
      at = end;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
      }
      ++at;
      continue;
    }
    // Bytes from 0x80 up start a multibyte sequence; size tells how many bytes to consume whether
    // or not the sequence is valid.
    const Utf8Char ch = decode_utf8(text, at);
    if (ch.valid) {
      out.append(text.data() + at, ch.size);
    } else {
      for (std::size_t i = 0; i < ch.size; ++i) append_name_escape(out, static_cast<unsigned char>(text[at + i]));
    }
    at += ch.size;
  }
  out.push_back('"');
}

bool json_nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string json_string(std::string_view text) {
  std::string out;
  // Two extra bytes are reserved for the quotes; escapes may still grow the string.
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

namespace {

template <class Json>
void append_value(std::string& out, const Json& value, int indent, int level) {
  // A negative indent means compact output with no newlines or spaces.
  const bool pretty = indent >= 0;
  const auto newline = [&](int depth) {
    if (!pretty) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * depth), ' ');
  };
  switch (value.type()) {
    case nlohmann::detail::value_t::string:
      append_json_string(out, value.template get_ref<const typename Json::string_t&>());
      return;
    case nlohmann::detail::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        // Example with indent 2: {"a":[1]} becomes {, newline, two spaces, "a": [, newline, four
        // spaces, 1, newline, two spaces, ], newline, }.
        newline(level + 1);
        append_json_string(out, it.key());
        out += pretty ? ": " : ":";
        append_value(out, it.value(), indent, level + 1);
      }
      newline(level);
      out.push_back('}');
      return;
    }
    case nlohmann::detail::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        newline(level + 1);
        append_value(out, item, indent, level + 1);
      }
      newline(level);
      out.push_back(']');
      return;
    }
    default:
      // null, booleans and numbers hold no text.
      out += value.dump();
  }
}

}  // namespace

std::string json_text(const nlohmann::json& value, int indent) {
  std::string out;
  append_value(out, value, indent, 0);
  return out;
}

std::string json_text(const nlohmann::ordered_json& value, int indent) {
  std::string out;
  append_value(out, value, indent, 0);
  return out;
}

}  // namespace vm
