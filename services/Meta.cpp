/*
 * Joins the hub's three jobs: reading tables through the tuning overlay, answering whether the
 * tuning moved, and keeping downloaded images on disk. Awake claims the static instance, and Start
 * finds the messenger, subscribes to its tuning signal and indexes the datasets. LoadCsv is static
 * and takes the tuning record from that instance, so a table read before a hub has woken comes
 * straight from the file. A signal runs a sync on the tuning dataset, and its answer empties the
 * recorded signature, which makes the next SyncDirtyTuning report a change. Image files and their
 * expiry preferences share one key, the MD5 of the address.
 */
#include "services/Meta.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/ClientStats.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "foundation/TimeHelper.h"
#include "platform/crypto/Md5.h"
#include "platform/engine/Console.h"
#include "platform/engine/ContentFaults.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/prefs/Prefs.h"
#include "services/Dataset.h"
#include "services/MetaCsvTuner.h"
#include "services/ServerMessenger.h"

namespace Kv4
{
namespace
{
// Whole minutes, because the expiry is stored as an int preference: a 32-bit count of milliseconds
// would run out after about 24 days.
std::int64_t ClientMinutes()
{
    return TimeHelper::clientTime() / 60000;
}

std::string ExpiryKey(const std::string& key)
{
    return std::string(Meta::PrefCacheExpiryPrefix) + key;
}

// The key is a hexadecimal digest, so slashes or other special characters of an address never
// reach the file name.
std::filesystem::path CacheFile(const std::filesystem::path& folder, const std::string& key)
{
    return folder / (key + std::string(Meta::TextureSuffix));
}
}  // namespace

// ---- tuning signature ----

std::int64_t TuningHelper::GetPublishTimestamp()
{
    if (dset != nullptr && dset->ready)
    {
        if (const DataSection* section = dset->GetSection("tuning"))
        {
            // A section that is there but has no "ts" gives 0, not the older value; the older
            // value is only kept while the section itself cannot be read.
            std::int64_t ts = 0;
            section->Get("ts", ts, 0);
            lastPublishTimestamp = ts;
        }
    }
    return lastPublishTimestamp;
}

std::string TuningHelper::GetHash()
{
    if (dset != nullptr && dset->ready)
    {
        if (const DataSection* section = dset->GetSection("tuning"))
        {
            std::string hash;
            section->Get("hash", hash, "");
            lastHash = hash;
        }
    }
    return lastHash;
}

bool TuningHelper::HashReads(const std::string& hash)
{
    const DataSection* section =
        dset != nullptr && dset->ready ? dset->GetSection("tuning") : nullptr;
    if (section == nullptr)
    {
        // Without a readable section GetHash would answer its last value, so that is what gets
        // compared.
        return lastHash == hash;
    }
    const DataValue* cell = section->Get("hash");
    const auto* text = cell != nullptr && cell->type == DataType::Str
                           ? std::get_if<std::string>(&cell->value)
                           : nullptr;
    // A text cell is compared in place. A cell of another type goes through GetHash, so that both
    // ways see the same conversion.
    return text != nullptr ? *text == hash : GetHash() == hash;
}

// The reference points at the member, so its text changes when a later call formats again; copy it
// to keep it. A ts of 1700 and a hash of "ab" give "1700:ab".
const std::string& TuningHelper::GetSignature()
{
    const std::int64_t ts = GetPublishTimestamp();
    // The formatted_ flag matters for the first call: a ts of 0 and an empty hash equal the
    // initial fields, and without the flag the answer would be empty text instead of "0:".
    if (!formatted_ || ts != signatureTs_ || !HashReads(signatureHash_))
    {
        signatureHash_ = GetHash();
        signatureTs_ = ts;
        signature_ = Engine::Format("{0}:{1}", ts, signatureHash_);
        formatted_ = true;
    }
    return signature_;
}

// ---- the hub ----

Meta::Meta() = default;

Meta::~Meta() = default;

void Meta::Awake()
{
    // The first hub stays in charge; a second one only logs and leaves the instance as it is.
    if (instance_)
    {
        Engine::Console::Write(Engine::LogLevel::Error, "Too many Meta instances exist");
        return;
    }
    instance_ = this;
}

void Meta::OnDestroy()
{
    // A second hub that was turned away in Awake is destroyed too, and it must not clear the claim
    // of the first.
    if (instance_.get() == this)
    {
        instance_.Reset();
    }
    if (ServerMessenger* m = Messenger.get())
    {
        m->onTuningDataChanged.Remove(tuningSignalHandle_);
    }
    tuningSignalHandle_ = 0;
}

void Meta::Start()
{
    Messenger = GetComponent<ServerMessenger>();
    if (ServerMessenger* m = Messenger.get())
    {
        // The callback holds a handle instead of a bare this, so a signal that finds the hub gone
        // does nothing.
        Engine::Handle<Meta> self(this);
        tuningSignalHandle_ = m->onTuningDataChanged.Add(
            [self]
            {
                if (Meta* hub = self.get())
                {
                    hub->OnTuningSignal();
                }
            });
    }
    IndexDatasets();
    ClientStats::FindOrCreateWatchdog(Messenger ? Messenger->clientStats() : nullptr);
    // Set last: whoever sees Started true finds the messenger looked up and the datasets indexed.
    Started = true;
}

void Meta::IndexDatasets()
{
    _datasets.clear();
    std::vector<Dataset*> found;
    gameObject()->GetComponentsInChildren<Dataset>(found, true);
    for (Dataset* d : found)
    {
        // emplace keeps the first dataset found under a name; a later one with the same name is
        // not indexed.
        _datasets.emplace(d->name(), d);
    }
}

Dataset* Meta::FindDataSet(std::string_view name) const
{
    const auto it = _datasets.find(name);
    // An entry whose handle gives null is logged and answered like an unknown name.
    Dataset* d = it != _datasets.end() ? it->second.get() : nullptr;
    if (d == nullptr)
    {
        Debug::LogErrorf("Meta: no dataset named {0}", name);
    }
    return d;
}

// Walks the text once, counting the fields of the current record. The first record sets the column
// count and only the last one is compared with it. With the header "id,hp,name", a final "7,20"
// without a line end is reported as 2 of 3 columns, while "7,20,a" passes.
void Meta::CheckTableText(const std::string& file, std::string_view text)
{
    std::size_t columns = 0;
    std::size_t fields = 1;
    int line = 1;
    // Kept apart from line because a quoted field may span several lines; the report names the
    // line where the record starts.
    int recordLine = 1;
    bool quoted = false;
    bool header = true;
    for (const char c : text)
    {
        if (c == '"')
        {
            // A doubled quote inside a quoted field flips the state twice and so changes nothing.
            // Commas and line ends between quotes belong to the field.
            quoted = !quoted;
        }
        else if (c == ',' && !quoted)
        {
            ++fields;
        }
        else if (c == '\n')
        {
            ++line;
            if (!quoted)
            {
                if (header)
                {
                    columns = fields;
                    header = false;
                }
                fields = 1;
                recordLine = line;
            }
        }
    }
    const bool ended = text.empty() || text.back() == '\n';
    // Tested before the column count, since an open quote swallows all commas and line ends after
    // it and makes that count meaningless.
    if (quoted)
    {
        Engine::ContentFaults::Report(Engine::Format("{0} line {1}", file, recordLine),
                                      "a quoted field is never closed: the table is cut short");
    }
    else if (!ended && !header && fields < columns)
    {
        Engine::ContentFaults::Report(
            Engine::Format("{0} line {1}", file, recordLine),
            Engine::Format("the last row ends after {0} of {1} columns: the table is cut short",
                           fields, columns));
    }
}

bool Meta::LoadCsv(std::string_view name, const Parse::ParseCsvMethod& method, bool withTuning)
{
    const std::string file = "tables/" + std::string(name) + ".csv";
    const std::optional<std::string> text = Engine::Resources::LoadText(file);
    if (!text)
    {
        return false;
    }
    CheckTableText(file, *text);
    // Wraps the caller's method so that the garbled-number report is in place before the first
    // cell is read. The file name and the method are captured by reference, so the reader must not
    // be kept beyond this call.
    const Parse::ParseCsvMethod checked = [&](ParseCsv& csv)
    {
        csv.onGarbledNumber = [&file](int line, std::string_view field)
        {
            Engine::ContentFaults::Report(Engine::Format("{0} line {1}", file, line),
                                          Engine::Format("'{0}' is not a number", field));
        };
        method(csv);
    };
    const Meta* hub = Instance();
    const Dataset* tuning = hub != nullptr ? hub->tuningData.get() : nullptr;
    if (withTuning && tuning != nullptr)
    {
        // A new overlay for each read, because it carries the position within the current row.
        MetaCsvTuner tuner(tuning, name);
        Parse::CsvText(*text, &tuner, checked);
    }
    else
    {
        Parse::CsvText(*text, nullptr, checked);
    }
    // True only says that the resource exists; content faults are reported separately and do not
    // change the answer.
    return true;
}

// Without `clear` the answer stays true on each call until a call with `clear` records the
// signature. A signature always holds a colon and so never equals the empty text, which makes the
// first call with a tuning record report a change.
bool Meta::SyncDirtyTuning(bool clear)
{
    const Dataset* tuning = tuningData.get();
    if (tuning == nullptr)
    {
        return false;
    }
    // The dataset has not moved, yet the signatures can still differ: an earlier call did not
    // record the new one, or a sync answer emptied the recorded one.
    if (tuning->lastChange == lastTuningChange && tuningHelper_)
    {
        const std::string& sig = tuningHelper_->GetSignature();
        if (sig == lastTuningSig)
        {
            return false;
        }
        // Recorded here too: a re-sync that changed nothing must not report a change on every
        // frame (the front end reloads all tables each time it hears one).
        if (clear)
        {
            lastTuningSig = sig;
        }
        return true;
    }
    lastTuningChange = tuning->lastChange;
    // A helper is bound to one dataset and remembers its last values, so another dataset needs a
    // new helper.
    if (!tuningHelper_ || tuningHelper_->dset != tuning)
    {
        tuningHelper_ = std::make_unique<TuningHelper>(tuning);
    }
    const std::string& sig = tuningHelper_->GetSignature();
    if (sig == lastTuningSig)
    {
        return false;
    }
    if (clear)
    {
        lastTuningSig = sig;
    }
    return true;
}

void Meta::OnTuningSignal()
{
    Dataset* tuning = tuningData.get();
    if (tuning == nullptr)
    {
        return;
    }
    Engine::Handle<Meta> self(this);
    tuning->Execute("kv4sync", nullptr,
                    [self](const std::string&, const Dataset::ResultMap&,
                           const std::vector<Dataset::DataChange>&)
                    {
                        if (Meta* hub = self.get())
                        {
                            // Emptied rather than compared, so one change is reported after a sync
                            // even if ts and hash came back the same.
                            hub->lastTuningSig.clear();
                        }
                    });
}

std::string Meta::ComputeMd5(std::string_view text)
{
    return Crypto::Md5Hex(text);
}

// ---- image cache ----

std::shared_ptr<Image::Rgba> Meta::GetFromTextureCache(std::string_view address) const
{
    const std::string key = ComputeMd5(address);
    // A missing preference reads as 0, and NeverExpireCache is negative; both skip the check
    // below. With an expiry of 500 the image is still served in minute 500 and refused from minute
    // 501.
    const int expiry = Prefs::GetInt(ExpiryKey(key), 0);
    if (expiry > 0 && expiry < ClientMinutes())
    {
        return nullptr;
    }
    const std::filesystem::path folder = Engine::TemporaryCacheFolder();
    if (folder.empty())
    {
        return nullptr;
    }
    const std::filesystem::path file = CacheFile(folder, key);
    std::error_code ec;
    // The error_code form does not throw, and a file that is not there is an ordinary miss, so
    // nothing is logged.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
    {
        return nullptr;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > Image::kMaxFileBytes)
    {
        Debug::LogErrorf("Exception when reading texture from cache: {0}", "file is too large");
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Fails as well when the file holds fewer bytes than its size said a moment ago.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    {
        Debug::LogErrorf("Exception when reading texture from cache: {0}", std::strerror(errno));
        return nullptr;
    }
    std::optional<Image::Rgba> image = Image::Decode(bytes);
    if (!image)
    {
        Debug::LogErrorf("Meta: could not load texture from cache: {0}", address);
        return nullptr;
    }
    return std::make_shared<Image::Rgba>(std::move(*image));
}

void Meta::AddTextureToCache(std::string_view address, const Image::Rgba* image,
                             std::int32_t expireMinutes) const
{
    if (image == nullptr)
    {
        return;
    }
    const std::filesystem::path folder = Engine::TemporaryCacheFolder();
    if (folder.empty())
    {
        return;
    }
    std::string why;
    // Encoded before the file is opened: an image that cannot be encoded leaves the earlier cache
    // file untouched.
    const std::optional<std::vector<std::uint8_t>> png = Image::EncodePng(*image, &why);
    if (!png)
    {
        Debug::LogErrorf("Exception when saving texture to cache: {0}", why);
        return;
    }
    const std::string key = ComputeMd5(address);
    std::error_code ec;
    // The result is not looked at, because a folder that could not be made shows up as a failure
    // of open just below.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = CacheFile(folder, key);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int failure = fd < 0 ? errno : 0;
    // write may take fewer bytes than offered. If 600 of 1000 are taken, the next round offers the
    // remaining 400 from offset 600.
    for (std::size_t done = 0; failure == 0 && done < png->size();)
    {
        const ssize_t n = ::write(fd, png->data() + done, png->size() - done);
        if (n <= 0)
        {
            // A write of zero bytes sets no errno and would repeat without end, so it is turned
            // into an I/O error.
            failure = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The file is closed after a failed write too. An error of close counts, as it can bring a
    // delayed write error, but it never hides an earlier one.
    if (fd >= 0 && ::close(fd) != 0 && failure == 0)
    {
        failure = errno;
    }
    if (failure != 0)
    {
        // A denied folder and a full disk are expected on devices and not worth a report.
        if (failure != EACCES && failure != EPERM && failure != ENOSPC && failure != EDQUOT)
        {
            Debug::LogErrorf("Exception when saving texture to cache: {0}", std::strerror(failure));
        }
        return;
    }
    // 30 minutes stored in minute 500 give 530. This comes after the file is complete, so a failed
    // write leaves the earlier expiry as it was.
    const std::int64_t stored =
        expireMinutes == NeverExpireCache ? NeverExpireCache : expireMinutes + ClientMinutes();
    Prefs::SetInt(ExpiryKey(key), static_cast<int>(stored));
    Prefs::Save();
}

}  // namespace Kv4
