/*
 * Turns a horde's table definition into waves of timed entries and keeps two kinds of cursor over
 * them: the horde's current wave index and, inside each wave, the row index of the last released
 * entry. Releasing moves a wave's cursor forward, and whether entries remain is read from that
 * cursor. A wave index outside the list gives a null current wave, for which the show flags answer
 * false.
 */
#include <algorithm>

#include "enemies/ZombieHordeSpawner.h"

// ---- wave
// ------------------------------------------------------------------------------

ZombieHordeSpawner::ZombieWave::ZombieWave(std::shared_ptr<const Constants::ZombieWaveDef> waveDef)
    : WaveDef(std::move(waveDef))
{
    if (!WaveDef)
    {
        return;
    }
    _zombies.reserve(WaveDef->waveEntries.size());
    for (const auto& entry : WaveDef->waveEntries)
    {
        // The lookup logs an id that names no kind; such an entry is never spawned.
        _zombies.emplace_back(entry ? entry->zombie() : nullptr, entry);
    }
}

std::span<const ZombieHordeSpawner::Zombie> ZombieHordeSpawner::ZombieWave::GetZombies(float timer)
{
    // The scan from the back finds the last row that is due, and earlier rows go out with it even
    // if their own time is later: with times 0, 5, 3 and a timer of 3, due is 2 and all three rows
    // are released.
    int due = static_cast<int>(_zombies.size()) - 1;
    while (due >= 0 && _zombies[static_cast<std::size_t>(due)].SpawnTime() > timer)
    {
        --due;
    }
    if (due <= _lastSpawned)
    {
        return {};
    }
    // With row 1 released last and row 4 now due, this gives the 3 entries from row 2 on. The span
    // is a view into _zombies, not a copy.
    const auto first = static_cast<std::size_t>(_lastSpawned + 1);
    _lastSpawned = due;
    return std::span<const Zombie>(_zombies).subspan(first,
                                                     static_cast<std::size_t>(due) + 1 - first);
}

bool ZombieHordeSpawner::ZombieWave::AnyZombiesRemaining() const
{
    return _lastSpawned < ZombieCount() - 1;
}

std::optional<float> ZombieHordeSpawner::ZombieWave::FirstZombieTime() const
{
    if (_zombies.empty())
    {
        return std::nullopt;
    }
    return _zombies.front().SpawnTime();
}

void ZombieHordeSpawner::ZombieWave::Reset()
{
    _lastSpawned = -1;
    // Unlike a newly constructed wave, a reset one does not hand out its time 0 entries again.
    for (int i = ZombieCount() - 1; i >= 0; --i)
    {
        if (_zombies[static_cast<std::size_t>(i)].SpawnTime() <= 0.0f)
        {
            _lastSpawned = i;
            break;
        }
    }
}

// ---- horde
// -----------------------------------------------------------------------------

ZombieHordeSpawner::ZombieHorde::ZombieHorde(const Constants::ZombieHordeDef* hordeDef)
{
    if (hordeDef == nullptr)
    {
        return;
    }
    id = hordeDef->id;
    waveDefs_ = hordeDef->waves;
    _waves.reserve(hordeDef->waves.size());
    for (const auto& wave : hordeDef->waves)
    {
        _waves.emplace_back(wave);
    }
}

ZombieHordeSpawner::ZombieWave* ZombieHordeSpawner::ZombieHorde::CurrentWave()
{
    if (_currentIndex < 0 || static_cast<std::size_t>(_currentIndex) >= _waves.size())
    {
        return nullptr;
    }
    return &_waves[static_cast<std::size_t>(_currentIndex)];
}

const ZombieHordeSpawner::ZombieWave* ZombieHordeSpawner::ZombieHorde::CurrentWave() const
{
    return const_cast<ZombieHorde*>(this)->CurrentWave();
}

bool ZombieHordeSpawner::ZombieHorde::ShowUpgrades() const
{
    const ZombieWave* wave = CurrentWave();
    return wave != nullptr && wave->ShowUpgrades();
}

bool ZombieHordeSpawner::ZombieHorde::ShowWheel() const
{
    const ZombieWave* wave = CurrentWave();
    return wave != nullptr && wave->ShowWheel();
}

bool ZombieHordeSpawner::ZombieHorde::ShowInterstitial() const
{
    const ZombieWave* wave = CurrentWave();
    return wave != nullptr && wave->ShowInterstitial();
}

bool ZombieHordeSpawner::ZombieHorde::AnyWavesRemaining() const
{
    return _currentIndex < static_cast<int>(_waves.size()) - 1;
}

void ZombieHordeSpawner::ZombieHorde::Reset()
{
    _currentIndex = 0;
    for (ZombieWave& wave : _waves)
    {
        wave.Reset();
    }
}

int ZombieHordeSpawner::ZombieHorde::GetValidWaveIndex(int waveIdx) const
{
    // The bound stays at 0 for a horde without waves, because std::clamp needs its low limit not
    // above its high one.
    const int last = std::max(static_cast<int>(_waves.size()) - 1, 0);
    return std::clamp(waveIdx, 0, last);
}
