/*
 * Decides at construction whether a damage event may show a popup, and formats damage and health
 * events as short text.
 */
#include "game/DamageDescriptor.h"

#include "data/GameGlobals.h"
#include "game/ChapterRun.h"
#include "platform/engine/Format.h"

DamageDescriptor::DamageDescriptor()
{
    const ChapterRun* run = ChapterRun::Source();
    // Leaving early keeps the member's default, so popups stay enabled outside a run.
    if (run == nullptr || !run->HasRunState())
    {
        return;
    }
    const auto chapter = run->matchChapter();
    show = chapter != nullptr && chapter->IsTutorial()
               ? Constants::GameGlobals::showDamagePopupsInFTUE
               : Constants::GameGlobals::showDamagePopups;
}

// Linear search through the name table; a value without an entry yields "UNUSED".
std::string_view DamageTypeName(DamageType type)
{
    for (const auto& [name, value] : kDamageTypeNames)
    {
        if (value == type)
        {
            return name;
        }
    }
    return "UNUSED";
}

std::string DamageDescriptor::ToString() const
{
    // A critical headshot of 40 gives "[40* NAME|H]", NAME being the type's name; with rage set,
    // "RAGE" replaces the number.
    return Engine::Format("[{0}{1} {2}{3}]", rage ? std::string("RAGE") : std::to_string(amount),
                          critical ? "*" : "", DamageTypeName(type), headshot ? "|H" : "");
}

std::string HealthChangeDescriptor::ToString() const
{
    return Engine::Format("HealthChange to {0} via {1}", health, damageDescriptor.ToString());
}
