// Linked into every test program: each test process gets a user data folder of its own, so
// test programs that ctest runs side by side never share preference or record files.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
struct IsolatedUserData
{
    IsolatedUserData()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "holdout-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
        {
            folder = pattern;
            setenv("HOLDOUT_DATA_DIR", folder.c_str(), 1);
        }
    }
    ~IsolatedUserData()
    {
        // A forked child that exits normally must not remove its parent's folder.
        if (!folder.empty() && getpid() == owner)
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    std::filesystem::path folder;
    pid_t owner = getpid();
};

const IsolatedUserData isolatedUserData;
}  // namespace
