#pragma once
// The settings of a calculation besides its persons and items, and their
// names on the command line.
#include <cstdint>
#include <optional>
#include <string_view>

#include "calc/ItemScaling.h"

// Whether a calculator keeps the value of every pair (the matrix that Step,
// RunAll and GetValue work on) or keeps none and only hands values out
// through ComputeRun, for uses that never need the whole matrix at once.
enum class TPairStore { Matrix, None };

// "値近似性" (TEuclideanCalculator) and "傾向近似性" (TPearsonCalculator).
enum class TMeasure { Value, Tendency };

// What a cell without an answer stands for: 0, as read, or a gap that each
// pair leaves out.
enum class TMissingRule { Zero, Pairwise };

// How a calculation computes: the measures' own 80-bit arithmetic
// ("仕様どおり (80 ビット)"), or exactly, each similarity the exact value
// rounded once ("正確な値").
enum class TArithmetic { Extended, Exact };

// Everything a calculation is set to besides its persons and items.
struct TCalcOptions {
    TMeasure Measure = TMeasure::Value;
    TMissingRule Missing = TMissingRule::Zero;
    // With Pairwise: a pair that shares fewer answered items has no value.
    std::uint32_t MinItems = 2;
    TItemScaling Scaling = TItemScaling::None;
    TArithmetic Arithmetic = TArithmetic::Extended;
    // Whether the calculator keeps the matrix (see TPairStore).
    TPairStore Store = TPairStore::Matrix;
};

// The measure named "value" or "tendency"; none for any other name.
std::optional<TMeasure> MeasureFromName(std::string_view name);
// "zero" or "pairwise".
std::optional<TMissingRule> MissingRuleFromName(std::string_view name);
// "extended" or "exact".
std::optional<TArithmetic> ArithmeticFromName(std::string_view name);
// "none", "z" or "range".
std::optional<TItemScaling> ScalingFromName(std::string_view name);
