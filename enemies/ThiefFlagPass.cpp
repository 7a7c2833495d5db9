/*
 * Turns the gap between a zombie's applied flags and its queued ones into animator writes and
 * effect calls, then makes the queued set the applied one. The per-frame entry decides whether a
 * pass is needed and packs the link type and the force mark into one int, which the pass unpacks
 * again. During the pass the state passed in still holds the old flags, so each step can compare
 * old with new; flags and link type are overwritten only at the end. Leaving an affliction
 * requests a flush, which forces the following frame's pass.
 */
#include "enemies/ThiefFlagPass.h"

#include "enemies/ThiefParam.h"
#include "platform/anim/Animator.h"

namespace
{
// Sits above the 4 bits of the link type, so both fit in one int: a forced Zipline pass is 128 + 4
// = 132, and 132 & 15 gives 4 back.
constexpr int kForceBit = 128;

// True when the two sets share at least one bit, so with a combined mask a single match is enough.
bool Has(ThiefFlags set, ThiefFlags flag)
{
    return (set & flag) != ThiefFlags::None;
}

// The zombie's animation parameters, where it has an animator to take them.
class Parameters
{
public:
    // The pointer may be null; each call below checks it, so the pass can write parameters without
    // testing for an animator.
    explicit Parameters(Anim::Animator* animator) : animator_(animator) {}
    void SetBool(std::int32_t id, bool value)
    {
        if (animator_ != nullptr)
        {
            animator_->SetBool(id, value);
        }
    }
    void SetInteger(std::int32_t id, int value)
    {
        if (animator_ != nullptr)
        {
            animator_->SetInteger(id, value);
        }
    }
    void SetTrigger(std::int32_t id)
    {
        if (animator_ != nullptr)
        {
            animator_->SetTrigger(id);
        }
    }
    void Update(float deltaTime)
    {
        if (animator_ != nullptr)
        {
            animator_->Update(deltaTime);
        }
    }

private:
    Anim::Animator* animator_;
};
}  // namespace

bool ThiefFlagPass::ApplyFlags(ThiefState& state, OffMeshLinkCurvesType& linkType,
                               OffMeshLinkCurvesType newLinkType, Anim::Animator* animator,
                               ThiefFlagEffects& effects)
{
    // Read and cleared before the pass runs, because the pass may raise it again when an
    // affliction ends. Clearing it afterwards would lose that request.
    const bool flush = state.flushFlags;
    state.flushFlags = false;
    if (flush || linkType != newLinkType)
    {
        // A link change alone goes in without the force bit, so only the link step and the flags
        // that differ are handled; a flush adds 128 and also repeats the steps that test for
        // force.
        Apply(state, linkType, state.NewFlags(), state.NewPrepFlags(),
              (flush ? kForceBit : 0) + static_cast<int>(newLinkType), animator, effects);
        return true;
    }
    if (state.Changed())
    {
        Apply(state, linkType, state.NewFlags(), state.NewPrepFlags(), static_cast<int>(linkType),
              animator, effects);
        return true;
    }
    return false;
}

void ThiefFlagPass::Apply(ThiefState& o, OffMeshLinkCurvesType& linkType, ThiefFlags queued,
                          ThiefPrepState queuedPrep, int control, Anim::Animator* animatorPtr,
                          ThiefFlagEffects& effects)
{
    Parameters animator(animatorPtr);
    // A scratch state built from the queued flags, so the old and new sets can be asked the same
    // questions.
    const ThiefState n(queued, queuedPrep);
    const bool force = (control & kForceBit) != 0;
    const auto lt = static_cast<OffMeshLinkCurvesType>(control & 15);
    auto changed = [&](ThiefFlags flag) { return o.Differs(n, flag); };

    for (ThiefFlags side : {ThiefFlags::TauntLft, ThiefFlags::TauntRgt})
    {
        if (force || changed(side))
        {
            if (n.MaskAny(side))
            {
                effects.StartTauntSound();
            }
            animator.SetBool(ThiefParam::kTauntID, n.MaskAny(side));
            if (n.TauntToSprint())
            {
                animator.Update(0);
            }
        }
    }

    // A forced pass on an uninjured zombie asks for the release too, so the release must cope with
    // having no effect to free.
    if (force || changed(ThiefFlags::Injured))
    {
        animator.SetBool(ThiefParam::kInjured, n.Injured());
        if (!n.Injured())
        {
            effects.ReleaseInjuredFx();
        }
    }

    if (force || lt != linkType)
    {
        if (lt == OffMeshLinkCurvesType::Zipline)
        {
            effects.StartZipLineSound();
        }
        else
        {
            effects.StopZipLineSound();
        }
        animator.SetInteger(ThiefParam::kLinkTypeID, static_cast<int>(lt));
        // Auto still updates the link type integer and stops the zip line sound, but it starts no
        // link animation.
        if (lt != OffMeshLinkCurvesType::Auto)
        {
            animator.SetTrigger(ThiefParam::kStartLinkID);
        }
    }

    // Force is left out here and for the next two afflictions: a flush would otherwise show the
    // status and count the statistic again for an affliction that is still running.
    if (changed(ThiefFlags::Frozen))
    {
        effects.SetAnimationSpeed(n);
        if (n.Frozen())
        {
            effects.SetFrozenShader();
            effects.ShowStatus(ThiefFlagEffects::Status::Frozen);
            effects.ReportStatistic(ThiefFlagEffects::Statistic::Freeze);
        }
        else
        {
            // Cleared before the reset so that the look it picks is no longer the frozen one.
            o.flushFlags = true;
            o.ForceExitFreeze();
            effects.ResetShader();
        }
    }

    if (changed(ThiefFlags::Zapped))
    {
        effects.SetAnimationSpeed(n);
        if (n.Zapped())
        {
            effects.ShowStatus(ThiefFlagEffects::Status::Zapped);
            effects.ReportStatistic(ThiefFlagEffects::Statistic::Electric);
            animator.SetBool(ThiefParam::kZapped, true);
            effects.DropCarriedItem();
        }
        else
        {
            animator.SetBool(ThiefParam::kZapped, false);
            o.flushFlags = true;
            o.ForceExitZap();
            effects.ResetShader();
        }
    }

    if (changed(ThiefFlags::Burned))
    {
        if (n.Burned())
        {
            effects.ShowStatus(ThiefFlagEffects::Status::Burned);
            effects.ReportStatistic(ThiefFlagEffects::Statistic::Fire);
        }
        else
        {
            // By the next frame the flags no longer differ, so this mark is what makes a forced
            // pass run then.
            o.flushFlags = true;
            o.ForceExitBurn();
            effects.ResetShader();
            effects.RemoveFireDropping();
        }
    }

    if (changed(ThiefFlags::EatingBrain))
    {
        animator.SetBool(ThiefParam::kEat, n.EatingBrain());
        if (!n.EatingBrain())
        {
            effects.ResumeTravel();
        }
    }

    if (force || changed(ThiefFlags::Boogie))
    {
        animator.SetBool(ThiefParam::kBoogie, n.Boogie());
        if (n.Boogie())
        {
            effects.DropCarriedItem();
            // A forced pass re-applies a dance already counted when it began.
            if (changed(ThiefFlags::Boogie))
            {
                effects.ReportStatistic(ThiefFlagEffects::Statistic::Boogie);
            }
        }
    }

    // Both can become true in one pass, as when the lower body returns while the upper body goes;
    // hiding is then tested first.
    bool hide = false;
    bool reveal = false;
    if (force || changed(ThiefFlags::HideLowerBody))
    {
        (n.HideLowerBody() ? hide : reveal) = true;
    }
    if (force || changed(ThiefFlags::HideUpperBody))
    {
        (n.HideUpperBody() ? hide : reveal) = true;
        effects.SetMaskRendererShown(!n.HideUpperBody());
    }
    if (force || changed(ThiefFlags::HideHeadOnly))
    {
        (n.HideHeadOnly() ? hide : reveal) = true;
        effects.SetMaskRendererShown(!n.HideHeadOnly());
    }
    const ThiefFlags hidingParts =
        ThiefFlags::HideLowerBody | ThiefFlags::HideUpperBody | ThiefFlags::HideHeadOnly;
    if (hide && !n.KeepColliders())
    {
        if (n.HideHeadOnly())
        {
            effects.SetHeadColliderEnabled(false);
        }
        else
        {
            effects.SetCollidersEnabled(false);
        }
    }
    else if (reveal && o.MaskAny(hidingParts) && !Has(queued, hidingParts))
    {
        // Reached only if some part was hidden before and none stays hidden. Going from lower and
        // upper hidden to upper alone leaves the colliders as they are, and so does a forced pass
        // on a zombie that had nothing hidden.
        effects.SetCollidersEnabled(true);
    }

    o.ForceFlags(queued, queuedPrep);  // keeps a flush that leaving an affliction asked for
    // Stored last, since the link step above compares against the previous value.
    linkType = lt;
}
