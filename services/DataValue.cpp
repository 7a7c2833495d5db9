/*
 * Stores a cell's value with its type, passes the mark of a local change up to the owning section
 * and dataset, and gives scalar views that demand type and held kind agree.
 */
#include "services/DataValue.h"

#include "platform/engine/Invariant.h"
#include "services/DataSection.h"
#include "services/Dataset.h"

namespace Kv4
{
void DataValue::Set(DataType t, Box v, bool modify)
{
    type = t;
    value = std::move(v);
    if (modify)
    {
        // Flags are only ever raised here, so storing with modify off leaves an earlier mark
        // standing.
        modified = true;
        if (section != nullptr)
        {
            section->modified = true;
            if (section->dataset != nullptr)
            {
                section->dataset->modified = true;
            }
        }
    }
}

std::int64_t DataValue::l() const
{
    const auto* v = std::get_if<std::int64_t>(&value);
    return type == DataType::Int && v != nullptr ? *v : 0;
}

double DataValue::d() const
{
    const auto* v = std::get_if<double>(&value);
    return type == DataType::Float && v != nullptr ? *v : 0.0;
}

const std::string& DataValue::s() const
{
    // The result is a reference, so the empty text has to outlive the call.
    static const std::string empty;
    const auto* v = std::get_if<std::string>(&value);
    return type == DataType::Str && v != nullptr ? *v : empty;
}

std::string DataValue::TextOf(const Box& v)
{
    if (const auto* s = std::get_if<std::string>(&v))
    {
        return *s;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v))
    {
        return Engine::Invariant::ToText(*i);
    }
    if (const auto* d = std::get_if<double>(&v))
    {
        return Engine::Invariant::ShortestText(*d);
    }
    return {};
}

}  // namespace Kv4
