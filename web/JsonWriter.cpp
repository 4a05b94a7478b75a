/*
 * Appends fields to one growing text that starts as an open brace. Each value method first has
 * key() write the comma and the quoted name, then adds its value and returns the writer, so calls
 * can be chained. The closing brace goes only into the copy that str() returns, so a writer can be
 * read and then extended.
 */
#include "web/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace web
{

std::string JsonWriter::quoted (const std::string& value)
{
    std::string out = "\"";
    // Bytes are read as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
    // negative, count as below 0x20 and be escaped.
    for (const unsigned char c : value)
    {
        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
                if (c < 0x20)
                {
                    char escaped[8];
                    std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
                    out += escaped;
                }
                else
                {
                    // UTF-8 passes through: JSON text is Unicode, and port names may be anything.
                    out += static_cast<char> (c);
                }
        }
    }
    return out + "\"";
}

JsonWriter& JsonWriter::key (const char* name)
{
    // A lone opening brace has size 1, so the first field gets no comma.
    if (body.size() > 1)
        body += ",";
    body += quoted (name) + ":";
    return *this;
}

JsonWriter& JsonWriter::text (const char* name, const std::string& value)
{
    key (name);
    body += quoted (value);
    return *this;
}

JsonWriter& JsonWriter::number (const char* name, double value)
{
    key (name);
    // JSON has no NaN or infinity, so either is written as null.
    if (! std::isfinite (value))
    {
        body += "null";
        return *this;
    }
    // Exactly, so that times and progress cross over bit for bit.
    char written[40];
    std::snprintf (written, sizeof (written), "%.17g", value);
    body += written;
    return *this;
}

JsonWriter& JsonWriter::boolean (const char* name, bool value)
{
    key (name);
    body += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null (const char* name)
{
    key (name);
    body += "null";
    return *this;
}

JsonWriter& JsonWriter::bytes (const char* name, const std::vector<uint8_t>& value)
{
    key (name);
    body += "[";
    // {240, 0} gives [240,0], and an empty vector gives [].
    for (size_t i = 0; i < value.size(); ++i)
        body += (i == 0 ? "" : ",") + std::to_string (value[i]);
    body += "]";
    return *this;
}

JsonWriter& JsonWriter::raw (const char* name, const std::string& json)
{
    key (name);
    body += json;
    return *this;
}

} // namespace web
