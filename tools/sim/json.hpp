// A JSON document written as it is built, for the machine-readable summary of a run, and read
// back, for a setting that a later command takes from a summary.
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

// A value of a JSON document.
struct JsonValue {
  enum class Kind { kNull, kFlag, kNumber, kText, kList, kObject };
  Kind kind = Kind::kNull;
  bool flag = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;    // of a list; of an object, its members' values
  std::vector<std::string> names;  // of an object's members

  // The member `key` of an object; none when there is no such member.
  const JsonValue* Find(std::string_view key) const;
};

// The one value `text` holds; throws UsageError "WHERE: ..." for text that is no JSON document.
JsonValue ReadJson(std::string_view where, std::string_view text);

}  // namespace korvan::sim
