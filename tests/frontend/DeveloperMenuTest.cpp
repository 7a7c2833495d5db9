// The developer menu: its keys exist only with the development setting, its screen lists the
// rifle series, the languages and the developer chapters (reusing its rows), and the frame-rate
// label rates the average against the target frame rate.

#include <gtest/gtest.h>

#include <memory>

#include "data/BuildVersion.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/TextBible.h"
#include "frontend/DeveloperMenu.h"
#include "game/GameStateManager.h"
#include "game/RifleSeries.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"

namespace
{
// Checks the developer tools on small object trees built by hand in a fresh world: the development
// keys and overlay under both values of the setting, the frame-rate label at chosen frame lengths,
// and the selection screen filled from the loaded tables. Tests set up their global state first,
// then build the objects, and run frames or call Show before reading the result. The build
// setting, the key hook, the input state and the clock are shared by the whole process, so the
// destructor puts them back after each test.
class DeveloperMenuTest : public TestSupport::FreshWorld
{
protected:
    // Done in the destructor, this also happens when an ASSERT ends a test early, and it runs
    // before the base fixture's own destructor. The new clock matters after the frame-rate test,
    // whose last case leaves frames of 1/14 s.
    ~DeveloperMenuTest() override
    {
        BuildVersion::Reload();
        GameStateManager::developmentKeyDown = nullptr;
        Input::System::Reset();
        Engine::Time::SetClock(std::make_unique<Engine::VirtualClock>());
    }

    // A null parent makes a root object. The object stays active, so a caller that wants it hidden
    // must switch it off.
    static Engine::GameObject* Child(const char* name, Engine::GameObject* parent)
    {
        Engine::GameObject* object = Engine::GameObject::Create(name);
        object->AddComponent<UI::RectTransform>();
        if (parent != nullptr)
        {
            object->transform()->SetParent(parent->transform(), false);
        }
        return object;
    }
};

TEST_F(DeveloperMenuTest, KeysExistOnlyWithTheDevelopmentSetting)
{
    for (const bool development : {false, true})
    {
        SCOPED_TRACE(development ? "development" : "release");
        ASSERT_TRUE(BuildVersion::Set("developerSwitches", development ? "true" : "false"));
        // Install follows Set because the presence of the hook has to match the setting just made.
        DebugKey::Install();
        EXPECT_EQ(static_cast<bool>(GameStateManager::developmentKeyDown), development);

        Input::System::AddKeyEvent(DebugKey::LeftShift, true);
        Input::System::AddKeyEvent(DebugKey::SniperGadget2, true);
        Engine::World::RunFrames(1);
        EXPECT_EQ(DebugKey::GetKeyDown(DebugKey::SniperGadget2, true, false), development);
        // The modifiers must match exactly: with only left shift down, asking for no shift fails,
        // and so does asking for the further modifier of the third argument.
        EXPECT_FALSE(DebugKey::GetKeyDown(DebugKey::SniperGadget2, false, false));  // shift held
        EXPECT_FALSE(DebugKey::GetKeyDown(DebugKey::SniperGadget2, true, true));
        EXPECT_EQ(DebugKey::GetKey(DebugKey::SniperGadget2), development);
        // The key is still held in this second frame, but a press is reported only in the frame
        // where it begins.
        Engine::World::RunFrames(1);
        EXPECT_FALSE(DebugKey::GetKeyDown(DebugKey::SniperGadget2, true, false));  // once
        Input::System::AddKeyEvent(DebugKey::SniperGadget2, false);
        Engine::World::RunFrames(1);
        EXPECT_EQ(DebugKey::GetKeyUp(DebugKey::SniperGadget2), development);
        // Left shift was never released, so without the reset it would still be down in the next
        // pass.
        Input::System::Reset();

        // The menu's development objects go with the release setting.
        Engine::GameObject* overlay = Engine::GameObject::Create("DebugOverlay");
        overlay->AddComponent<DevelopmentOnly>();
        // The handle can be asked after the object is destroyed, when the raw pointer could no
        // longer be used.
        const Engine::Handle<Engine::GameObject> kept(overlay);
        Engine::World::RunFrames(1);
        EXPECT_EQ(kept.get() != nullptr, development);
    }
}

TEST_F(DeveloperMenuTest, TheFrameRateLabelRatesTheAverageAgainstTheTarget)
{
    struct Case
    {
        double step;
        const char* text;
        DebugUI::Rating rating;
    };
    // Frames of constant length make all three figures equal. Against a target of 30, 15 is
    // exactly half and still Fair, while 14 is already Poor.
    const Case cases[] = {
        {1.0 / 30, "030~030<030", DebugUI::Rating::Good},
        {1.0 / 15, "015~015<015", DebugUI::Rating::Fair},
        {1.0 / 14, "014~014<014", DebugUI::Rating::Poor},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Removes the previous case's overlay and label, so only the new ones run at this case's
        // frame length.
        Engine::World::Reset();
        Engine::Time::SetClock(std::make_unique<Engine::VirtualClock>(c.step));
        Engine::Time::SetTargetFrameRate(30);
        Engine::GameObject* root = Child("DebugOverlay", nullptr);
        auto* label = Child("Fps", root)->AddComponent<UI::RichText>();
        auto* overlay = root->AddComponent<DebugUI>();
        overlay->fpsText = label;
        overlay->frequency = 0.5f;
        // Forty frames last about 1.33 s at 1/30 and 2.86 s at 1/14.
        Engine::World::RunFrames(40);
        // Three figures of three digits and two separators make 11 characters; what follows them
        // is the messenger's part.
        EXPECT_EQ(label->text().substr(0, 11), c.text);
        EXPECT_EQ(label->text().substr(11), " Msngr:X");  // no services hub
        EXPECT_EQ(label->color(), DebugUI::ColourOf(c.rating));
    }
    EXPECT_EQ(DebugUI::Rate(30, 30), DebugUI::Rating::Good);
    EXPECT_EQ(DebugUI::Rate(15, 30), DebugUI::Rating::Fair);
    EXPECT_EQ(DebugUI::Rate(14, 30), DebugUI::Rating::Poor);
    // If two ratings shared a colour, the label check above could pass with the wrong rating.
    EXPECT_NE(DebugUI::ColourOf(DebugUI::Rating::Good), DebugUI::ColourOf(DebugUI::Rating::Fair));
    EXPECT_NE(DebugUI::ColourOf(DebugUI::Rating::Fair), DebugUI::ColourOf(DebugUI::Rating::Poor));
}

TEST_F(DeveloperMenuTest, TheScreenListsRifleSeriesLanguagesAndDeveloperChapters)
{
    // The tables are static and may already be filled by another test, so each is loaded only when
    // missing.
    if (!Constants::loaded)
    {
        Constants::Load();
    }
    if (Constants::SniperRifles::rifleSeries.size() == 0)
    {
        Constants::SniperRifles::Load();
    }
    const std::size_t series = Constants::SniperRifles::rifleSeries.size();
    ASSERT_GT(series, 1u);
    std::size_t chapters = 0;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        // The || binds tighter than the ?:, so a chapter that is both debug and tutorial still
        // counts once.
        chapters += chapter->debug || chapter->IsTutorial() ? 1 : 0;
    }
    ASSERT_GT(chapters, 0u);
    // At least one ordinary chapter must exist, or a screen that listed every chapter would pass
    // too.
    ASSERT_LT(chapters, Constants::ChapterDefs.size());
    Engine::GameObject::Create("TextBible")
        ->AddComponent<TextBible>(std::vector<std::string>{"general_text"},
                                  std::vector<std::string>{"en-GB", "de-DE", "fr-FR"});

    Engine::GameObject* root = Child("Debug", nullptr);
    Engine::GameObject* templates = Child("Templates", root);
    // The label has to be the row's first child, because the wiring below fetches it with
    // GetChild(0).
    const auto row = [templates](const char* name)
    {
        Engine::GameObject* r = Child(name, templates);
        Child("Label", r)->AddComponent<UI::RichText>();
        return r;
    };
    Engine::GameObject* rifleRow = row("RifleRow");
    rifleRow->AddComponent<UI::Image>();
    auto* rifleEntry = rifleRow->AddComponent<DebugSelectableEntry>();
    rifleEntry->background = rifleRow->GetComponent<UI::Image>();
    rifleEntry->label =
        rifleRow->transform()->GetChild(0)->gameObject()->GetComponent<UI::RichText>();
    Engine::GameObject* languageRow = row("LanguageRow");
    auto* language = languageRow->AddComponent<DebugLanguageSelect>();
    language->label =
        languageRow->transform()->GetChild(0)->gameObject()->GetComponent<UI::RichText>();
    Engine::GameObject* chapterRow = row("ChapterRow");
    auto* chapterItem = chapterRow->AddComponent<DebugMapItem>();
    chapterItem->chapterName =
        chapterRow->transform()->GetChild(0)->gameObject()->GetComponent<UI::RichText>();
    // The templates sit in a holder of their own, apart from the three content objects, so they do
    // not add to the child counts checked at the end.
    templates->SetActive(false);

    auto* screen = root->AddComponent<DebugRifleSelector>();
    screen->rifleNameEntry = rifleEntry;
    screen->languageSelectEntry = language;
    screen->debugMapItemTemplate = chapterItem;
    screen->rifleNamesContent = Child("Rifles", root);
    screen->languagesContent = Child("Languages", root);
    screen->debugMapsContainer = Child("Chapters", root);

    // The second Show comes without hiding the screen. If it made new rows instead of reusing the
    // old ones, the languages container, for example, would hold 6 children instead of 3.
    for (int show = 0; show < 2; ++show)
    {
        SCOPED_TRACE(show == 0 ? "first show" : "second show");
        screen->Show(true);
        const auto rifles = screen->ShownRifleRows();
        ASSERT_EQ(rifles.size(), series);
        EXPECT_EQ(rifles.front()->selectedText(),
                  Constants::SniperRifles::rifleSeries.Values().front()->ProductID);
        const auto languages = screen->ShownLanguageRows();
        ASSERT_EQ(languages.size(), 3u);
        // The rows keep the order given to TextBible, and "de-DE" is reduced to its language part.
        EXPECT_EQ(languages[1]->language(), "de");
        const auto launchers = screen->ShownChapterRows();
        ASSERT_EQ(launchers.size(), chapters);
        EXPECT_TRUE(launchers.front()->chapterDef->debug ||
                    launchers.front()->chapterDef->IsTutorial());
        // Rows are reused: no more rows than shown.
        EXPECT_EQ(screen->rifleNamesContent->transform()->childCount(), series);
        EXPECT_EQ(screen->languagesContent->transform()->childCount(), 3u);
        EXPECT_EQ(screen->debugMapsContainer->transform()->childCount(), chapters);
    }
}
}  // namespace
