/*
 * Answers a request for a picture from the cache folder, or downloads it in a routine of the
 * owner. LoadTexture looks for the file first; a missing or undecodable one leads to Download,
 * which checks the body, stores it re-encoded as PNG and hands over the result. The map of running
 * downloads, keyed by file name like the files themselves, keeps one address from being fetched
 * twice at once. The owner also supplies the certificate settings, so it must outlive the cache.
 */
#include "commerce/LumettaTextureCache.h"

#include <fstream>
#include <system_error>

#include "commerce/LumettaConnectBase.h"
#include "foundation/Debug.h"
#include "platform/engine/Paths.h"
#include "platform/image/Image.h"
#include "platform/net/HttpGet.h"

namespace QuorvaneLumettaSDK
{
namespace
{
// Pictures of the prize service are small; a bigger one is refused before any pixel memory.
constexpr std::uint32_t kMaxPictureSide = 2048;

// A picture of 2048 by 2048 passes; 2049 on either side comes back empty, with the reason in
// `error` for the caller's log line.
std::optional<Image::Rgba> DecodeChecked(const std::string& bytes, std::string& error)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::optional<Image::Rgba> image = Image::Decode({data, bytes.size()}, &error);
    if (image && (image->width > kMaxPictureSide || image->height > kMaxPictureSide))
    {
        error = "picture larger than " + std::to_string(kMaxPictureSide) + " pixels";
        return std::nullopt;
    }
    return image;
}

// The file's bytes when it is a regular file within the limit.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // The size is tested before the buffer is allocated, so an oversized file costs no memory. The
    // limit itself, 4194304 bytes, still passes.
    if (ec || size > LumettaTextureCache::kMaxPictureBytes)
    {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
    {
        return std::nullopt;
    }
    return bytes;
}

bool WriteFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    // The bytes go to a ".part" file beside the target, and the rename then replaces the target in
    // one step. LoadTexture takes the mere existence of the target as a cache hit, so a
    // half-written one must not appear under that name.
    const std::filesystem::path temp = file.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out)
        {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    return !ec;
}
}  // namespace

LumettaTextureCache::LumettaTextureCache(LumettaConnectBase& owner) : owner_(owner) {}

std::filesystem::path LumettaTextureCache::Folder()
{
    return Engine::TemporaryCacheFolder() / "Lumetta";
}

std::string LumettaTextureCache::FileName(const std::string& url)
{
    // FNV-1a: the same value for the same address in every run.
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : url)
    {
        // The unsigned product wraps at 32 bits, as the hash requires. The signed cast below makes
        // a hash of 2166136261 the name "-2128831035"; changing either would orphan the files
        // already stored.
        hash = (hash ^ c) * 16777619u;
    }
    return std::to_string(static_cast<std::int32_t>(hash));
}

bool LumettaTextureCache::downloading(const std::string& url) const
{
    const auto it = running_.find(FileName(url));
    return it != running_.end() && it->second;
}

void LumettaTextureCache::LoadTexture(const std::string& url, Picture defaultTexture,
                                      OnTextureLoaded onLoaded)
{
    std::error_code ec;
    std::filesystem::create_directories(Folder(), ec);
    const std::string name = FileName(url);
    const std::filesystem::path file = Folder() / name;
    if (std::filesystem::exists(file, ec))
    {
        std::string error = "file too large or unreadable";
        const std::optional<std::string> bytes = ReadSmallFile(file);
        std::optional<Image::Rgba> image = bytes ? DecodeChecked(*bytes, error) : std::nullopt;
        if (image)
        {
            if (onLoaded)
            {
                // A cache hit calls back before LoadTexture returns, so the caller must have its
                // own state ready beforehand.
                onLoaded(url, std::make_shared<const Image::Rgba>(std::move(*image)));
            }
            return;
        }
        // A damaged file would give the default picture for ever: it goes, and the picture is
        // fetched again.
        Kv4::Debug::LogWarningf("LumettaTextureCache: dropped the damaged picture of {0}: {1}", url,
                                error);
        std::filesystem::remove(file, ec);
    }
    if (running_[name])
    {
        return;
    }
    running_[name] = true;
    // Download takes its arguments by value because its frame outlives this call and the caller's
    // `url` reference.
    owner_.StartRoutine(Download(url, std::move(defaultTexture), std::move(onLoaded)));
}

Engine::Routine LumettaTextureCache::Download(std::string url, Picture defaultTexture,
                                              OnTextureLoaded onLoaded)
{
    Net::HttpGetOptions options;
    options.caFile = owner_.service().caFile;
    options.caPem = owner_.service().caPem;
    options.maxBodyBytes = kMaxPictureBytes;
    auto get = std::make_unique<Net::HttpGet>(url, Net::HttpGet::Headers{}, options);
    co_await Engine::WaitUntil{[&get] { return get->done(); }};
    // The default picture stands unless a body decodes. A failed download writes no file, so a
    // later request tries again.
    Picture result = defaultTexture;
    if (!get->networkError() && get->status() >= 200 && get->status() < 400)
    {
        std::string error;
        if (std::optional<Image::Rgba> image = DecodeChecked(get->body(), error))
        {
            if (const auto png = Image::EncodePng(*image);
                !png || !WriteFileAtomically(Folder() / FileName(url), *png))
            {
                Kv4::Debug::LogWarningf("LumettaTextureCache: cannot keep the picture of {0}", url);
            }
            result = std::make_shared<const Image::Rgba>(std::move(*image));
        }
        else
        {
            Kv4::Debug::LogWarningf("LumettaTextureCache: {0} is not a picture: {1}", url, error);
        }
    }
    get.reset();
    if (onLoaded)
    {
        onLoaded(url, result);
    }
    // Cleared only after the callback: if the download failed and the callback asks for the same
    // address again, that request ends at the running check instead of starting another download
    // at once.
    running_[FileName(url)] = false;
}

void LumettaTextureCache::DeleteFromCache(const std::string& url)
{
    std::error_code ec;
    std::filesystem::remove(Folder() / FileName(url), ec);
}

}  // namespace QuorvaneLumettaSDK
