/*
 * Turns the command-line names of the measure, missing-answer rule, scaling and arithmetic into
 * their enum values. Each match is exact and case-sensitive, and any other string yields no value.
 */
#include "calc/TCalcOptions.h"

std::optional<TMeasure> MeasureFromName(std::string_view name)
{
    if (name == "value")
        return TMeasure::Value;
    if (name == "tendency")
        return TMeasure::Tendency;
    return std::nullopt;
}

std::optional<TMissingRule> MissingRuleFromName(std::string_view name)
{
    if (name == "zero")
        return TMissingRule::Zero;
    if (name == "pairwise")
        return TMissingRule::Pairwise;
    return std::nullopt;
}

std::optional<TItemScaling> ScalingFromName(std::string_view name)
{
    if (name == "none")
        return TItemScaling::None;
    if (name == "z")
        return TItemScaling::ZScore;
    if (name == "range")
        return TItemScaling::Range;
    return std::nullopt;
}

std::optional<TArithmetic> ArithmeticFromName(std::string_view name)
{
    if (name == "extended")
        return TArithmetic::Extended;
    if (name == "exact")
        return TArithmetic::Exact;
    return std::nullopt;
}
