/*
 * Reads masks from text files and builds the objects that draw them. RegisterAddresses only scans
 * the folder and registers a loader under each file's stem; a file is read when its loader is
 * called. The loader passes the text to Parse, which cuts it into lines and words, and ReadEntry
 * stores each entry in the mask. CreateObject can then be called on the mask any number of times,
 * because it changes nothing in it.
 */
#include "enemies/MaskAsset.h"

#include <filesystem>
#include <system_error>

#include "foundation/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Paths.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace
{
constexpr std::size_t kMaxLines = 64;
constexpr std::size_t kMaxFiles = 256;

// Needs at least one word. The word counts include the key, so a texture line has 4. False makes
// Parse log the line; when a key comes twice, the later entry replaces the earlier one.
bool ReadEntry(MaskAsset& mask, const std::vector<std::string_view>& w)
{
    using Engine::Invariant::Style;
    if (w[0] == "texture" && w.size() == 4)
    {
        int width = 0;
        int height = 0;
        // Both numbers are read before the texture is made, so a bad size leaves the mask as it
        // was.
        if (!Engine::Invariant::TryParseInt32(w[2], width, Style::Strict) ||
            !Engine::Invariant::TryParseInt32(w[3], height, Style::Strict))
        {
            return false;
        }
        mask._texture = std::make_shared<Render::Texture>(std::string(w[1]), width, height);
        return true;
    }
    if (w[0] == "material" && w.size() == 3)
    {
        mask._baseMaterial =
            std::make_shared<Render::Material>(std::string(w[1]), std::string(w[2]));
        return true;
    }
    if (w[0] == "showHead" && w.size() == 2)
    {
        return Engine::PropertyText::ReadFlag(w[1], mask._showHead);
    }
    if (w[0] == "effect" && w.size() == 2)
    {
        Engine::GameObject* effect = Engine::Resources::Load(w[1]);
        // A missing effect is no malformed line: the mask stays usable and simply has no effect.
        if (effect == nullptr)
        {
            Kv4::Debug::LogWarningf("Mask {0}: no effect template '{1}'", mask.name(), w[1]);
        }
        mask._zombieEffectPrefab = effect;
        return true;
    }
    return false;
}
}  // namespace

std::unique_ptr<MaskAsset> MaskAsset::Parse(std::string name, std::string_view text)
{
    auto mask = std::make_unique<MaskAsset>(std::move(name));
    // The headless build draws nothing: the mesh is an empty one of the mask's own.
    mask->_mesh = std::make_shared<Render::Mesh>();
    std::size_t lineNumber = 0;
    while (!text.empty() && lineNumber < kMaxLines)
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line break; the rest is then emptied, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        // The comment is cut off before the words are counted, so "showHead true # note" still has
        // the two words its entry needs.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> words = Engine::Invariant::SplitWords(line);
        // Blank lines and pure comment lines give no words. They must be kept from ReadEntry,
        // which looks at the first word unasked.
        if (!words.empty() && !ReadEntry(*mask, words))
        {
            Kv4::Debug::LogErrorf("Mask {0} line {1}: cannot read \"{2}\"", mask->name(),
                                  lineNumber, line);
        }
    }
    // Text is left over only when the line limit ended the loop.
    if (!text.empty())
    {
        Kv4::Debug::LogErrorf("Mask {0}: lines after {1} are ignored", mask->name(), kMaxLines);
    }
    // Tested after the last line, so the entries may stand in any order.
    if (!mask->_texture || !mask->_baseMaterial)
    {
        Kv4::Debug::LogErrorf("Mask {0} needs a texture and a material", mask->name());
        return nullptr;
    }
    return mask;
}

Engine::GameObject* MaskAsset::CreateObject(std::string name, Engine::Transform* parent) const
{
    Engine::GameObject* mask = Engine::GameObject::Create(std::move(name));
    mask->AddComponent<Render::MeshFilter>()->SetMesh(_mesh);
    auto* renderer = mask->AddComponent<Render::MeshRenderer>();
    if (_baseMaterial)
    {
        // Each object gets its own copy; setting the texture on the base material itself would
        // change it for every other user.
        auto material = std::make_shared<Render::Material>(*_baseMaterial);
        material->SetMainTexture(_texture);
        renderer->SetSharedMaterial(material);
    }
    renderer->SetShadowCasting(false);
    renderer->SetReceiveShadows(false);
    renderer->SetLightProbeUsage(Render::LightProbeUsage::BlendProbes);
    renderer->SetReflectionProbeUsage(Render::ReflectionProbeUsage::Off);
    mask->transform()->SetParent(parent, false);
    return mask;
}

void MaskAsset::RegisterAddresses()
{
    // With an error code a missing folder throws nothing: the loop is skipped and the error is
    // logged below.
    std::error_code error;
    const std::filesystem::path folder = Engine::AssetsFolder() / kFolder;
    std::filesystem::directory_iterator it(folder, error);
    std::size_t files = 0;
    for (; !error && it != std::filesystem::directory_iterator() && files < kMaxFiles;
         it.increment(error))
    {
        const std::filesystem::path& path = it->path();
        const std::string name = path.stem().string();
        if (path.extension() != kExtension || !Engine::Resources::IsSafeName(name))
        {
            continue;
        }
        // Only accepted files count towards the limit; other files in the folder use up none of
        // it.
        ++files;
        Engine::Resources::RegisterAddress(
            name,
            [](const std::string& address) -> Engine::Object*
            {
                // The path is rebuilt from the address, so the loader captures nothing: "skull"
                // reads masks/skull.mask.
                const std::string file =
                    std::string(kFolder) + "/" + address + std::string(kExtension);
                const auto text = Engine::Resources::LoadText(file);
                if (!text)
                {
                    Kv4::Debug::LogErrorf("Mask {0}: no file {1}", address, file);
                    return nullptr;
                }
                return Engine::Resources::Keep(Parse(address, *text));
            });
    }
    if (error)
    {
        Kv4::Debug::LogErrorf("No mask folder {0}: {1}", folder.string(), error.message());
    }
}
