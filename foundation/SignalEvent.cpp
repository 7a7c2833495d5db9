/*
 * Holds one list of payload types in a function-local static, so it exists before any first read
 * or add; a type already listed is not added twice.
 */
#include "foundation/SignalEvent.h"

#include <algorithm>

namespace
{
std::vector<std::type_index>& Types()
{
    static std::vector<std::type_index> types{std::type_index(typeid(std::int32_t))};
    return types;
}
}  // namespace

const std::vector<std::type_index>& SignalEvent::SerializableSignalTypes()
{
    return Types();
}

void SignalEvent::AddSerializableSignalType(std::type_index type)
{
    auto& types = Types();
    if (std::find(types.begin(), types.end(), type) == types.end())
    {
        types.push_back(type);
    }
}
