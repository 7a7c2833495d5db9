#pragma once
// The front end's templates of a headless run: the text service with every built-in volume,
// and the game data object with the player profile on it. The menu scene's core makes them
// when missing and loads the game data; this counts the loads and says what was read.

#include <string>

#include "services/ServerConnection.h"

class GameDataLoad
{
public:
    GameDataLoad();
    ~GameDataLoad();
    GameDataLoad(const GameDataLoad&) = delete;
    GameDataLoad& operator=(const GameDataLoad&) = delete;

    // Loads the game data has finished.
    int loads() const { return loads_; }
    // What a player sees of the data just read: its size and the cash packs' gold prices.
    std::string Summary() const;

private:
    int loads_ = 0;
    Kv4::ListenerList<>::Handle listener_ = 0;
};
