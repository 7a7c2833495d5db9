/*
 * Turns the rows of the mission, mission rank and zindle tables into definitions and looks them up
 * by id. Words in mission cells go through fixed word lists, where an unknown word is logged and
 * replaced by a default, so a bad cell does not stop the row. The lookups scan the shared lists in
 * order and return the first match, so they depend on the load functions having run. Rank lookups
 * consider active rows alone, while mission lookups ignore that flag.
 */
#include "data/Missions.h"

#include <array>
#include <utility>

#include "data/TableCells.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "platform/engine/Format.h"

namespace Constants
{
namespace
{
using M = MissionDef;

// The words are compared with the cell exactly as written here, so "Both" or a stray space would
// miss and take the caller's default.
constexpr std::array<std::pair<std::string_view, M::Type>, 3> kTypeWords{{
    {"both", M::Type::Both},
    {"sniper", M::Type::Sniper},
    {"thief", M::Type::Thief},
}};
constexpr std::array<std::pair<std::string_view, M::Comparator>, 3> kComparatorWords{{
    {"less than", M::Comparator::Less},
    {"equals", M::Comparator::Equal},
    {"greater than", M::Comparator::Greater},
}};
constexpr std::array<std::pair<std::string_view, M::Reset>, 4> kResetWords{{
    {"MATCH", M::Reset::Match},
    {"ACTIVATE", M::Reset::Activate},
    {"SECONDS", M::Reset::Seconds},
    {"ALL_TIME", M::Reset::AllTime},
}};

// Exact, case-sensitive match of a word; any other text is logged with `error` and its text
// and gives `dv`.
template <class E, std::size_t N>
bool MatchWord(const std::string& text, const std::array<std::pair<std::string_view, E>, N>& words,
               const char* error, E dv, E& out)
{
    for (const auto& [word, value] : words)
    {
        if (word == text)
        {
            out = value;
            return true;
        }
    }
    Kv4::Debug::LogError(error);
    Kv4::Debug::Info(text);
    out = dv;
    return false;
}

}  // namespace

std::string_view ComparatorName(MissionDef::Comparator c)
{
    switch (c)
    {
        case M::Comparator::Less:
            return "Less";
        case M::Comparator::Equal:
            return "Equal";
        case M::Comparator::Greater:
            return "Greater";
    }
    // Reached only with a value outside the enumeration, for example one made by a cast; the
    // switch has no default case, so compilers can warn when a new enumerator is not handled.
    return "?";
}

std::string_view ResetName(MissionDef::Reset r)
{
    switch (r)
    {
        case M::Reset::Match:
            return "Match";
        case M::Reset::Activate:
            return "Activate";
        case M::Reset::Seconds:
            return "Seconds";
        case M::Reset::AllTime:
            return "AllTime";
    }
    return "?";
}

void MissionDef::Load(Kv4::ParseCsv& csv)
{
    // Remembers a bad reset mode until the row is complete. Logging the mission at once could
    // print defaults for columns that come later in the row.
    bool faulty = false;
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                // A row without a usable id gets -1, so it can be found only by asking for -1.
                MissionID = csv.ReadInt(-1);
            }
            else if (column == "active")
            {
                active = csv.ReadBool(false);
            }
            else if (column == "type")
            {
                // The result is ignored: an unknown word has already been logged and the mission
                // simply counts as Both.
                MatchWord(csv.ReadString(), kTypeWords, "Unable to parse type in mission",
                          Type::Both, type);
            }
            else if (column == "challenge stat")
            {
                csv.Read(stat);
            }
            else if (column == "comparator")
            {
                // An unknown comparator becomes Equal, which asks for exactly the target value. As
                // with the type, this does not mark the row as faulty.
                MatchWord(csv.ReadString(), kComparatorWords,
                          "Unable to parse comparator in mission", Comparator::Equal, comparator);
            }
            else if (column == "target value")
            {
                // Falls back to 1 and not 0, as the points do, while reward and skip cost fall
                // back to 0.
                Target = csv.ReadInt(1);
            }
            else if (column == "target product")
            {
                csv.Read(productID);
            }
            else if (column == "reward")
            {
                reward = csv.ReadInt(0);
            }
            else if (column == "points")
            {
                points = csv.ReadInt(1);
            }
            else if (column == "skip cost")
            {
                skipCost = csv.ReadInt(0);
            }
            else if (column == "reset mode")
            {
                // The fallback Activate is stored either way; the return value serves to have the
                // whole mission logged as well, so the bad row can be identified.
                if (!MatchWord(csv.ReadString(), kResetWords,
                               "Unable to parse reset mode in mission", Reset::Activate, ResetMode))
                {
                    faulty = true;
                }
            }
            else if (column == "reset time")
            {
                ResetTime = csv.ReadInt(0);
            }
            else if (column == "disabled")
            {
                // Accepted without being used, so that the column is not reported as unknown.
                csv.Skip();
            }
            else
            {
                Kv4::Debug::LogErrorf("Unknown csv: {0}", column);
                csv.Skip();
            }
        });
    if (faulty)
    {
        Kv4::Debug::Info(ToString());
    }
}

std::string MissionDef::ToString() const
{
    // A row without a product shows the brackets alone.
    const std::string product = "(" + productID + ")";
    // The id and the active flag are joined without a space. Mission 12, active, comparator Less,
    // target 5, stat "shots", no product and reset Match gives "12T: get 'Less' '5' of 'shots' ()
    // reset Match".
    return Engine::Format("{0}{1}: get '{2}' '{3}' of '{4}' {5} reset {6}", MissionID,
                          active ? "T" : "F", ComparatorName(comparator), Target, stat, product,
                          ResetName(ResetMode));
}

void MissionRankDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                id = csv.ReadInt(0);
            }
            else if (column == "active")
            {
                active = ReadBool(csv);
            }
            else if (column == "required_points")
            {
                requiredPoints = csv.ReadInt(0);
            }
            else if (column == "title_reward")
            {
                titleReward = csv.ReadString();
            }
            else
            {
                // Unlike the mission table, an unknown column is passed over here without a log
                // entry.
                csv.Skip();
            }
        });
}

void ZindleMissionDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "active")
            {
                active = csv.ReadBool(false);
            }
            else if (column == "id")
            {
                id = csv.ReadString();
            }
            else if (column == "stat")
            {
                stat = csv.ReadString();
            }
            else if (column == "count")
            {
                count = csv.ReadInt(0);
            }
            else if (column == "style")
            {
                const std::string text = csv.ReadString();
                // The lower-case copy is for comparing; the original text is kept for the log
                // message.
                std::string lower = text;
                for (char& c : lower)
                {
                    // Folds the letters A to Z alone, so the result does not depend on the locale,
                    // and other bytes pass unchanged.
                    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                }
                // A style may be given as a word in any case or as its number, so "LONG", "long"
                // and "0" all give Long. The comparison is on text, so "00" is not accepted.
                if (lower == "long" || lower == "0")
                {
                    style = Style::Long;
                }
                else if (lower == "short" || lower == "1")
                {
                    style = Style::Short;
                }
                else if (lower == "check" || lower == "2")
                {
                    style = Style::Check;
                }
                else
                {
                    // An empty cell takes the default quietly; any other unknown text is logged
                    // first.
                    if (!text.empty())
                    {
                        Kv4::Debug::LogErrorf("zindle: '{0}' is not a mission style", text);
                    }
                    style = Style::Long;
                }
            }
            else if (column == "iscash")
            {
                isCash = csv.ReadBool(false);
            }
            else
            {
                csv.Skip();
            }
        });
}

void LoadMissionDefs()
{
    LoadDefs("missions", MissionDefs);
}

void LoadMissionRankDefs()
{
    LoadDefs("mission_ranks", missionRankDefs);
}

void LoadZindleMissionDefs()
{
    LoadDefs("zindle", zindleMissionDefs);
}

// Returns the first row with that id whether or not it is active, so callers that care must check
// the flag themselves.
MissionDefPtr GetMissionDef(std::int32_t missionId)
{
    for (const auto& m : MissionDefs)
    {
        if (m->MissionID == missionId)
        {
            return m;
        }
    }
    return nullptr;
}

bool FindMissionDef(std::int32_t missionId, MissionDefPtr& def)
{
    // The output is overwritten in either case and is null after a miss, so a definition from an
    // earlier call does not linger.
    def = GetMissionDef(missionId);
    return def != nullptr;
}

std::int32_t CountActiveMissionRankDefs()
{
    std::int32_t n = 0;
    for (const auto& r : missionRankDefs)
    {
        // Inactive rows stay in the list, so its size can be larger than this count.
        n += r->active ? 1 : 0;
    }
    return n;
}

bool FindMissionRankDef(std::int32_t id, MissionRankDefPtr& def)
{
    for (const auto& r : missionRankDefs)
    {
        // An inactive row does not end the search: if ids 3 (inactive) and 3 (active) are both
        // listed, the second is returned.
        if (r->id == id && r->active)
        {
            def = r;
            return true;
        }
    }
    // Clears what the caller passed in, so after false the pointer cannot be mistaken for a
    // result.
    def = nullptr;
    return false;
}

}  // namespace Constants
