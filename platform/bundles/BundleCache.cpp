#include "platform/bundles/BundleCache.h"

#include <fstream>

#include "platform/crypto/Md5.h"
#include "platform/engine/Console.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"

namespace Bundles
{
namespace fs = std::filesystem;

namespace
{
// The deepest valid bundle nests four containers (root object, asset list, manifest asset, its
// bundles map), so this leaves room to spare.
constexpr std::size_t kMaxDepth = 8;
constexpr std::string_view kFilePrefix = "file://";

struct Settings
{
    // Empty means the default folder, which Cache::folder() works out on each call.
    fs::path folder;
    std::string caFile;
};

Settings& TheSettings()
{
    static Settings s;
    return s;
}

void LogError(const std::string& text)
{
    Engine::Console::Write(Engine::LogLevel::Error, "[ERROR]Bundles: " + text);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Hashing the address gives a directory name of fixed length without slashes or other characters a
// path could trip over. Version number 5 ends up as 31 zeros, a 5 and ".bundle" inside that
// directory.
fs::path FileFor(std::string_view url, const Hash128& version)
{
    return Cache::folder() / Crypto::Md5Hex(url) / (version.ToString() + ".bundle");
}

// Reads a whole file of at most `limit` bytes.
std::optional<std::string> ReadLimited(const fs::path& file, std::uint64_t limit,
                                       std::string& error)
{
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. An
    // empty file reads successfully as empty text.
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec)
    {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    if (size > limit)
    {
        error = file.string() + " is too large";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
    {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    return text;
}

// Writing under a .part name and renaming keeps other readers from finding a half-written file
// under the final name. A .part left by an earlier failure is simply truncated.
bool WriteFile(const fs::path& file, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // The block below closes the stream, and so flushes it, before the rename.
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out)
        {
            return false;
        }
    }
    fs::rename(part, file, ec);
    return !ec;
}

// Turns one JSON entry into an engine object, or returns null with the reason in error. A missing
// member and one that is not a string are treated alike.
std::shared_ptr<Engine::Object> ReadAsset(const Json::Value& a, std::string& error)
{
    const std::string* type = a.Find("type") != nullptr ? a.Find("type")->GetString() : nullptr;
    const std::string* name = a.Find("name") != nullptr ? a.Find("name")->GetString() : nullptr;
    if (type == nullptr || name == nullptr)
    {
        error = "an asset without a type or name";
        return nullptr;
    }
    if (*type == "text")
    {
        const Json::Value* text = a.Find("text");
        if (text == nullptr || text->GetString() == nullptr)
        {
            error = "text asset " + *name + " has no text";
            return nullptr;
        }
        return std::make_shared<Engine::TextAsset>(*name, *text->GetString());
    }
    if (*type == "manifest")
    {
        const Json::Value* bundles = a.Find("bundles");
        if (bundles == nullptr || !bundles->IsObject())
        {
            error = "manifest " + *name + " lists no bundles";
            return nullptr;
        }
        std::vector<std::pair<std::string, Hash128>> list;
        // One unparsable hash rejects the whole manifest, so callers never see a partial list.
        for (const Json::Member& m : bundles->members())
        {
            const std::string* text = m.value.GetString();
            const auto hash = text != nullptr ? Hash128::Parse(*text) : std::nullopt;
            if (!hash)
            {
                error = "manifest " + *name + " has a bad hash for " + m.key;
                return nullptr;
            }
            list.emplace_back(m.key, *hash);
        }
        return std::make_shared<Manifest>(*name, std::move(list));
    }
    error = "asset " + *name + " of unknown type " + *type;
    return nullptr;
}
}  // namespace

// ---- Hash128 ----

std::optional<Hash128> Hash128::Parse(std::string_view text)
{
    if (text.size() != 32)
    {
        return std::nullopt;
    }
    Hash128 h;
    for (std::size_t i = 0; i < 32; ++i)
    {
        const int d = HexDigit(text[i]);
        if (d < 0)
        {
            return std::nullopt;
        }
        // The first 16 digits fill hi and the last 16 fill lo, each digit shifting the half left
        // by four bits. Text of 30 zeros followed by "1f" gives hi 0 and lo 1 * 16 + 15 = 31.
        std::uint64_t& half = i < 16 ? h.hi : h.lo;
        half = (half << 4) | static_cast<std::uint64_t>(d);
    }
    return h;
}

std::string Hash128::ToString() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(32, '0');
    // Counts hex digits from the low end and writes both halves backwards. With lo = 31, i = 0
    // puts 'f' at index 31 and i = 1 puts '1' at index 30; the prefilled length keeps leading
    // zeros, which Parse requires.
    for (int i = 0; i < 16; ++i)
    {
        out[static_cast<std::size_t>(15 - i)] = kDigits[(hi >> (4 * i)) & 0xF];
        out[static_cast<std::size_t>(31 - i)] = kDigits[(lo >> (4 * i)) & 0xF];
    }
    return out;
}

// ---- Manifest and Bundle ----

Hash128 Manifest::GetAssetBundleHash(std::string_view fileName) const
{
    // Linear search in manifest order; if a name is listed twice, the first entry wins.
    for (const auto& [name, hash] : bundles_)
    {
        if (name == fileName)
        {
            return hash;
        }
    }
    return {};
}

std::vector<std::string> Manifest::GetAllAssetBundles() const
{
    std::vector<std::string> names;
    for (const auto& entry : bundles_)
    {
        names.push_back(entry.first);
    }
    return names;
}

void Bundle::Unload(bool)
{
    assets_.clear();
}

// All or nothing: a single asset that ReadAsset rejects makes the whole bundle null. The error
// pointer is optional, so reasons are gathered in a local string first.
std::shared_ptr<Bundle> Bundle::Open(std::string_view text, std::string* error)
{
    std::string why;
    const auto root = Json::Parse(text, {Cache::kMaxBundleBytes, kMaxDepth}, &why);
    const Json::Value* assets = root ? root->Find("assets") : nullptr;
    if (assets == nullptr || !assets->IsArray())
    {
        if (error != nullptr)
        {
            *error = root ? "no asset list" : "not a bundle: " + why;
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<Engine::Object>> list;
    for (const Json::Value& a : assets->items())
    {
        auto asset = ReadAsset(a, why);
        if (!asset)
        {
            if (error != nullptr)
            {
                *error = why;
            }
            return nullptr;
        }
        list.push_back(std::move(asset));
    }
    return std::make_shared<Bundle>(std::move(list));
}

// ---- Request ----

namespace
{
// What the transfer thread hands back; written before `done` is set.
struct Outcome
{
    // Set last by whoever finishes the request. The accessors check it before reading the plain
    // fields below, which therefore need no lock.
    std::atomic<bool> done{false};
    bool networkError = false;
    std::string error;
    std::uint64_t bytes = 0;
};
}  // namespace

struct Request::State
{
    std::string url;
    fs::path file;
    bool sent = false;
    bool opened = false;
    std::shared_ptr<Bundle> bundle;
    // Shared with the download callback, so the callback can still write its result if the Request
    // has gone away.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::unique_ptr<Net::HttpClient> client;
};

Request::Request(std::shared_ptr<State> state) : state_(std::move(state)) {}

Request::~Request()
{
    Dispose();
}

void Request::Send()
{
    State& s = *state_;
    if (s.sent)
    {
        return;
    }
    s.sent = true;
    Outcome& o = *s.outcome;
    std::error_code ec;
    // A cache hit finishes with no error and zero downloaded bytes.
    if (fs::is_regular_file(s.file, ec))
    {
        o.done.store(true);
        return;
    }
    if (std::string_view(s.url).starts_with(kFilePrefix))
    {
        const auto text =
            ReadLimited(s.url.substr(kFilePrefix.size()), Cache::kMaxBundleBytes, o.error);
        if (!text)
        {
            o.networkError = true;
        }
        else if (!WriteFile(s.file, *text))
        {
            o.networkError = true;
            o.error = "cannot write " + s.file.string();
        }
        else
        {
            o.bytes = text->size();
        }
        o.done.store(true);
        return;
    }
    // The download writes its .part file into this directory, so it has to exist first.
    fs::create_directories(s.file.parent_path(), ec);
    Net::HttpRequestOptions options;
    options.caFile = TheSettings().caFile;
    options.maxBytes = Cache::kMaxBundleBytes;
    s.client = std::make_unique<Net::HttpClient>();
    const fs::path part = s.file.string() + ".part";
    // The callback captures copies of the paths and the shared outcome, not the Request or its
    // State. It renames or removes the .part file before setting done, so a poller that sees done
    // can open the final file straight away.
    s.client->Download(s.url, part, options, nullptr,
                       [outcome = s.outcome, part, file = s.file](const Net::HttpResult& r)
                       {
                           outcome->networkError = r.networkError || r.cancelled;
                           outcome->error = r.error;
                           outcome->bytes = r.bytesReceived;
                           std::error_code e;
                           if (r.ok())
                           {
                               fs::rename(part, file, e);
                           }
                           else
                           {
                               fs::remove(part, e);
                           }
                           outcome->done.store(true);
                       });
}

bool Request::isDone() const
{
    return state_->outcome->done.load();
}

bool Request::networkError() const
{
    return isDone() && state_->outcome->networkError;
}

const std::string& Request::error() const
{
    // Returned by reference while the request is unfinished, so it must outlive the call.
    static const std::string none;
    return isDone() ? state_->outcome->error : none;
}

std::uint64_t Request::downloadedBytes() const
{
    return isDone() ? state_->outcome->bytes : 0;
}

std::shared_ptr<Bundle> Request::bundle()
{
    State& s = *state_;
    if (!isDone() || s.opened)
    {
        return s.bundle;
    }
    // Set before the attempt, so a failure is not retried: later calls return the stored null
    // instead of reading and logging again.
    s.opened = true;
    // An error text without the network flag also means there is no bundle to open.
    if (s.outcome->networkError || !s.outcome->error.empty())
    {
        return nullptr;
    }
    std::string error;
    const auto text = ReadLimited(s.file, Cache::kMaxBundleBytes, error);
    if (text)
    {
        s.bundle = Bundle::Open(*text, &error);
    }
    if (!s.bundle)
    {
        LogError(s.url + ": " + error);
        std::error_code ec;
        fs::remove(s.file, ec);  // a damaged copy must not answer later requests
    }
    return s.bundle;
}

// May be called repeatedly, as the destructor does after an explicit call, because resetting an
// empty pointer does nothing. The state itself stays, so isDone() and error() keep working.
void Request::Dispose()
{
    state_->client.reset();
    state_->bundle.reset();
}

// ---- Cache ----

bool Cache::ready()
{
    std::error_code ec;
    fs::create_directories(folder(), ec);
    // create_directories returns false for a folder that already exists, so the answer comes from
    // this check instead.
    return fs::is_directory(folder(), ec);
}

bool Cache::IsVersionCached(std::string_view url, const Hash128& version)
{
    std::error_code ec;
    return fs::is_regular_file(FileFor(url, version), ec);
}

std::shared_ptr<Request> Cache::GetAssetBundle(std::string url, const Hash128& version)
{
    auto state = std::make_shared<Request::State>();
    // Must come before the move below, which takes the address out of url.
    state->file = FileFor(url, version);
    state->url = std::move(url);
    // The constructor is private and open to Cache as a friend, which std::make_shared could not
    // use.
    return std::shared_ptr<Request>(new Request(std::move(state)));
}

std::shared_ptr<Request> Cache::GetAssetBundle(std::string url, std::uint32_t version)
{
    return GetAssetBundle(std::move(url), Hash128::FromNumber(version));
}

fs::path Cache::folder()
{
    const Settings& s = TheSettings();
    return s.folder.empty() ? Engine::UserDataFolder() / "bundle-cache" : s.folder;
}

// Requests already made keep the path they were given; only later ones use the new folder.
void Cache::SetFolder(fs::path folder)
{
    TheSettings().folder = std::move(folder);
}

// Read when a download is sent, so it also reaches requests made earlier but not yet sent.
void Cache::SetCaFile(std::string caFile)
{
    TheSettings().caFile = std::move(caFile);
}

}  // namespace Bundles
