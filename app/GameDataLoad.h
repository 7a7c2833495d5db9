#pragma once
// The game data of a headless run: the text volumes and every table, read with the server's
// tuning overlay once the tuning record has arrived, and read again each time the record's
// signature changes (the server's "tuning" signal re-syncs it through the services hub).

#include <string>

namespace Kv4
{
class Meta;
}

class GameDataLoad
{
public:
    // Makes the text service when there is none.
    GameDataLoad();

    // One frame: reads everything when the tuning record is in and its signature is new.
    // True when it read.
    bool Step(Kv4::Meta& hub);

    int loads() const { return loads_; }
    // What a player sees of the data just read: its size and the cash packs' gold prices.
    std::string Summary() const;

private:
    void Load();

    int loads_ = 0;
};
