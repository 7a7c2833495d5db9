// The in-run scene's dialogs come from the menu front end: its controller shows the
// lost-connection notice in the scene's modal once a reply has been awaited 4 s, behind the
// modal shade, and takes it away when the check stops.

#include <gtest/gtest.h>

#include "frontend/Core.h"
#include "frontend/TextHelper.h"
#include "frontend/UIModal.h"
#include "game/GameFlowComponents.h"
#include "hud/GameUI.h"
#include "hud/HudComponents.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Ostrel::UIComponent::UIModal;
using Ostrel::UIComponent::UIShade;

// Drives the in-run scene's lost-connection check on the virtual clock. The fixture registers the
// component types before the test loads the scene, because loading has to create components by
// type. The test takes the modal and the shade from the GameUI instance, starts the check, and
// looks at both during the wait, after it, and once the check has stopped.
class InRunDialogsTest : public TestSupport::FreshWorld
{
protected:
    InRunDialogsTest()
    {
        GameFlow::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        FE::RegisterFrontEndComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
    }
};

TEST_F(InRunDialogsTest, AReplyAwaitedLongerThanTheCheckShowsConnectionLostUntilTheCheckStops)
{
    const auto op =
        Engine::SceneManager::LoadSceneAsync("gameUI", Engine::LoadSceneMode::Additive);
    // The load is asynchronous, so frames must run until it is done before the instance and its
    // parts can be used.
    ASSERT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
    ASSERT_TRUE(op->succeeded());
    EXPECT_FALSE(console.ContainsError("Scene file")) << "every part of the scene is known";
    FE::GameUI* ui = FE::GameUI::instance();
    ASSERT_NE(ui, nullptr);
    auto* modal = ui->part(FE::GameUI::GeneralModal).get<UIModal>();
    auto* shade = ui->part(FE::GameUI::ModalShadePart).get<UIShade>();
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(shade, nullptr);
    ui->SetupStart();
    EXPECT_TRUE(modal->isHiding());
    EXPECT_TRUE(shade->isHiding());

    ui->StartCheckLoseConnection();
    Engine::World::RunFrames(3 * 30);
    EXPECT_TRUE(modal->isHiding()) << "3 s is within the wait";
    // 90 + 32 = 122 frames at 30 a second make about 4.07 s; the two spare frames keep the test
    // off the exact 4 s boundary.
    Engine::World::RunFrames(30 + 2);
    ASSERT_TRUE(modal->isShowing());
    EXPECT_EQ(modal->context(), "LostConnection");
    EXPECT_EQ(modal->message->text(), FE::TextHelper::GetGeneralText("CONNECTION_LOST"));
    EXPECT_FALSE(modal->positiveButton->gameObject()->activeSelf()) << "a notice without buttons";
    EXPECT_TRUE(shade->isShowing());

    ui->StopCheckLoseConnection();
    // Hiding is reported at once, before the transition is over. The 30 frames below let it
    // finish, and only then is the shade's object expected to be inactive.
    EXPECT_TRUE(modal->isHiding());
    Engine::World::RunFrames(30);
    EXPECT_FALSE(modal->inTransition());
    EXPECT_TRUE(shade->isHiding());
    EXPECT_FALSE(shade->shade->gameObject()->activeSelf());
}

}  // namespace
