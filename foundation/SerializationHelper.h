#pragma once
// Independent deep copies of value object graphs.

#include <type_traits>

class SerializationHelper
{
public:
    // Value types copy deeply; a graph that shares or owns through pointers must give itself a
    // copy constructor that copies what it owns.
    template <class T>
    requires std::is_copy_constructible_v<T>
    static T DeepClone(const T& obj) { return T(obj); }
};
