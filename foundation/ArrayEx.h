/*
 * Stateless static templates that work on whatever container the caller passes; what they share is
 * the random generator and one empty array per element type. Most results are fresh copies, but
 * the removal functions also write into their input, and Swap and Shuffle work in place. Indices
 * given to the changing functions are not checked. The four WithMax and WithMin forms all end in
 * WithBest, which ranks quantities through CompareTo, while text joining relies on IsNull and
 * ElementText to deal with pointers and optionals.
 */
#pragma once
// Generic operations over arrays (std::vector, fixed length: every change answers a new one)
// and indexable lists (anything with size() and operator[]): searches with a default, minimum
// and maximum by a quantity, random picks and shuffles on the engine's shared generator,
// filtering, mapping, joining as text. Ties, empty input and missing elements have exact
// answers; see each operation.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Format.h"
#include "platform/engine/Random.h"

class ArrayEx
{
public:
    template <class T>
    struct EmptyArrayOwner
    {
        // The function-local static is built on first use, once per element type, and lives until
        // the program ends, so the reference can be kept.
        static const std::vector<T>& EmptyArray()
        {
            static const std::vector<T> empty;
            return empty;
        }
    };

    // The element type without const or reference, as seen through a const list. Results and
    // defaults of this type are therefore independent values, not views into the list.
    template <class L>
    using Elem = std::remove_cvref_t<decltype(std::declval<const L&>()[0])>;

    template <class T>
    static const std::vector<T>& GetEmptyArray()
    {
        return EmptyArrayOwner<T>::EmptyArray();
    }

    // ---- building and changing arrays --------------------------------------------------

    template <class T>
    static std::vector<T> Add(const std::vector<T>& a, T v)
    {
        std::vector<T> out;
        out.reserve(a.size() + 1);
        out.insert(out.end(), a.begin(), a.end());
        out.push_back(std::move(v));
        return out;
    }

    // The elements of `a` come first, then those of `v`. Passing the same array twice works, since
    // both are read into a separate result.
    template <class T>
    static std::vector<T> AddAll(const std::vector<T>& a, const std::vector<T>& v)
    {
        std::vector<T> out;
        out.reserve(a.size() + v.size());
        out.insert(out.end(), a.begin(), a.end());
        out.insert(out.end(), v.begin(), v.end());
        return out;
    }

    // idx may run from 0 to a.size(), and the size itself appends: 9 put into [1, 2, 3] at 1 gives
    // [1, 9, 2, 3]. Anything outside that range forms an invalid iterator.
    template <class T>
    static std::vector<T> Insert(const std::vector<T>& a, int idx, T v)
    {
        std::vector<T> out;
        out.reserve(a.size() + 1);
        out.insert(out.end(), a.begin(), a.begin() + idx);
        out.push_back(std::move(v));
        out.insert(out.end(), a.begin() + idx, a.end());
        return out;
    }

    // A copy without the element at idx; `a` itself has its later elements moved one place
    // towards the front (its last place keeps its old value).
    template <class T>
    static std::vector<T> RemoveAt(std::vector<T>& a, int idx)
    {
        // For [1, 2, 3, 4] and idx 1 the shift leaves `a` as [1, 3, 4, 4], and the copy without
        // its last place is [1, 3, 4]. idx must name an existing element.
        for (std::size_t k = static_cast<std::size_t>(idx); k + 1 < a.size(); ++k)
        {
            a[k] = a[k + 1];
        }
        return std::vector<T>(a.begin(), a.end() - 1);
    }

    // RemoveAt of the first element equal to v; a copy of `a` when none is.
    template <class T>
    static std::vector<T> Remove(std::vector<T>& a, const T& v)
    {
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            if (a[k] == v)
            {
                return RemoveAt(a, static_cast<int>(k));
            }
        }
        return a;
    }

    // The last element is written into place idx of `a`, then a copy one shorter is answered.
    template <class T>
    static std::vector<T> RemoveAtLastSwap(std::vector<T>& a, int idx)
    {
        // One write instead of a shift, at the price of the order: [1, 2, 3, 4] with idx 1 becomes
        // [1, 4, 3, 4] and the answer is [1, 4, 3].
        a[static_cast<std::size_t>(idx)] = a.back();
        return std::vector<T>(a.begin(), a.end() - 1);
    }

    // Takes out the first element equal to v, with the last element filling its place. When
    // nothing matches, `a` is left as it was and a full copy is answered.
    template <class T>
    static std::vector<T> RemoveLastSwap(std::vector<T>& a, const T& v)
    {
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            if (a[k] == v)
            {
                return RemoveAtLastSwap(a, static_cast<int>(k));
            }
        }
        return a;
    }

    template <class T>
    static void Swap(std::vector<T>& a, int idx0, int idx1)
    {
        std::swap(a[static_cast<std::size_t>(idx0)], a[static_cast<std::size_t>(idx1)]);
    }

    // The constraint picks this form for a converter that takes the element alone; the next one
    // also passes the index. A converter callable both ways, such as one with a defaulted second
    // parameter, makes the call ambiguous. References returned by the converter are stored as
    // copies.
    template <class L, class F>
    requires std::invocable < F&, const Elem<L>
    & > static auto Map(const L& list, F converter)
    {
        std::vector<std::remove_cvref_t<std::invoke_result_t<F&, const Elem<L>&>>> out;
        const std::size_t n = list.size();
        out.reserve(n);
        for (std::size_t k = 0; k < n; ++k)
        {
            out.push_back(converter(list[k]));
        }
        return out;
    }

    template <class L, class F>
    requires std::invocable < F&, const Elem<L>
    &, int > static auto Map(const L& list, F converter)
    {
        std::vector<std::remove_cvref_t<std::invoke_result_t<F&, const Elem<L>&, int>>> out;
        const std::size_t n = list.size();
        out.reserve(n);
        for (std::size_t k = 0; k < n; ++k)
        {
            out.push_back(converter(list[k], static_cast<int>(k)));
        }
        return out;
    }

    // The matches are copied in list order, and the selector runs once per element.
    template <class L, class P>
    static std::vector<Elem<L>> Where(const L& list, P selector)
    {
        std::vector<Elem<L>> out;
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            if (selector(list[k]))
            {
                out.push_back(list[k]);
            }
        }
        return out;
    }

    template <class R>
    static auto ToArray(const R& values)
    {
        using T = std::remove_cvref_t<decltype(*std::begin(values))>;
        return std::vector<T>(std::begin(values), std::end(values));
    }

    // ---- searches and tests --------------------------------------------------------------

    template <class L, class A>
    static void Each(L& list, A action)
    {
        // The size is read once before the loop. The action may change elements through the
        // reference, but it must not shrink the list, and elements it appends are not visited.
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            action(list[k]);
        }
    }

    // True for an empty list; the first failing element ends the search, so the predicate may not
    // see the rest.
    template <class L, class P>
    static bool ForAll(const L& list, P predicate)
    {
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            if (!predicate(list[k]))
            {
                return false;
            }
        }
        return true;
    }

    // False for an empty list, and stops at the first match.
    template <class L, class P>
    static bool ForAny(const L& list, P predicate)
    {
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            if (predicate(list[k]))
            {
                return true;
            }
        }
        return false;
    }

    template <class T, class P>
    static bool Exists(const std::vector<T>& array, P predicate)
    {
        return ForAny(array, predicate);
    }

    // Compares with == directly, so a null item is found here if the list holds a null, whereas
    // IndexOf answers -1 for it.
    template <class L, class T>
    requires std::equality_comparable_with<Elem<L>, T>
    static bool Contains(const L& list, const T& item)
    {
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            if (list[k] == item)
            {
                return true;
            }
        }
        return false;
    }

    // The first element that is not null and equals item; -1 always for a null item.
    template <class L, class T>
    requires(!std::predicate<const T&, const Elem<L>&>) static int IndexOf(const L& list,
                                                                           const T& item)
    {
        if (IsNull(item))
        {
            return -1;
        }
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            // The null test comes first so that == is not run on a null element.
            if (!IsNull(list[k]) && list[k] == item)
            {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    // Chosen when the argument can be called on an element. The value form carries the negated
    // constraint, so the two cannot both apply. The predicate is taken as const, which rules out a
    // mutable lambda.
    template <class L, class P>
    requires std::predicate < const P&, const Elem<L>
    & > static int IndexOf(const L& list, const P& predicate)
    {
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            if (predicate(list[k]))
            {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    // The first element that satisfies the condition, else the type's default.
    template <class L, class P>
    requires std::predicate < P&, const Elem<L>
    & > static Elem<L> Find(const L& list, P condition) { return Find(list, Elem<L>{}, condition); }

    // The middle argument is the default because the condition takes one parameter; with a
    // condition of two parameters the same call shape passes it as context instead. Both the match
    // and the default come back as copies.
    template <class L, class P>
    requires std::predicate < P&, const Elem<L>
    & > static Elem<L> Find(const L& list, const Elem<L>& deflt, P condition)
    {
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            if (condition(list[k]))
            {
                return list[k];
            }
        }
        return deflt;
    }

    template <class L, class C, class P>
    requires std::predicate < P&, const Elem<L>
    &, const C& > static Elem<L> Find(const L& list, const C& context, P condition)
    {
        return Find(list, context, Elem<L>{}, condition);
    }

    template <class L, class C, class P>
    requires std::predicate < P&, const Elem<L>
    &, const C& >
           static Elem<L> Find(const L& list, const C& context, const Elem<L>& deflt, P condition)
    {
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            if (condition(list[k], context))
            {
                return list[k];
            }
        }
        return deflt;
    }

    template <class T>
    static bool IsNullOrEmpty(const std::vector<T>* array)
    {
        return array == nullptr || array->empty();
    }
    template <class T>
    static bool IsNullOrEmpty(const std::vector<T>& array)
    {
        return array.empty();
    }

    template <class T>
    static bool IsInBounds(const std::vector<T>& array, int index)
    {
        return index >= 0 && static_cast<std::size_t>(index) < array.size();
    }

    // ---- quantities ------------------------------------------------------------------------

    // The largest quantity (a float quantity that is NaN is passed over); the lowest finite
    // value of the quantity's type for an empty list.
    template <class L, class Q>
    static auto Max(const L& list, Q quantity)
    {
        using R = QuantityType<L, Q>;
        // Starts from lowest() because min() of a floating type is its smallest positive value,
        // which would beat quantities such as -5 and -2. A quantity of minus infinity does not
        // exceed this start, so a list of nothing else answers the lowest finite value.
        R best = std::numeric_limits<R>::lowest();
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            const R v = quantity(list[k]);
            if (v > best)
            {
                best = v;
            }
        }
        return best;
    }

    template <class L, class Q>
    static auto Min(const L& list, Q quantity)
    {
        using R = QuantityType<L, Q>;
        // The mirror of Max: an empty list answers the type's largest finite value, and a NaN is
        // passed over because it compares false with everything.
        R best = std::numeric_limits<R>::max();
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            const R v = quantity(list[k]);
            if (v < best)
            {
                best = v;
            }
        }
        return best;
    }

    // Float sums in index order; 32-bit integer sums wrap.
    template <class L, class Q>
    static auto Sum(const L& list, Q converter)
    {
        using R = QuantityType<L, Q>;
        const std::size_t n = list.size();
        if constexpr (std::is_floating_point_v<R>)
        {
            R sum = 0;
            for (std::size_t k = 0; k < n; ++k)
            {
                sum += converter(list[k]);
            }
            return sum;
        }
        else
        {
            // Adding in unsigned arithmetic makes the wrap defined, where signed overflow would
            // not be: 2147483647 plus 1 comes back as -2147483648. Wider quantities keep just
            // their low 32 bits, and the result is a 32-bit integer whatever type the converter
            // returns.
            std::uint32_t sum = 0;
            for (std::size_t k = 0; k < n; ++k)
            {
                sum += static_cast<std::uint32_t>(converter(list[k]));
            }
            return static_cast<std::int32_t>(sum);
        }
    }

    // The element with the largest quantity; on ties the last such element; the type's
    // default (null) when empty.
    template <class L, class Q>
    static Elem<L> WithMax(const L& list, Q quantity)
    {
        return WithBest(list, 0, static_cast<long long>(list.size()), quantity, 1);
    }
    // Ties and an empty list are treated as in WithMax. A NaN ranks lowest, so it wins here: for
    // quantities 3, NaN, 1 the NaN element is answered, while Min would give 1.
    template <class L, class Q>
    static Elem<L> WithMin(const L& list, Q quantity)
    {
        return WithBest(list, 0, static_cast<long long>(list.size()), quantity, -1);
    }
    // Over the indices max(0, start) up to min(start + length, count).
    template <class L, class Q>
    static Elem<L> WithMax(const L& list, int start, int length, Q quantity)
    {
        // The end is computed in 64 bits, so start 5 with the largest int as length simply runs to
        // the end of the list. A negative start is cut off, not shifted: start -2 and length 5
        // cover indices 0 to 2.
        return WithBest(list, start, static_cast<long long>(start) + length, quantity, 1);
    }
    template <class L, class Q>
    static Elem<L> WithMin(const L& list, int start, int length, Q quantity)
    {
        return WithBest(list, start, static_cast<long long>(start) + length, quantity, -1);
    }

    // ---- text --------------------------------------------------------------------------------

    // Every element's text joined by the separator; a null element gives "<null>".
    template <class T>
    static std::string JoinStrings(const std::vector<T>& array, std::string_view separator)
    {
        return JoinStrings(
            array, [](const T& v) { return ElementText(v); }, separator);
    }

    // The converter is not called for null elements, so it may dereference its argument. The
    // separator goes before each element but the first, so nothing trails at the end and an empty
    // array gives an empty text.
    template <class T, class F>
    requires std::invocable<F&, const T&>
    static std::string JoinStrings(const std::vector<T>& array, F converter,
                                   std::string_view separator)
    {
        std::string out;
        for (std::size_t k = 0; k < array.size(); ++k)
        {
            if (k > 0)
            {
                out.append(separator);
            }
            if (IsNull(array[k]))
            {
                out.append("<null>");
            }
            else
            {
                out.append(converter(array[k]));
            }
        }
        return out;
    }

    // ---- random --------------------------------------------------------------------------------

    // The input must not be empty.
    template <class L>
    static const Elem<L>& RandomElement(const L& list)
    {
        // The upper bound of Range is exclusive, so the size itself is not drawn. The answer
        // refers into the list and lasts no longer than that element; the list's operator[] must
        // therefore return a reference.
        return list[static_cast<std::size_t>(
            Engine::Random::Range(0, static_cast<int>(list.size())))];
    }

    // In place, from the last element down: draw j in 0..i and exchange j and i.
    template <class L>
    static void Shuffle(L& list)
    {
        const int count = static_cast<int>(list.size());
        // Index 0 needs no draw, as it could only be exchanged with itself. Four elements take
        // three draws, from 4, 3 and 2 places, and lists of one or none leave the generator
        // untouched. j may equal i, which lets an element stay where it is.
        for (int i = count - 1; i >= 1; --i)
        {
            const int j = Engine::Random::Range(0, i + 1);
            using std::swap;
            swap(list[static_cast<std::size_t>(j)], list[static_cast<std::size_t>(i)]);
        }
    }

    // Shuffles `list`, then fills `dest` with its first min(count, size) elements; answers
    // that number (a negative count appends nothing and is answered as it came).
    template <class L, class D>
    static int ShuffleAndCopy(L& list, D& dest, int count)
    {
        // The whole list is shuffled, and stays so, even when few elements are wanted. dest must
        // be a different container, since clearing it would otherwise empty the source before the
        // copy.
        Shuffle(list);
        dest.clear();
        const int n = count < static_cast<int>(list.size()) ? count : static_cast<int>(list.size());
        for (int k = 0; k < n; ++k)
        {
            dest.push_back(list[static_cast<std::size_t>(k)]);
        }
        return n;
    }

private:
    template <class L, class Q>
    using QuantityType = std::remove_cvref_t<std::invoke_result_t<Q&, const Elem<L>&>>;

    template <class T>
    static bool IsNull(const T& v)
    {
        // Settled at compile time: raw pointers, then whatever compares with nullptr, such as
        // smart pointers, then optionals by has_value(). Other types count as not null.
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        {
            return v == nullptr;
        }
        else if constexpr (requires { v == nullptr; })
        {
            return v == nullptr;
        }
        else if constexpr (requires { v.has_value(); })
        {
            return !v.has_value();
        }
        else
        {
            return false;
        }
    }

    template <class T>
    static std::string ElementText(const T& v)
    {
        // The order of the tests decides: text is taken as it is before anything else is tried.
        // The last branch dereferences and starts over, so an optional int is printed as its int.
        // Callers must have ruled out null before coming here.
        if constexpr (std::is_convertible_v<const T&, std::string_view>)
        {
            return std::string(std::string_view(v));
        }
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        {
            return Engine::ToText(Engine::FormatArg(v));
        }
        else if constexpr (requires { v.ToString(); })
        {
            return std::string(v.ToString());
        }
        else if constexpr (requires { v->ToString(); })
        {
            return std::string(v->ToString());
        }
        else
        {
            return ElementText(*v);
        }
    }

    // The candidate compared to the best so far, as a three-way result; a float NaN sorts
    // below every number and equal to another NaN.
    template <class Q>
    static int CompareTo(const Q& a, const Q& b)
    {
        if constexpr (std::is_floating_point_v<Q>)
        {
            // Without this step a NaN would be neither less nor greater than a number and so count
            // as a tie with it, and the winner would depend on the element order.
            const bool an = std::isnan(a), bn = std::isnan(b);
            if (an || bn)
            {
                return an == bn ? 0 : (an ? -1 : 1);
            }
        }
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    // Shared search behind the WithMax and WithMin forms: sign 1 looks for the largest quantity
    // and -1 for the smallest, by flipping the comparison. stop is exclusive.
    template <class L, class Q>
    static Elem<L> WithBest(const L& list, long long start, long long stop, Q quantity, int sign)
    {
        using R = QuantityType<L, Q>;
        const long long count = static_cast<long long>(list.size());
        start = start < 0 ? 0 : start;
        stop = stop < count ? stop : count;
        std::optional<std::size_t> bestIndex;
        std::optional<R> best;
        for (long long k = start; k < stop; ++k)
        {
            const auto idx = static_cast<std::size_t>(k);
            R q = quantity(list[idx]);
            // The first element is accepted whatever its quantity, even NaN. Accepting equality
            // lets later ties replace earlier ones: quantities 3, 7, 7, 1 with sign 1 end at index
            // 2.
            if (!best || CompareTo(q, *best) * sign >= 0)
            {
                best = std::move(q);
                bestIndex = idx;
            }
        }
        // A range left empty by the clamping, or by a negative length, ends here with a default
        // value, so the element type must be default constructible.
        return bestIndex ? list[*bestIndex] : Elem<L>{};
    }
};
