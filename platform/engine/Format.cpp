#include "platform/engine/Format.h"

#include <charconv>

namespace Engine
{
std::string ToText(const FormatArg& arg)
{
    char buf[64];
    switch (arg.kind())
    {
    case FormatArg::Kind::Null: return {};
    case FormatArg::Kind::Bool: return arg.AsBool() ? "True" : "False";
    case FormatArg::Kind::Int:
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, arg.AsInt()).ptr);
    case FormatArg::Kind::UInt:
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, arg.AsUInt()).ptr);
    case FormatArg::Kind::Float:
        return std::string(
            buf, std::to_chars(buf, buf + sizeof buf, static_cast<float>(arg.AsDouble())).ptr);
    case FormatArg::Kind::Double:
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, arg.AsDouble()).ptr);
    case FormatArg::Kind::Text: return std::string(arg.AsText());
    }
    return {};
}

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args)
{
    std::string out;
    out.reserve(format.size() + 16);
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        const char c = format[i];
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{')
        {
            out += '{';
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < format.size() && format[i + 1] == '}')
        {
            out += '}';
            ++i;
            continue;
        }
        if (c == '}')
        {
            throw FormatError("format: unmatched '}'");
        }
        if (c != '{')
        {
            out += c;
            continue;
        }
        const std::size_t close = format.find('}', i);
        if (close == std::string_view::npos)
        {
            throw FormatError("format: unclosed '{'");
        }
        const std::string_view item = format.substr(i + 1, close - i - 1);
        std::size_t index = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), index);
        if (ec != std::errc() || index >= args.size())
        {
            throw FormatError("format: bad argument index");
        }
        (void)end;  // alignment and format specifiers come with the full formatter
        out += ToText(args[index]);
        i = close;
    }
    return out;
}

}  // namespace Engine
