/*
 * Gathers facts about the Linux machine, keeps a small key and value store on disk, and passes
 * low-memory warnings to listeners. Facts are detected once and copied into an active set that
 * callers can replace and restore. The store is loaded on first use, and its file is rewritten at
 * each change under a checksum; a damaged file is moved aside and an empty store takes its place.
 * Listeners sit in a list that is replaced rather than edited, so a warning in progress keeps the
 * list it started with.
 */
#include "platform/device/Device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/crypto/Md5.h"
#include "platform/engine/Console.h"
#include "platform/engine/Paths.h"

namespace Device
{
namespace
{
constexpr std::uintmax_t kMaxBackupBytes = 1024 * 1024;
constexpr const char* kBackupFileName = "backup-store.txt";
// The first line of the store: this text and the MD5 of everything after that line.
constexpr std::string_view kBackupHeader = "#holdout-backup-store 1 ";

// A missing or unreadable file gives an empty text, so callers need no separate error path.
// Trailing blanks are trimmed.
std::string ReadFirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
    {
        line.pop_back();
    }
    return line;
}

// Expects a lower-case two-letter code, as Detect makes it; a code outside the table gives
// "Unknown".
std::string LanguageName(std::string_view code)
{
    static const std::pair<const char*, const char*> names[] = {
        {"en", "English"}, {"de", "German"},   {"fr", "French"},    {"es", "Spanish"},
        {"it", "Italian"}, {"pt", "Portuguese"}, {"ru", "Russian"}, {"ja", "Japanese"},
        {"ko", "Korean"},  {"zh", "Chinese"},  {"nl", "Dutch"},     {"pl", "Polish"},
        {"tr", "Turkish"}, {"sv", "Swedish"},  {"ar", "Arabic"},    {"fi", "Finnish"},
    };
    for (const auto& [c, name] : names)
    {
        if (code == c)
        {
            return name;
        }
    }
    return "Unknown";
}

// The model name and clock of the first processor in /proc/cpuinfo, when it names them.
void ReadProcessor(Facts& f)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // Stops once both facts are found, so the entries of further processors need not be read.
    while (std::getline(in, line) && (f.processorType.empty() || f.processorFrequencyMHz == 0))
    {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
        {
            continue;
        }
        std::string key = line.substr(0, colon);
        // Keys are padded with tabs before the colon. A key of blanks alone becomes empty, because
        // npos + 1 is 0.
        key.erase(key.find_last_not_of(" \t") + 1);
        // Skips the colon and the space after it. The min covers a line ending in the colon: for
        // "flags:" colon + 2 is 7, past the size of 6, and substr would throw.
        const std::string value = line.substr(std::min(line.size(), colon + 2));
        if (key == "model name" && f.processorType.empty())
        {
            f.processorType = value;
        }
        else if (key == "cpu MHz" && f.processorFrequencyMHz == 0)
        {
            // atoi stops at the decimal point, so "2893.202" gives 2893.
            f.processorFrequencyMHz = std::atoi(value.c_str());
        }
    }
    if (f.processorType.empty())
    {
        f.processorType = "unknown";
    }
}

Facts Detect()
{
    Facts f;
    f.deviceModel = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (f.deviceModel.empty())
    {
        f.deviceModel = "Linux PC";
    }
    utsname u{};
    if (uname(&u) == 0)
    {
        f.operatingSystem = std::string(u.sysname) + " " + u.release + " " + u.machine;
    }
    else
    {
        f.operatingSystem = "Linux";
    }
    f.platformName = "LinuxPlayer";
    const std::string machineId = ReadFirstLine("/etc/machine-id");
    // Takes the first 16 characters of the machine id; if that file cannot be read the id stays
    // empty.
    f.androidId = machineId.substr(0, 16);
    std::string lang;
    if (const char* env = std::getenv("LANG"); env != nullptr)
    {
        lang = env;
    }
    std::string code;
    // Takes up to two leading letters: "de_DE.UTF-8" gives "de". "C.UTF-8" stops at the dot with
    // one letter, so the code falls back to "en", as it does when LANG is unset.
    for (char c : lang)
    {
        if (!std::isalpha(static_cast<unsigned char>(c)) || code.size() == 2)
        {
            break;
        }
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (code.size() != 2)
    {
        code = "en";
    }
    f.userLanguage = code;
    f.systemLanguage = LanguageName(code);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
    {
        // Widened before multiplying so the byte count cannot overflow a 32-bit long. With 4194304
        // pages of 4096 bytes, the shift by 20 gives 16384 MB.
        f.systemMemoryMB = static_cast<int>((static_cast<long long>(pages) * pageSize) >> 20);
    }
    // hardware_concurrency may return 0 when the count is unknown, so at least one is reported.
    f.processorCount = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    ReadProcessor(f);
    return f;
}

// A changeable copy of the detected facts; the detected set stays untouched, so ResetFacts can
// copy it back.
Facts& Active()
{
    static Facts facts = DetectedFacts();
    return facts;
}

std::uint64_t& IdReads()
{
    static std::uint64_t reads = 0;
    return reads;
}

// ---- backup store ----

struct BackupStore
{
    // The path the values were loaded from; LoadedStore compares it to notice a changed data
    // folder.
    std::filesystem::path file;
    std::map<std::string, std::string, std::less<>> values;
    bool loaded = false;
};

BackupStore& Store()
{
    static BackupStore store;
    return store;
}

// Tabs and line breaks divide the file's fields and records, so inside a key or value they become
// a backslash and a letter. The backslash itself is doubled, which lets Unescape reverse the text
// exactly.
std::string Escape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
    {
        switch (c)
        {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Returns false for an escape that Escape does not produce, with out then partly filled.
bool Unescape(std::string_view s, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '\\')
        {
            out += s[i];
            continue;
        }
        // Steps onto the letter after the backslash; a backslash at the very end has none and
        // fails.
        if (++i == s.size())
        {
            return false;
        }
        switch (s[i])
        {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

void LogError(const std::string& text) { Engine::Console::Write(Engine::LogLevel::Error, text); }

// A store that cannot be read whole is kept beside the new one for the player and support,
// never overwritten: it may hold the only copy of the player's identity.
void SetAside(const BackupStore& store, const std::string& reason)
{
    std::error_code ec;
    std::filesystem::path target;
    for (int i = 0; i < 100; ++i)
    {
        // Looks for a free name so earlier damaged files are kept: ".damaged" first, then
        // ".damaged.1", ".damaged.2" and so on.
        target = store.file.string() + (i == 0 ? ".damaged" : ".damaged." + std::to_string(i));
        if (!std::filesystem::exists(target, ec))
        {
            break;
        }
    }
    std::filesystem::rename(store.file, target, ec);
    LogError("[ERROR]Device: backup store " + store.file.string() + " is damaged (" + reason +
             "); " +
             (ec ? "could not be set aside: " + ec.message() : "set aside as " + target.string()));
}

// Fills values as it goes, so on false they may hold the lines before the bad one; the caller must
// discard them. The reason names the line, counted from 1 after any header.
bool ReadLines(std::string_view text, std::map<std::string, std::string, std::less<>>& values,
               std::string& reason)
{
    int lineNo = 0;
    while (!text.empty())
    {
        ++lineNo;
        const std::size_t end = text.find('\n');
        // Save ends every record with a newline, so a last line without one means the file was cut
        // short.
        if (end == std::string_view::npos)
        {
            reason = "line " + std::to_string(lineNo) + " is cut off";
            return false;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const auto tab = line.find('\t');
        std::string key;
        std::string value;
        if (tab == std::string_view::npos || !Unescape(line.substr(0, tab), key) ||
            !Unescape(line.substr(tab + 1), value))
        {
            reason = "line " + std::to_string(lineNo) + " is malformed";
            return false;
        }
        // A repeated key keeps its last value.
        values[key] = value;
    }
    return true;
}

void Load(BackupStore& store)
{
    store.values.clear();
    // Set before reading, so the early returns below leave an empty but loaded store, and a
    // damaged file is reported once instead of at every access.
    store.loaded = true;
    store.file = Engine::UserDataFolder() / kBackupFileName;
    std::error_code ec;
    const auto size = std::filesystem::file_size(store.file, ec);
    if (ec)
    {
        return;  // nothing stored yet
    }
    // The size is checked before the file is read into memory.
    if (size > kMaxBackupBytes)
    {
        return SetAside(store, "over " + std::to_string(kMaxBackupBytes) + " bytes");
    }
    std::ifstream in(store.file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
    {
        return SetAside(store, "it could not be read");
    }
    std::string_view body = text;
    if (body.starts_with(kBackupHeader))
    {
        const std::size_t end = body.find('\n');
        // A header with no newline gives an empty sum, which cannot equal the 32 digits of an MD5,
        // so such a file is set aside.
        const std::string_view sum = body.substr(
            kBackupHeader.size(), end == std::string_view::npos ? 0 : end - kBackupHeader.size());
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (sum != Crypto::Md5Hex(body))
        {
            return SetAside(store, "its checksum does not match");
        }
    }
    // A store without the checksum line is from before it existed: read only if every line is.
    std::map<std::string, std::string, std::less<>> values;
    // Reads into a separate map, so a malformed line leaves the store empty rather than half
    // filled.
    std::string reason;
    if (!ReadLines(body, values, reason))
    {
        return SetAside(store, reason);
    }
    store.values = std::move(values);
}

// The way to the store for reads and writes. It loads again after ReloadBackupStore or when the
// user data folder has changed, dropping the values held in memory.
BackupStore& LoadedStore()
{
    BackupStore& store = Store();
    if (!store.loaded || store.file != Engine::UserDataFolder() / kBackupFileName)
    {
        Load(store);
    }
    return store;
}

// Write a temporary file, flush it to disk and rename it over the old one, so a crash leaves
// either the old or the new store, never a torn one. Only the owner may read it.
bool Save(const BackupStore& store)
{
    std::string body;
    // The map is sorted by key, so the same values give the same body and checksum whatever order
    // they were set in.
    for (const auto& [k, v] : store.values)
    {
        body += Escape(k);
        body += '\t';
        body += Escape(v);
        body += '\n';
    }
    const std::string text = std::string(kBackupHeader) + Crypto::Md5Hex(body) + "\n" + body;
    // The temporary file sits in the store's own folder, because rename cannot move a file across
    // file systems.
    const std::filesystem::path tmp = store.file.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return false;
    }
    // A temporary file left by an older run keeps its own mode through O_CREAT.
    if (::fchmod(fd, 0600) != 0)
    {
        ::close(fd);
        return false;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
        {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the store's name on
    // incomplete contents.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || std::rename(tmp.c_str(), store.file.c_str()) != 0)
    {
        return false;
    }
    // Syncing the folder makes the rename itself last through a crash. By now the new store is in
    // place, so a failure here does not change the result.
    const int dir = ::open(store.file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// ---- low memory ----

struct Listener
{
    Subscription id;
    LowMemoryListener fn;
};

// The vector behind list is not changed once published; subscribing and unsubscribing put a new
// one in its place. Ids rise from 1 and are not given out again.
struct LowMemoryState
{
    std::shared_ptr<const std::vector<Listener>> list = std::make_shared<std::vector<Listener>>();
    Subscription nextId = 1;
};

LowMemoryState& LowMemory()
{
    static LowMemoryState state;
    return state;
}
}  // namespace

const Facts& DetectedFacts()
{
    static const Facts facts = Detect();
    return facts;
}

// Refers to the active set, so a reference kept by a caller sees later SetFacts and ResetFacts
// changes.
const Facts& GetFacts() { return Active(); }
void SetFacts(const Facts& facts) { Active() = facts; }
void ResetFacts() { Active() = DetectedFacts(); }

std::uint64_t AndroidIdReadCount() { return IdReads(); }

// Counts the read even when the id is empty. Reading androidId through GetFacts does not count.
std::string ReadAndroidId()
{
    ++IdReads();
    return Active().androidId;
}

// The default stands in for a missing key only; a stored empty value is returned as empty.
std::string GetBackupValue(std::string_view key, std::string_view def)
{
    const BackupStore& store = LoadedStore();
    const auto it = store.values.find(key);
    return it != store.values.end() ? it->second : std::string(def);
}

void SetBackupValue(std::string_view key, std::string_view value)
{
    SetBackupValues({{std::string(key), std::string(value)}});
}

// Changes the values in memory, then writes the whole store once. If the write fails the error is
// logged and the new values stay in memory, to be written by the next successful save.
void SetBackupValues(const std::vector<std::pair<std::string, std::string>>& values)
{
    BackupStore& store = LoadedStore();
    for (const auto& [key, value] : values)
    {
        store.values[key] = value;
    }
    if (!Save(store))
    {
        LogError("[ERROR]Device: backup store could not be written");
    }
}

// Only marks the store; the file is read at the next access, and values that were never saved are
// lost then.
void ReloadBackupStore() { Store().loaded = false; }

Subscription SubscribeLowMemory(LowMemoryListener listener)
{
    LowMemoryState& s = LowMemory();
    // Works on a copy, so a warning being delivered can go on walking the old list.
    auto next = std::make_shared<std::vector<Listener>>(*s.list);
    const Subscription id = s.nextId++;
    next->push_back({id, std::move(listener)});
    s.list = std::move(next);
    return id;
}

// An unknown id changes nothing.
void UnsubscribeLowMemory(Subscription id)
{
    LowMemoryState& s = LowMemory();
    auto next = std::make_shared<std::vector<Listener>>();
    for (const Listener& l : *s.list)
    {
        if (l.id != id)
        {
            next->push_back(l);
        }
    }
    s.list = std::move(next);
}

void RaiseLowMemoryWarning(const std::string& message)
{
    // Holding the old list lets listeners subscribe or unsubscribe while being called. One added
    // during a warning first hears the next, and one removed may still be called in this round.
    const auto list = LowMemory().list;
    for (const Listener& l : *list)
    {
        l.fn(message);
    }
}

namespace
{
std::vector<std::string>& Opened()
{
    static std::vector<std::string> opened;
    return opened;
}
}  // namespace

// Records the address and opens no browser; OpenedURLs returns the addresses in order, repeats
// included, until they are cleared.
void OpenURL(std::string_view address) { Opened().emplace_back(address); }
const std::vector<std::string>& OpenedURLs() { return Opened(); }
void ClearOpenedURLs() { Opened().clear(); }

}  // namespace Device
