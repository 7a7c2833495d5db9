#pragma once
// A test fixture with a fresh engine world per case (objects, scenes, routines, time on the
// virtual 30 fps clock, the default random seed) and a quiet, recorded console. The component
// types a case registers go with it, so that a scene loaded by a later case in the same process
// builds only the components that case registered itself.

#include <gtest/gtest.h>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"

namespace TestSupport
{
class FreshWorld : public ::testing::Test
{
protected:
    FreshWorld() { Engine::World::Reset(); }
    ~FreshWorld() override
    {
        Engine::World::Reset();
        Engine::ComponentTypes::Restore(types_);
    }

    ConsoleRecorder console;

private:
    const Engine::ComponentTypes::Registry types_ = Engine::ComponentTypes::Registered();
};

}  // namespace TestSupport
