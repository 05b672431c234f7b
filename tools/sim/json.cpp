/*
 * Builds indented JSON by appending to one string. Each value first passes through Key, which adds
 * the separator, indentation and name; closers_ stacks the brackets still owed, and its depth sets
 * the indentation. Each Object or List needs a matching End before Document.
 */
#include "tools/sim/json.hpp"

#include <charconv>
#include <cmath>

#include "host/json_text.hpp"

namespace korvan::sim {
namespace {

using host::JsonQuoted;

// The shortest text that reads back as the value; a figure that came from a REAL keeps the
// short form of the float it is.
std::string NumberText(double value) {
  char text[32];
  const auto real = static_cast<float>(value);
  // A REAL 0.1 held as a double prints as 0.1, not 0.10000000149011612.
  const char* end = static_cast<double>(real) == value
                        ? std::to_chars(text, text + sizeof text, real).ptr
                        : std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(static_cast<const char*>(text), end);
}

}  // namespace

// The bottom entry is never written: it keeps the size at 1 outside all brackets, so the outermost
// value starts without line break or indentation.
JsonWriter::JsonWriter() { closers_.push_back('\0'); }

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

JsonWriter& JsonWriter::End() {
  const char closer = closers_.back();
  closers_.pop_back();
  // An empty object or list closes on its opening line, as {} or [].
  if (!first_) {
    text_ += '\n';
    text_.append(2 * (closers_.size() - 1), ' ');
  }
  text_ += closer;
  // What was just closed is a member of the enclosing level, so the next one there needs a comma.
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::Number(std::string_view key, std::optional<double> value) {
  Key(key);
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

}  // namespace korvan::sim
