/*
 * Finds content by name: text in the assets folder, templates from registered builders, and assets
 * by address. Builders and loaders sit in process-wide maps that outlast ResetAssets, while built
 * templates, kept assets and pending requests belong to the world state and are cleared by it.
 * LoadAssetAsync only queues a request; ProcessAssetRequests later finds the asset, stores it in
 * the request and completes it. Unload operations are queued and completed in the same way.
 */
#include "platform/engine/Resources.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/engine/Console.h"
#include "platform/engine/ContentFaults.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Time.h"
#include "platform/engine/detail/SceneFile.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
namespace
{
std::map<std::string, Resources::TemplateBuilder, std::less<>>& TemplateBuilders()
{
    static std::map<std::string, Resources::TemplateBuilder, std::less<>> builders;
    return builders;
}

std::map<std::string, Resources::AssetLoader, std::less<>>& AddressLoaders()
{
    static std::map<std::string, Resources::AssetLoader, std::less<>> loaders;
    return loaders;
}

// A name fit for a log line: printable, bounded.
std::string Printable(std::string_view name)
{
    std::string out;
    // The name is cut at 200 bytes, and control bytes become '?', so a line break in a name cannot
    // start a log line of its own.
    for (char ch : name.substr(0, 200))
    {
        out += (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ? '?' : ch;
    }
    return out;
}

// Compares resolved paths part by part, so a symbolic link that leads out is noticed and
// "/x/assets2" does not pass for a file in "/x/assets", as it would with a text prefix. A path
// that cannot be resolved counts as outside.
bool InsideFolder(const std::filesystem::path& folder, const std::filesystem::path& file)
{
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
    {
        return false;
    }
    const auto full = std::filesystem::weakly_canonical(file, ec);
    if (ec)
    {
        return false;
    }
    auto b = base.begin();
    auto f = full.begin();
    for (; b != base.end(); ++b, ++f)
    {
        if (b->empty() && std::next(b) == base.end())
        {
            break;  // a trailing separator
        }
        if (f == full.end() || *b != *f)
        {
            return false;
        }
    }
    return true;
}
}  // namespace

Object* AssetRequest::asset() const
{
    // The slot test keeps the request from returning a pointer to an asset that was deleted after
    // the load.
    return asset_ != nullptr && IsObjectSlotAlive(slot_, generation_) ? asset_ : nullptr;
}

void AssetRequest::SetAsset(Object* asset)
{
    asset_ = asset;
    // Copied now, while the asset is alive, because asset() could not read them from a deleted
    // object.
    slot_ = asset != nullptr ? asset->handleSlot() : 0;
    generation_ = asset != nullptr ? asset->handleGeneration() : 0;
}

bool Resources::IsSafeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/')
    {
        return false;
    }
    // A backslash or colon has a special meaning in Windows paths, and a NUL would cut the name
    // short once it is passed on as a C string.
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        name.find(':') != std::string_view::npos)
    {
        return false;
    }
    std::size_t start = 0;
    // Takes one segment a turn: "tables/a.csv" gives "tables", then "a.csv". "a//b" fails on its
    // empty middle segment, while "a..b" passes, since only a segment that is exactly "." or ".."
    // is refused.
    while (start <= name.size())
    {
        const auto slash = name.find('/', start);
        const std::string_view segment =
            name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
        {
            return false;
        }
        if (slash == std::string_view::npos)
        {
            break;
        }
        start = slash + 1;
    }
    return true;
}

std::optional<std::string> Resources::LoadText(std::string_view name)
{
    // This looks at the text of the name alone, before the disk is touched; InsideFolder below
    // covers what only the resolved path can show.
    if (!IsSafeName(name))
    {
        Console::Write(LogLevel::Error, "[ERROR]Resources: refused the resource name '" +
                                            Printable(name) +
                                            "' (it must stay inside the assets folder)");
        return std::nullopt;
    }
    const std::filesystem::path folder = AssetsFolder();
    const std::filesystem::path file = folder / std::filesystem::path(std::string(name));
    std::error_code ec;
    // A missing file is not logged here, so callers can try optional names and report the absence
    // themselves, as RegisterTemplateFile does.
    if (!std::filesystem::is_regular_file(file, ec))
    {
        return std::nullopt;
    }
    if (!InsideFolder(folder, file))
    {
        Console::Write(LogLevel::Error, "[ERROR]Resources: '" + Printable(name) +
                                            "' leads outside the assets folder");
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxTextBytes)
    {
        Console::Write(LogLevel::Error,
                       "[ERROR]Resources: '" + Printable(name) + "' is too large to load");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Keeps only the bytes really read, in case the file became shorter after its size was taken.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

void Resources::RegisterTemplate(std::string name, TemplateBuilder builder)
{
    // Registering a name again replaces the builder, but a template already built from the old one
    // is still returned until ResetAssets clears it.
    TemplateBuilders()[std::move(name)] = std::move(builder);
}

GameObject* Resources::Load(std::string_view name)
{
    WorldState& w = WorldAccess::State();
    if (auto it = w.builtTemplates.find(std::string(name)); it != w.builtTemplates.end())
    {
        return it->second;
    }
    auto builder = TemplateBuilders().find(name);
    if (builder == TemplateBuilders().end())
    {
        return nullptr;
    }
    GameObject* made = GameObject::CreateTemplate(std::string(name));
    WorldAccess::Guard(made, [&] { builder->second(*made); });
    w.builtTemplates.emplace(std::string(name), made);
    return made;
}

bool Resources::RegisterTemplateFile(std::string name, std::string_view file,
                                     TemplateBuilder finish)
{
    const std::optional<std::string> text = LoadText(file);
    if (!text)
    {
        Console::Write(LogLevel::Error, "[ERROR]No template file " + Printable(file));
        return false;
    }
    std::string error;
    std::optional<std::vector<SceneFileNode>> nodes = ParseSceneFile(*text, error);
    if (!nodes || nodes->size() != 1 || (*nodes)[0].isInstance)
    {
        // The parser's message is used only when it returned no nodes. A file that parsed but
        // holds no object, several objects or an instance gets the fixed text.
        ContentFaults::Report(Printable(file), nodes ? "a template file must hold one object" : error);
        return false;
    }
    // Shared so that copies of the builder function point to one parsed tree. It is kept after the
    // build because the template is built again from it after a reset, without reading the file.
    auto root = std::make_shared<const SceneFileNode>(std::move((*nodes)[0]));
    RegisterTemplate(std::move(name),
                     [root, file = Printable(file), finish = std::move(finish)](
                         GameObject& templateObject)
                     {
                         BuildTemplateFile(*root, templateObject, file);
                         if (finish)
                         {
                             finish(templateObject);
                         }
                     });
    return true;
}

void Resources::RegisterAddress(std::string address, AssetLoader loader)
{
    AddressLoaders()[std::move(address)] = std::move(loader);
}

AssetRequestPtr Resources::LoadAssetAsync(std::string address)
{
    auto request = std::make_shared<AssetRequest>();
    // The frame number is stored so that the request cannot complete in the frame it was made.
    WorldAccess::State().pendingAssets.push_back(
        PendingAsset{std::move(address), request, Time::frameCount()});
    return request;
}

Object* Resources::Keep(std::unique_ptr<Object> asset)
{
    // Taken before the move below, which leaves the unique_ptr empty.
    Object* raw = asset.get();
    if (raw != nullptr)
    {
        WorldAccess::State().keptAssets.push_back(std::move(asset));
    }
    return raw;
}

AsyncOperationPtr Resources::UnloadUnusedAssets()
{
    auto op = std::make_shared<AsyncOperation>();
    WorldAccess::State().pendingUnloads.push_back(op);
    return op;
}

void WorldAccess::ProcessAssetRequests()
{
    WorldState& w = State();
    const int frame = Time::frameCount();
    std::vector<PendingAsset> due;
    for (auto it = w.pendingAssets.begin(); it != w.pendingAssets.end();)
    {
        // A request made in frame 10 stays queued throughout frame 10 and is due from frame 11.
        // Due requests are moved to their own list first, because a loader may queue more and
        // change pendingAssets.
        if (it->frameRequested < frame)
        {
            due.push_back(std::move(*it));
            it = w.pendingAssets.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (PendingAsset& p : due)
    {
        Object* asset = nullptr;
        // A registered loader has the last word on its address: if it gives null, neither a
        // template nor a text of that name is tried.
        if (auto loader = AddressLoaders().find(p.address); loader != AddressLoaders().end())
        {
            Guard(nullptr, [&] { asset = loader->second(p.address); });
        }
        else if (GameObject* t = Resources::Load(p.address))
        {
            asset = t;
        }
        else if (std::error_code ec;
                 Resources::IsSafeName(p.address) &&
                 std::filesystem::is_regular_file(AssetsFolder() / p.address, ec))
        {
            // Name and existence are tested before this call, so an address that matches nothing
            // just fails its request and does not make LoadText log a refused name.
            if (auto text = Resources::LoadText(p.address))
            {
                asset = Resources::Keep(std::make_unique<TextAsset>(p.address, std::move(*text)));
            }
        }
        // The asset has to be in place before Complete, since a waiting routine may read it as
        // soon as the request is done.
        p.request->SetAsset(asset);
        p.request->Complete(asset != nullptr);
    }
    // Moved out first, so an operation queued while these complete waits for the next pass.
    auto unloads = std::move(w.pendingUnloads);
    w.pendingUnloads.clear();
    for (auto& op : unloads)
    {
        op->Complete(true);
    }
}

void WorldAccess::ResetAssets()
{
    WorldState& w = State();
    // Requests dropped here are not completed. Clearing keptAssets deletes the assets, which
    // releases their slots, so a finished request that is still held returns null for them.
    w.pendingAssets.clear();
    w.pendingUnloads.clear();
    w.builtTemplates.clear();
    w.keptAssets.clear();
}

}  // namespace Engine
