// The scripted player's reading of a tool choice: the cards in the order it wants them, a
// respin (an advert's before cash) taken only when no card helps much, nothing pressed while a
// card still spins, and the upgrade offer taken when an advert pays for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MenuPlayer.h"
#include "app/ToolCards.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"

namespace
{
class ToolCardsTest : public TestSupport::FreshWorld
{
protected:
    UI::Button* AddButton(Engine::GameObject* parent, const std::string& text)
    {
        Engine::GameObject* o = Engine::GameObject::Create(text);
        o->transform()->SetParent(parent->transform());
        auto* button = o->AddComponent<UI::Button>();
        Engine::GameObject* label = Engine::GameObject::Create("Label");
        label->transform()->SetParent(o->transform());
        label->AddComponent<UI::Text>()->SetText(text);
        return button;
    }
    // A card as the screen shows it: its description, and Pick once it has stopped spinning.
    void AddCard(const std::string& description, bool spinning = false)
    {
        UI::Button* card = AddButton(screen, description);
        AddButton(card->gameObject(), "Pick")->interactable = !spinning;
    }
    std::vector<std::string> Ordered()
    {
        std::vector<UI::Button*> buttons;
        screen->GetComponentsInChildren<UI::Button>(buttons);
        ordered = cards.Order(buttons);
        std::vector<std::string> labels;
        for (const UI::Button* b : buttons)
        {
            labels.push_back(Headless::ButtonLabel(*b));
        }
        return labels;
    }

    Engine::GameObject* screen = Engine::GameObject::Create("Tools");
    ToolCards cards;
    bool ordered = false;
};

TEST_F(ToolCardsTest, AHandThatHelpsIsPickedFromAndItsRespinsAreLeft)
{
    AddButton(screen, "Respin for cash");
    AddCard("Fire rate +10% for this run.");
    AddCard("Rifle damage +10% for this run.");
    AddCard("Van health +25 for this run.");
    AddButton(screen, "Respin for an advert");
    const std::vector<std::string> labels = Ordered();
    ASSERT_TRUE(ordered);
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels[0], "Van health +25 for this run., Pick");
    EXPECT_EQ(labels[1], "Rifle damage +10% for this run., Pick");
    for (const std::string& label : labels)
    {
        EXPECT_EQ(label.rfind("Respin", 0), std::string::npos) << label;
    }
}

TEST_F(ToolCardsTest, APoorHandIsRespunForAnAdvertBeforeCash)
{
    AddButton(screen, "Respin for cash");
    AddCard("Fire rate +10% for this run.");
    AddCard("Reload time -15% for this run.");
    AddCard("2 more rounds per clip for this run.");
    AddButton(screen, "Respin for an advert");
    const std::vector<std::string> labels = Ordered();
    ASSERT_TRUE(ordered);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], "Respin for an advert");
    EXPECT_EQ(labels[1], "Respin for cash");
    EXPECT_EQ(labels[2], "Fire rate +10% for this run., Pick");
}

// An advert that does not play deals the same hand again, with the respin still offered: the
// player takes a card then rather than the advert again.
TEST_F(ToolCardsTest, AHandDealtAgainAfterARespinIsPickedFrom)
{
    AddCard("Fire rate +10% for this run.");
    AddCard("Reload time -15% for this run.");
    AddButton(screen, "Respin for an advert");
    ASSERT_EQ(Ordered().front(), "Respin for an advert");
    EXPECT_EQ(Ordered().front(), "Respin for an advert") << "the same look again";
    for (const char* card : {"Fire rate +10% for this run.", "Reload time -15% for this run."})
    {
        screen->transform()->Find(card)->gameObject()->SetActive(false);
    }
    EXPECT_EQ(Ordered().front(), "Respin for an advert") << "no hand shown";
    for (const char* card : {"Fire rate +10% for this run.", "Reload time -15% for this run."})
    {
        screen->transform()->Find(card)->gameObject()->SetActive(true);
    }
    EXPECT_EQ(Ordered().front(), "Fire rate +10% for this run., Pick");
}

TEST_F(ToolCardsTest, NothingIsPressedWhileACardStillSpins)
{
    AddCard("Fire rate +10% for this run.");
    AddCard("Rifle damage +10% for this run.", true);
    AddButton(screen, "Respin for an advert");
    Ordered();
    EXPECT_FALSE(ordered);
}
TEST_F(ToolCardsTest, AnUpgradeIsTakenForAnAdvertButNotForCash)
{
    AddButton(screen, "No thanks");
    AddButton(screen, "Upgrade for cash");
    AddButton(screen, "Upgrade for an advert");
    std::vector<UI::Button*> buttons;
    screen->GetComponentsInChildren<UI::Button>(buttons);
    ToolCards::OrderUpgrade(buttons);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(Headless::ButtonLabel(*buttons[0]), "Upgrade for an advert");
    EXPECT_EQ(Headless::ButtonLabel(*buttons[1]), "No thanks");
}

}  // namespace
