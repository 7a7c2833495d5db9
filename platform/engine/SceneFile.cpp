/*
 * Turns the text of a scene or template file into live objects in two stages. ParseSceneFile reads
 * indented lines into a tree of SceneFileNode and touches no world state, so one bad line rejects
 * the file before anything is built. BuildSceneFile and BuildTemplateFile then walk such a tree,
 * parents before children. Faults found in this second stage, such as an unknown template, are
 * reported and the rest is still built. The name of the file being built is shared state, set by a
 * BuildingScope for the length of the build and read by Fault.
 */
#include "platform/engine/detail/SceneFile.h"
#include "platform/engine/ContentFaults.h"

#include <charconv>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Resources.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
namespace
{
// Splits at spaces; double quotes group (no escapes).
bool Tokenize(std::string_view line, std::vector<std::string>& out)
{
    std::size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ')
        {
            ++i;
            continue;
        }
        std::string token;
        bool quoted = false;
        // Quotes may open in the middle of a token, so `name="Big Door"` becomes the single token
        // `name=Big Door`. A lone `""` still yields a token, an empty one.
        while (i < line.size() && (quoted || line[i] != ' '))
        {
            if (line[i] == '"')
            {
                quoted = !quoted;
            }
            else
            {
                token += line[i];
            }
            ++i;
        }
        // The line ended inside quotes.
        if (quoted)
        {
            return false;
        }
        out.push_back(std::move(token));
    }
    return true;
}

// The whole text must be one number: from_chars stops at the first character it cannot use, so
// without the end check "1.5x" would pass as 1.5. It takes no leading space or plus sign and
// ignores the locale.
bool ParseFloat(std::string_view s, float& out)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseVec3(std::string_view s, glm::vec3& out)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const auto comma = s.find(',');
        // The first two numbers must be followed by a comma and the third must not: "1,2" fails at
        // the second axis, "1,2,3,4" at the third. Earlier axes may already be written to `out` by
        // then.
        if ((axis < 2) == (comma == std::string_view::npos))
        {
            return false;
        }
        if (!ParseFloat(s.substr(0, comma), out[axis]))
        {
            return false;
        }
        s = axis < 2 ? s.substr(comma + 1) : std::string_view();
    }
    return true;
}

// Takes one key=value token of an object or instance line. False means no '=', an unknown key or a
// bad value; the parser then rejects the whole file. Only the first '=' splits, so a value may
// contain more of them.
bool ApplyProperty(SceneFileNode& node, std::string_view token)
{
    const auto eq = token.find('=');
    if (eq == std::string_view::npos)
    {
        return false;
    }
    const std::string_view key = token.substr(0, eq);
    const std::string_view value = token.substr(eq + 1);
    if (key == "name")
    {
        node.name = std::string(value);
        return true;
    }
    if (key == "active")
    {
        if (value != "true" && value != "false")
        {
            return false;
        }
        node.active = value == "true";
        return true;
    }
    if (key == "layer")
    {
        const auto r = std::from_chars(value.data(), value.data() + value.size(), node.layer);
        return r.ec == std::errc() && r.ptr == value.data() + value.size() && node.layer >= 0 &&
               node.layer <= 31;
    }
    if (key == "position")
    {
        // The flag becomes true only if the value parsed, and the same result is returned, so a
        // node that survives parsing never has a flag set over a half-read vector.
        return node.hasPosition = ParseVec3(value, node.position);
    }
    if (key == "rotation")
    {
        return node.hasRotation = ParseVec3(value, node.rotation);
    }
    if (key == "scale")
    {
        return node.hasScale = ParseVec3(value, node.scale);
    }
    return false;
}

// The file whose nodes are being built, for the faults found while building them.
std::string_view& BuildingFile()
{
    static std::string_view file;
    return file;
}

// Names the file for Fault while in scope and puts the previous name back at the end, so a build
// started inside another one does not leave the outer build with the wrong name. Only a view is
// kept: the caller's string must outlive the scope.
struct BuildingScope
{
    explicit BuildingScope(std::string_view file) : saved(BuildingFile()) { BuildingFile() = file; }
    ~BuildingScope() { BuildingFile() = saved; }
    BuildingScope(const BuildingScope&) = delete;
    BuildingScope& operator=(const BuildingScope&) = delete;
    std::string_view saved;
};

void Fault(int line, const std::string& what)
{
    const std::string_view file = BuildingFile();
    ContentFaults::Report(
        Format("{0} line {1}", file.empty() ? std::string_view("scene file") : file, line), what);
}

// Sets only the transform values the file gave; the others stay as they are, which lets an
// instance keep those of its template.
void Place(GameObject& object, const SceneFileNode& node)
{
    Transform* t = object.transform();
    if (node.hasPosition)
    {
        t->SetLocalPosition(node.position);
    }
    if (node.hasRotation)
    {
        t->SetLocalRotation(Euler(node.rotation));
    }
    if (node.hasScale)
    {
        t->SetLocalScale(node.scale);
    }
    object.SetLayer(node.layer);
}

void AddComponents(GameObject& object, const SceneFileNode& node)
{
    for (const SceneFileComponent& entry : node.components)
    {
        Component* component = ComponentTypes::Add(object, entry.type);
        if (component == nullptr)
        {
            // No component was made, so its properties have nowhere to go; the object and its
            // other components are still built.
            continue;
        }
        for (const auto& [key, value] : entry.properties)
        {
            if (!component->SetSceneProperty(key, value))
            {
                Fault(entry.line, Format("{0} has no property '{1}' or cannot take '{2}'",
                                         entry.type, key, value));
            }
        }
    }
}

// Creates one node's object and then its children below it. The recursion is bounded because the
// parser refuses nodes at kMaxDepth or deeper.
void Build(const SceneFileNode& node, Transform* parent)
{
    GameObject* object = nullptr;
    if (node.isInstance)
    {
        const GameObject* original = Resources::Load(node.templateName);
        if (original == nullptr)
        {
            Fault(node.line, Format("no template named '{0}'", node.templateName));
            // Without the template there is no parent for the children, so the whole subtree is
            // left out; siblings still get built.
            return;
        }
        object = Instantiate(original, parent, false);
        // An instance line has its template's name as second token, so node.name is filled only by
        // an explicit name= property.
        if (!node.name.empty())
        {
            object->SetName(node.name);
        }
    }
    else
    {
        // Below a template everything is part of the template.
        const int scene = parent != nullptr && parent->gameObject()->isTemplate()
                              ? WorldState::kTemplateScene
                              : WorldAccess::TargetSceneForNewObjects();
        object = WorldAccess::NewObject(node.name, scene, parent);
        AddComponents(*object, node);
    }
    Place(*object, node);
    object->SetActive(node.active);
    for (const SceneFileNode& child : node.children)
    {
        Build(child, object->transform());
    }
}
}  // namespace

// Returns the top-level nodes, or nullopt with `error` set to the reason. Lines count from 1 and
// include blank lines and comments, so reported numbers match a text editor; only real entries
// count towards kMaxEntries.
std::optional<std::vector<SceneFileNode>> ParseSceneFile(std::string_view text, std::string& error)
{
    if (text.size() > SceneFileLimits::kMaxBytes)
    {
        error = "the file is larger than 1 MiB";
        return std::nullopt;
    }
    std::vector<SceneFileNode> roots;
    std::vector<SceneFileNode*> stack;  // the open object at each depth
    std::size_t entries = 0;
    int lineNumber = 0;
    std::vector<std::string> tokens;
    while (!text.empty())
    {
        ++lineNumber;
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ')
        {
            ++indent;
        }
        line.remove_prefix(indent);
        // This comes before the tab and indentation checks, so comments and blank lines may be
        // laid out freely.
        if (line.empty() || line.front() == '#')
        {
            continue;
        }
        auto fail = [&](const std::string& why)
        {
            error = Format("line {0}: {1}", lineNumber, why);
            return std::nullopt;
        };
        if (line.find('\t') != std::string_view::npos)
        {
            return fail("tabs are not allowed");
        }
        if (indent % 2 != 0)
        {
            return fail("indentation must be a multiple of two spaces");
        }
        const std::size_t depth = indent / 2;
        // An entry may go at most one level below the last open object. After an object at depth 0
        // the stack holds one node, so two spaces (depth 1) are accepted and four (depth 2) are
        // not.
        if (depth > stack.size())
        {
            return fail("indented deeper than the entry above");
        }
        if (++entries > SceneFileLimits::kMaxEntries)
        {
            return fail("too many entries");
        }
        tokens.clear();
        if (!Tokenize(line, tokens) || tokens.size() < 2)
        {
            return fail("expected a keyword and a name");
        }
        // Closes every object at this depth or deeper, leaving the parent on top. It must happen
        // before a node is added below: push_back may move the earlier siblings, and the stack
        // would otherwise still point at one of them. The ancestors sit in other vectors, which do
        // not grow here.
        stack.resize(depth);
        const std::string& keyword = tokens[0];
        if (keyword == "component")
        {
            if (depth == 0 || stack.back()->isInstance)
            {
                return fail("a component belongs to an object above it");
            }
            SceneFileComponent component{tokens[1], {}, lineNumber};
            for (std::size_t i = 2; i < tokens.size(); ++i)
            {
                // Only the shape is checked here, with an empty key refused; whether the component
                // knows the property shows when it is built.
                const auto eq = tokens[i].find('=');
                if (eq == std::string::npos || eq == 0)
                {
                    return fail("bad property '" + tokens[i] + "'");
                }
                component.properties.emplace_back(tokens[i].substr(0, eq),
                                                  tokens[i].substr(eq + 1));
            }
            stack.back()->components.push_back(std::move(component));
            // A component is not pushed on the stack, so a line indented below it fails the depth
            // check.
            continue;
        }
        if (keyword != "object" && keyword != "instance")
        {
            return fail("unknown keyword '" + keyword + "'");
        }
        if (static_cast<int>(depth) >= SceneFileLimits::kMaxDepth)
        {
            return fail("nested too deeply");
        }
        SceneFileNode node;
        node.line = lineNumber;
        node.isInstance = keyword == "instance";
        (node.isInstance ? node.templateName : node.name) = tokens[1];
        // Runs after the second token is stored, so a name= property on an object line replaces
        // the name given there.
        for (std::size_t i = 2; i < tokens.size(); ++i)
        {
            if (!ApplyProperty(node, tokens[i]))
            {
                return fail("bad property '" + tokens[i] + "'");
            }
        }
        auto& siblings = depth == 0 ? roots : stack.back()->children;
        siblings.push_back(std::move(node));
        stack.push_back(&siblings.back());
    }
    return roots;
}

// Fills an object the caller has already made instead of creating one for the root node, whose
// name and active flag are not applied here. The object must already count as a template, since
// Build looks at its parent to decide whether children belong to the template scene.
void BuildTemplateFile(const SceneFileNode& node, GameObject& templateObject,
                       std::string_view file)
{
    const BuildingScope building(file);
    AddComponents(templateObject, node);
    Place(templateObject, node);
    for (const SceneFileNode& child : node.children)
    {
        Build(child, templateObject.transform());
    }
}

// Top-level nodes have no parent, so their objects go to the scene TargetSceneForNewObjects gives;
// the scene loader sets that to the scene being built before it calls this.
void BuildSceneFile(const std::vector<SceneFileNode>& nodes, std::string_view file)
{
    const BuildingScope building(file);
    for (const SceneFileNode& node : nodes)
    {
        Build(node, nullptr);
    }
}

}  // namespace Engine
