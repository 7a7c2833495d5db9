#pragma once
// A transport that passes everything to another (the in-process host) and keeps a copy of
// every frame the client sends.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/ServerConnection.h"

namespace TestSupport
{
class TapConnection final : public Kv4::ServerConnection
{
public:
    explicit TapConnection(std::shared_ptr<Kv4::ServerConnection> inner) : inner_(std::move(inner))
    {
        inner_->AddOnMessage([this](const std::string& m) { DoMessage(m); });
        inner_->AddOnOpen([this] { DoOpen(); });
        inner_->AddOnClose([this] { DoClose(); });
    }
    void Connect() override { inner_->Connect(); }
    void Close() override { inner_->Close(); }
    void Send(const std::string& m) override
    {
        sent.push_back(m);
        inner_->Send(m);
    }
    bool IsOpen() override { return inner_->IsOpen(); }
    bool IsClosed() override { return inner_->IsClosed(); }
    bool IsConnecting() override { return inner_->IsConnecting(); }
    bool IsClosing() override { return inner_->IsClosing(); }

    // The frames of one command, such as "kv4log".
    std::vector<std::string> Frames(const std::string& id) const
    {
        std::vector<std::string> out;
        for (const auto& f : sent)
        {
            if (f.find(R"("id":")" + id + "\"") != std::string::npos)
            {
                out.push_back(f);
            }
        }
        return out;
    }
    std::vector<std::string> sent;

private:
    std::shared_ptr<Kv4::ServerConnection> inner_;
};

}  // namespace TestSupport
