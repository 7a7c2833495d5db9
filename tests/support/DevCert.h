#pragma once
// A CA and a server certificate (localhost, 127.0.0.1, ::1) made once per test process in a
// temporary folder with scripts/make-dev-cert, so a clean checkout needs no prepared files.

#include "HoldoutPaths.h"
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestSupport
{
struct DevCert
{
    std::filesystem::path folder;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    bool ok = false;
};

inline const DevCert& GetDevCert()
{
    static const DevCert cert = []
    {
        DevCert c;
        c.folder = std::filesystem::temp_directory_path() /
                   ("holdout-dev-cert-" + std::to_string(::getpid()));
        const std::string command = std::string("'") + HOLDOUT_SOURCE_DIR +
                                    "/scripts/make-dev-cert' '" + c.folder.string() +
                                    "' >/dev/null";
        c.ok = std::system(command.c_str()) == 0;
        c.caFile = (c.folder / "ca.crt").string();
        c.certFile = (c.folder / "server.crt").string();
        c.keyFile = (c.folder / "server.key").string();
        std::atexit(
            []
            {
                std::error_code ec;
                std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                ("holdout-dev-cert-" + std::to_string(::getpid())),
                                            ec);
            });
        return c;
    }();
    return cert;
}

}  // namespace TestSupport
