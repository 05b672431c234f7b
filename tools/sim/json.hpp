// A JSON document written as it is built, for the machine-readable summary of a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::sim {

class JsonWriter {
 public:
  JsonWriter();

  // An object or a list, as the value of `key` in an object, or without a key in a list.
  JsonWriter& Object(std::string_view key = {});
  JsonWriter& List(std::string_view key = {});
  JsonWriter& End();

  // A figure the run does not have, or one that is not finite (an infinite margin), is null.
  JsonWriter& Number(std::string_view key, std::optional<double> value);
  JsonWriter& Text(std::string_view key, std::string_view value);
  JsonWriter& Flag(std::string_view key, bool value);

  // The document, once every object and list is ended.
  std::string Document() const;

 private:
  void Key(std::string_view key);

  std::string text_;
  std::vector<char> closers_;
  bool first_ = true;  // no member yet in the innermost object or list
};

}  // namespace korvan::sim
