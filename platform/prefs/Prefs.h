#pragma once
// The device's preference store: typed integer, float and text values by key, kept in one
// file in the user's data folder. A save replaces the file atomically (temp file, fsync,
// rename, fsync of the folder), so a crash leaves either the old or the new values; a file
// found damaged at load is reported and set aside, never silently emptied.
//
// Values live in memory and reach the disk on Save(). A key holds one value of one type;
// reading it as another type gives the default. Main thread; the process-wide functions are
// also safe to call from other threads.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace Prefs
{
// One preference file. Tests use their own stores on temp folders.
class Store
{
public:
    explicit Store(std::filesystem::path file);

    // Reads the file, replacing what is in memory. A missing file gives an empty store; a
    // damaged one is logged, renamed with a ".damaged" suffix and gives an empty store.
    void Load();

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes every value; false (and an error line) when the file could not be replaced,
    // in which case the previous file is untouched and the values stay in memory.
    bool Save();

    const std::filesystem::path& file() const { return file_; }
    std::size_t size() const { return values_.size(); }

private:
    struct Value
    {
        enum class Kind : char
        {
            Int = 'i',
            Float = 'f',
            String = 's',
        };
        Kind kind = Kind::Int;
        int i = 0;
        float f = 0.0f;
        std::string s;
    };

    bool SetAsideDamaged(const std::string& reason);
    std::string Serialize() const;
    bool Parse(const std::string& text, std::string& reason);

    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
    bool damagedInPlace_ = false;  // a damaged file could not be moved away yet
};

// The process-wide store: "preferences.dat" in Engine::UserDataFolder(), loaded on first use.
int GetInt(std::string_view key, int defaultValue = 0);
float GetFloat(std::string_view key, float defaultValue = 0.0f);
std::string GetString(std::string_view key, std::string_view defaultValue = {});
void SetInt(std::string_view key, int value);
void SetFloat(std::string_view key, float value);
void SetString(std::string_view key, std::string_view value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
bool Save();

// Points the process-wide store at `folder` (empty: the user data folder again) and drops
// what is in memory unsaved; the next call reads the file there.
void SetFolder(const std::filesystem::path& folder);
// Drops what is in memory unsaved and reads the file again on the next call.
void Reload();
std::filesystem::path FilePath();

}  // namespace Prefs
