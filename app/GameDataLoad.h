#pragma once
// The front end's part in bringing the game data up, for a headless run: the text service and
// the game data object (with the player profile on it) when missing, a load once the tuning
// record has arrived, and a forced load each time the record's signature changes (the server's
// "tuning" signal re-syncs it through the services hub).

#include <string>

#include "services/ServerConnection.h"

namespace Kv4
{
class Meta;
}

class GameDataLoad
{
public:
    GameDataLoad();
    ~GameDataLoad();
    GameDataLoad(const GameDataLoad&) = delete;
    GameDataLoad& operator=(const GameDataLoad&) = delete;

    // One frame: asks the game data for a load when the tuning record is in and its signature
    // is new. True when it asked.
    bool Step(Kv4::Meta& hub);

    // Loads the game data has finished.
    int loads() const { return loads_; }
    // What a player sees of the data just read: its size and the cash packs' gold prices.
    std::string Summary() const;

private:
    int loads_ = 0;
    Kv4::ListenerList<>::Handle listener_ = 0;
};
