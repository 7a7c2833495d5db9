#pragma once
// A readable, unqualified class name for a type ("GameDataManager" for ::GameDataManager or
// Game::GameDataManager), without template arguments.

#include <string>
#include <typeinfo>

namespace Engine
{
std::string ReadableTypeName(const std::type_info& type);

template <class T>
const std::string& TypeName()
{
    static const std::string name = ReadableTypeName(typeid(T));
    return name;
}

}  // namespace Engine
