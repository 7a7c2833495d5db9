/*
 * Turns a type's encoded name into a bare class name by demangling it, then cutting template
 * arguments and qualifiers.
 */
#include "platform/engine/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Engine
{
std::string ReadableTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string full = (status == 0 && demangled) ? std::string(demangled.get()) : type.name();

    // Drop template arguments, then every enclosing namespace or class.
    std::string plain;
    // Arguments go first because they may hold "::" too: A::List<B::Item> becomes A::List, then
    // List. Searching the full name for the last "::" would give Item>.
    int depth = 0;
    for (char ch : full)
    {
        if (ch == '<')
        {
            ++depth;
        }
        else if (ch == '>')
        {
            --depth;
        }
        else if (depth == 0)
        {
            plain += ch;
        }
    }
    const auto colon = plain.rfind("::");
    return colon == std::string::npos ? plain : plain.substr(colon + 2);
}

}  // namespace Engine
