/*
 * Keeps typed key/value preferences in a sorted map and moves them to and from one checksummed
 * text file. Loading reads the whole file, walks it with a cursor and fills the map record by
 * record; any mismatch discards everything and renames the file out of the way. Saving builds the
 * full text in memory, writes it to a temporary file beside the target and renames that over it.
 * The free functions at the end run the same operations on one shared store, which is created and
 * loaded under a mutex by the first call that needs it.
 */
#include "platform/prefs/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/engine/Console.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Paths.h"

// File layout (text, every field length-prefixed so any key or value round-trips):
//   holdout-prefs 1\n
//   i <keylen>:<key> <decimal>\n
//   f <keylen>:<key> <shortest float text>\n
//   s <keylen>:<key> <valuelen>:<value>\n
//   end <count> <FNV-1a 64 of every byte before this line, 16 hex digits>\n

namespace Prefs
{
namespace
{
// Compared byte for byte at load, so changing this text makes every existing file count as
// damaged.
constexpr std::string_view kHeader = "holdout-prefs 1\n";
// 32 MiB, or 33554432 bytes; a file of exactly that size is still accepted.
constexpr std::uintmax_t kMaxFileBytes = 32u * 1024u * 1024u;
constexpr int kMaxDamagedCopies = 100;

void LogError(const std::string& text)
{
    Engine::Console::Write(Engine::LogLevel::Error, "[ERROR]Prefs: " + text);
}

std::uint64_t Fnv1a(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes)
    {
        // The cast keeps bytes of 0x80 and above from sign-extending, which would flip the upper
        // bits of the hash where char is signed.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Fills from the last digit backwards, four bits at a time, so the result keeps its leading zeros:
// 0x1f gives 'f' at index 15, '1' at index 14 and '0' in the other fourteen places.
std::string Hex16(std::uint64_t v)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i)
    {
        out[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
        v >>= 4;
    }
    return out;
}

// A cursor over the file text; every read fails softly at the end of the text.
class Reader
{
public:
    // Holds only a view, as do the pieces it returns, so the text must outlive both.
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }

    bool Literal(std::string_view lit)
    {
        // substr throws if pos_ is past the end; each advance in this class is checked first, so
        // pos_ never exceeds the text size.
        if (text_.substr(pos_, lit.size()) != lit)
        {
            return false;
        }
        pos_ += lit.size();
        return true;
    }

    std::optional<char> Char()
    {
        if (AtEnd())
        {
            return std::nullopt;
        }
        return text_[pos_++];
    }

    // Text up to (not including) `stop`, consuming the stop character.
    std::optional<std::string_view> Until(char stop)
    {
        const std::size_t end = text_.find(stop, pos_);
        if (end == std::string_view::npos)
        {
            return std::nullopt;
        }
        const std::string_view out = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return out;
    }

    // "<len>:<bytes>"
    std::optional<std::string_view> Counted()
    {
        const auto len = Until(':');
        std::int64_t n = 0;
        // The length is checked against the bytes left before anything is cut out, so "5:abc" at
        // the end of the text fails instead of giving a short piece. Because the content is
        // counted, it may itself hold spaces, colons or newlines.
        if (!len || len->size() > 10 || !Engine::Invariant::TryParseInt64(*len, n) || n < 0 ||
            static_cast<std::uint64_t>(n) > text_.size() - pos_)
        {
            return std::nullopt;
        }
        const std::string_view out = text_.substr(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return out;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The length is in bytes, not characters, matching what Counted() reads back: "ab" becomes "2:ab"
// and an empty text becomes "0:".
void AppendCounted(std::string& out, std::string_view bytes)
{
    out += Engine::Invariant::ToText(static_cast<std::int64_t>(bytes.size()));
    out += ':';
    out += bytes;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        // write may accept only part of the bytes; the loop drops what was taken and offers the
        // rest, and a call interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads errno at the moment of the call, so it must run before another system call can overwrite
// it.
std::string ErrnoText()
{
    return std::strerror(errno);
}

}  // namespace

Store::Store(std::filesystem::path file) : file_(std::move(file)) {}

void Store::Load()
{
    values_.clear();
    damagedInPlace_ = false;
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
    {
        return;
    }
    const std::uintmax_t bytes = std::filesystem::file_size(file_, ec);
    if (ec)
    {
        SetAsideDamaged("its size cannot be read: " + ec.message());
        return;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (bytes > kMaxFileBytes)
    {
        SetAsideDamaged("it is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    // Asks for exactly the size found above; a file that has shrunk since then fails the read. An
    // empty file passes here and is rejected by Parse for its missing header.
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size())))
    {
        SetAsideDamaged("it cannot be read");
        return;
    }
    std::string reason;
    if (!Parse(text, reason))
    {
        // Parse adds records as it goes, so those read before the fault must be dropped. This
        // comes before the error line, whose listener may read preferences.
        values_.clear();
        SetAsideDamaged(reason);
    }
}

// Succeeds only through the trailer, which makes a file cut off between two records fail too. On
// failure `reason` is set and values_ may be partly filled; the caller clears it.
bool Store::Parse(const std::string& text, std::string& reason)
{
    Reader r(text);
    if (!r.Literal(kHeader))
    {
        reason = "unknown header";
        return false;
    }
    for (;;)
    {
        // Remembered before the trailer is consumed, because the checksum covers the header and
        // records up to this point.
        const std::size_t lineStart = r.pos();
        // No record can be mistaken for the trailer: a record has a space as its second character,
        // where "end " has 'n'.
        if (r.Literal("end "))
        {
            // Trailer: "end <count> <hash>\n", then nothing.
            const auto count = r.Until(' ');
            const auto hash = r.Until('\n');
            std::int64_t n = -1;
            // A negative count turns into a huge unsigned number in the cast and so cannot equal
            // the number of records.
            if (!count || !hash || !Engine::Invariant::TryParseInt64(*count, n) ||
                static_cast<std::uint64_t>(n) != values_.size())
            {
                reason = "record count does not match";
                return false;
            }
            // Compared as text, so the hash must be written as Hex16 writes it, in lower case with
            // leading zeros.
            if (*hash != Hex16(Fnv1a(std::string_view(text).substr(0, lineStart))))
            {
                reason = "checksum does not match";
                return false;
            }
            if (!r.AtEnd())
            {
                reason = "data after the trailer";
                return false;
            }
            return true;
        }
        const auto kind = r.Char();
        if (!kind || !r.Literal(" "))
        {
            reason = "truncated record";
            return false;
        }
        const auto key = r.Counted();
        if (!key || !r.Literal(" "))
        {
            reason = "bad key";
            return false;
        }
        Value v;
        bool ok = false;
        switch (*kind)
        {
            case 'i':
            {
                v.kind = Value::Kind::Int;
                const auto t = r.Until('\n');
                ok = t && Engine::Invariant::TryParseInt32(*t, v.i);
                break;
            }
            case 'f':
            {
                v.kind = Value::Kind::Float;
                const auto t = r.Until('\n');
                ok = t &&
                     Engine::Invariant::TryParseFloat(*t, v.f, Engine::Invariant::Style::Lenient);
                break;
            }
            case 's':
            {
                v.kind = Value::Kind::String;
                const auto t = r.Counted();
                // The value's length decides where it ends, so the newline is checked separately;
                // a wrong length usually shows up here.
                ok = t && r.Literal("\n");
                if (ok)
                {
                    v.s = std::string(*t);
                }
                break;
            }
            default:
                reason = "unknown record type";
                return false;
        }
        if (!ok)
        {
            reason = "bad value for key '" + std::string(*key) + "'";
            return false;
        }
        // emplace leaves an existing entry alone and reports it, which is how a repeated key is
        // noticed.
        if (!values_.emplace(std::string(*key), std::move(v)).second)
        {
            reason = "key '" + std::string(*key) + "' appears twice";
            return false;
        }
    }
}

// Returns true once the file has been moved. On failure the flag stays set, and Save tries the
// move again before it writes anything.
bool Store::SetAsideDamaged(const std::string& reason)
{
    std::error_code ec;
    std::filesystem::path target;
    // Takes the first free name: ".damaged", then ".damaged.1" up to ".damaged.99". If all are
    // taken, the loop ends on the last one and the rename replaces that copy.
    for (int i = 0; i < kMaxDamagedCopies; ++i)
    {
        target = file_;
        target += i == 0 ? ".damaged" : ".damaged." + std::to_string(i);
        if (!std::filesystem::exists(target, ec))
        {
            break;
        }
    }
    std::filesystem::rename(file_, target, ec);
    if (ec)
    {
        damagedInPlace_ = true;
        LogError("preference file " + file_.string() + " is damaged (" + reason +
                 ") and could not be set aside: " + ec.message() +
                 "; it is kept and saves are refused until it can be moved");
        return false;
    }
    damagedInPlace_ = false;
    LogError("preference file " + file_.string() + " is damaged (" + reason + "); set aside as " +
             target.string() + ", starting with no preferences");
    return true;
}

// The map is ordered by key, so equal contents give identical bytes. A store holding only the
// integer 5 under "a" yields the header, "i 1:a 5" and a trailer starting "end 1 ".
std::string Store::Serialize() const
{
    std::string out(kHeader);
    for (const auto& [key, v] : values_)
    {
        // The enumerator's own value is the record letter that Parse switches on, so changing Kind
        // changes the file format.
        out += static_cast<char>(v.kind);
        out += ' ';
        AppendCounted(out, key);
        out += ' ';
        switch (v.kind)
        {
            case Value::Kind::Int:
                out += Engine::Invariant::ToText(v.i);
                break;
            case Value::Kind::Float:
                out += Engine::Invariant::ShortestText(v.f);
                break;
            case Value::Kind::String:
                AppendCounted(out, v.s);
                break;
        }
        out += '\n';
    }
    // Taken before the trailer is appended, over the same bytes that Parse hashes.
    const std::uint64_t hash = Fnv1a(out);
    out += "end " + std::to_string(values_.size()) + " " + Hex16(hash) + "\n";
    return out;
}

bool Store::Save()
{
    // Without this, the rename below would overwrite the damaged file that was meant to be kept.
    if (damagedInPlace_ && !SetAsideDamaged("found at load"))
    {
        return false;
    }
    const std::string text = Serialize();
    // A bare file name has an empty parent path, which could not be opened for the folder sync;
    // "." stands for the same place.
    const std::filesystem::path folder = file_.parent_path().empty() ? "." : file_.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Kept in the target's folder so that the rename stays within one file system, which its
    // atomic replacement depends on.
    std::filesystem::path temp = file_;
    temp += ".tmp";

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        LogError("cannot save " + file_.string() + ": " + ErrnoText());
        return false;
    }
    // The data must be on disk before the rename, or a crash could leave the final name pointing
    // at incomplete contents.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Saved now because close may change errno.
    const std::string writeError = written ? "" : ErrnoText();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
    {
        LogError("cannot save " + file_.string() + ": " + (written ? ErrnoText() : writeError));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0)
    {
        LogError("cannot save " + file_.string() + ": " + ErrnoText());
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a folder that cannot be opened does not turn the
    // save into a failure.
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int Store::GetInt(std::string_view key, int defaultValue) const
{
    const auto it = values_.find(key);
    // The stored kind must match, with no conversion: after SetFloat("x", 2.0f), GetInt("x", 7)
    // returns 7.
    return (it != values_.end() && it->second.kind == Value::Kind::Int) ? it->second.i
                                                                        : defaultValue;
}

float Store::GetFloat(std::string_view key, float defaultValue) const
{
    const auto it = values_.find(key);
    return (it != values_.end() && it->second.kind == Value::Kind::Float) ? it->second.f
                                                                          : defaultValue;
}

std::string Store::GetString(std::string_view key, std::string_view defaultValue) const
{
    const auto it = values_.find(key);
    return (it != values_.end() && it->second.kind == Value::Kind::String)
               ? it->second.s
               : std::string(defaultValue);
}

void Store::SetInt(std::string_view key, int value)
{
    Value v;
    v.kind = Value::Kind::Int;
    v.i = value;
    // Replaces the whole Value, so setting a key under another type also changes its kind.
    values_.insert_or_assign(std::string(key), std::move(v));
}

void Store::SetFloat(std::string_view key, float value)
{
    Value v;
    v.kind = Value::Kind::Float;
    v.f = value;
    values_.insert_or_assign(std::string(key), std::move(v));
}

void Store::SetString(std::string_view key, std::string_view value)
{
    Value v;
    v.kind = Value::Kind::String;
    v.s = std::string(value);
    values_.insert_or_assign(std::string(key), std::move(v));
}

bool Store::HasKey(std::string_view key) const
{
    // True for a value of any type, so a getter can still return its default for a key that
    // exists.
    return values_.find(key) != values_.end();
}

void Store::DeleteKey(std::string_view key)
{
    const auto it = values_.find(key);
    if (it != values_.end())
    {
        values_.erase(it);
    }
}

void Store::DeleteAll()
{
    values_.clear();
}

// The process-wide store.
namespace
{
constexpr const char* kFileName = "preferences.dat";

// The mutex guards both other fields; `store` stays empty until first use and again after
// SetFolder or Reload.
struct Global
{
    std::recursive_mutex
        mutex;  // an error line raised under it may reach a listener that reads preferences
    std::filesystem::path folder;  // empty: the user data folder
    std::optional<Store> store;
};

Global& TheGlobal()
{
    static Global g;
    return g;
}

// Reads g.folder, so the caller must hold the mutex.
std::filesystem::path GlobalFile(const Global& g)
{
    return (g.folder.empty() ? Engine::UserDataFolder() : g.folder) / kFileName;
}

// Runs `f` on the loaded store with the mutex held throughout. The plain auto return type passes
// results back by value, so no reference into the store outlives the lock.
template <class F>
auto WithStore(F&& f)
{
    Global& g = TheGlobal();
    std::lock_guard lock(g.mutex);
    if (!g.store)
    {
        // The store exists before Load runs, so a listener that reads preferences during a load
        // error finds an empty store instead of starting a second load.
        g.store.emplace(GlobalFile(g));
        g.store->Load();
    }
    return f(*g.store);
}
}  // namespace

int GetInt(std::string_view key, int defaultValue)
{
    return WithStore([&](Store& s) { return s.GetInt(key, defaultValue); });
}
float GetFloat(std::string_view key, float defaultValue)
{
    return WithStore([&](Store& s) { return s.GetFloat(key, defaultValue); });
}
std::string GetString(std::string_view key, std::string_view defaultValue)
{
    return WithStore([&](Store& s) { return s.GetString(key, defaultValue); });
}
void SetInt(std::string_view key, int value)
{
    WithStore([&](Store& s) { s.SetInt(key, value); });
}
void SetFloat(std::string_view key, float value)
{
    WithStore([&](Store& s) { s.SetFloat(key, value); });
}
void SetString(std::string_view key, std::string_view value)
{
    WithStore([&](Store& s) { s.SetString(key, value); });
}
bool HasKey(std::string_view key)
{
    return WithStore([&](Store& s) { return s.HasKey(key); });
}
void DeleteKey(std::string_view key)
{
    WithStore([&](Store& s) { s.DeleteKey(key); });
}
void DeleteAll()
{
    WithStore([](Store& s) { s.DeleteAll(); });
}
bool Save()
{
    // As the first call of a process this loads the file before writing it, so existing values are
    // kept.
    return WithStore([](Store& s) { return s.Save(); });
}

void SetFolder(const std::filesystem::path& folder)
{
    Global& g = TheGlobal();
    std::lock_guard lock(g.mutex);
    g.folder = folder;
    // Dropped under the same lock as the folder change, so no call can pair the new folder with
    // the old store.
    g.store.reset();
}

void Reload()
{
    Global& g = TheGlobal();
    std::lock_guard lock(g.mutex);
    g.store.reset();
}

std::filesystem::path FilePath()
{
    Global& g = TheGlobal();
    std::lock_guard lock(g.mutex);
    // Only builds the path; it neither loads the store nor requires the file to exist.
    return GlobalFile(g);
}

}  // namespace Prefs
