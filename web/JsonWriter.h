#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace web
{

/** Builds one JSON object, field by field, for the page's script to JSON.parse. Enough for what crosses
    from the cores to the page: text, numbers, booleans, null and byte arrays.
*/
class JsonWriter
{
public:
    JsonWriter& text (const char* key, const std::string& value);
    JsonWriter& number (const char* key, double value);
    JsonWriter& boolean (const char* key, bool value);
    JsonWriter& null (const char* key);
    JsonWriter& bytes (const char* key, const std::vector<uint8_t>& value);
    /** A value that is already JSON: an object or an array made by another writer. */
    JsonWriter& raw (const char* key, const std::string& json);

    /** The object, closed. */
    std::string str() const { return body + "}"; }

    static std::string quoted (const std::string& value);

private:
    JsonWriter& key (const char* name);

    std::string body = "{";
};

} // namespace web
