#pragma once
// A test fixture with a fresh engine world per case (objects, scenes, routines, time on the
// virtual 30 fps clock, the default random seed) and a quiet, recorded console.

#include <gtest/gtest.h>

#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"

namespace TestSupport
{
class FreshWorld : public ::testing::Test
{
protected:
    FreshWorld() { Engine::World::Reset(); }
    ~FreshWorld() override { Engine::World::Reset(); }

    ConsoleRecorder console;
};

}  // namespace TestSupport
