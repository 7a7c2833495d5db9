#pragma once
// The services hub on the persistent services object: the messenger, the datasets by the name
// of their object, every table read with the server's tuning overlay, a small disk cache of
// downloaded images, and the question whether the tuning changed since the tables were loaded.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/ParseCsv.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/image/Image.h"

namespace Kv4
{
class Dataset;
class ServerMessenger;

// The tuning signature: the "ts" and "hash" members of the tuning dataset's "tuning" section.
class TuningHelper
{
public:
    explicit TuningHelper(const Dataset* tuning) : dset(tuning) {}

    const Dataset* dset;
    std::int64_t lastPublishTimestamp = 0;
    std::string lastHash;

    // Both keep their last value while the section is missing or the dataset not ready.
    std::int64_t GetPublishTimestamp();
    std::string GetHash();
    // "{ts}:{hash}", formatted again only when either moved: it is asked for every frame.
    const std::string& GetSignature();

private:
    // Whether GetHash would answer `hash`, read without copying the cell where it can be.
    bool HashReads(const std::string& hash);

    bool formatted_ = false;
    std::int64_t signatureTs_ = 0;
    std::string signatureHash_;
    std::string signature_;
};

class Meta : public Engine::Component
{
public:
    static constexpr std::string_view PrefCacheExpiryPrefix = "cachets";
    static constexpr std::string_view TextureSuffix = ".tex";
    static constexpr std::int32_t NeverExpireCache = -1000;

    Meta();
    ~Meta() override;

    // The hub claimed by the first one that woke; null when there is none.
    static Meta* Instance() { return instance_.get(); }
    bool Started = false;
    Engine::Handle<ServerMessenger> Messenger;
    // The tuning record, set when the services object is assembled; may be absent.
    Engine::Handle<Dataset> tuningData;
    std::string lastTuningSig;
    std::int64_t lastTuningChange = 0;

    // The dataset on the object of that name (the game uses "user data"); an unknown name is
    // logged and gives null.
    Dataset* FindDataSet(std::string_view name) const;

    // Reads the text resource "tables/<name>.csv" and hands the table reader to `method`, with
    // the tuning overlay of the hub's tuning record when `withTuning` is set and there is one.
    // False, silently, when there is no such resource.
    static bool LoadCsv(std::string_view name, const Parse::ParseCsvMethod& method,
                        bool withTuning = true);
    // Reports a table cut short (its last row ends before the header's last column with no
    // line end, or a quoted field never closes) as a content fault of `file`: it still reads,
    // with defaults for what is gone, but no run is played with it.
    static void CheckTableText(const std::string& file, std::string_view text);

    // True when the tuning signature differs from the one recorded last; `clear` records it.
    bool SyncDirtyTuning(bool clear);

    // 32 lower-case hexadecimal digits of the MD5 of the text's bytes.
    static std::string ComputeMd5(std::string_view text);

    // The cached image of an address, or null when missing, expired or undecodable.
    std::shared_ptr<Image::Rgba> GetFromTextureCache(std::string_view address) const;
    // Stores the image as PNG; `expireMinutes` NeverExpireCache keeps it for ever.
    void AddTextureToCache(std::string_view address, const Image::Rgba* image,
                           std::int32_t expireMinutes) const;

    // Indexes the datasets again (after datasets were added below the hub).
    void IndexDatasets();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void OnTuningSignal();

    static inline Engine::Handle<Meta> instance_;
    std::map<std::string, Engine::Handle<Dataset>, std::less<>> _datasets;
    std::unique_ptr<TuningHelper> tuningHelper_;
    std::uint64_t tuningSignalHandle_ = 0;
};

}  // namespace Kv4
