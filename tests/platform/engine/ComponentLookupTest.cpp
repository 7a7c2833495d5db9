#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;

struct Clickable
{
    virtual ~Clickable() = default;
    virtual int clicks() const = 0;
};

struct Padded
{
    virtual ~Padded() = default;
    double pad[3] = {};
};

// The interface sits after two other bases, away from the component's own address.
class Button : public Engine::Component, public Padded, public Clickable
{
public:
    int count = 0;
    int clicks() const override { return count; }
};

class Label : public Engine::Component
{
};

class LargeButton final : public Button
{
};

using ComponentLookupTest = TestSupport::FreshWorld;

// Lookups by interface find the interface part of the component, the same on every call and
// for every object of the type, and never for a type that lacks it.
TEST_F(ComponentLookupTest, InterfaceLookupsFindTheInterfacePartEveryTime)
{
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    a->AddComponent<Label>();
    Button* first = a->AddComponent<Button>();
    b->AddComponent<Label>();
    LargeButton* second = b->AddComponent<LargeButton>();
    first->count = 1;
    second->count = 2;
    for (int round = 0; round < 3; ++round)
    {
        Clickable* ca = a->GetComponent<Clickable>();
        Clickable* cb = b->GetComponent<Clickable>();
        ASSERT_EQ(ca, static_cast<Clickable*>(first));
        ASSERT_EQ(cb, static_cast<Clickable*>(second));
        EXPECT_NE(static_cast<void*>(ca), static_cast<void*>(first));
        EXPECT_EQ(ca->clicks(), 1);
        EXPECT_EQ(cb->clicks(), 2);
        EXPECT_EQ(a->GetComponent<Padded>(), static_cast<Padded*>(first));
        EXPECT_EQ(b->GetComponent<Button>(), second);
        EXPECT_EQ(a->GetComponent<LargeButton>(), nullptr);
        std::vector<Clickable*> all;
        a->GetComponents<Clickable>(all);
        b->GetComponents<Clickable>(all);
        EXPECT_EQ(all, (std::vector<Clickable*>{first, second}));
    }
    GameObject* c = GameObject::Create("C");
    c->AddComponent<Label>();
    EXPECT_EQ(c->GetComponent<Clickable>(), nullptr);
    EXPECT_EQ(c->GetComponent<Button>(), nullptr);
}
}  // namespace
