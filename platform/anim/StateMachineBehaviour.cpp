/*
 * Matches animation states by name hash and builds behaviours by looking up a factory function in
 * a process-wide table of type names.
 */
#include "platform/anim/StateMachineBehaviour.h"

#include <map>

#include "platform/anim/AnimatorController.h"

namespace Anim
{
namespace
{
std::map<std::string, StateBehaviours::Factory, std::less<>>& Factories()
{
    // Built on first use, so registrations that run during static initialisation of other files
    // find it ready.
    static std::map<std::string, StateBehaviours::Factory, std::less<>> factories;
    return factories;
}
}  // namespace

bool AnimatorStateInfo::IsName(std::string_view name) const
{
    const std::int32_t h = StringToHash(name);
    return h == fullPathHash || h == pathHash || h == shortNameHash;
}

bool AnimatorStateInfo::IsTag(std::string_view tag) const
{
    return StringToHash(tag) == tagHash;
}

void StateBehaviours::Register(std::string name, Factory factory)
{
    // A name registered twice keeps the later factory.
    Factories()[std::move(name)] = factory;
}

std::unique_ptr<StateMachineBehaviour> StateBehaviours::Create(std::string_view name)
{
    const auto& factories = Factories();
    auto it = factories.find(name);
    return it == factories.end() ? nullptr : it->second();
}

}  // namespace Anim
