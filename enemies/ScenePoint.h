#pragma once
// A scene object held for where it stands (a path point, a hinge, a mount); reads as empty
// once the object is destroyed.

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

class ScenePoint
{
public:
    ScenePoint() = default;
    ScenePoint(Engine::Transform* t)  // NOLINT: a transform reads as its point
        : object_(t != nullptr ? t->gameObject() : nullptr)
    {
    }

    Engine::Transform* get() const { return object_ ? object_->transform() : nullptr; }
    Engine::Transform* operator->() const { return get(); }
    Engine::Transform& operator*() const { return *get(); }
    explicit operator bool() const { return static_cast<bool>(object_); }
    bool operator==(const ScenePoint& other) const { return object_ == other.object_; }

private:
    Engine::Handle<Engine::GameObject> object_;
};
