// A small writer of JSON values for --json output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qmtool {

// A JSON number in the shortest form that reads back to the same value, or null for NaN and
// infinities, which JSON cannot hold.
std::string jsonNumber(double value);
std::string jsonNumber(float value);

// A JSON string with the escapes JSON requires, and U+FFFD for each byte of broken UTF-8.
std::string jsonString(const std::string& text);

// [a, b, c] of numbers.
std::string jsonArray(const std::vector<float>& values);

// Writes {"key": value, ...} from already formatted values, in the given order.
class JsonObject {
  public:
    JsonObject& add(const std::string& key, const std::string& formattedValue);
    std::string str() const;

  private:
    std::vector<std::pair<std::string, std::string>> members_;
};

}  // namespace qmtool
