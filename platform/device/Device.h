#pragma once
// The device the game runs on: the facts it reports about itself (model, ids, language, memory,
// screen, network reachability), the plugin's backup value store and the low-memory warning.
// On Linux the facts are detected once; tests replace them with SetFacts.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Device
{
enum class Reachability : std::uint8_t
{
    NotReachable,
    ViaCarrierDataNetwork,
    ViaLocalAreaNetwork,
};

struct ScreenFacts
{
    int width = 1920;   // pixels
    int height = 1080;  // pixels
    float dpi = 96.0f;
};

// The graphics device as the renderer reports it; headless it is the null renderer.
struct GraphicsFacts
{
    int id = 0;
    std::string name = "Null Device";
    std::string type = "Null";  // the graphics API in use
    std::string vendor = "none";
    int vendorId = 0;
    std::string version = "NULL 1.0";
    int memoryMB = 0;
    int shaderLevel = 0;
    int maxTextureSize = 0;
};

struct Facts
{
    std::string deviceModel;      // the model text as the system reports it
    std::string operatingSystem;  // a description of the operating system and its version
    std::string platformName;     // the run-time platform ("LinuxPlayer", "Android")
    std::string androidId;        // the platform's secure device id
    std::string advertisingId;    // empty until the system has one
    std::string userLanguage;     // the user's language setting, e.g. "en" or "pt-BR"
    std::string systemLanguage;   // the language's name, e.g. "English"
    int systemMemoryMB = 0;
    int processorCount = 1;
    int processorFrequencyMHz = 0;
    std::string processorType;
    GraphicsFacts graphics;
    ScreenFacts screen;
    Reachability reachability = Reachability::ViaLocalAreaNetwork;
};

// What this machine reports (read once per process).
const Facts& DetectedFacts();

// The facts in force: the detected ones until a test sets others.
const Facts& GetFacts();
void SetFacts(const Facts& facts);
void ResetFacts();

// How often the secure id was read (a read costs a platform call on a real device).
std::uint64_t AndroidIdReadCount();
std::string ReadAndroidId();

// The plugin's backup value store: kept in a file of the user's data folder across runs, with
// a checksum. A store that is damaged or too large is set aside (renamed "<file>.damaged") and
// reported, never read in part nor overwritten.
std::string GetBackupValue(std::string_view key, std::string_view def);
void SetBackupValue(std::string_view key, std::string_view value);
// Several values in one write: after a crash the store holds all of them or none.
void SetBackupValues(const std::vector<std::pair<std::string, std::string>>& values);
// Forgets the in-memory copy so the next access reads the file again (after a folder change).
void ReloadBackupStore();

// Low-memory warnings, delivered on the main thread.
using LowMemoryListener = std::function<void(const std::string& message)>;
using Subscription = std::uint64_t;
Subscription SubscribeLowMemory(LowMemoryListener listener);
void UnsubscribeLowMemory(Subscription id);
void RaiseLowMemoryWarning(const std::string& message);

// Opens a web address in the system browser. Headless there is none: the addresses are kept,
// in order, for whoever asks.
void OpenURL(std::string_view address);
const std::vector<std::string>& OpenedURLs();
void ClearOpenedURLs();

}  // namespace Device
