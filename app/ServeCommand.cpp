/*
 * Runs the server from start to shutdown: it turns settings and arguments into options, builds the
 * core, the record store and the services on top of them, starts the network host, and then keeps
 * the main thread as an operator console. Operator lines given as arguments and those typed at the
 * console go through the same dispatcher. The exit code is 2 for bad arguments, 1 when the store
 * or the host fails to come up, and 0 for help or an orderly stop.
 */
#include "app/ServeCommand.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "server/ChannelService.h"
#include "server/DatasetService.h"
#include "server/EconomyCommands.h"
#include "server/InboxCommands.h"
#include "server/OperatorCommands.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"
#include "server/StartingRecord.h"
#include "server/WebSocketHost.h"

namespace
{
// The one thing the signal handler touches: a handler may portably write only a type like this, so
// the real shutdown work waits for the console loop to see it.
volatile std::sig_atomic_t gStop = 0;

void OnSignal(int)
{
    gStop = 1;
}

// The record service's lines first, then the inbox's, then the core's own.
void ApplyLine(HoldoutServer::ServerCore& core, HoldoutServer::DatasetService& records,
               const std::string& line, std::string& answer)
{
    // Short-circuits: the first service that returns true ends the chain, and the later ones never
    // see the line.
    if (!records.ApplyOperatorLine(line, answer) &&
        !HoldoutServer::InboxCommands::ApplyOperatorLine(records, core.NowMs(), line, answer))
    {
        HoldoutServer::ApplyOperatorCommand(core, line, answer);
    }
}

// Reads operator lines from standard input while the server runs; returns on a signal or
// "quit". Input that ends (a server started in the background) leaves only the signals.
void RunConsole(HoldoutServer::ServerCore& core, HoldoutServer::DatasetService& records)
{
    bool input = true;
    std::string pending;
    while (gStop == 0)
    {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        // The 200 ms limit bounds how long a stop request can go unnoticed. Once input has ended,
        // polling no descriptors is a plain sleep; polling the ended input would return at once
        // and spin.
        const int ready = input ? poll(&fd, 1, 200) : poll(nullptr, 0, 200);
        if (ready <= 0 || !input)
        {
            continue;
        }
        char buf[512];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0)
        {
            input = false;
            continue;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        // One read may bring several lines or part of one: "a\nb" applies "a" and keeps "b" until
        // its newline arrives.
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;)
        {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line == "quit" || line == "exit")
            {
                return;
            }
            if (line.find_first_not_of(" \t\r") == std::string::npos)
            {
                continue;
            }
            std::string answer;
            ApplyLine(core, records, line, answer);
            std::cout << answer << std::endl;
        }
    }
}
}  // namespace

int RunServeCommand(int argc, char** argv)
{
    HoldoutServer::ServeOptions options;
    options.settings = HoldoutServer::ServerSettings::LoadDefault();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    if (!HoldoutServer::ParseServeArguments(args, options, error))
    {
        std::cerr << "holdout serve: " << error << "\n" << HoldoutServer::ServeUsage();
        return 2;
    }
    if (options.help)
    {
        std::cout << HoldoutServer::ServeUsage();
        return 0;
    }
    if (options.settings.plain)
    {
        Kv4::Debug::LogWarning("server: serving plain ws:// without TLS (development only)");
    }

    HoldoutServer::ServerCore core(options.settings);
    HoldoutServer::RecordStore store(
        HoldoutServer::ServerSettings::ResolvePath(options.settings.recordFile));
    if (!store.ok())
    {
        return 1;
    }
    HoldoutServer::DatasetService records(core, store);
    // The network threads keep reading while a transaction is written and synced.
    records.WriteOnOwnThread();
    HoldoutServer::StartingRecord::Install(records, core);
    HoldoutServer::EconomyCommands::Install(records, core);
    HoldoutServer::ChannelService channels(records);
    // Applied before the host starts, so no client connects ahead of them; their answers are not
    // printed.
    for (const std::string& line : options.operatorLines)
    {
        std::string answer;
        ApplyLine(core, records, line, answer);
    }
    HoldoutServer::PrizeService prizes(Prizes::Settings::LoadDefault());
    core.SetPrizeAwarder([&prizes](const std::string& user, const std::string& id)
                         { return prizes.Award(user, id); });
    HoldoutServer::WebSocketHost host(core);
    host.ServePrizes(&prizes);
    if (!host.Start())
    {
        return 1;
    }
    std::cout << "holdout serve: listening on " << host.url() << std::endl;
    prizes.SetPublicBase((options.settings.plain ? "http" : "https") +
                         host.url().substr(host.url().find("://")));

    // With SIGPIPE ignored, writing to a connection the peer has closed returns an error instead
    // of ending the process.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    RunConsole(core, records);
    host.Stop();
    // What was received is written and answered while the services its commands use remain.
    records.StopWriting();
    Kv4::Debug::Info("server: stopped");
    return 0;
}
