/*
 * Builds JSON text by appending to a string, and parses such text back into a tree of JsonValue.
 * The writer keeps a stack of the closing brackets it still owes, whose depth gives the
 * indentation, and a flag that decides whether a comma is due. The reader is a recursive descent
 * over one cursor: Value chooses the kind from the next character and hands lists and objects to
 * Members, which calls Value one level deeper. Malformed input ends in a UsageError that gives the
 * byte position.
 */
#include "tools/sim/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "tools/sim/errors.hpp"

#include "host/json_text.hpp"

namespace korvan::sim {
namespace {

using host::JsonQuoted;

// The shortest text that reads back as the value; a figure that came from a REAL keeps the
// short form of the float it is.
std::string NumberText(double value) {
  char text[32];
  // A REAL of 0.1 widened to double is 0.10000000149011612; it equals its own float, so it is
  // written as 0.1. A double that does not survive the trip through float is written with its own
  // digits.
  const auto real = static_cast<float>(value);
  const char* end = static_cast<double>(real) == value
                        ? std::to_chars(text, text + sizeof text, real).ptr
                        : std::to_chars(text, text + sizeof text, value).ptr;
  // to_chars writes no terminating zero, so the string is bounded by the returned end pointer.
  return std::string(static_cast<const char*>(text), end);
}

}  // namespace

// The bottom entry is a placeholder, not a bracket: a stack of size 1 means no object or list is
// open, so the outermost value gets no line break or indentation.
JsonWriter::JsonWriter() { closers_.push_back('\0'); }

// Every value passes through here first, for its comma, line break and indentation of two spaces
// per open level: inside a list in the outermost object the stack holds 3, giving 4 spaces. An
// empty key writes no name, which is right only in a list or for the outermost value.
void JsonWriter::Key(std::string_view key) {
  if (closers_.size() > 1) {
    text_ += first_ ? "\n" : ",\n";
    text_.append(2 * (closers_.size() - 1), ' ');
  }
  if (!key.empty()) {
    text_ += JsonQuoted(key) + ": ";
  }
  first_ = false;
}

JsonWriter& JsonWriter::Object(std::string_view key) {
  Key(key);
  text_ += '{';
  closers_.push_back('}');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::List(std::string_view key) {
  Key(key);
  text_ += '[';
  closers_.push_back(']');
  first_ = true;
  return *this;
}

// Needs a matching Object or List before it. An empty one closes on the same line, as {} or [].
// Clearing first_ afterwards tells the enclosing level that it now has a member, so the next one
// gets a comma.
JsonWriter& JsonWriter::End() {
  const char closer = closers_.back();
  closers_.pop_back();
  if (!first_) {
    text_ += '\n';
    text_.append(2 * (closers_.size() - 1), ' ');
  }
  text_ += closer;
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::Number(std::string_view key, std::optional<double> value) {
  Key(key);
  // JSON has no notation for infinity or NaN, so these become null like a missing figure.
  text_ += value && std::isfinite(*value) ? NumberText(*value) : "null";
  return *this;
}

JsonWriter& JsonWriter::Text(std::string_view key, std::string_view value) {
  Key(key);
  text_ += JsonQuoted(value);
  return *this;
}

JsonWriter& JsonWriter::Flag(std::string_view key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

std::string JsonWriter::Document() const { return text_ + "\n"; }

// names and items run in parallel. The first match wins if a key is repeated, and the pointer
// lasts only as long as this value's items are unchanged.
const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind != Kind::kObject) return nullptr;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return &items[i];
  }
  return nullptr;
}

namespace {

// Deeper documents are refused: the reader recurses once per level.
constexpr int kDeepest = 64;

// Holds views only, so the text and the name in where must outlive the reader.
class JsonReader {
 public:
  JsonReader(std::string_view where, std::string_view text) : where_(where), text_(text) {}

  JsonValue Document() {
    JsonValue value = Value(0);
    Space();
    // A second value is refused: "1 2" fails at byte 2.
    if (at_ != text_.size()) Fail("text after the document");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw UsageError(std::string(where_) + ": no JSON document (" + what + " at byte " +
                     std::to_string(at_) + ")");
  }
  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Skips white space even when the character does not match, but moves past the character only on
  // a match, so callers can try one after another.
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    Space();
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  void Escape(std::string& text);
  std::string Text();
  JsonValue Value(int depth);
  void Members(JsonValue& value, int depth);

  std::string_view where_;
  std::string_view text_;
  std::size_t at_ = 0;
};

// A \uXXXX escape as UTF-8 (a surrogate pair's halves each as they come: the summaries hold
// none).
void JsonReader::Escape(std::string& text) {
  // At the end of the text a zero character stands in, which matches no escape and so ends in
  // Fail.
  const char c = at_ < text_.size() ? text_[at_++] : '\0';
  const std::string_view simple = "\"\\/bfnrt";
  // Paired with the string above by position: n is at index 5 in one, the line feed at index 5 in
  // the other.
  const std::string_view meant = "\"\\/\b\f\n\r\t";
  if (const std::size_t found = simple.find(c); found != std::string_view::npos && c != '\0') {
    text += meant[found];
    return;
  }
  std::uint32_t code = 0;
  // All four characters must be hex digits; from_chars stops early at any other, and its end
  // pointer then falls short.
  if (c != 'u' || at_ + 4 > text_.size() ||
      std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16).ptr !=
          text_.data() + at_ + 4) {
    Fail("a bad escape");
  }
  at_ += 4;
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    // For example 00e9 gives the two bytes C3 A9.
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string JsonReader::Text() {
  if (!Take('"')) Fail("no string");
  std::string text;
  while (at_ < text_.size() && text_[at_] != '"') {
    const char c = text_[at_++];
    // The cast keeps UTF-8 bytes of 0x80 and above from counting as negative, and so as control
    // characters, where char is signed.
    if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
    if (c == '\\') {
      Escape(text);
    } else {
      text += c;
    }
  }
  if (!Take('"')) Fail("an unterminated string");
  return text;
}

// Expects the opening bracket to be consumed already. Each name is stored before its value, which
// keeps both vectors in step. After a comma another member is required, so "[1,]" fails.
void JsonReader::Members(JsonValue& value, int depth) {
  const bool object = value.kind == JsonValue::Kind::kObject;
  const char close = object ? '}' : ']';
  if (Take(close)) return;
  do {
    if (object) {
      value.names.push_back(Text());
      if (!Take(':')) Fail("no ':'");
    }
    value.items.push_back(Value(depth + 1));
  } while (Take(','));
  if (!Take(close)) Fail(object ? "no '}'" : "no ']'");
}

JsonValue JsonReader::Value(int depth) {
  if (depth > kDeepest) Fail("nesting deeper than " + std::to_string(kDeepest));
  JsonValue value;
  Space();
  if (Take('{') || Take('[')) {
    // Take has moved past the bracket, so the byte before the cursor tells which one it was.
    value.kind = text_[at_ - 1] == '{' ? JsonValue::Kind::kObject : JsonValue::Kind::kList;
    Members(value, depth);
  } else if (at_ < text_.size() && text_[at_] == '"') {
    value.kind = JsonValue::Kind::kText;
    value.text = Text();
  } else if (Word("true")) {
    value.kind = JsonValue::Kind::kFlag;
    value.flag = true;
  } else if (Word("false")) {
    value.kind = JsonValue::Kind::kFlag;
  } else if (!Word("null")) {
    // What is left must be a number, as null keeps the default kind. One too large for a double,
    // such as 1e999, fails too.
    const auto [end, failure] =
        std::from_chars(text_.data() + at_, text_.data() + text_.size(), value.number);
    if (failure != std::errc{}) Fail("no value");
    at_ = static_cast<std::size_t>(end - text_.data());
    value.kind = JsonValue::Kind::kNumber;
  }
  return value;
}

}  // namespace

JsonValue ReadJson(std::string_view where, std::string_view text) {
  return JsonReader(where, text).Document();
}

}  // namespace korvan::sim
